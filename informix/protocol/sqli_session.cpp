#include "sqli_session.h"

#include <cstring>
#include <initializer_list>

#include "connection/basesecret.h"
#include "memory/ram.h"
#include "sqli_codes.h"

namespace {

// Whether `status` is the SQLCODE of the error reply that the buffer's current request received.
bool isServerError(SQLIStatus status, const SQLICommunication& c) {
  return c.sqlCode() != 0 && status == c.sqlCode();
}

bool isConnectionFailure(SQLIStatus status) {
  return status == SQLI_PIPE_FAILED || status == SQLI_NO_PIPE || status == SQLI_TIMEOUT ||
         status == SQLI_CANCELLED;
}

// Replaces *stored by a copy of `length` bytes of `value` (wiping the old text when `secret`).
bool replaceText(char** stored, const char* value, std::size_t length, bool secret) {
  char* copy = ramAllocStr(value, length);
  if (copy == nullptr) return false;
  baseFreeText(*stored, secret);
  *stored = copy;
  return true;
}

}  // namespace

SQLIClientAPI::SQLIClientAPI(SQLIPipe* pipe, bool makeHandler)
    : m_pipe(pipe != nullptr ? pipe : &m_ownPipe) {
  m_banner[0] = '\0';
  // Made now rather than on the first failure, so that the calls that run without the lock
  // (the cancel request) never race to make it; when memory runs out here, on first use.
  if (makeHandler) errorHandler();
}

SQLIClientAPI::~SQLIClientAPI() {
  closeSession();
  if (m_ownsErrorHandler) delete m_errorHandler;
}

NxCriticalSection& SQLIClientAPI::logonLock() {
  // In storage of its own and never destroyed: a thread may still log off while the process's
  // exit handlers run.
  alignas(NxCriticalSection) static unsigned char storage[sizeof(NxCriticalSection)];
  static NxCriticalSection* const lock = new (storage) NxCriticalSection(false);
  return *lock;
}

SQLIStatus SQLIClientAPI::lock() {
  m_lock.enter();
  return SQLI_SUCCESS;
}

SQLIStatus SQLIClientAPI::unlock() {
  m_lock.leave();
  return SQLI_SUCCESS;
}

// ---- error chains

SQLIErrorHandler* SQLIClientAPI::makeErrorHandler() {
  m_errorHandler = new SQLIErrorHandler();
  m_ownsErrorHandler = m_errorHandler != nullptr;
  return m_errorHandler;
}

void SQLIClientAPI::setErrorHandler(SQLIErrorHandler* handler) {
  if (handler == m_errorHandler) return;
  if (m_ownsErrorHandler) delete m_errorHandler;
  m_errorHandler = handler;
  m_ownsErrorHandler = false;
}

SQLIErrorRecord* SQLIClientAPI::addError(std::uint32_t messageId, std::uint16_t errorPosition,
                                         std::uint32_t warning, SQLICMDStatement* statement) {
  SQLIErrorHandler* handler = errorHandler();
  if (handler == nullptr) return SQLIErrorHandler::outOfMemoryRecord();
  return handler->add(messageId, errorPosition, warning, statement);
}

SQLIStatus SQLIClientAPI::addRequestFailure(SQLIStatus status, const SQLICommunication& buffer,
                                            SQLICMDStatement* statement) {
  if (isServerError(status, buffer)) {
    SQLIErrorRecord* record =
        addError(sqliServerMessage(buffer.sqlCode()),
                 static_cast<std::uint16_t>(buffer.errorPosition()), 0, statement);
    record->setParameter(buffer.errorText());
    record->markFromServer();
  } else if (status == SQLI_NO_MEMORY) {
    addError(SQLI_MSG_NO_MEMORY, 0, 0, statement);
  } else {
    addError(isConnectionFailure(status) ? SQLI_MSG_CONNECTION_LOST : SQLI_MSG_PROTOCOL, 0, 0,
             statement);
  }
  // The server is gone, or its reply is still on its way: either way nothing can be exchanged
  // on this connection any more.
  if (status == SQLI_PIPE_FAILED || status == SQLI_CANCELLED) abandonConnection();
  return status;
}

void SQLIClientAPI::abandonConnection() {
  if (!m_loggedOn || m_connectionLost.load()) return;
  // Its socket is closed now, and no later request touches the network.
  m_pipe->close();
  m_buffer.setPipe(nullptr);
  m_connectionLost.store(true);
}

// ---- logon and logoff

