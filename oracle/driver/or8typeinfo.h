// The rows of SQLGetTypeInfo for an Oracle connection, chosen at logon by the server's release
// and the connection's Unicode mode.
#pragma once

#include <cstdint>

#include "descriptor/basetypeinfo.h"

// One row of type information, in the framework's form (the connection hands its rows to the
// framework, which answers SQLGetTypeInfo and the descriptors' type fields from them). Texts
// are static; the local type name and the create parameters are string numbers of the
// driver's resource library (0: none).
using Or8TypeInfoRow = BaseTypeInfoRow;

// The eleven rows of the table, in table order (BLOB ... DATE).
extern const Or8TypeInfoRow or8TypeInfoTable[11];
// The rows that the parameter and column code use for ROWID and for an unknown type.
extern const Or8TypeInfoRow or8RowIdTypeInfo;
extern const Or8TypeInfoRow or8UnknownTypeInfo;

// The rows for a server release (below8: the release compares below "8.0") and Unicode mode
// (wide: the connection's Unicode mode is 1 or 2): their number, and the rows themselves
// written to `rows` (room for 13). Rows are copies, with the SQL types and column sizes that
// the release and the mode give.
std::uint16_t or8ChooseTypeInfo(bool below8, bool wide, Or8TypeInfoRow* rows);
