#include "or8conn.h"

#include <cstring>

#include "connection/baseinfo.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"
#include "odbc_module.h"
#include "or8info.h"
#include "or8stmt.h"
#include "sock.h"
#include "ttc_error.h"
#include "ttc_server.h"
#include "ttc_statement.h"

namespace {

// The host used when the connection names none: the local machine's loopback interface.
constexpr const char* DEFAULT_HOST = "localhost";
constexpr const char* DEFAULT_PORT = "1521";
// Room for the server's version banner.
constexpr std::uint32_t BANNER_SIZE = 4096;

void freeText(char*& text) {
  ramFree(text);
  text = nullptr;
}

// Overwrites and frees a copy that held a secret.
void freeSecret(char* text, std::size_t length) {
  if (text == nullptr) return;
  volatile char* p = text;
  for (std::size_t i = 0; i < length; ++i) p[i] = 0;
  ramFree(text);
}

char* copyText(const char* text, std::size_t length) {
  char* copy = static_cast<char*>(ramAlloc(length + 1));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

bool isBlankAt(const char* text, std::size_t length, std::size_t at, std::size_t* step) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  *step = 1;
  if (c == ' ' || (c >= '\t' && c <= '\r')) return true;
  // The double-byte ideographic space of the code page's lead-byte rules.
  if (c == 0x81 && at + 1 < length && static_cast<unsigned char>(text[at + 1]) == 0x40 &&
      strCharLength(text + at) == 2) {
    *step = 2;
    return true;
  }
  return false;
}

// True when the user name, without the white space around it, is exactly "/".
bool isExternalUser(const char* user) {
  const std::size_t length = std::strlen(user);
  std::size_t at = 0;
  std::size_t step = 1;
  while (at < length && isBlankAt(user, length, at, &step)) at += step;
  std::size_t end = length;
  while (end > at && (user[end - 1] == ' ' || (user[end - 1] >= '\t' && user[end - 1] <= '\r'))) {
    --end;
  }
  return end - at == 1 && user[at] == '/';
}

// The release number in a version banner: after "Oracle", the text after "Release " or, failing
// that, after "Enterprise Edition ", up to the next " - " or the end. Null when the banner has
// no such number.
bool releaseFromBanner(const char* banner, const char** start, std::size_t* length) {
  const char* oracle = std::strstr(banner, "Oracle");
  if (oracle == nullptr) return false;
  const char* number = std::strstr(oracle, "Release ");
  if (number != nullptr) {
    number += 8;
  } else if ((number = std::strstr(oracle, "Enterprise Edition ")) != nullptr) {
    number += 19;
  } else {
    return false;
  }
  const char* end = std::strstr(number, " - ");
  *start = number;
  *length = end != nullptr ? static_cast<std::size_t>(end - number) : std::strlen(number);
  return true;
}

}  // namespace

Or8Connection::Or8Connection(BaseEnv* env) : BaseConnection(env), m_internalCursorLock(false) {
  m_flags1 &= ~(BaseConnFlags1::DtcLockMode | BaseConnFlags1::DtcThroughXa |
                BaseConnFlags1::NoForUpdateUnderAutocommit);
  m_flags1 |= BaseConnFlags1::ReturnValueParameter | BaseConnFlags1::DriverTakesReturnCall |
              BaseConnFlags1::NegativeScale | BaseConnFlags1::ForUpdate |
              BaseConnFlags1::StreamedPutData | BaseConnFlags1::OutputParameters |
              BaseConnFlags1::DefaultParameters | BaseConnFlags1::NativeParameterBinding |
              BaseConnFlags1::CancelWithoutConnectionLock;
  m_flags2 |= BaseConnFlags2::UnicodeModes;
  m_unicodeInfo.mode2 = 1;
  m_stmtOptions.maxLength = 0x7fffffff;
  m_infoTable = &or8InfoTable();
  // Oracle quotes with the apostrophe and the double quote only; CONNECT BY, INTERSECT and MINUS
  // end a WHERE clause as the standard keywords do.
  m_quoteChars[2] = '\0';
  m_clauseKeywords = "CONNECT BY\0INTERSECT\0MINUS\0";
  m_connectAttrs = or8ConnectAttrs(&m_connectAttrCount);
  m_askPassword = 1;
  m_passwordRequired = 1;
  m_passwordBrowseLevel = 1;
  m_staticCursorLongColBuffLen = 4096;
  setThreadCapability(ThreadPerConnection);
}

