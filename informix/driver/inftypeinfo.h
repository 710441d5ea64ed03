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

// Writes the rows of `choice` to `rows` (room for INF_TYPE_NAME_COUNT): the base rows, then
// VARCHAR and NVARCHAR, the version 9 rows and the INTERVAL rows as the choice has them; and for
// each type name id from INF_FIRST_TYPE_NAME the position of its row into `typeIndex`
// (INF_TYPE_NAME_COUNT entries; INF_NO_TYPE_ROW for a type without a row). The number of rows.
std::uint16_t infChooseTypeInfo(const InfTypeChoice& choice, BaseTypeInfoRow* rows,
                                std::uint16_t* typeIndex);
