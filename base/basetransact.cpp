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
  // The connections' transactions end on their servers outside the environment's call lock, so
  // that other threads' connects on the environment go on meanwhile (a free waits for the walk).
  // What they post is collected on a list of this call's own and handed to the environment's
  // diagnostics when the call enters the environment.
  BaseErrorList collected(nullptr);
  collected.m_envOdbc2 = env->isOdbc2();
  NxErrorKeeper::setErrorList(&collected);
  auto end = [](BaseConnection* connection, void* context) {
    return baseEndTransactionAll(connection, *static_cast<std::uint16_t*>(context));
  };
  const NxStatus status = env->forEachConnection(end, &completion);
  NxErrorKeeper::giveUpErrorList();

  SQLRETURN rc = SQL_ERROR;
  if (env->standardEntrance(BASE_API_SQLTRANSACT, 0) == NxSuccess) {
    if (collected.outOfMemory()) {
      collected.setOutOfMemory(false);
      NxErrorKeeper::addMemoryError();
    }
    for (NxError* record = collected.removeFirstError(); record != nullptr;
         record = collected.removeFirstError()) {
      NxErrorKeeper::addError(record);
    }
    rc = status == NxSuccess ? SQL_SUCCESS : SQL_ERROR;
  }
  return env->standardExit(rc, 0);
}