Or8Connection::~Or8Connection() {
  // Statements left behind (a reset that failed) still hold server cursors of the session:
  // they go while the session exists.
  deleteHandles();
  freeSessionObjects();
  freeTexts();
}

NxStatus Or8Connection::allocStatement(BaseStatement** statement) {
  return odbcInitStatement(new Or8Statement(this), statement);
}

std::size_t Or8Connection::getDllName(char* text, std::size_t size) {
  return odbcDllName(text, size);
}

std::size_t Or8Connection::getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) {
  return odbcResourceString(id, text, size);
}

void Or8Connection::freeSessionObjects() {
  // Before the session: a session still connected closes the cursor, one that ended does not.
  delete m_settingsCursor;
  m_settingsCursor = nullptr;
  delete m_session;
  m_session = nullptr;
  delete m_context;
  m_context = nullptr;
  ramFree(m_typeInfoRows);
  m_typeInfoRows = nullptr;
  m_typeInfoTable = nullptr;
  m_typeInfoCount = 0;
}

void Or8Connection::freeTexts() {
  freeText(m_serverVersion);
  freeText(m_hostName);
  freeText(m_portNumber);
  freeText(m_sid);
  freeText(m_database);
}

namespace {

// The major and minor numbers at the start of a release text ("10.2.0.1" gives 10 and 2); a
// missing number is 0. Digits beyond what fits are ignored.
void releaseNumbers(const char* text, std::uint32_t* major, std::uint32_t* minor) {
  *major = 0;
  *minor = 0;
  std::uint32_t* parts[2] = {major, minor};
  for (std::uint32_t* part : parts) {
    while (*text >= '0' && *text <= '9') {
      if (*part < 100000) *part = *part * 10 + static_cast<std::uint32_t>(*text - '0');
      ++text;
    }
    if (*text != '.') break;
    ++text;
  }
}

}  // namespace

bool Or8Connection::serverBelow(const char* release) const {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t wantMajor = 0;
  std::uint32_t wantMinor = 0;
  releaseNumbers(m_serverVersion != nullptr ? m_serverVersion : "", &major, &minor);
  releaseNumbers(release, &wantMajor, &wantMinor);
  return major != wantMajor ? major < wantMajor : minor < wantMinor;
}

