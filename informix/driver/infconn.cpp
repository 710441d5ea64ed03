#include "infconn.h"

#include <cstring>

#include "connection/basesecret.h"
#include "errors/err.h"
#include "inferrors.h"
#include "infinfo.h"
#include "infstmt.h"
#include "inftypeinfo.h"
#include "infversion.h"
#include "odbc_module.h"
#include "sqli_session.h"
#include "sqli_xa.h"

namespace {

// Driver messages: a logon needs a database, a host and a port; the server's version is older
// than 9.
constexpr std::uint16_t MSG_DATABASE_REQUIRED = 1209;
constexpr std::uint16_t MSG_HOST_REQUIRED = 1225;
constexpr std::uint16_t MSG_PORT_REQUIRED = 1226;
constexpr std::uint16_t MSG_VERSION_NOT_SUPPORTED = 1213;
// State indexes: disconnect warning, communication link failure, general error, memory,
// invalid transaction state.
constexpr std::uint16_t STATE_DISCONNECT_WARNING = 3;
constexpr std::uint16_t STATE_LINK_FAILURE = 27;
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_NO_MEMORY = 61;
constexpr std::uint16_t STATE_TRANSACTION = 45;
// Log-off answers after which the session has ended all the same.
constexpr SQLIStatus LOGOFF_ENDED[] = {-54, -1803};

// The capability bits of an Informix connection (the low byte keeps the framework's).
constexpr std::uint32_t CAPABILITIES =
    BaseConnFlags1::DtcLockMode | BaseConnFlags1::DtcThroughXa |
    BaseConnFlags1::ReturnValueParameter | BaseConnFlags1::NoForUpdateUnderAutocommit |
    BaseConnFlags1::PositionedDelete | BaseConnFlags1::PositionedUpdate |
    BaseConnFlags1::ForUpdate | BaseConnFlags1::StreamedPutData |
    BaseConnFlags1::NativeParameterBinding | BaseConnFlags1::CancelWithoutConnectionLock;

// Holds the process-wide logon lock for a scope, unless the utility library's static locks are
// switched off (an application that uses one thread).
class LogonGuard {
 public:
  LogonGuard() NX_NO_THREAD_SAFETY_ANALYSIS : m_held(!nxThreadListLock().isDisabled()) {
    if (m_held) SQLIClientAPI::logonLock().enter();
  }
  ~LogonGuard() NX_NO_THREAD_SAFETY_ANALYSIS {
    if (m_held) SQLIClientAPI::logonLock().leave();
  }
  LogonGuard(const LogonGuard&) = delete;
  LogonGuard& operator=(const LogonGuard&) = delete;

