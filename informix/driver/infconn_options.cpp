// Services of an open Informix session: the logon prompt decision, the supported functions, the
// options the driver acts on (the current database and the isolation level) and the database
// switch.
#include <cstring>

#include "connection/basesecret.h"
#include "convert/basestr.h"
#include "errors/err.h"
#include "infconn.h"
#include "inflogondlg.h"
#include "parse/nxvalueparser.h"
#include "sqli_session.h"
#include "sqli_xa.h"
#include "sqli_statement.h"
#include "statement/basestmt.h"

namespace {

// Messages: the database is required (the driver's); the logon id or the password is missing
// (the framework's); a database switch rolled back the open transaction, or reset statements.
constexpr std::uint16_t MSG_DATABASE_REQUIRED = 1209;
constexpr std::uint16_t MSG_LOGON_INCOMPLETE = 6013;
constexpr std::uint16_t MSG_SWITCH_ROLLED_BACK = 1210;
constexpr std::uint16_t MSG_SWITCH_RESET_STATEMENTS = 1211;
// State indexes.
constexpr std::uint16_t STATE_GENERAL_WARNING = 2;
constexpr std::uint16_t STATE_NO_CONNECTION = 23;
constexpr std::uint16_t STATE_INVALID_CURSOR_STATE = 44;
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t STATE_NOT_CAPABLE = 102;
// The ODBC value of SQL_ATTR_TXN_ISOLATION that stands for cursor stability.
constexpr std::uintptr_t TXN_CURSOR_STABILITY = 99;

// The statement that sets each Informix isolation level (InfIsolation order).
constexpr const char* ISOLATION_STATEMENTS[] = {
    "SET ISOLATION TO DIRTY READ", "SET ISOLATION TO COMMITTED READ",
    "SET ISOLATION TO CURSOR STABILITY", "SET ISOLATION TO REPEATABLE READ"};

// The ODBC function ids the driver does not offer: the ODBC 2 functions it does not export and
// SQLDescribeParam.
constexpr std::uint16_t UNSUPPORTED_FUNCTIONS[] = {1, 2, 3, 14, 15, 23, 42, 46, 50, 51, 58, 64};

// The supported functions as the ODBC 3 bit map (bit id % 16 of word id / 16): every id but the
// unsupported ones, built at compile time.
struct FunctionBitmap {
  std::uint16_t words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
};

constexpr FunctionBitmap supportedFunctionBitmap() {
  FunctionBitmap bitmap{};
  for (std::uint16_t& word : bitmap.words) word = 0xFFFF;
  for (const std::uint16_t id : UNSUPPORTED_FUNCTIONS) {
    bitmap.words[id >> 4] = static_cast<std::uint16_t>(bitmap.words[id >> 4] & ~(1u << (id & 0xF)));
  }
  return bitmap;
}

constexpr FunctionBitmap SUPPORTED_FUNCTIONS = supportedFunctionBitmap();

bool isSet(const char* text) { return text != nullptr && *text != '\0'; }

}  // namespace

