// The rows of SQLGetTypeInfo for an Informix connection, chosen at logon.
#pragma once

#include <cstdint>

#include "descriptor/basetypeinfo.h"

// The local type names of the rows are the driver's strings 20115 to 20157, one a type.
constexpr std::uint16_t INF_FIRST_TYPE_NAME = 20115;
constexpr std::uint16_t INF_TYPE_NAME_COUNT = 43;
// typeIndex's entry for a type name that no row of the connection carries.
constexpr std::uint16_t INF_NO_TYPE_ROW = 0xFFFF;

// What the logon gives the choice of rows.
struct InfTypeChoice {
  bool loggedOn;            // VARCHAR and NVARCHAR
  bool version9;            // BLOB, CLOB, LVARCHAR, INT8, SERIAL8, BOOLEAN
  bool intervalsSupported;  // the INTERVAL rows
};

// The rows of one choice: the base rows, then VARCHAR and NVARCHAR, the version 9 rows and the
// INTERVAL rows as the choice has them, and their count; and for each type name id from
// INF_FIRST_TYPE_NAME the position of its row in typeIndex (INF_NO_TYPE_ROW for a type without
// a row).
struct InfTypeInfo {
  BaseTypeInfoRow rows[INF_TYPE_NAME_COUNT];
  std::uint16_t typeIndex[INF_TYPE_NAME_COUNT];
  std::uint16_t count;
};

// The rows of `choice`, made when the program is built: they live as long as the program, and
// a connection shares them.
const InfTypeInfo& infTypeInfo(const InfTypeChoice& choice);
