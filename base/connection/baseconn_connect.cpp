// Connecting: SQLConnect, SQLDriverConnect and the steps they share (data source, logon, the
// post-logon steps, the output connection string, unused attributes).
#include <cstring>

#include "connection/baseconn.h"
#include "connection/basesecret.h"
#include "convert/basestr.h"
#include "profile/ntprofile.h"
#include "parse/nxvalueparser.h"

namespace {

// While any of these WorkArounds bits is set the connection is shared within the process and
// stays connected: connect and disconnect succeed at once.
constexpr std::uint32_t kWaSharedConnection = 0xF000;
// WorkArounds: "DB=" of the output connection string becomes "DATABASE=".
constexpr std::uint32_t kWaDatabaseKey = 0x800;
// WorkArounds2: an output string with a password but no data source gets "DSN=Default".
constexpr std::uint32_t kWa2DefaultDsn = 0x20;

// BaseReportUnusedConnectionAttrs posts both numbers as one warning and appends the attribute's
// key as its argument.
constexpr std::uint16_t kStateUnusedAttribute = 7;
constexpr std::uint16_t kMsgUnusedAttribute = 6015;

// Information types read after logon.
constexpr std::uint16_t kInfoDbmsName = 17;
constexpr std::uint16_t kInfoReadOnly = 25;
constexpr std::uint16_t kInfoDefaultIsolation = 26;
constexpr std::uint16_t kInfoDynamic1 = 144, kInfoDynamic2 = 145;
// Just the first forward-only word is read, so the forward-only mask never gets the 0x200
// row-count bit that the other three cursor types can have.
constexpr std::uint16_t kInfoForwardOnly1 = 146;
constexpr std::uint16_t kInfoKeyset1 = 150, kInfoKeyset2 = 151;
constexpr std::uint16_t kInfoStatic1 = 167, kInfoStatic2 = 168;

// An owned copy of `length` bytes of `text` (null for a null text); *failed on no memory.
char* copyArgument(const SQLCHAR* text, SQLSMALLINT length, bool* failed) {
  // A null argument is not a failure: SQLConnect then goes on with a null user id or password.
  // *failed is only ever set here, never cleared, so one flag can cover several calls.
  if (text == nullptr) return nullptr;
  BaseInString view(text, length);
  if (!view.valid()) {
    *failed = true;
    return nullptr;
  }
  char* copy = ramAllocStr(view.text(), view.length());
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    *failed = true;
  }
  return copy;
}

// Replaces the first key "DB" (any case; a key begins the text or follows a ';' that stands
// outside quotes and braces) by "DATABASE". Values are never touched.
NxStatus renameDatabaseKey(NxString* text) {
  const char* s = text->text();
  std::uint32_t length = text->length();
  char quote = 0;
  bool braced = false;
  // True at the start of the text and right after a separating ';'. For "DSN=x;DB=y" it is true
  // again at index 6, and the result is "DSN=x;DATABASE=y".
  bool keyStart = true;
  for (std::uint32_t i = 0; i < length; ++i) {
    char c = s[i];
    if (braced) {
      if (c == '}') {
        // "}}" inside braces is an escaped brace, so the second one is skipped and the value stays
        // open; a ";DB=" further inside it is still value text.
        if (i + 1 < length && s[i + 1] == '}') {
          ++i;
        } else {
          braced = false;
        }
      }
      continue;
    }
    if (quote != 0) {
      // A doubled quote needs no case of its own: the first closes the value and the second opens
      // it again at once.
      if (c == quote) quote = 0;
      continue;
    }
    // The length test keeps s[i + 2] within the text. The '=' must follow directly, so a longer
    // key such as "DBX=" does not match.
    if (keyStart && i + 3 <= length && (s[i] == 'D' || s[i] == 'd') &&
        (s[i + 1] == 'B' || s[i + 1] == 'b') && s[i + 2] == '=') {
      // Returning at once matters: after the change, s and length no longer describe the text.
      return text->changeBytes(i, 2, "DATABASE", 8);
    }
    keyStart = c == ';';
    if (c == '\'' || c == '"') quote = c;
    if (c == '{') braced = true;
  }
  return NxSuccess;
}

}  // namespace

