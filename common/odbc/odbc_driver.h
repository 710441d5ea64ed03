// What the shared ODBC entry points need of the driver library that compiles them.
//
// The sources of this folder are compiled into each driver library (they are not part of the
// drvcommon archive). Each driver defines the two functions below once, in its own source; the
// module and resource-library state of odbc_module.h is then the driver's own, one copy per
// library, so two drivers loaded into one process keep separate state.
#pragma once

#include "connection/baseenv.h"

class BaseConnection;

// The driver's number, given to every environment it creates.
OdbcDriverNumber odbcDriverNumber();

// A new, not yet initialised connection object of the driver's class on `env`; null when memory
// runs out. The caller runs its initialize and owns it.
BaseConnection* odbcNewConnection(BaseEnv* env);