 private:
  bool m_held;
};

const char* orEmpty(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

InfConnection::InfConnection(BaseEnv* env) : BaseConnection(env), m_lock(false) {
  m_databaseNames.setFlags(NxArray::OwnsObjects);
  m_flags1 &= ~BaseConnFlags1::DriverAnswersAllInfo;
  m_flags1 |= CAPABILITIES;
  // SQL_C_WCHAR values are UCS-2 (unixODBC's SQLWCHAR), also in the calls that have no wide form
  // (SQLExecute, SQLPutData).
  m_flags2 |= BaseConnFlags2::UnicodeModes;
  m_unicodeInfo.mode2 = 1;
  // Informix quotes literals with the apostrophe and the double quote.
  m_quoteChars[2] = '\0';
  m_stmtOptions.maxLength = 0x7fffffff;
  m_infoTable = &infInfoTable();
  m_connectAttrs = infConnectAttrs(&m_connectAttrCount);
  m_askPassword = 1;
  m_passwordRequired = 1;
  m_passwordBrowseLevel = 1;
  setThreadCapability(ThreadPerConnection);
}

InfConnection::~InfConnection() {
  // Statements left behind (a reset that failed) go while the session exists.
  deleteHandles();
  freeSessionObjects();
  freeTexts();
}

NxStatus InfConnection::allocStatement(BaseStatement** statement) {
  return odbcInitStatement(new InfStatement(this), statement);
}

std::size_t InfConnection::getDllName(char* text, std::size_t size) {
  return odbcDllName(text, size);
}

std::size_t InfConnection::getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) {
  return odbcResourceString(id, text, size);
}

std::uint32_t InfConnection::postSessionErrors(std::uint16_t defaultIndex) {
  if (m_session == nullptr || !m_session->connectionLost()) {
    return infPostErrorChain(m_errorHandler, false, defaultIndex);
  }
  // Once the connection is gone every failure is that loss, also a request that never reached
  // the network and left no record of its own.
  markConnectionDead();
  const std::uint32_t posted = infPostErrorChain(m_errorHandler, false, STATE_LINK_FAILURE);
  if (posted > 0) return posted;
  char text[256];
  odbcResourceString(SQLI_MSG_CONNECTION_LOST, text, sizeof text);
  addNativeError(STATE_LINK_FAILURE, 0, text);
  return 1;
}

std::uint32_t InfConnection::postSessionWarnings(std::uint16_t index) {
  return infPostErrorChain(m_errorHandler, true, index);
}

void InfConnection::freeSessionObjects() {
  // The session reports on the handler: it goes first, out of the XA switch's table before.
  InfXaUnregisterSession(m_session);
  delete m_session;
  m_session = nullptr;
  delete m_errorHandler;
  m_errorHandler = nullptr;
  m_typeIndex = nullptr;
  m_typeInfoTable = nullptr;
  m_typeInfoCount = 0;
}

void InfConnection::freeTexts() {
  for (char** text : {&m_serverName, &m_hostName, &m_portNumber, &m_versionText, &m_userName,
                      &m_showAllTables, &m_emulateCofC}) {
    baseFreeText(*text, false);
  }
  m_tablesSetting = m_holdCursors = m_quoteSetting = nullptr;
}

NxStatus InfConnection::logOn(SQLIClientAPI* session, const char* database) {
  const SQLIStatus status =
      session->connect(orEmpty(m_hostName), orEmpty(m_portNumber), orEmpty(m_serverName), database,
                       orEmpty(m_userName), orEmpty(m_password));
  if (status == SQLI_SUCCESS) return NxSuccess;
  // A failure without a record of its own is the logon values' memory.
  if (postSessionErrors(STATE_GENERAL_ERROR) == 0) addOdbcError(STATE_NO_MEMORY);
  return NxFailure;
}

NxStatus InfConnection::logOff(SQLIClientAPI* session, bool ansi, bool failuresAsWarnings) {
  auto postFailure = [&](std::uint16_t index) {
    const std::uint32_t posted = failuresAsWarnings ? postSessionWarnings(STATE_DISCONNECT_WARNING)
                                                    : postSessionErrors(index);
    if (posted == 0 && !failuresAsWarnings) addOdbcError(index);
  };
  NxStatus status = NxSuccess;
  // An ANSI database is always inside a transaction: its work is committed before the log-off.
  // A session whose connection is gone has nothing left to commit.
  if (ansi && !session->connectionLost() && session->commitWork() != SQLI_SUCCESS) {
    postFailure(STATE_GENERAL_ERROR);
    status = NxFailure;
  }
  const bool lost = session->connectionLost();
  const SQLIStatus ended = session->disconnect();
  if (ended == LOGOFF_ENDED[0] || ended == LOGOFF_ENDED[1]) {
    postSessionWarnings(STATE_DISCONNECT_WARNING);
  } else if (lost || (ended < 0 && !session->isLoggedOn())) {
    // The connection was already gone, or failed during the log-off: the session has ended all
    // the same, which one warning says.
    if (m_errorHandler != nullptr) m_errorHandler->removeAll(0);
    char text[256];
    odbcResourceString(SQLI_MSG_CONNECTION_LOST, text, sizeof text);
    addNativeWarning(STATE_DISCONNECT_WARNING, 0, text);
  } else if (ended < 0) {
    postFailure(STATE_TRANSACTION);
    status = NxFailure;
  }
  return failuresAsWarnings ? NxSuccess : status;
}

NxStatus InfConnection::connectLogon() {
  // What the logon cannot do without is told before anything is sent.
  const auto missing = [](const char* value) { return value == nullptr || *value == '\0'; };
  const std::uint16_t required = missing(m_databaseName) ? MSG_DATABASE_REQUIRED
                                 : missing(m_hostName)   ? MSG_HOST_REQUIRED
                                 : missing(m_portNumber) ? MSG_PORT_REQUIRED
                                                         : 0;
  if (required != 0) {
    addOdbcError(STATE_GENERAL_ERROR, required);
    return NxFailure;
  }
  if (m_session == nullptr) {
    m_session = new SQLIClientAPI(nullptr, false);
    if (m_session == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  // The driver's own chains, whose records read the driver's texts, replace the session's.
  auto* handler = new SQLIErrorHandler(odbcResources());
  if (handler == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  m_session->setErrorHandler(handler);
  delete m_errorHandler;
  m_errorHandler = handler;

  {
    LogonGuard guard;
    if (logOn(m_session, m_databaseName) != NxSuccess) return NxFailure;
  }

  // From here a failure leaves the session logged on: the framework's reset logs it off.
  char version[SQLI_BANNER_SIZE];
  infVersionText(m_session->banner(), version, sizeof version);
  baseFreeText(m_versionText, false);
  m_versionText = ramAllocStr(version);
  if (m_versionText == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (!infVersionSupported(m_versionText)) {
    addOdbcError(STATE_GENERAL_ERROR, MSG_VERSION_NOT_SUPPORTED) << m_versionText;
    return NxFailure;
  }
  m_flags |= InfFlags::LoggedOn;
  takeDatabaseKind(*m_session);
  m_isolationLevel = ansiDatabase() ? InfRepeatableRead : InfCommittedRead;
  buildTypeInfo();
  return NxSuccess;
}

void InfConnection::takeDatabaseKind(const SQLIClientAPI& session) {
  m_flags &= ~(InfFlags::AnsiDatabase | InfFlags::TransactionLog);
  if (session.hasCapability()) m_flags |= InfFlags::AnsiDatabase;
  if (session.hasTransactionLog()) m_flags |= InfFlags::TransactionLog;
}

void InfConnection::buildTypeInfo() {
  const InfTypeChoice choice = {loggedOn(), infVersionSupported(orEmpty(m_versionText)),
                                (m_flags & InfFlags::IntervalsSupported) != 0};
  const InfTypeInfo& info = infTypeInfo(choice);
  m_typeInfoTable = info.rows;
  m_typeInfoCount = info.count;
  m_typeIndex = info.typeIndex;
}

NxStatus InfConnection::setToAllocatedState() {
  // The session's own state decides whether to log off, so that a connect that failed after the
  // logon (the version check, a later step of the framework) still ends the server session; the
  // session is freed in every case, its socket with it.
  NxStatus status = NxSuccess;
  if (m_session != nullptr && m_session->isLoggedOn()) {
    LogonGuard guard;
    status = logOff(m_session, ansiDatabase(), false);
  }
  freeSessionObjects();
  freeTexts();
  m_databaseNames.deleteContents();
  m_flags &= ~(InfFlags::LoggedOn | InfFlags::AnsiDatabase | InfFlags::TransactionLog);
  m_isolationLevel = InfCommittedRead;
  return status;
}
