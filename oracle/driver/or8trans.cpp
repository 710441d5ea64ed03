// Transactions of an Oracle connection. With autocommit on every execution carries the
// commit-on-success mode; with it off nothing is committed until endTransaction. The driver
// offers no distributed-transaction enlistment.
#include "or8conn.h"
#include "ttc_server.h"

NxStatus Or8Connection::endTransaction(std::uint16_t kind) {
  if (m_session == nullptr) return NxFailure;
  const std::uint8_t call = kind == 0 ? TTC_FN_COMMIT : TTC_FN_ROLLBACK;
  for (;;) {
    const TTCStatus status = checkStatus(m_session->endTransaction(call));
    if (status == 0) return NxSuccess;
    if (status != OR8_WOULD_BLOCK) return NxFailure;
  }
}

NxStatus Or8Connection::getXaStr(char** openString, char** xaLibraryName) {
  *openString = nullptr;
  *xaLibraryName = nullptr;
  return NxFailure;
}
