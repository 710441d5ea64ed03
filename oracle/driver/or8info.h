// The Oracle driver's information table and connect-attribute table.
#pragma once

#include <cstdint>

#include "connection/baseconn.h"
#include "connection/baseinfo.h"

// The driver's information table (71 entries sorted by type), chained before the framework's
// default table.
const BaseInfoTable& or8InfoTable();

// The rows of the driver's connect-attribute table and their number.
const BaseConnectAttr* or8ConnectAttrs(std::uint16_t* count);