void BaseReportUnusedConnectionAttrs(NxValueParser* parser) {
  if (parser == nullptr) return;
  // The loop ends only because getUnusedAttribute moves on to another key with each call and gives
  // null after the last.
  while (NxSubString* key = parser->getUnusedAttribute()) {
    addOdbcWarning(kStateUnusedAttribute, kMsgUnusedAttribute) << *key;
  }
}

NxStatus BaseConnection::setDataSource(const char* name, std::uint32_t length) {
  // The old name is freed before the new one is copied, so `name` must not point into
  // m_dataSourceName.
  baseFreeText(m_dataSourceName, false);
  if (name != nullptr && length > 0) {
    m_dataSourceName = ramAllocStr(name, length);
    if (m_dataSourceName == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    char driver[80];
    // A name without a non-empty "Driver" entry in its ODBC.INI section is dropped, and the block
    // below puts "Default" in its place. "Default" itself is not looked up, so success does not
    // prove that the data source exists.
    if (ntGetProfileString(m_dataSourceName, "Driver", "", driver, sizeof driver, "ODBC.INI", 0) <=
        0) {
      baseFreeText(m_dataSourceName, false);
    }
  }
  if (m_dataSourceName == nullptr) {
    m_dataSourceName = ramAllocStr("Default");
    if (m_dataSourceName == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  return NxSuccess;
}

SQLRETURN BaseConnection::SQLConnect(SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* uid,
                                     SQLSMALLINT uidLength, SQLCHAR* pwd, SQLSMALLINT pwdLength) {
  // This return comes before standardEntrance, so there is no standardExit to pair with it.
  if ((m_workArounds & kWaSharedConnection) != 0) return SQL_SUCCESS;
  if (standardEntrance(BASE_API_SQLCONNECT, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);

  NxStatus status = NxFailure;
  {
    BaseInString name(dsn, dsn != nullptr ? dsnLength : 0);
    if (name.valid() && setDataSource(name.text(), name.length()) == NxSuccess) {
      bool failed = false;
      // The old credentials go before the new ones are copied, and both must be in place before
      // the connection steps below. Those steps get a null parser, since there is no connection
      // string here, and the logon follows directly through finishConnect without the dialog step.
      baseFreeText(m_userId, false);
      baseFreeText(m_password, true);
      m_userId = copyArgument(uid, uidLength, &failed);
      m_password = copyArgument(pwd, pwdLength, &failed);
      if (!failed &&
          initDriverValueParser(nullptr, SQL_DRIVER_NOPROMPT, nullptr, nullptr) == NxSuccess &&
          getConnectionAttributes(nullptr) == NxSuccess && connectInit(nullptr) == NxSuccess) {
        status = finishConnect();
      }
    }
  }
  // A failure at whichever step ends here, so the steps themselves need not undo what they stored.
  if (status != NxSuccess) resetToAllocated();
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseConnection::SQLDriverConnect(WinWindow* window, SQLCHAR* in, SQLSMALLINT inLength,
                                           SQLCHAR* out, SQLSMALLINT outMax, SQLSMALLINT* outLength,
                                           SQLUSMALLINT completion) {
  if ((m_workArounds & kWaSharedConnection) != 0) {
    // The shared connection is already made: the input is the output.
    BaseInString text(in, in != nullptr ? inLength : 0);
    std::uint32_t length = text.valid() ? text.length() : 0;
    if (out != nullptr && outMax > 0) {
      // One byte is kept for the terminator: with outMax 5 and a length of 8, n is 4 and out[4] is
      // the null; with a length of 3 all three bytes are copied.
      std::uint32_t n = length < static_cast<std::uint32_t>(outMax) ? length : outMax - 1;
      if (n > 0) std::memcpy(out, text.text(), n);
      out[n] = '\0';
    }
    // The length reported is that of the whole input, not of the part copied, capped at 32767
    // because the result is 16 bits wide.
    if (outLength != nullptr) {
      *outLength = out != nullptr ? static_cast<SQLSMALLINT>(length > 32767 ? 32767 : length) : 0;
    }
    return SQL_SUCCESS;
  }
  if (standardEntrance(BASE_API_SQLDRIVERCONNECT, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }

  SQLRETURN rc = SQL_ERROR;
  {
    BaseInString text(in, in != nullptr ? inLength : 0);
    // The last argument is true here and false in SQLBrowseConnect, where an attribute may be
    // given once only. The parser is built over `text`, so both live in the same block.
    NxValueParser parser(&text, ';', nullptr, true);
    parser.setQuotingChars(0, 0, 0);
    bool cancelled = false;
    if (text.valid() && parser.setValidChars("_.()") == NxSuccess &&
        parser.initialize() == NxSuccess &&
        driverConnect(window, &parser, completion, out, outMax, outLength, &cancelled) ==
            NxSuccess) {
      rc = SQL_SUCCESS;
    } else if (cancelled) {
      rc = SQL_NO_DATA;
    }
  }
  // A cancelled dialog resets the connection just as an error does; only the return code differs.
  if (rc != SQL_SUCCESS) resetToAllocated();
  return standardExit(rc, 0);
}

NxStatus BaseConnection::driverConnect(WinWindow* window, NxValueParser* parser,
                                       std::uint16_t completion, SQLCHAR* out, SQLSMALLINT outMax,
                                       SQLSMALLINT* outLength, bool* cancelled) {
  // The framework reads "DRIVER" itself (it means: no data source), so it is never unused.
  NxSubString* dsn = parser->getAttributeValue("DSN");
  const bool namesDriver = parser->getAttributeValue("DRIVER") != nullptr;
  // DSN wins when both keys are given. With neither, setDataSource gets null and falls back to
  // "Default"; with DRIVER alone the name stays null, and the output string gets no DSN from it.
  if (dsn != nullptr || !namesDriver) {
    if (setDataSource(dsn != nullptr ? dsn->text() : nullptr, dsn != nullptr ? dsn->length() : 0) !=
        NxSuccess) {
      return NxFailure;
    }
  } else {
    baseFreeText(m_dataSourceName, false);
  }

  // The attributes have not been read yet, so this uses the m_driverCompatibility held before the
  // call; the mode is worked out again once they have been.
  std::uint16_t mode = m_driverCompatibility == 1 ? SQL_DRIVER_NOPROMPT : completion;
  std::uint32_t driverCancelled = 0;
  if (initDriverValueParser(window, mode, &driverCancelled, parser) != NxSuccess) {
    return NxFailure;
  }
  if (driverCancelled != 0) {
    *cancelled = true;
    return NxFailure;
  }
  if (getConnectionAttributes(parser) != NxSuccess || connectInit(parser) != NxSuccess) {
    return NxFailure;
  }
  // This must follow getConnectionAttributes and connectInit, since both are handed the parser and
  // may still use attributes from it.
  if (parser->getUnusedCount() > 0) BaseReportUnusedConnectionAttrs(parser);

  // DriverCompatibility is one of the values just read: a connection that asks for it never
  // prompts.
  mode = m_driverCompatibility == 1 ? SQL_DRIVER_NOPROMPT : completion;
  if (connectLogonDialogStart(window, mode, parser) != NxSuccess) return NxFailure;
  // The dialog step can succeed without a connection; that is taken as a cancel and becomes
  // SQL_NO_DATA.
  if (!isConnected()) {
    *cancelled = true;
    return NxFailure;
  }

  NxString text;
  NxStatus status = buildOutConnectString(parser, &text);
  if (status == NxSuccess) {
    BaseOutString output(out, outMax);
    output.m_length16 = outLength;
    status = output.setStrValue(text);
  }
  // The text holds the password.
  baseWipe(text.text(), text.capacity());
  return status;
}

NxStatus BaseConnection::buildOutConnectString(NxValueParser* parser, NxString* text) {
  // The values come from the members rather than the input string, so the output shows what the
  // connection holds after logon. Null members are left out.
  if ((m_dataSourceName != nullptr &&
       parser->addAttribute("DSN", m_dataSourceName, nullptr) != NxSuccess) ||
      (m_userId != nullptr && parser->addAttribute("UID", m_userId, "LogonID") != NxSuccess) ||
      (m_password != nullptr && parser->addAttribute("PWD", m_password, "Password") != NxSuccess)) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The DSN test comes after the step above, so a known data source name is never replaced by
  // "Default".
  if ((m_workArounds2 & kWa2DefaultDsn) != 0 && m_password != nullptr &&
      parser->isAttributeValue("DSN") == 0 &&
      parser->addAttribute("DSN", "Default", nullptr) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The key is renamed in the finished text only; the parser still holds it as "DB".
  if (parser->buildString(text) != NxSuccess ||
      ((m_workArounds & kWaDatabaseKey) != 0 && renameDatabaseKey(text) != NxSuccess)) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseConnection::finishConnect() {
  // Buffered attributes are applied here before the logon and a second time in
  // doPostConnectActivity, once the Connected flag is set.
  applyBufferedAttrs();
  if (connectLogon() != NxSuccess) return NxFailure;
  return doPostConnectActivity();
}

NxStatus BaseConnection::doPostConnectActivity() {
  std::uint32_t isolation = 0;
  if (infoNumber(kInfoDefaultIsolation, &isolation) != NxSuccess) return NxFailure;
  m_txnIsolation = isolation;
  // Later steps can still fail with this flag already set, so the caller has to reset the
  // connection on failure, as SQLConnect does.
  m_flags1 |= BaseConnFlags1::Connected;

  if (m_env->isOdbc2()) {
    const std::uint32_t positioned =
        BaseConnFlags1::PositionedUpdate | BaseConnFlags1::PositionedDelete;
    // Either positioned capability alone is enough for SQL_CONCUR_LOCK.
    m_stmtOptions.concurrency = (m_flags1 & positioned) != 0 ? SQL_CONCUR_LOCK : SQL_CONCUR_VALUES;
  } else {
    m_stmtOptions.concurrency = SQL_CONCUR_READ_ONLY;
    // Only a mode2 of 0 is replaced; a value already set is kept.
    if ((m_flags2 & BaseConnFlags2::UnicodeModes) != 0 && m_unicodeInfo.mode2 == 0) {
      m_unicodeInfo.mode2 = 1;
    }
  }

  char* dbms = nullptr;
  if (infoText(kInfoDbmsName, &dbms) != NxSuccess) return NxFailure;
  // The old name is freed only after the new one has been read, so a failed read leaves it intact.
  // The member then owns the new text.
  baseFreeText(m_dbmsName, false);
  m_dbmsName = dbms;

  applyBufferedAttrs();
  return fillCursorMasks();
}

namespace {

// A cursor-attributes-1 answer as a capability mask: per capability its own bit when present,
// its emulation bit when absent; the lock bits 0x80 and 0x100 as they are. 0 stays 0.
struct CapabilityBits {
  // In the table, each emulation bit is the present bit shifted left by 16, as 0x40 and 0x400000.
  // The present bits are this mask's own numbering, not the ODBC values.
  std::uint32_t odbc, present, emulated;
};
constexpr CapabilityBits kCapabilities[] = {
    {SQL_CA1_POS_UPDATE, 0x1, 0x10000},  {SQL_CA1_POS_DELETE, 0x2, 0x20000},
    {SQL_CA1_POS_REFRESH, 0x4, 0x40000}, {SQL_CA1_POS_POSITION, 0x8, 0x80000},
    {SQL_CA1_BULK_ADD, 0x10, 0x100000},  {SQL_CA1_LOCK_NO_CHANGE, 0x20, 0x200000},
    {SQL_CA1_BOOKMARK, 0x40, 0x400000}};
constexpr std::uint32_t kLockBits = SQL_CA1_LOCK_EXCLUSIVE | SQL_CA1_LOCK_UNLOCK;

std::uint32_t capabilityMask(std::uint32_t v) {
  if (v == 0) return 0;
  std::uint32_t mask = v & kLockBits;
  // With SQL_CA1_POS_UPDATE alone the mask is 0x1 plus the six other emulation bits, 0x7E0001.
  for (const CapabilityBits& c : kCapabilities) mask |= (v & c.odbc) != 0 ? c.present : c.emulated;
  return mask;
}

constexpr std::uint32_t kRowCountBits = SQL_CA2_CRC_EXACT | SQL_CA2_CRC_APPROXIMATE;

}  // namespace

NxStatus BaseConnection::fillCursorMasks() {
  // Clearing all four first means that a failed read leaves the masks not yet reached at 0, not at
  // values from an earlier connection.
  m_staticCursorMask = m_dynamicCursorMask = m_keysetCursorMask = m_forwardOnlyCursorMask = 0;
  std::uint32_t v1 = 0, v2 = 0;

  if (infoNumber(kInfoDynamic1, &v1) != NxSuccess || infoNumber(kInfoDynamic2, &v2) != NxSuccess) {
    return NxFailure;
  }
  // 0x200 says that the row count is known, exactly or approximately. It is added even when v1 is
  // 0, so a mask of 0x200 alone is possible.
  m_dynamicCursorMask = capabilityMask(v1) | ((v2 & kRowCountBits) != 0 ? 0x200 : 0);

  if (infoNumber(kInfoStatic1, &v1) != NxSuccess || infoNumber(kInfoStatic2, &v2) != NxSuccess) {
    return NxFailure;
  }
  // A driver that reports nothing for static cursors gets every emulation bit when the flag asks
  // for emulation; without the flag, capabilityMask(0) gives 0.
  m_staticCursorMask = v1 == 0 && (m_flags2 & BaseConnFlags2::EmulateStaticCursor) != 0
                           ? 0xFF0000
                           : capabilityMask(v1);
  if ((v2 & kRowCountBits) != 0) m_staticCursorMask |= 0x200;

  if (infoNumber(kInfoKeyset1, &v1) != NxSuccess || infoNumber(kInfoKeyset2, &v2) != NxSuccess) {
    return NxFailure;
  }
  m_keysetCursorMask = capabilityMask(v1) | ((v2 & kRowCountBits) != 0 ? 0x200 : 0);

  if (infoNumber(kInfoForwardOnly1, &v1) != NxSuccess) return NxFailure;
  if (v1 != 0) {
    const std::uint32_t all = capabilityMask(v1);
    // Only bulk add and lock-no-change, present or emulated, and the lock bits carry over; the
    // positioned capabilities are dropped.
    std::uint32_t mask = (all & (0x10 | 0x100000 | 0x20 | 0x200000)) | (v1 & kLockBits);
    if ((v1 & SQL_CA1_BOOKMARK) != 0) {
      mask |= 0x40;
    } else if (m_staticCursorMask != 0 || m_dynamicCursorMask != 0 || m_keysetCursorMask != 0) {
      mask |= 0x400000;
    }
    m_forwardOnlyCursorMask = mask;
  }

  const char* readOnly = nullptr;
  void* toFree = nullptr;
  if (infoTextView(kInfoReadOnly, &readOnly, &toFree) != NxSuccess) return NxFailure;
  // The answer is tested before ramFree, because readOnly may point into the memory being freed.
  const bool isReadOnly = readOnly[0] == 'Y';
  ramFree(toFree);
  if (isReadOnly) {
    // A read-only data source keeps what the driver does itself and loses all emulation except
    // bookmarks: 0x7E0001 becomes 0x400001.
    const std::uint32_t keep = 0xFFFF | 0x400000;
    m_staticCursorMask &= keep;
    m_dynamicCursorMask &= keep;
    m_keysetCursorMask &= keep;
    m_forwardOnlyCursorMask &= keep;
  }
  return NxSuccess;
}