NxStatus Or8Connection::attachSession() {
  delete m_settingsCursor;
  m_settingsCursor = nullptr;
  delete m_session;
  m_session = nullptr;
  delete m_context;
  m_context = new (std::nothrow) TTCErrorHandler(odbcResources());
  if (m_context == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  m_session = new TTCServer(m_context);
  if (m_session == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }

  const char* host = m_hostName != nullptr && *m_hostName != '\0' ? m_hostName : DEFAULT_HOST;
  const char* port = m_portNumber != nullptr && *m_portNumber != '\0' ? m_portNumber : DEFAULT_PORT;
  // Converted in place to the server's character set before the connect.
  SockAddressText address(host, port);
  if (address.text() == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  const auto length = static_cast<std::uint32_t>(std::strlen(address.text()));
  NxStatus status = toDataSource(SQL_CHAR, address.text(), static_cast<SQLINTEGER>(length));
  if (status == NxSuccess && m_session->attach(address.text(), length, m_sid) != 0) {
    postErrors();
    status = NxFailure;
  }
  return status;
}

NxStatus Or8Connection::sendCredentials(std::int16_t* mode, bool* quoted) {
  *quoted = false;
  *mode = TTC_CREDENTIALS_EXTERNAL;
  char* user = m_userId;
  if (user == nullptr || *user == '\0') return NxSuccess;
  std::size_t length = std::strlen(user);
  if (length >= 2 && (user[0] == '\'' || user[0] == '"') && user[length - 1] == user[0]) {
    std::memmove(user, user + 1, length - 2);
    length -= 2;
    user[length] = '\0';
    *quoted = true;
  }
  if (isExternalUser(user)) return NxSuccess;
  *mode = TTC_CREDENTIALS_PASSWORD;

  // The user and the password go through the translation to the data source on copies; the
  // password copy is wiped before it is freed.
  char* work = copyText(user, length);
  if (work == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  NxStatus status = toDataSource(SQL_CHAR, work, static_cast<SQLINTEGER>(length));
  if (status == NxSuccess &&
      m_session->setAttribute(work, static_cast<std::uint32_t>(length), TTC_ATTR_USER) != 0) {
    postErrors();
    status = NxFailure;
  }
  ramFree(work);
  if (status != NxSuccess) return status;

  const char* password = m_password != nullptr && *m_password != '\0' ? m_password : " ";
  const std::size_t passwordLength = std::strlen(password);
  char* secret = copyText(password, passwordLength);
  if (secret == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  status = toDataSource(SQL_CHAR, secret, static_cast<SQLINTEGER>(passwordLength));
  if (status == NxSuccess &&
      m_session->setAttribute(secret, static_cast<std::uint32_t>(passwordLength),
                              TTC_ATTR_PASSWORD) != 0) {
    postErrors();
    status = NxFailure;
  }
  freeSecret(secret, passwordLength);
  return status;
}

NxStatus Or8Connection::readServerVersion() {
  freeText(m_serverVersion);
  char banner[BANNER_SIZE];
  const char* release = OR8_DEFAULT_SERVER_VERSION;
  std::size_t length = std::strlen(release);
  banner[0] = '\0';
  if (m_session->getVersion(banner, BANNER_SIZE) == 0) {
    banner[BANNER_SIZE - 1] = '\0';
    const char* start = nullptr;
    std::size_t found = 0;
    if (releaseFromBanner(banner, &start, &found)) {
      release = start;
      length = found;
    }
  } else {
    // No banner: the default release; the reader's records are not the caller's concern.
    m_context->clearErrors();
  }
  m_serverVersion = copyText(release, length);
  if (m_serverVersion == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus Or8Connection::setUpSession() {
  if (readServerVersion() != NxSuccess) return NxFailure;
  m_serverCharsetId = m_session->charsetId();
  // The server never commits on its own: the driver commits through the execution mode and
  // endTransaction. The session's autocommit state is unknown after the logon, so this goes to
  // the server.
  if (checkStatus(m_session->setAutoCommit(0)) != 0) return NxFailure;
  if (setNlsSession() != NxSuccess) return NxFailure;
  setUnicodeMode();
  // Without a Unicode mode the driver's text is in the call's code page: a single-byte server's
  // text is converted to and from it.
  m_serverCharset.select(m_unicodeInfo.mode1 == 0 ? m_serverCharsetId : 0);
  return buildTypeInfo();
}

void Or8Connection::abandonSession() {
  if (m_session->endSession() != 0) postErrors();
  if (m_session->detach() != 0) postErrors();
}

NxStatus Or8Connection::connectLogon() {
  if (attachSession() != NxSuccess) return NxFailure;
  std::int16_t mode = TTC_CREDENTIALS_EXTERNAL;
  bool quoted = false;
  if (sendCredentials(&mode, &quoted) != NxSuccess) {
    m_session->detach();
    m_context->clearErrors();
    return NxFailure;
  }
  if (m_session->beginSession(mode) != 0) {
    // ORA-28002 (the password will expire soon) is posted as a warning; the logon stands.
    if (postErrors() != 28002) {
      m_session->detach();
      m_context->clearErrors();
      return NxFailure;
    }
  }
  if (!quoted && m_userId != nullptr) cpUpper(m_userId);
  m_optionFlags |= Or8Option::DictionaryProbeDue;
  if (setUpSession() != NxSuccess) {
    abandonSession();
    return NxFailure;
  }
  m_flags2 &= ~(BaseConnFlags2::AsyncExecution | BaseConnFlags2::AsyncConnectionOnly);
  return NxSuccess;
}

NxStatus Or8Connection::setToAllocatedState() {
  // The session's own state decides whether to log off, so that a connect that failed after
  // the logon (in a later step of the framework) still ends the server session. A session that
  // cannot be ended in order is dropped all the same: an application must always be able to
  // disconnect and free a connection whose server has gone.
  if (m_session != nullptr && m_session->isConnected()) {
    // Both steps run whatever the first gave: the detach closes the socket in any case.
    const TTCStatus ended = m_session->endSession();
    const TTCStatus detached = m_session->detach();
    if (ended != 0 || detached != 0) postDisconnectWarnings();
  } else if (m_session != nullptr && m_session->linkLost() && isConnected()) {
    // Lost before the disconnect: the session ended without its log-off.
    m_session->addError(TTC_END_OF_FILE);
    postDisconnectWarnings();
  }
  freeSessionObjects();
  m_flags1 &=
      ~(BaseConnFlags1::Connected | BaseConnFlags1::DtcThroughXa | BaseConnFlags1::DtcLockMode);
  freeTexts();
  m_optionFlags &= ~(Or8Option::DictionaryProbeDue | Or8Option::DbaViewsReadable |
                     Or8Option::SlowSpecialColumns | Or8Option::KeepWhiteSpace);
  m_optionFlags |= Or8Option::NumberAsFloat;
  return NxSuccess;
}