NxStatus InfConnection::connectLogonDialogStart(WinWindow* window, std::uint16_t completion,
                                                NxValueParser* parser) {
  const bool prompt = completion == SQL_DRIVER_PROMPT;
  if (!prompt && m_password == nullptr) {
    m_password = ramAllocStr("");
    if (m_password == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  const bool noDatabase = !isSet(m_databaseName);
  const bool noUser = !isSet(m_userId);
  bool dialog = prompt;
  if (completion == SQL_DRIVER_NOPROMPT) {
    // The message names what is missing: the database as the logon itself reports it.
    if (noDatabase || noUser) {
      addOdbcError(STATE_GENERAL_ERROR, noDatabase ? MSG_DATABASE_REQUIRED : MSG_LOGON_INCOMPLETE);
      return NxFailure;
    }
  } else if (!prompt) {
    dialog = noDatabase || noUser || !isSet(m_password);
  }
  if (dialog) {
    // The dialog connects from inside; a connection still unconnected afterwards was cancelled,
    // which the framework reports as SQL_NO_DATA.
    if (infLogonDialog(window, this) != NxSuccess) return NxFailure;
  } else if (finishConnect() != NxSuccess) {
    return NxFailure;
  }
  if (!isConnected() || parser == nullptr) return NxSuccess;
  if ((m_databaseName != nullptr &&
       parser->addAttribute("DB", m_databaseName, "Database") != NxSuccess) ||
      (m_hostName != nullptr &&
       parser->addAttribute("HOST", m_hostName, "HostName") != NxSuccess) ||
      (m_portNumber != nullptr &&
       parser->addAttribute("Port", m_portNumber, "PortNumber") != NxSuccess) ||
      (m_serverName != nullptr &&
       parser->addAttribute("SRVR", m_serverName, "ServerName") != NxSuccess)) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus InfConnection::isFunctionSupported(std::uint16_t functionId, std::uint16_t* supported) {
  if (functionId < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE) {
    *supported = (SUPPORTED_FUNCTIONS.words[functionId >> 4] >> (functionId & 0xF)) & 1;
  } else {
    *supported = 1;
  }
  return NxSuccess;
}

NxStatus InfConnection::functionBitmap(std::uint16_t* words) {
  std::memcpy(words, SUPPORTED_FUNCTIONS.words, sizeof SUPPORTED_FUNCTIONS.words);
  return NxSuccess;
}

NxStatus InfConnection::getConnectOption(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  if (attribute == SQL_ATTR_CURRENT_CATALOG) {
    if (!isConnected()) {
      addOdbcError(STATE_NO_CONNECTION);
      return NxFailure;
    }
    BaseOutString out(value, bufferLength);
    out.m_length32 = stringLength;
    return out.setStrValue(m_databaseName);
  }
  if (attribute == INF_ATTR_CURSOR_STABILITY) {
    if (value != nullptr) {
      *static_cast<SQLUINTEGER*>(value) = m_isolationLevel == InfCursorStability ? 1 : 0;
    }
    if (stringLength != nullptr) *stringLength = sizeof(SQLUINTEGER);
    return NxSuccess;
  }
  return BaseConnection::getConnectOption(attribute, value, bufferLength, stringLength);
}

NxStatus InfConnection::setConnectOption(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER length) {
  const auto number = reinterpret_cast<std::uintptr_t>(value);
  switch (attribute) {
    case SQL_ATTR_TXN_ISOLATION: {
      std::uint32_t level = InfCommittedRead;
      switch (number) {
        case SQL_TXN_READ_UNCOMMITTED:
          level = InfDirtyRead;
          break;
        case SQL_TXN_READ_COMMITTED:
          level = InfCommittedRead;
          break;
        case SQL_TXN_SERIALIZABLE:
          level = InfRepeatableRead;
          break;
        case TXN_CURSOR_STABILITY:
          level = InfCursorStability;
          break;
        default:
          // A level the server has no form of is refused rather than recorded.
          addOdbcError(STATE_NOT_CAPABLE);
          return NxFailure;
      }
      if (changeIsolation(level) != NxSuccess) return NxFailure;
      return BaseConnection::setConnectOption(attribute, value, length);
    }
    case INF_ATTR_CURSOR_STABILITY:
      // Switches between committed read and cursor stability; dirty and repeatable read stay.
      if (m_isolationLevel == InfDirtyRead || m_isolationLevel == InfRepeatableRead) {
        return NxSuccess;
      }
      return changeIsolation(number != 0 ? InfCursorStability : InfCommittedRead);
    case SQL_ATTR_CURRENT_CATALOG: {
      // The framework hands over a terminated copy of the name.
      const char* name = value != nullptr ? static_cast<const char*>(value) : "";
      char* copy = ramAllocStr(name);
      if (copy == nullptr) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      if (switchDatabase(copy) != NxSuccess) {
        ramFree(copy);
        return NxFailure;
      }
      baseFreeText(m_databaseName, false);
      m_databaseName = copy;
      return NxSuccess;
    }
    default:
      return BaseConnection::setConnectOption(attribute, value, length);
  }
}

NxStatus InfConnection::sendIsolation(SQLIClientAPI* session, std::uint32_t level) {
  SQLICMDStatement statement;
  SQLIStatus status = session->prepare(&statement, ISOLATION_STATEMENTS[level], 0);
  if (status == SQLI_SUCCESS) {
    status = session->execute(&statement, false);
    const SQLIStatus released = session->releaseStatement(&statement);
    if (status >= 0) status = released;
  }
  if (status >= 0) return NxSuccess;
  if (postSessionErrors(STATE_GENERAL_ERROR) == 0) addOdbcError(STATE_GENERAL_ERROR);
  return NxFailure;
}

NxStatus InfConnection::changeIsolation(std::uint32_t level) {
  // Before the logon nothing is recorded: the framework applies the attribute again once the
  // connection is made.
  if (!loggedOn() || level == m_isolationLevel) return NxSuccess;
  if (sendIsolation(m_session, level) != NxSuccess) return NxFailure;
  m_isolationLevel = level;
  return NxSuccess;
}

NxStatus InfConnection::switchDatabase(const char* name) {
  bool resultOpen = false;
  forEachStatement(
      [](BaseStatement* statement, void* open) {
        if (statement->m_state == BaseStmtResultOpen) *static_cast<bool*>(open) = true;
        return NxSuccess;
      },
      &resultOpen, false);
  if (resultOpen) {
    addOdbcError(STATE_INVALID_CURSOR_STATE);
    return NxFailure;
  }

  // The new session reports on the connection's chains. It takes the connection's isolation
  // where that is not its database's default, and an open transaction moves to it.
  auto* next = new SQLIClientAPI(nullptr, false);
  if (next == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  next->setErrorHandler(m_errorHandler);
  if (logOn(next, name) != NxSuccess) {
    delete next;
    return NxFailure;
  }
  const bool nextAnsi = next->hasCapability();
  const std::uint32_t nextDefault = nextAnsi ? InfRepeatableRead : InfCommittedRead;
  const bool moveTransaction =
      m_autocommit == 0 && (m_flags1 & BaseConnFlags1::LocalTransactionOpen) != 0;
  if ((m_isolationLevel != nextDefault && sendIsolation(next, m_isolationLevel) != NxSuccess) ||
      (moveTransaction && !nextAnsi && next->beginWork() != SQLI_SUCCESS)) {
    postSessionErrors(STATE_GENERAL_ERROR);
    // Only the first failure is the caller's concern: the new session just ends.
    next->disconnect();
    m_errorHandler->clear();
    delete next;
    return NxFailure;
  }
  if (moveTransaction) {
    if (m_session->rollbackWork() == SQLI_SUCCESS) {
      addOdbcWarning(STATE_GENERAL_WARNING, MSG_SWITCH_ROLLED_BACK);
    } else {
      postSessionWarnings(STATE_GENERAL_WARNING);
    }
  }

  // The statements give up what they hold on the old session while it is still there.
  struct Reset {
    std::uint32_t count = 0;
  } reset;
  forEachStatement(
      [](BaseStatement* statement, void* context) {
        ++static_cast<Reset*>(context)->count;
        NxLockGuard guard(statement->callLock());
        return statement->resetToAllocated(0, 0);
      },
      &reset, false);
  if (reset.count > 0) addOdbcWarning(STATE_GENERAL_WARNING, MSG_SWITCH_RESET_STATEMENTS);

  // The old session ends as a disconnect ends it; what fails there is told as warnings, since
  // the switch itself has succeeded.
  logOff(m_session, ansiDatabase(), true);
  InfXaUnregisterSession(m_session);
  delete m_session;
  m_session = next;
  takeDatabaseKind(*next);
  return NxSuccess;
}
