// Transactions of an Informix connection, and its part in distributed transactions.
//
// A local transaction is the session's BEGIN WORK, COMMIT WORK and ROLLBACK WORK; an ANSI
// database is always inside one, so nothing begins it. For a distributed transaction the
// framework asks for the XA open string and the library that carries the XA switch (this
// driver's own), and before the switch's xa_open the connection registers its session in the
// switch's table, so that the branch's XA messages travel on the connection's own session.
#include <cstring>

#include "connection/basesecret.h"
#include "errors/err.h"
#include "infconn.h"
#include "odbc_module.h"
#include "sqli_session.h"
#include "sqli_xa.h"
#include "statement/basestmt.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;

// Posts the session's records for a failed transaction request, or a general error when it left
// none.
NxStatus transactionFailed(InfConnection& connection) {
  if (connection.postSessionErrors(STATE_GENERAL_ERROR) == 0) addOdbcError(STATE_GENERAL_ERROR);
  return NxFailure;
}

// One item of the open string: its key (with the ';' that separates it from the item before)
// and its value, which counts only when it is set and not empty.
struct OpenItem {
  const char* key;
  const char* value;
  bool present() const { return value != nullptr && *value != '\0'; }
};

NxStatus resetStatement(BaseStatement* statement, void*) {
  return statement->resetToAllocated(0, 0);
}

}  // namespace

NxStatus InfConnection::startTransaction() {
  if (ansiDatabase()) return NxSuccess;
  if (m_session == nullptr) return transactionFailed(*this);
  if (m_session->beginWork() != SQLI_SUCCESS) return transactionFailed(*this);
  return NxSuccess;
}

NxStatus InfConnection::endTransaction(std::uint16_t kind) {
  if (m_session == nullptr) return transactionFailed(*this);
  const SQLIStatus status = kind == 0 ? m_session->commitWork() : m_session->rollbackWork();
  return status == SQLI_SUCCESS ? NxSuccess : transactionFailed(*this);
}

NxStatus InfConnection::getXaStr(char** openString, char** xaLibraryName) {
  *openString = nullptr;
  *xaLibraryName = nullptr;
  const OpenItem items[] = {{"DB=", m_databaseName}, {";RM=", m_serverName},
                            {";USER=", m_userName},  {";PASSWD=", m_password},
                            {";HOST=", m_hostName},  {";PORT=", m_portNumber}};
  // The switch's reader ends a value at the first ';' or blank: such a value would be cut, or
  // read as further items.
  std::size_t length = 0;
  for (const OpenItem& item : items) {
    if (!item.present()) continue;
    if (std::strpbrk(item.value, "; ") != nullptr) {
      addOdbcError(STATE_GENERAL_ERROR);
      return NxFailure;
    }
    length += std::strlen(item.key) + std::strlen(item.value);
  }
  const bool hasPort = items[5].present();
  auto* text = static_cast<char*>(ramAlloc(length + (hasPort ? 1 : 0) + 1));
  if (text == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  char* end = text;
  for (const OpenItem& item : items) {
    if (!item.present()) continue;
    // Without a database the string begins with the ';' of its first item.
    for (const char* part : {item.key, item.value}) {
      const std::size_t size = std::strlen(part);
      std::memcpy(end, part, size);
      end += size;
    }
  }
  if (hasPort) *end++ = ' ';
  *end = '\0';

  char path[BOS_MAX_PATH];
  char* library = nullptr;
  if (bosModuleFileName(odbcModule(), path, sizeof path) == NxSuccess) {
    library = ramAllocStr(path);
    if (library == nullptr) NxErrorKeeper::addMemoryError();
  } else {
    addOdbcError(STATE_GENERAL_ERROR);
  }
  if (library == nullptr) {
    baseFreeText(text, true);
    return NxFailure;
  }
  *openString = text;
  *xaLibraryName = library;
  return NxSuccess;
}

NxStatus InfConnection::dtcPreConnect() {
  if ((m_flags1 & BaseConnFlags1::DtcThroughXa) == 0) return NxSuccess;
  if (m_session == nullptr) {
    addOdbcError(STATE_GENERAL_ERROR);
    return NxFailure;
  }
  if (InfXaRegisterSession(m_session, static_cast<int>(getConnectionID())) != SQLI_SUCCESS) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus InfConnection::preXaEndEntry() {
  // Runs on the coordinator's request thread while the transaction holds the DTC lock: no call
  // of the application is inside a statement, and one that waits to enter has not touched it.
  forEachStatement(resetStatement, nullptr, false);
  return NxSuccess;
}
