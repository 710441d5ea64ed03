// The Oracle driver's part of the shared entry points: its number and its connection class.
#include "odbc_driver.h"
#include "or8conn.h"

OdbcDriverNumber odbcDriverNumber() { return OdbcDriverOracle; }

BaseConnection* odbcNewConnection(BaseEnv* env) { return new Or8Connection(env); }
