// The values of the catalog result columns, computed from the rows of the Oracle dictionary
// queries: where the dictionary speaks Oracle (type names, nullability letters, delete rules,
// overload counts) the ODBC codes, sizes and texts are derived here.
//
// Pure functions over a row reader and the facts of the statement; nothing is posted. Texts of
// a value point into the row or at static text and live as long as the row does.
#pragma once

#include <sql.h>

#include <cstdint>

#include "catalog/basecatalog.h"
#include "catalog/basecatalog_tables.h"
#include "or8typemap.h"

struct Or8ProcArgument;

// One select-list value of the current dictionary row.
struct Or8RowValue {
  const char* data = nullptr;  // text bytes, or a 4-byte integer
  std::uint32_t length = 0;
  bool null = true;
  bool integer = false;  // an INTEGER column: `data` holds a 32-bit number
};

// The current dictionary row.
class Or8CatalogRow {
 public:
  virtual ~Or8CatalogRow() = default;
  // Select-list column `column` (from 1); a null value for a column the query does not have.
  virtual Or8RowValue column(std::uint16_t column) const = 0;
};

// What the values depend on besides the row.
struct Or8CatalogFacts {
  // The catalog value: the catalog argument when given and not "%", else "" (SQLForeignKeys:
  // the primary-key catalog).
  const char* catalog = "";
  // The application asked for ODBC 2 behaviour.
  bool odbc2 = false;
  // What SQLTables lists.
  BaseTablesMode tablesMode = BaseTablesSearch;
  // The connection's Unicode mode, release and type rows, and SmallProcColVarchar.
  Or8TypeContext types;
  // SQLProcedureColumns: the walk's current argument entry, procedure name and position.
  const Or8ProcArgument* argument = nullptr;
  const char* procedureName = nullptr;
  std::uint16_t position = 0;
};

// One result value and the internal form it is delivered in.
struct Or8CatalogValue {
  enum Kind : std::uint8_t {
    Null,
    Text,      // `text`, `length` bytes (IT_TEXT)
    Int16,     // `number` (IT_SINT16)
    UInt16,    // `number` (IT_UINT16)
    Int32,     // `number` (IT_SINT32)
    UInt32,    // `number` (IT_UINT32)
    Overloads  // REMARKS of an overloaded procedure: `number` versions (resource text 20135)
  };
  Kind kind = Null;
  const char* text = nullptr;
  std::uint32_t length = 0;
  std::int32_t number = 0;
};

// The driver's message for the REMARKS of an overloaded procedure (one number parameter).
constexpr std::uint16_t OR8_MSG_OVERLOADS = 20135;

// The value of result column `column` (from 1) of a catalog result of `kind`.
Or8CatalogValue or8CatalogValue(BaseCatalogKind kind, std::uint16_t column,
                                const Or8CatalogRow& row, const Or8CatalogFacts& facts);

// The SQL type of a dictionary DATA_TYPE name with its precision and scale (null: absent).
SQLSMALLINT or8SqlTypeOfTypeName(const char* name, std::uint32_t length, bool precisionNull,
                                 bool scaleNull, bool wide);
