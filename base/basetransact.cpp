#include "basetransact.h"

NxStatus baseEndTransactionAll(BaseConnection* connection, std::uint16_t completion) {
  if (connection->m_autocommit != 0 ||
      (connection->m_flags1 & BaseConnFlags1::LocalTransactionOpen) == 0) {
    return NxSuccess;
  }
  if (connection->endTransaction(completion == SQL_COMMIT ? 0 : 1) != NxSuccess) {
    return NxFailure;
  }
  connection->m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
  return NxSuccess;
}

SQLRETURN baseConnectionTransact(BaseConnection* connection, std::uint16_t completion) {
  SQLRETURN rc = SQL_ERROR;
  if (connection->standardEntrance(BASE_API_SQLTRANSACT, 0) == NxSuccess) {
    rc = baseEndTransactionAll(connection, completion) == NxSuccess ? SQL_SUCCESS : SQL_ERROR;
  }
  return connection->standardExit(rc, 0);
}

SQLRETURN baseEnvTransact(BaseEnv* env, std::uint16_t completion) {
  SQLRETURN rc = SQL_ERROR;
  if (env->standardEntrance(BASE_API_SQLTRANSACT, 0) == NxSuccess) {
    rc = SQL_SUCCESS;
    for (NxNode* node = env->m_connections.first(); node != nullptr;
         node = env->m_connections.nodeAfter(node)) {
      if (baseEndTransactionAll(static_cast<BaseConnection*>(node), completion) != NxSuccess) {
        rc = SQL_ERROR;
      }
    }
  }
  return env->standardExit(rc, 0);
}
