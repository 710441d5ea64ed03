// The column description that a prepare's describe reply (code 8) carries, and the tuple layout
// the client derives from it.
//
// The reply gives, per column, its name's offset in a name table, its start in a tuple, its
// type, extended id, extended type owner and name, source type and encoded length. The client
// keeps two copies: `serverColumns` as described, and `columns`, the driver's, in which an
// extended type that is a boolean reads as BOOLEAN and one that is an lvarchar as LVARCHAR. Its
// start positions and its tuple size make room for what those values carry beyond their
// described length. Both copies own their names.
#pragma once

#include <cstdint>

#include "sqli_column.h"
#include "sqli_communication.h"

struct SQLIDescribe {
  std::int16_t statementType = 0;
  std::int16_t statementId = 0;
  std::int32_t estimatedCost = 0;
  std::uint16_t tupleSize = 0;  // the server's when no column was described
  std::int16_t nameTableSize = 0;
  SQLIDescribeInfo columns{0, nullptr};
  SQLIDescribeInfo serverColumns{0, nullptr};
  bool hasExtendedColumns = false;  // a column of type 40 or 41
  bool borrowedColumns = false;     // both arrays lie in storage the reader's caller gave
};

// Reads the describe that follows code 8 into *out, whose arrays must be empty. Results: 0;
// SQLI_NO_MEMORY; SQLI_FAILED for a malformed description (a negative count or length, name
// offsets outside the name table or decreasing, a tuple size beyond 16 bits, a last column of a
// type without a tuple slot); or the failure of a read. On failure *out holds no arrays.
// Without `names` the column, owner and extended type names are read and dropped (their
// pointers stay null, their lengths are set): the same bytes are read and checked. With
// `storage` (room for 2 * storageColumns columns) a describe of at most storageColumns columns
// keeps both arrays there instead of allocating them; the storage must outlive *out.
SQLIStatus sqliReadDescribe(SQLICommunication& c, SQLIDescribe* out, bool names = true,
                            SQLIColumnInfo* storage = nullptr, std::int16_t storageColumns = 0);

// Frees the names and the arrays of both copies (arrays in a caller's storage stay) and leaves
// them empty.
void sqliFreeDescribe(SQLIDescribe* describe);

// Frees the names and the array of one description and leaves it empty.
void sqliFreeColumns(SQLIDescribeInfo* info);
