// The Informix driver's information table and connect-attribute table.
#pragma once

#include <cstdint>

#include "connection/baseconn.h"
#include "connection/baseinfo.h"

// The driver's information table (sorted by type), chained before the framework's default
// table. Its "asked" entries are answered by InfConnection::getAskedForInfo.
const BaseInfoTable& infInfoTable();

// The rows of the driver's connect-attribute table and their number (9).
const BaseConnectAttr* infConnectAttrs(std::uint16_t* count);
