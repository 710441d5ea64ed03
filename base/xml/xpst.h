// The XML writer of result sets: a small component with a C-style interface that writes the
// columns and rows of one result set as an XML document together with an XML Schema of its
// columns, in one file (document type 1) or in a data file and a schema file beside it (type 2).
//
// A write runs in this order: xpstOpen (the temporary files are made in the target's
// directory), xpstWriteSchema (the declaration, the schema and the data header), xpstWriteData
// (the rows, read from a row store that xpstTempCreate made and xpstTempAdd filled), xpstClose
// (the trailer; the temporary files are flushed to the disk and renamed over the target names).
// Any failure before the renames leaves the target files as they were and no temporary file
// behind: the writer aborts itself, and xpstAbort does the same for a caller that gives up.
//
// The document is UTF-8, as its declaration says: texts are converted from the form they were
// read in, the markup characters are written as character references, characters that XML 1.0
// cannot hold become U+FFFD (with warning 1035), and column names become XML names by the
// "_xHHHH_" escapes of SQL/XML (an unnamed column is "C" and its number).
//
// Failures post a record on the calling thread's current error list (general error 60 with the
// writer's message, 61 with message 1002 for memory) and return a non-zero result: 2 for an
// operation in the wrong state, 1 for everything else. The writer never empties the list: the
// records of the caller's own work stay beside the writer's. A writer and a store are used by
// one thread at a time.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "memory/ram.h"

class XPstPersist;
class XPstTempData;

// Results of the writer's operations.
enum XPstStatus : int { XPstSuccess = 0, XPstFailure = 1, XPstWrongState = 2 };

// Message ids of the writer (the framework's resource library).
namespace XPstMsg {
constexpr std::uint16_t AlreadyOpen = 1000;
constexpr std::uint16_t SchemaState = 1001;
constexpr std::uint16_t NoMemory = 1002;
constexpr std::uint16_t Declaration = 1003;
constexpr std::uint16_t SchemaHeader = 1004;
constexpr std::uint16_t Column = 1005;
constexpr std::uint16_t SchemaTrailer = 1006;
constexpr std::uint16_t DataHeader = 1007;
constexpr std::uint16_t DataTrailer = 1008;
constexpr std::uint16_t DataState = 1009;
constexpr std::uint16_t RecordStart = 1010;
constexpr std::uint16_t ReadStore = 1011;
constexpr std::uint16_t Value = 1012;
constexpr std::uint16_t RecordEnd = 1013;
constexpr std::uint16_t RenameData = 1014;
constexpr std::uint16_t RenameSchema = 1015;
constexpr std::uint16_t OpenTempData = 1016;
constexpr std::uint16_t OpenTempSchema = 1017;
constexpr std::uint16_t ElementStart = 1018;
constexpr std::uint16_t ElementEnd = 1019;
constexpr std::uint16_t Text = 1020;
constexpr std::uint16_t InvalidArgument = 1022;
constexpr std::uint16_t UnsupportedType = 1023;
constexpr std::uint16_t ColumnElement = 1024;
constexpr std::uint16_t NotLengthType = 1025;
constexpr std::uint16_t NotIntegerType = 1026;
constexpr std::uint16_t NotFloatType = 1027;
constexpr std::uint16_t NotDateTimeType = 1028;
constexpr std::uint16_t ValueStartTag = 1029;
constexpr std::uint16_t ValueText = 1030;
constexpr std::uint16_t ValueEndTag = 1031;
constexpr std::uint16_t NullNotAllowed = 1032;
constexpr std::uint16_t BadDocumentType = 1034;
// A warning: characters that XML 1.0 cannot hold were written as U+FFFD.
constexpr std::uint16_t CharactersReplaced = 1035;
}  // namespace XPstMsg

// One result column as the writer sees it.
struct XPstColumn {
  char* name = nullptr;                          // owned (ramAlloc); the column's SQL_DESC_NAME
  std::int32_t sqlType = 0;                      // the concise SQL type
  SQLULEN length = 0;                            // SQL_DESC_LENGTH; 0 for NUMERIC and DECIMAL
  std::int16_t precision = 0;                    // NUMERIC and DECIMAL only, else 0
  std::int16_t scale = 0;                        // NUMERIC and DECIMAL only, else 0
  std::int16_t nullable = SQL_NULLABLE_UNKNOWN;  // SQL_DESC_NULLABLE
  bool isUnsigned = false;
  // The column's number (from 1), for the name of an unnamed column.
  std::uint16_t number = 0;
};

// Frees the names of `count` columns and the array itself (ramFree); null does nothing.
DRVBASE_API void xpstFreeColumns(XPstColumn* columns, std::uint32_t count);

// The C type in which a column of `sqlType` is read for the writer: the 8-bit character types,
// NUMERIC and DECIMAL as SQL_C_CHAR, the wide character types as SQL_C_WCHAR (in the form the
// connection's second mode word gives them), the integers in their signed or unsigned C types,
// BIT, REAL, FLOAT and DOUBLE, DATE, TIME and TIMESTAMP in their own C types, the binary types as
// SQL_C_BINARY; 0 for a type the writer does not write.
DRVBASE_API SQLSMALLINT mapSqlTypeToPersistCType(std::int32_t sqlType, bool isUnsigned);

// Opens a writer of document type `type` (1 or 2) for the target file `name`: the temporary
// files are made beside the target. 1022 without a name or out pointer (or an empty name), 1034
// for another type, 1002 without memory, 1016 or 1017 when a temporary file cannot be made.
// *handle is null after a failure.
DRVBASE_API XPstStatus xpstOpen(const char* name, std::uint32_t type, XPstPersist** handle);
// Writes the declaration, the schema of the `count` columns (copied) and the data header. 1022
// without a handle or columns, or for a count of 0; 1023 and 1005 for a column of a type the
// writer does not write. A failure aborts the writer (xpstAbort is still to be called).
DRVBASE_API XPstStatus xpstWriteSchema(XPstPersist* handle, const XPstColumn* columns,
                                       std::uint32_t count);
// Writes `rowCount` records of the columns' values, read from `store` in order (row by row, the
// columns of each row in order). 1022 without a handle or store; 1032 for a NULL in a column that
// does not allow one. A failure aborts the writer.
DRVBASE_API XPstStatus xpstWriteData(XPstPersist* handle, XPstTempData* store,
                                     std::uint32_t rowCount);
// Writes the trailer and puts the files in place under the target names (type 2: the schema file
// is the target's directory, the target's name up to its first "." and ".xsd"); then destroys
// the writer whatever the result. A failure to rename the schema file leaves the data file in
// place. A null handle is 1022.
DRVBASE_API XPstStatus xpstClose(XPstPersist* handle);
// Gives up: the temporary files are deleted, the writer destroyed; a null handle is 1022.
DRVBASE_API XPstStatus xpstAbort(XPstPersist* handle);

// Makes an empty row store (temporary files behind a small cache each). 1022 without an out
// pointer, 1002 without memory.
DRVBASE_API XPstStatus xpstTempCreate(XPstTempData** store);
// Appends one value: `length` bytes at `data`, or NULL with length -1 (data may then be null).
// 1022 for a missing store, missing data with another length, or a length below -1; a failing
// write of a temporary file fails with the file layer's message.
DRVBASE_API XPstStatus xpstTempAdd(XPstTempData* store, const void* data, std::int64_t length);
// Destroys the store and its temporary files; null does nothing.
DRVBASE_API XPstStatus xpstTempDelete(XPstTempData* store);
