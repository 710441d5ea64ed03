// Services of an open Oracle session: the logon prompt decision, the supported functions, the
// options the driver acts on, the session settings made at logon, the Unicode mode and the
// type rows.
#include <cstring>

#include "parse/nxvalueparser.h"
#include "or8conn.h"
#include "or8logondlg.h"
#include "ttc_server.h"
#include "ttc_statement.h"

namespace {

// The base library's message: the logon needs a user id and a password.
constexpr std::uint16_t MSG_LOGON_INCOMPLETE = 6013;
// The server character set UTF8.
constexpr std::uint16_t CHARSET_UTF8 = 871;

constexpr const char* NLS_SESSION =
    "alter session set NLS_NUMERIC_CHARACTERS = '.,' NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS'";
// The isolation level as a session setting: it holds for every later transaction of the
// session (a SET TRANSACTION would govern only the transaction it starts).
constexpr const char* ISOLATION_READ_COMMITTED =
    "alter session set ISOLATION_LEVEL = READ COMMITTED";
constexpr const char* ISOLATION_SERIALIZABLE = "alter session set ISOLATION_LEVEL = SERIALIZABLE";

// The supported functions as the ODBC 3 bit map (bit id % 16 of word id / 16), built at compile
// time from ranges of ids; SQLDescribeParam is set or cleared per connection.
struct FunctionBitmap {
  std::uint16_t words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
};

constexpr FunctionBitmap supportedFunctionBitmap() {
  struct Range {
    std::uint16_t from, to;
  };
  constexpr Range RANGES[] = {{4, 13},      {16, 21},     {24, 24},     {40, 41},    {43, 45},
                              {47, 49},     {52, 56},     {59, 63},     {65, 70},    {72, 72},
                              {1001, 1001}, {1003, 1012}, {1014, 1014}, {1016, 1021}};
  FunctionBitmap bitmap{};
  for (const Range& range : RANGES) {
    for (unsigned id = range.from; id <= range.to; ++id) {
      bitmap.words[id >> 4] =
          static_cast<std::uint16_t>(bitmap.words[id >> 4] | (1u << (id & 0xF)));
    }
  }
  return bitmap;
}

constexpr FunctionBitmap SUPPORTED_FUNCTIONS = supportedFunctionBitmap();

}  // namespace

NxStatus Or8Connection::connectLogonDialogStart(WinWindow* window, std::uint16_t completion,
                                                NxValueParser* parser) {
  const bool incomplete = m_userId == nullptr || m_password == nullptr;
  bool prompt = completion == SQL_DRIVER_PROMPT;
  if (!prompt && completion != SQL_DRIVER_NOPROMPT) {
    const std::uint32_t fromDataSource = Or8Option::HostFromDataSource |
                                         Or8Option::PortFromDataSource |
                                         Or8Option::SidFromDataSource;
    const std::uint32_t credentialsFromDataSource =
        BaseConnFlags1::UserIdFromDataSource | BaseConnFlags1::PasswordFromDataSource;
    prompt = incomplete || (m_optionFlags & fromDataSource) != 0 ||
             (m_flags1 & credentialsFromDataSource) != 0;
  }
  if (prompt) {
    // The dialog connects from inside; a connection still unconnected afterwards was cancelled,
    // which the framework reports as SQL_NO_DATA.
    if (driverDialogBox(window, OR8_LOGON_DIALOG, logonDialogProc, this) != NxSuccess) {
      return NxFailure;
    }
  } else {
    if (completion == SQL_DRIVER_NOPROMPT && incomplete) {
      addOdbcError(60, MSG_LOGON_INCOMPLETE);
      return NxFailure;
    }
    if (finishConnect() != NxSuccess) return NxFailure;
  }
  if (!isConnected() || parser == nullptr) return NxSuccess;
  if ((m_hostName != nullptr &&
       parser->addAttribute("Host", m_hostName, "HostName") != NxSuccess) ||
      (m_portNumber != nullptr &&
       parser->addAttribute("Port", m_portNumber, "PortNumber") != NxSuccess) ||
      (m_sid != nullptr && parser->addAttribute("SID", m_sid, "SID") != NxSuccess)) {
    addOdbcError(61);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus Or8Connection::isFunctionSupported(std::uint16_t functionId, std::uint16_t* supported) {
  if (functionId == SQL_API_SQLDESCRIBEPARAM) {
    *supported = m_enableDescribeParam != 0 ? 1 : 0;
  } else if (functionId < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE) {
    *supported = (SUPPORTED_FUNCTIONS.words[functionId >> 4] >> (functionId & 0xF)) & 1;
  } else {
    *supported = 0;
  }
  return NxSuccess;
}

NxStatus Or8Connection::functionBitmap(std::uint16_t* words) {
  std::memcpy(words, SUPPORTED_FUNCTIONS.words, sizeof SUPPORTED_FUNCTIONS.words);
  const std::uint16_t bit = 1u << (SQL_API_SQLDESCRIBEPARAM & 0xF);
  std::uint16_t& word = words[SQL_API_SQLDESCRIBEPARAM >> 4];
  word = static_cast<std::uint16_t>(m_enableDescribeParam != 0 ? word | bit : word & ~bit);
  return NxSuccess;
}

NxStatus Or8Connection::setConnectOption(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER length) {
  const auto number = reinterpret_cast<std::uintptr_t>(value);
  if (attribute == SQL_AUTOCOMMIT) {
    m_commitMode = number != 0 ? OR8_COMMIT_ON_SUCCESS : 0;
  } else if (attribute == SQL_TXN_ISOLATION && number != m_txnIsolation) {
    const char* text =
        number == SQL_TXN_READ_COMMITTED ? ISOLATION_READ_COMMITTED : ISOLATION_SERIALIZABLE;
    // A session setting like those of the logon: one call on their cursor while it is open.
    NxStatus status = NxSuccess;
    if (m_settingsCursor != nullptr) {
      status = runInternalSql(m_settingsCursor, text, 1, TTCStatement::MODE_COMMIT);
    } else {
      TTCStatement* cursor = nullptr;
      status = executeInternalSql(&cursor, text, 1, 0);
    }
    if (status != NxSuccess) return NxFailure;
  }
  return BaseConnection::setConnectOption(attribute, value, length);
}

NxStatus Or8Connection::setNlsSession() {
  if (openInternalCursor(&m_settingsCursor) == NxSuccess &&
      runInternalSql(m_settingsCursor, NLS_SESSION, 1, TTCStatement::MODE_COMMIT) == NxSuccess) {
    return NxSuccess;
  }
  if (releaseInternalCursor(&m_settingsCursor) != NxSuccess) {
    postErrors();
    delete m_settingsCursor;
    m_settingsCursor = nullptr;
  }
  return NxFailure;
}

void Or8Connection::setUnicodeMode() {
  if (m_unicodeInfo.mode1 == 0 && m_serverCharsetId == CHARSET_UTF8) m_unicodeInfo.mode1 = 2;
}

NxStatus Or8Connection::buildTypeInfo() {
  ramFree(m_typeInfoRows);
  m_typeInfoTable = nullptr;
  m_typeInfoCount = 0;
  m_typeInfoRows = static_cast<Or8TypeInfoRow*>(ramAlloc(13 * sizeof(Or8TypeInfoRow)));
  if (m_typeInfoRows == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  const bool wide = m_unicodeInfo.mode1 == 1 || m_unicodeInfo.mode1 == 2;
  m_typeInfoCount = or8ChooseTypeInfo(serverBelow("8.0"), wide, m_typeInfoRows);
  m_typeInfoTable = m_typeInfoRows;
  return NxSuccess;
}
