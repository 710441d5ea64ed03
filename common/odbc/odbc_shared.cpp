#include "odbc_shared.h"

#include "connection/baseconn.h"
#include "connection/baseinfo.h"
#include "errors/err.h"
#include "threads/mds.h"
#include "odbc_module.h"

namespace {

bool isOurs() { return mdsGetPerTaskData(PTD_SHARED_CONNECTION_DRIVER) == odbcModule(); }

// The answer for SQL_MAX_DRIVER_CONNECTIONS, read without leaving a record behind: a failed
// lookup counts as "not 1".
bool answersOneConnection(BaseConnection* connection) {
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (connection->getInfo(SQL_MAX_DRIVER_CONNECTIONS, &value, &kind, &mustFree) != NxSuccess) {
    return false;
  }
  if (kind == BaseInfoText) {
    if (mustFree != 0) ramFree(value);
    return false;
  }
  return baseInfoNumber(value) == 1;
}

}  // namespace

OdbcShared odbcTakeSharedConnection(BaseConnection** connection) {
  auto* shared = static_cast<BaseConnection*>(mdsGetPerTaskData(PTD_SHARED_CONNECTION));
  if (shared == nullptr || !isOurs()) return OdbcShared::None;
  // Fifteen extra holders fill the count; one more would carry into bit 16 of WorkArounds and
  // wrap the count to 0, after which the next free would destroy a connection still in use.
  if ((shared->m_workArounds & ODBC_SHARED_USE_MASK) == ODBC_SHARED_USE_MASK) {
    return OdbcShared::Full;
  }
  shared->m_workArounds += ODBC_SHARED_USE_ONE;
  *connection = shared;
  return OdbcShared::Taken;
}

bool odbcDropSharedHolder(BaseConnection* connection) {
  if ((connection->m_workArounds & ODBC_SHARED_USE_MASK) == 0) return false;
  connection->m_workArounds -= ODBC_SHARED_USE_ONE;
  return true;
}

void odbcForgetSharedConnection(BaseConnection* connection) {
  if (mdsGetPerTaskData(PTD_SHARED_CONNECTION) != connection) return;
  mdsSetPerTaskData(PTD_SHARED_CONNECTION, nullptr);
  mdsSetPerTaskData(PTD_SHARED_CONNECTION_DRIVER, nullptr);
}

void odbcRegisterSharedConnection(BaseConnection* connection) {
  if ((connection->m_workArounds & ODBC_SHARE_CONNECTION) == 0) return;
  // The connect's own records are already sorted and final: read the answer on a private list
  // so that nothing it might post reaches the application.
  BaseErrorList scratch(connection);
  NxErrorKeeper::setErrorList(&scratch);
  const bool one = answersOneConnection(connection);
  NxErrorKeeper::giveUpErrorList();
  if (!one) return;
  mdsSetPerTaskData(PTD_SHARED_CONNECTION, connection);
  mdsSetPerTaskData(PTD_SHARED_CONNECTION_DRIVER, odbcModule());
}
