// Ending transactions for one connection or for every connection of an environment.
//
// With autocommit on, the server commits every statement and nothing is done here. With
// autocommit off, a local transaction is open from the first statement that needs one
// (flag word 1 bit 2) until it is committed or rolled back through the driver's endTransaction
// hook. Completion 0 commits (SQL_COMMIT), any other value rolls back.
#pragma once

#include <sql.h>

#include <cstdint>

#include "base_export.h"
#include "baseconn.h"
#include "baseenv.h"

// Ends the connection's local transaction: success without calling the driver when autocommit
// is on or no transaction is open; otherwise the driver's endTransaction, whose failure leaves
// the transaction open (the driver has posted the reason). The caller is inside a call on the
// connection (its entrance taken) or, for an environment, inside the environment's call.
DRVBASE_API NxStatus baseEndTransactionAll(BaseConnection* connection,
                                           std::uint16_t completion);

// ODBC SQLEndTran for a connection handle: baseEndTransactionAll between the connection's call
// brackets (function id 23). SQL_ERROR on failure, else SQL_SUCCESS (with information when
// warnings were posted).
DRVBASE_API SQLRETURN baseConnectionTransact(BaseConnection* connection,
                                             std::uint16_t completion);

// ODBC SQLEndTran for an environment handle: between the environment's brackets, every
// connection of the environment in list order, without entering the connections; all are
// processed even after a failure; SQL_ERROR when any failed. The records go to the
// environment's list. Applications call it while no other call runs on those connections;
// connections may be made meanwhile, and a connection freed meanwhile waits until it ends.
DRVBASE_API SQLRETURN baseEnvTransact(BaseEnv* env, std::uint16_t completion);