void SQLIClientAPI::forgetLogonValues() {
  if (m_logonValues != nullptr) {
    baseWipe(m_logonValues, m_logonValuesSize);
    ramFree(m_logonValues);
  }
  m_logonValues = nullptr;
  m_logonValuesSize = 0;
  m_host = m_port = m_server = m_database = m_user = m_password = nullptr;
}

bool SQLIClientAPI::replaceLogonValues(const char* const values[6]) {
  // Copied first: the values may be this session's own.
  std::size_t lengths[6] = {};
  std::size_t size = 0;
  bool complete = true;
  for (int i = 0; i < 6; ++i) {
    complete = complete && values[i] != nullptr;
    lengths[i] = values[i] != nullptr ? std::strlen(values[i]) : 0;
    size += lengths[i] + 1;
  }
  char* block = complete ? static_cast<char*>(ramAlloc(size)) : nullptr;
  char* texts[6] = {};
  if (block != nullptr) {
    char* at = block;
    for (int i = 0; i < 6; ++i) {
      texts[i] = at;
      std::memcpy(at, values[i], lengths[i]);
      at[lengths[i]] = '\0';
      at += lengths[i] + 1;
    }
  }
  closeSession();
  if (block == nullptr) return false;
  m_logonValues = block;
  m_logonValuesSize = size;
  m_host = texts[0];
  m_port = texts[1];
  m_server = texts[2];
  m_database = texts[3];
  m_user = texts[4];
  m_password = texts[5];
  return true;
}

void SQLIClientAPI::closeSession() {
  m_pipe->close();
  m_buffer.reset();
  forgetLogonValues();
  m_loggedOn = false;
  m_connectionLost.store(false);
  m_transactionMark = 0;
  m_capability = 0;
  m_swapFloats = m_isServer92 = false;
  m_banner[0] = '\0';
}

SQLIStatus SQLIClientAPI::connect(const char* host, const char* port, const char* server,
                                  const char* database, const char* user, const char* password) {
  NxLockGuard guard(m_lock);
  const char* const values[6] = {host, port, server, database, user, password};
  if (!replaceLogonValues(values)) return SQLI_NO_MEMORY;
  return logon(false);
}

SQLIStatus SQLIClientAPI::connectXa(const char* openString) {
  NxLockGuard guard(m_lock);
  struct Item {
    const char* key;
    const char* const* stored;
    bool secret;
    char* value;
    bool found;
  };
  Item items[] = {
      {"DB=", &m_database, false, nullptr, false}, {"RM=", &m_server, false, nullptr, false},
      {"HOST=", &m_host, false, nullptr, false},   {"PORT=", &m_port, false, nullptr, false},
      {"USER=", &m_user, false, nullptr, false},   {"PASSWD=", &m_password, true, nullptr, false}};
  bool complete = true;
  // The stored values stand where the string names no item.
  for (Item& item : items) {
    if (*item.stored != nullptr) {
      item.value = ramAllocStr(*item.stored);
      complete = complete && item.value != nullptr;
    }
  }
  for (const char* at = openString; complete && at != nullptr;) {
    for (Item& item : items) {
      const std::size_t keyLength = std::strlen(item.key);
      if (item.found || std::strncmp(at, item.key, keyLength) != 0) continue;
      const char* value = at + keyLength;
      if (!replaceText(&item.value, value, std::strcspn(value, "; "), item.secret)) {
        complete = false;
      }
      item.found = true;
      break;
    }
    at = std::strchr(at, ';');
    if (at != nullptr) ++at;
  }
  // In the order of the stored values: host, port, server, database, user, password.
  const char* const values[6] = {items[2].value, items[3].value, items[1].value,
                                 items[0].value, items[4].value, items[5].value};
  bool kept = false;
  if (complete) {
    kept = replaceLogonValues(values);
  } else {
    closeSession();
  }
  for (Item& item : items) baseFreeText(item.value, item.secret);
  if (!kept) return SQLI_NO_MEMORY;
  return logon(true);
}

