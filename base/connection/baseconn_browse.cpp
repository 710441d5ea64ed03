// Connecting step by step: SQLBrowseConnect over the driver's connect-attribute table, and the
// completed connection string of a browse.
//
// Between calls the connection keeps the level done so far and the attributes accepted so far
// (under each row's short name, or its long name when it has none); flag word 1 bit 7 is clear
// while a browse is in progress.
#include <cstring>
#include <memory>

#include "connection/baseconn.h"
#include "connection/basesecret.h"
#include "convert/basestr.h"
#include "text/but.h"
#include "parse/nxvalueparser.h"

namespace {

// Warning of an accepted attribute given again with another value (01S00).
constexpr std::uint16_t kStateChangedAttribute = 7;
// The kind of a choice-list row.
constexpr std::uint32_t kKindChoiceList = 4;
// Room of the texts a browse builds (they grow beyond it when needed).
constexpr std::uint32_t kTextRoom = 512;

bool hasShortName(const BaseConnectAttr& row) {
  return row.shortName != nullptr && row.shortName[0] != '\0';
}

// The key under which the row's value is accepted.
const char* acceptedKey(const BaseConnectAttr& row) {
  return hasShortName(row) ? row.shortName : row.longName;
}

bool keyIs(const NxSubString& key, const char* name) {
  return strEqualCi(key.text(), key.length(), name,
                    static_cast<std::uint32_t>(std::strlen(name))) != 0;
}

bool namesRow(const NxSubString& key, const BaseConnectAttr& row) {
  return keyIs(key, row.longName) || (hasShortName(row) && keyIs(key, row.shortName));
}

// The value the input gives for the row, by its long or its short name (null: none). Both
// names given is the parser's syntax error.
NxStatus inputValue(NxValueParser* input, const BaseConnectAttr& row, NxSubString** value) {
  if (!hasShortName(row) || strEqualCi(row.shortName, row.longName) != 0) {
    *value = input->getAttributeValue(row.longName);
    return NxSuccess;
  }
  return input->getAttributeValue(row.longName, row.shortName, value);
}

bool sameText(const NxSubString& a, const NxSubString& b) {
  return a.length() == b.length() && std::memcmp(a.text(), b.text(), a.length()) == 0;
}

// Stores `value` under `key` (views of another parser) in `to`. NxFailure when memory runs out.
NxStatus addCopy(NxValueParser* to, const NxSubString& key, const NxSubString& value) {
  char* name = ramAllocStr(key.text(), key.length());
  if (name == nullptr) return NxFailure;
  const NxStatus status = to->addAttribute(name, value.text(), value.length(), nullptr);
  ramFree(name);
  return status;
}

// A new, empty parser of accepted attributes; null when memory runs out (posted).
NxValueParser* newAcceptedParser() {
  auto* parser = new NxValueParser(nullptr, ';', nullptr, false);
  if (parser == nullptr || parser->initialize() != NxSuccess) {
    delete parser;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  return parser;
}

// A copy of the accepted attributes; null when memory runs out (posted).
NxValueParser* copyOf(NxValueParser* from) {
  NxValueParser* copy = newAcceptedParser();
  if (copy == nullptr) return nullptr;
  for (std::uint32_t i = 0; NxSubString* key = from->getAttributeKey(i); ++i) {
    NxSubString* value = from->getAttributeValue(*key);
    if (value != nullptr && addCopy(copy, *key, *value) != NxSuccess) {
      delete copy;
      NxErrorKeeper::addMemoryError();
      return nullptr;
    }
  }
  return copy;
}

// True when the input has an attribute other than "DSN" and "DRV".
bool givesMoreThanDataSource(NxValueParser* input) {
  for (std::uint32_t i = 0; NxSubString* key = input->getAttributeKey(i); ++i) {
    if (!keyIs(*key, "DSN") && !keyIs(*key, "DRV")) return true;
  }
  return false;
}

NxStatus memoryFailure() {
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

}  // namespace

SQLRETURN BaseConnection::SQLBrowseConnect(SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                           SQLSMALLINT outMax, SQLSMALLINT* outLength) {
  if (standardEntrance(BASE_API_SQLBROWSECONNECT, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  SQLRETURN rc = SQL_ERROR;
  {
    BaseInString text(in, in != nullptr ? inLength : 0);
    // The same syntax as SQLDriverConnect's, but an attribute may be given once only.
    NxValueParser input(&text, ';', nullptr, false);
    input.setQuotingChars(0, 0, 0);
    NxString reply;
    bool needData = false;
    if (text.valid() && input.setValidChars("_.()") == NxSuccess &&
        input.initialize() == NxSuccess) {
      if (reply.initialize(kTextRoom, 0) != NxSuccess) {
        NxErrorKeeper::addMemoryError();
      } else if (browse(&input, &reply, &needData) == NxSuccess) {
        BaseOutString output(out, outMax);
        output.m_length16 = outLength;
        if (output.setStrValue(reply) == NxSuccess) rc = needData ? SQL_NEED_DATA : SQL_SUCCESS;
      }
    }
    // The completed string holds the password.
    baseWipe(reply.text(), reply.capacity());
  }
  if (rc == SQL_ERROR) resetToAllocated();
  return standardExit(rc, 0);
}

NxStatus BaseConnection::browse(NxValueParser* input, NxString* reply, bool* needData) {
  const bool started = (m_flags1 & BaseConnFlags1::NoBrowseInProgress) != 0;
  if (started) {
    delete m_browseParser;
    m_browseParser = newAcceptedParser();
    if (m_browseParser == nullptr) return NxFailure;
    m_browseLevel = 0;
  }

  NxSubString* dsn = input->getAttributeValue("DSN");
  if ((started || dsn != nullptr) &&
      setDataSource(dsn != nullptr ? dsn->text() : nullptr, dsn != nullptr ? dsn->length() : 0) !=
          NxSuccess) {
    return NxFailure;
  }

  bool askAgain = false;
  bool changed = false;
  if (m_browseLevel > 0 && browseChangesAccepted(input, &changed) != NxSuccess) return NxFailure;
  if (changed) {
    // The levels done stand on the accepted values: nothing moves, the same prompt comes again.
    addOdbcWarning(kStateChangedAttribute);
    askAgain = true;
  } else {
    const std::uint16_t next = static_cast<std::uint16_t>(m_browseLevel + 1);
    NxStatus status = NxSuccess;
    const bool complete = browseLevelComplete(input, next, &status);
    if (status != NxSuccess) return NxFailure;

    std::unique_ptr<NxValueParser> saved(copyOf(m_browseParser));
    if (saved == nullptr || browseAccept(input) != NxSuccess) return NxFailure;

    if (m_browseParser->resetUnused() != NxSuccess) return memoryFailure();
    baseFreeText(m_userId, false);
    baseFreeText(m_password, true);
    if (getConnectionAttributes(m_browseParser) != NxSuccess) return NxFailure;

    // A first call that names only the data source gets the first prompt, unless that level asks
    // nothing: then it is done now, since a browse never completes without a level done.
    bool run = complete && (!started || givesMoreThanDataSource(input));
    if (complete && !run) {
      NxString prompt;
      if (browsePrompt(next, &prompt) != NxSuccess) return NxFailure;
      run = prompt.length() == 0;
    }
    if (run) {
      m_browseLevel = next;
      if (processBrowse(m_browseParser) != NxSuccess) return NxFailure;
      const ErrorsMix mix = m_errorList.getErrorsMix();
      if (mix == ErrorsMixBoth || mix == ErrorsMixErrors) {
        // The level failed: what it said becomes warnings, and it is asked again as before.
        m_browseLevel = static_cast<std::uint16_t>(next - 1);
        for (std::uint32_t i = 0; i < m_errorList.count(); ++i) {
          m_errorList.errorAt(i)->setType(ErrorTypeWarning);
        }
        delete m_browseParser;
        m_browseParser = saved.release();
        askAgain = true;
      }
    }
  }

  if (browsePrompt(static_cast<std::uint16_t>(m_browseLevel + 1), reply) != NxSuccess) {
    return NxFailure;
  }
  m_flags1 &= ~BaseConnFlags1::NoBrowseInProgress;
  if (reply->length() > 0 || askAgain) {
    *needData = true;
    return NxSuccess;
  }
  if (buildBrowseResult(reply, m_browseParser) != NxSuccess) return NxFailure;
  // Connected; the accepted attributes stay until the reset.
  m_flags1 |= BaseConnFlags1::Connected | BaseConnFlags1::NoBrowseInProgress;
  *needData = false;
  return NxSuccess;
}

NxStatus BaseConnection::browseChangesAccepted(NxValueParser* input, bool* changed) {
  *changed = false;
  for (std::uint16_t i = 0; m_connectAttrs != nullptr && i < m_connectAttrCount; ++i) {
    const BaseConnectAttr& row = m_connectAttrs[i];
    if (row.browseLevel == 0 || row.browseLevel > m_browseLevel) continue;
    NxSubString* accepted = m_browseParser->getAttributeValue(acceptedKey(row));
    if (accepted == nullptr) continue;
    NxSubString* given = nullptr;
    if (inputValue(input, row, &given) != NxSuccess) return NxFailure;
    if (given != nullptr && !sameText(*given, *accepted)) *changed = true;
  }
  return NxSuccess;
}

bool BaseConnection::browseLevelComplete(NxValueParser* input, std::uint16_t level,
                                         NxStatus* status) {
  for (std::uint16_t i = 0; m_connectAttrs != nullptr && i < m_connectAttrCount; ++i) {
    const BaseConnectAttr& row = m_connectAttrs[i];
    if (row.browseLevel != level || row.optional != 0) continue;
    if (m_browseParser->isAttributeValue(acceptedKey(row)) != 0) continue;
    NxSubString* given = nullptr;
    if (inputValue(input, row, &given) != NxSuccess) {
      *status = NxFailure;
      return false;
    }
    if (given == nullptr) return false;
  }
  // A required password belongs to its level like a required attribute: the level is not tried
  // without it.
  if (m_askPassword != 0 && m_passwordRequired != 0 && m_passwordBrowseLevel == level &&
      m_browseParser->isAttributeValue("PWD") == 0 &&
      m_browseParser->isAttributeValue("Password") == 0 && input->isAttributeValue("PWD") == 0 &&
      input->isAttributeValue("Password") == 0) {
    return false;
  }
  return true;
}

NxStatus BaseConnection::browseAccept(NxValueParser* input) {
  for (std::uint16_t i = 0; m_connectAttrs != nullptr && i < m_connectAttrCount; ++i) {
    const BaseConnectAttr& row = m_connectAttrs[i];
    if (row.browseLevel <= m_browseLevel) continue;
    NxSubString* given = nullptr;
    if (inputValue(input, row, &given) != NxSuccess) return NxFailure;
    if (given != nullptr && m_browseParser->addAttribute(acceptedKey(row), given->text(),
                                                         given->length(), nullptr) != NxSuccess) {
      return memoryFailure();
    }
  }
  if (m_askPassword != 0 && m_passwordBrowseLevel == m_browseLevel + 1) {
    NxSubString* password = nullptr;
    if (input->getAttributeValue("Password", "PWD", &password) != NxSuccess) return NxFailure;
    if (password != nullptr &&
        m_browseParser->addAttribute("PWD", password->text(), password->length(), nullptr) !=
            NxSuccess) {
      return memoryFailure();
    }
  }
  // Attributes the table does not know are kept as they are, for the driver and the completed
  // string.
  for (std::uint32_t i = 0; NxSubString* key = input->getAttributeKey(i); ++i) {
    if (keyIs(*key, "DSN") || keyIs(*key, "PWD") || keyIs(*key, "DRV") || keyIs(*key, "Password")) {
      continue;
    }
    bool known = false;
    for (std::uint16_t r = 0; !known && m_connectAttrs != nullptr && r < m_connectAttrCount; ++r) {
      known = namesRow(*key, m_connectAttrs[r]);
    }
    if (known) continue;
    NxSubString* value = input->getAttributeValue(*key);
    if (value != nullptr && addCopy(m_browseParser, *key, *value) != NxSuccess) {
      return memoryFailure();
    }
  }
  return NxSuccess;
}

NxStatus BaseConnection::browsePrompt(std::uint16_t level, NxString* prompt) {
  for (std::uint16_t i = 0; m_connectAttrs != nullptr && i < m_connectAttrCount; ++i) {
    const BaseConnectAttr& row = m_connectAttrs[i];
    if (row.browseLevel != level || m_browseParser->isAttributeValue(acceptedKey(row)) != 0) {
      continue;
    }
    NxString list;
    if (modifyBrowse(acceptedKey(row), &list) != NxSuccess) return NxFailure;
    NxStatus status = NxSuccess;
    if (row.optional != 0) status = prompt->concat('*');
    if (status == NxSuccess && hasShortName(row)) {
      status = prompt->concat(row.shortName) == NxSuccess ? prompt->concat(':') : NxFailure;
    }
    if (status == NxSuccess) status = prompt->concat(row.longName);
    if (status == NxSuccess) status = prompt->concat('=');
    if (status == NxSuccess) {
      if (list.length() > 0) {
        status = prompt->concat(list.text(), list.length());
      } else if (row.kind == kKindChoiceList) {
        status = prompt->concat('{');
        if (status == NxSuccess && row.choices != nullptr) status = prompt->concat(row.choices);
        if (status == NxSuccess) status = prompt->concat('}');
      } else {
        status = prompt->concat('?');
      }
    }
    if (status == NxSuccess) status = prompt->concat(';');
    if (status != NxSuccess) return memoryFailure();
  }
  if (m_askPassword != 0 && m_passwordBrowseLevel == level &&
      m_browseParser->isAttributeValue("Password") == 0 &&
      m_browseParser->isAttributeValue("PWD") == 0) {
    if ((m_passwordRequired == 0 && prompt->concat('*') != NxSuccess) ||
        prompt->concat("PWD:Password=?;") != NxSuccess) {
      return memoryFailure();
    }
  }
  return NxSuccess;
}

NxStatus BaseConnection::buildBrowseResult(NxString* out, NxValueParser* accepted) {
  if (m_dataSourceName == nullptr) {
    return accepted->buildString(out) == NxSuccess ? NxSuccess : memoryFailure();
  }
  // The name goes through the parser's builder, so that it is braced when it needs it.
  if (accepted->addAttribute("DSN", m_dataSourceName, nullptr) != NxSuccess) {
    return memoryFailure();
  }
  const NxStatus status = accepted->buildString(out);
  accepted->removeAttribute("DSN");
  if (status != NxSuccess || out->concat(';') != NxSuccess) return memoryFailure();
  return NxSuccess;
}
