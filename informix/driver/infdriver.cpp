// The Informix driver's part of the shared entry points: its number and its connection class.
#include "infconn.h"
#include "odbc_driver.h"

OdbcDriverNumber odbcDriverNumber() { return OdbcDriverInformix; }

BaseConnection* odbcNewConnection(BaseEnv* env) { return new InfConnection(env); }