SQLIStatus SQLIClientAPI::logon(bool xaForm) {
  SQLIStatus status = m_pipe->open(m_host, m_port);
  if (status != SQLI_SUCCESS) {
    char where[512];
    sockDescribeConnectFailure(m_host, m_port, m_pipe->openError(), where, sizeof where);
    addError(SQLI_MSG_OPEN_FAILED, 0, 0, nullptr)->setParameter(where);
    closeSession();
    return status;
  }
  status = m_buffer.init();
  m_buffer.setPipe(m_pipe);
  if (status == SQLI_SUCCESS) {
    status =
        sqliWriteLogin(m_buffer, {m_user, m_password, m_server, xaForm ? nullptr : m_database});
    if (status == SQLI_FAILED) {
      addError(SQLI_MSG_LOGON_TOO_LONG, 0, 0, nullptr);
      closeSession();
      return status;
    }
  }
  if (status == SQLI_SUCCESS) status = m_buffer.flush(false);
  // The message held the password; the reply is received into the same buffer.
  m_buffer.wipe();
  SQLILoginReply reply{};
  if (status == SQLI_SUCCESS) status = sqliReadLoginReply(m_buffer, &reply);
  if (status != SQLI_SUCCESS) {
    addRequestFailure(status, m_buffer, nullptr);
    closeSession();
    return status;
  }
  // Whatever answered is no Informix server accepting or refusing the logon.
  if (!reply.wellFormed) {
    addError(SQLI_MSG_LOGIN_REPLY, 0, 0, nullptr);
    closeSession();
    return SQLI_FAILED;
  }
  if (reply.status < 0) {
    SQLIErrorRecord* record = addError(sqliServerMessage(reply.status), 0, 0, nullptr);
    record->setParameter(m_user);
    record->markFromServer();
    closeSession();
    return reply.status;
  }
  std::memcpy(m_banner, reply.banner, sizeof m_banner);
  m_isServer92 = sqliIsServer92(m_banner);
  m_capability = reply.capability;
  m_loggedOn = true;
  if (!xaForm) probeSmallFloat();
  m_buffer.startRequest();
  return SQLI_SUCCESS;
}

SQLIStatus SQLIClientAPI::disconnect() {
  NxLockGuard guard(m_lock);
  if (!m_loggedOn || m_connectionLost.load()) {
    closeSession();
    return SQLI_SUCCESS;
  }
  SQLIStatus status = sqliStartRequest(m_buffer, {SQLI_REQ_LOG_OFF, SQLI_CODE_END});
  if (status == SQLI_SUCCESS) status = m_buffer.flush(true);
  // The reply: the log-off code, whether an open transaction was rolled back, and the end code.
  for (int i = 0; i < 3 && status == SQLI_SUCCESS; ++i) status = m_buffer.getShort(nullptr);
  if (status != SQLI_SUCCESS) {
    addRequestFailure(status, m_buffer, nullptr);
    // A server that refuses the log-off still holds the session.
    if (!isServerError(status, m_buffer)) closeSession();
    return status;
  }
  // The exit has no reply, and nothing is left to do if it cannot be sent.
  if (sqliStartRequest(m_buffer, {SQLI_REQ_EXIT, SQLI_CODE_END}) == SQLI_SUCCESS) {
    m_buffer.flush(false);
  }
  closeSession();
  return SQLI_SUCCESS;
}

// ---- transactions

SQLIStatus SQLIClientAPI::transactionRequest(std::int16_t code, bool bareEndAccepted,
                                             std::uint32_t markAfter) {
  NxLockGuard guard(m_lock);
  SQLIStatus status = code == SQLI_REQ_ROLLBACK
                          ? sqliStartRequest(m_buffer, {code, 0, SQLI_CODE_END})
                          : sqliStartRequest(m_buffer, {code, SQLI_CODE_END});
  if (status == SQLI_SUCCESS) status = m_buffer.flush(true);
  std::int16_t reply = 0;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&reply);
  bool expected = reply == SQLI_CODE_END && bareEndAccepted;
  if (status == SQLI_SUCCESS && reply == SQLI_REPLY_TRANSACTION) {
    // The event and the transaction levels after and before it.
    status = m_buffer.skip(6);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&reply);
    expected = reply == SQLI_CODE_END;
  }
  if (status != SQLI_SUCCESS) return addRequestFailure(status, m_buffer, nullptr);
  if (!expected) {
    addError(SQLI_MSG_PROTOCOL, 0, 0, nullptr);
    return SQLI_FAILED;
  }
  m_transactionMark = markAfter;
  return SQLI_SUCCESS;
}

SQLIStatus SQLIClientAPI::beginWork() { return transactionRequest(SQLI_REQ_BEGIN, false, 1); }

SQLIStatus SQLIClientAPI::commitWork() { return transactionRequest(SQLI_REQ_COMMIT, true, 0); }

SQLIStatus SQLIClientAPI::rollbackWork() { return transactionRequest(SQLI_REQ_ROLLBACK, false, 0); }
