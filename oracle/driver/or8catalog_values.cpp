// The catalog result values from the dictionary rows: the table-level functions, the
// privileges, the procedures and their arguments.
#include "or8catalog_values.h"

#include <cstring>

#include "text/but.h"
#include "or8stmt.h"

namespace {

// The largest signed 32-bit number: the size given for the LONG and LOB types, and the cap for
// argument sizes that would not fit an Int32 value.
constexpr std::int32_t LONG_SIZE = 2147483647;
// An Oracle ROWID in its text form.
constexpr std::int32_t ROWID_SIZE = 18;

// Relies on a default-constructed Or8CatalogValue having the kind Null.
Or8CatalogValue nullValue() { return {}; }

// Keeps the pointer and does not copy the bytes, so the text must outlive the value. Text taken
// from a row need not end in NUL; the length alone marks its end.
Or8CatalogValue textValue(const char* text, std::uint32_t length) {
  Or8CatalogValue value;
  value.kind = Or8CatalogValue::Text;
  value.text = text;
  value.length = length;
  return value;
}

Or8CatalogValue textValue(const char* text) {
  return textValue(text, static_cast<std::uint32_t>(std::strlen(text)));
}

// The number is held in 32 bits whatever the kind; the kind tells the reader which width the value
// stands for.
Or8CatalogValue numberValue(Or8CatalogValue::Kind kind, std::int32_t number) {
  Or8CatalogValue value;
  value.kind = kind;
  value.number = number;
  return value;
}

// Copies the bytes because the row buffer need not be aligned for an integer. A missing value, or
// one shorter than four bytes, reads as 0, so callers that must tell null from 0 test the null
// flag themselves.
std::int32_t integerOf(const Or8RowValue& value) {
  std::int32_t number = 0;
  if (value.data != nullptr && value.length >= sizeof number) {
    std::memcpy(&number, value.data, sizeof number);
  }
  return number;
}

// A text column read as an unsigned decimal number (digits after leading blanks; 0 for none).
std::uint32_t decimalOf(const Or8RowValue& value) {
  std::uint32_t number = 0;
  std::uint32_t i = 0;
  while (i < value.length && value.data[i] == ' ') ++i;
  for (; i < value.length && value.data[i] >= '0' && value.data[i] <= '9'; ++i) {
    const std::uint32_t digit = static_cast<std::uint32_t>(value.data[i] - '0');
    // Tests before multiplying, so the number stops at 4294967295 instead of wrapping. After
    // 429496729 the digit 5 still fits exactly, while 6 makes the limit (4294967295 - 6) / 10 =
    // 429496728, which is exceeded. Once there, further digits leave it unchanged.
    number = number > (UINT32_MAX - digit) / 10 ? UINT32_MAX : number * 10 + digit;
  }
  return number;
}

// Select-list column k as it stands: a text, a 32-bit number, or null.
Or8CatalogValue selected(const Or8CatalogRow& row, std::uint16_t column) {
  // The null flag is tested before the type, so a null number stays null instead of becoming 0.
  // Text values point into the row's own data.
  const Or8RowValue value = row.column(column);
  if (value.null) return nullValue();
  if (value.integer) return numberValue(Or8CatalogValue::Int32, integerOf(value));
  return textValue(value.data, value.length);
}

// The same without trailing blanks.
Or8CatalogValue selectedTrimmed(const Or8CatalogRow& row, std::uint16_t column) {
  Or8CatalogValue value = selected(row, column);
  if (value.kind == Or8CatalogValue::Text) {
    // Only the length shrinks; the row's bytes stay as they are.
    value.length = strRightTrimBlanks(value.text, value.length);
  }
  return value;
}

// Select-list column k as a 16-bit number.
Or8CatalogValue selected16(const Or8CatalogRow& row, std::uint16_t column) {
  // Only a number is relabelled; null and text pass through unchanged.
  Or8CatalogValue value = selected(row, column);
  if (value.kind == Or8CatalogValue::Int32) value.kind = Or8CatalogValue::Int16;
  return value;
}

bool startsWith(const Or8RowValue& value, char first) {
  return !value.null && value.length > 0 && value.data[0] == first;
}

// The length test comes first, so memcmp never reads past the value and a longer text with the
// same beginning does not match.
bool equals(const Or8CatalogValue& value, const char* text) {
  return value.kind == Or8CatalogValue::Text && value.length == std::strlen(text) &&
         std::memcmp(value.text, text, value.length) == 0;
}

bool equalsCi(const Or8RowValue& value, const char* text) {
  return !value.null && value.length == std::strlen(text) &&
         strCompareCi(value.data, value.length, text, value.length) == 0;
}

// The mode decides what the row holds. The two listing modes have a single source column and fill
// one result column, leaving the others null; the default mode maps a full table row.
Or8CatalogValue tablesValue(std::uint16_t column, const Or8CatalogRow& row,
                            const Or8CatalogFacts& facts) {
  switch (facts.tablesMode) {
    case BaseTablesSchemas:
      return column == 2 ? selectedTrimmed(row, 1) : nullValue();
    case BaseTablesCatalogs: {
      if (column != 1) return nullValue();
      const Or8CatalogValue link = selected(row, 1);
      // A row with a null link is reported with an empty catalog name instead of null.
      return link.kind == Or8CatalogValue::Null ? textValue("") : link;
    }
    default:
      break;
  }
  switch (column) {
    case 1:
      return textValue(facts.catalog);
    case 2:
    case 3:
      return selectedTrimmed(row, static_cast<std::uint16_t>(column - 1));
    case 4: {
      // The owner is trimmed first because the comparison is by exact length: "SYS" padded with
      // blanks would otherwise not match. A type starting with T under SYS or SYSTEM becomes
      // "SYSTEM TABLE"; views and other types keep their text.
      const Or8CatalogValue owner = selectedTrimmed(row, 1);
      if (startsWith(row.column(3), 'T') && (equals(owner, "SYS") || equals(owner, "SYSTEM"))) {
        return textValue("SYSTEM TABLE");
      }
      return selected(row, 3);
    }
    case 5:
      return selected(row, 4);
    default:
      return nullValue();
  }
}

Or8CatalogValue columnsValue(std::uint16_t column, const Or8CatalogRow& row,
                             const Or8CatalogFacts& facts) {
  const Or8RowValue typeName = row.column(4);
  const Or8RowValue precision = row.column(6);
  const Or8RowValue scale = row.column(7);
  // The SQL type is worked out anew on every call, since name, size and scale all depend on it. A
  // null type name gives 0, the same as an unknown one, and then the name is "UNKNOWN" and the
  // size null.
  const SQLSMALLINT type = typeName.null
                               ? 0
                               : or8SqlTypeOfTypeName(typeName.data, typeName.length,
                                                      precision.null, scale.null, facts.types.wide);
  switch (column) {
    case 1:
      return textValue(facts.catalog);
    case 2:
    case 3:
    case 4:
      return selected(row, static_cast<std::uint16_t>(column - 1));
    case 5:
      return numberValue(Or8CatalogValue::Int16, type);
    case 6:
      // FLOAT and a NUMBER without precision and scale both map to SQL_DOUBLE, and both are shown
      // as NUMBER.
      if (type == SQL_DOUBLE) return textValue("NUMBER");
      if (type == 0) return textValue("UNKNOWN");
      return selected(row, 4);
    case 7:
      switch (type) {
        case SQL_WLONGVARCHAR:
        case SQL_LONGVARBINARY:
        case SQL_LONGVARCHAR:
          return numberValue(Or8CatalogValue::Int32, LONG_SIZE);
        case SQL_VARCHAR:
          // A ROWID is shown as its 18-character text, not its stored 10 bytes.
          if (equalsCi(typeName, "ROWID")) return numberValue(Or8CatalogValue::Int32, ROWID_SIZE);
          [[fallthrough]];
        case SQL_WVARCHAR:
        case SQL_WCHAR:
        case SQL_VARBINARY:
        case SQL_CHAR: {
          const std::int32_t length = integerOf(row.column(5));
          // A length of 0 is replaced by 128, so a character or raw column is not reported with
          // size 0.
          return numberValue(Or8CatalogValue::Int32, length == 0 ? 128 : length);
        }
        case SQL_DECIMAL:
          // The precision can be null for a decimal when only the scale is known, as with
          // NUMBER(*,0); 38 is Oracle's largest NUMBER precision.
          return numberValue(Or8CatalogValue::Int32, precision.null ? 38 : integerOf(precision));
        case SQL_TYPE_TIMESTAMP:
          // The length of "yyyy-mm-dd hh:mm:ss".
          return numberValue(Or8CatalogValue::Int32, 19);
        default:
          return nullValue();
      }
    case 9:
      return type == SQL_DECIMAL ? selected16(row, 7) : nullValue();
    case 11:
      // Anything but a leading Y, null included, gives 0, which is SQL_NO_NULLS; Y gives
      // SQL_NULLABLE.
      return numberValue(Or8CatalogValue::UInt16, startsWith(row.column(8), 'Y') ? 1 : 0);
    case 12:
      return selected(row, 9);
    case 13:
      return selected(row, 10);
    case 17:
      return selected(row, 11);
    default:
      return nullValue();
  }
}

Or8CatalogValue statisticsValue(std::uint16_t column, const Or8CatalogRow& row,
                                const Or8CatalogFacts& facts) {
  // A null uniqueness marks a row that describes no index, such as the table's own statistics row.
  // Its NON_UNIQUE and sort order are then null too.
  const Or8RowValue uniqueness = row.column(3);
  switch (column) {
    case 1:
      return textValue(facts.catalog);
    case 2:
    case 3:
      return selected(row, static_cast<std::uint16_t>(column - 1));
    case 4:
      if (uniqueness.null) return nullValue();
      // The result column asks for non-uniqueness, so the sense is turned round: a text starting
      // with U gives 0, any other gives 1.
      return numberValue(Or8CatalogValue::Int16, startsWith(uniqueness, 'U') ? 0 : 1);
    case 6:
    case 9:
      return selected(row, static_cast<std::uint16_t>(column - 1));
    case 7:
    case 8:
      return selected16(row, static_cast<std::uint16_t>(column - 1));
    case 10:
      return uniqueness.null ? nullValue() : textValue("A");
    default:
      return nullValue();
  }
}

// The values are constants and the row is not consulted: the row's presence alone says that the
// table has a ROWID, which is then described as an 18-character pseudo-column.
Or8CatalogValue specialValue(std::uint16_t column) {
  switch (column) {
    case 1:
      return numberValue(Or8CatalogValue::Int16, SQL_SCOPE_TRANSACTION);
    case 2:
    case 4:
      return textValue("ROWID");
    case 3:
      return numberValue(Or8CatalogValue::Int16, SQL_VARCHAR);
    case 5:
    case 6:
      return numberValue(Or8CatalogValue::Int32, ROWID_SIZE);
    case 8:
      return numberValue(Or8CatalogValue::Int16, SQL_PC_PSEUDO);
    default:
      return nullValue();
  }
}

// Result columns run ahead of the select list by a growing step. The first catalog shifts them by
// 1, the second at column 5 by 2, and column 10, which has no source, by 3: result column 12 reads
// select column 9.
Or8CatalogValue foreignKeysValue(std::uint16_t column, const Or8CatalogRow& row,
                                 const Or8CatalogFacts& facts) {
  switch (column) {
    case 1:
    case 5:
      return textValue(facts.catalog);
    case 2:
    case 3:
    case 4:
      return selected(row, static_cast<std::uint16_t>(column - 1));
    case 6:
    case 7:
    case 8:
      return selected(row, static_cast<std::uint16_t>(column - 2));
    case 9:
      return selected16(row, 7);
    case 11: {
      const Or8RowValue rule = row.column(8);
      if (equalsCi(rule, "CASCADE")) return numberValue(Or8CatalogValue::UInt16, SQL_CASCADE);
      if (equalsCi(rule, "SET NULL")) return numberValue(Or8CatalogValue::UInt16, SQL_SET_NULL);
      if (equalsCi(rule, "NO ACTION")) {
        // ODBC 2 applications get SQL_RESTRICT for the rule that ODBC 3 calls SQL_NO_ACTION. A
        // rule text that matches none of the three is reported as null.
        return numberValue(Or8CatalogValue::UInt16, facts.odbc2 ? SQL_RESTRICT : SQL_NO_ACTION);
      }
      return nullValue();
    }
    case 12:
    case 13:
      return selected(row, static_cast<std::uint16_t>(column - 3));
    default:
      return nullValue();
  }
}

Or8CatalogValue proceduresValue(std::uint16_t column, const Or8CatalogRow& row,
                                const Or8CatalogFacts& facts) {
  switch (column) {
    case 1:
      return textValue(facts.catalog);
    case 2:
    case 3:
      return selected(row, static_cast<std::uint16_t>(column - 1));
    case 7: {
      const Or8RowValue overloads = row.column(4);
      if (overloads.null) return nullValue();
      const std::uint32_t count = decimalOf(overloads);
      // Standalone routines carry the constant '1' from or8ProceduresQuery, so only a count of 2
      // or more is reported, under a kind of its own.
      if (count < 2) return nullValue();
      return numberValue(Or8CatalogValue::Overloads, static_cast<std::int32_t>(count));
    }
    case 8: {
      // INSTR(object_type, 'PROC'): 0 for a function, the position for a procedure.
      const std::uint32_t found = decimalOf(row.column(3));
      // The position found for 'PROCEDURE' is 1, which is also the value of SQL_PT_PROCEDURE, so
      // it can be passed on as it is.
      return numberValue(Or8CatalogValue::Int16,
                         found == 0 ? SQL_PT_FUNCTION : static_cast<std::int32_t>(found));
    }
    default:
      return nullValue();
  }
}

// TYPE_NAME of a procedure argument's SQL type.
const char* argumentTypeName(SQLSMALLINT type) {
  switch (type) {
    case SQL_WLONGVARCHAR:
    case SQL_LONGVARCHAR:
      return "LONG";
    case SQL_WVARCHAR:
    case SQL_VARCHAR:
      return "VARCHAR2";
    case SQL_WCHAR:
    case SQL_CHAR:
      return "CHAR";
    case SQL_LONGVARBINARY:
      return "LONG RAW";
    case SQL_VARBINARY:
      return "RAW";
    case SQL_DECIMAL:
    case SQL_DOUBLE:
      return "NUMBER";
    case SQL_INTEGER:
      return "INTEGER";
    case SQL_TYPE_TIMESTAMP:
      return "DATE";
    default:
      return "UNKNOWN";
  }
}

// The COLUMN_SIZE of the connection's VARCHAR2 row (its rows as or8ChooseTypeInfo laid them
// out); 4000 (2000 below release 8.0) without rows.
std::int32_t varcharSize(const Or8TypeContext& types) {
  // The first row of either character type wins, so the order of the rows matters if there are
  // several.
  for (std::uint16_t i = 0; i < types.rowCount; ++i) {
    const Or8TypeInfoRow& row = types.rows[i];
    if (row.sqlType == SQL_VARCHAR || row.sqlType == SQL_WVARCHAR) {
      return static_cast<std::int32_t>(row.columnSize);
    }
  }
  return types.below8 ? 2000 : 4000;
}

Or8CatalogValue procedureColumnsValue(std::uint16_t column, const Or8CatalogRow& row,
                                      const Or8CatalogFacts& facts) {
  // These four columns come from the facts or the row and are answered before the argument is
  // looked at, so they are filled even when there is none. All the others need it and are null
  // without it.
  if (column == 1) return textValue(facts.catalog);
  if (column == 2) return selected(row, 1);
  if (column == 3)
    return facts.procedureName != nullptr ? textValue(facts.procedureName) : nullValue();
  if (column == 18) return numberValue(Or8CatalogValue::Int16, facts.position);
  const Or8ProcArgument* argument = facts.argument;
  if (argument == nullptr) return nullValue();
  // An argument without a name is taken as the function's return value; this sets both its
  // reported name and its mode.
  const bool unnamed = argument->nameLength == 0;
  const SQLSMALLINT type = or8SqlTypeOfOracleType(
      static_cast<std::int16_t>(argument->oracleType), static_cast<std::uint16_t>(argument->scale),
      static_cast<std::uint16_t>(argument->precision), facts.types.wide);
  // Limited before the narrowing cast: a length of 70000 becomes 65535 rather than wrapping to
  // 4464.
  const auto characterLength = static_cast<std::uint16_t>(
      argument->dataLength > UINT16_MAX ? UINT16_MAX : argument->dataLength);
  switch (column) {
    case 4:
      return unnamed ? textValue("RETURN_VALUE") : textValue(argument->name, argument->nameLength);
    case 5: {
      // Input/output is the starting value, so a direction code other than 0 or 1 ends up there.
      // The missing name is tested first and overrides the direction.
      std::int32_t mode = SQL_PARAM_INPUT_OUTPUT;
      if (unnamed) {
        mode = SQL_RETURN_VALUE;
      } else if (argument->direction == 0) {
        mode = SQL_PARAM_INPUT;
      } else if (argument->direction == 1) {
        mode = SQL_PARAM_OUTPUT;
      }
      return numberValue(Or8CatalogValue::Int16, mode);
    }
    case 6:
      return numberValue(Or8CatalogValue::Int16, type);
    case 7:
      return textValue(argumentTypeName(type));
    case 8: {
      const SQLLEN size =
          or8ColumnSizeOfSqlType(type, argument->precision, characterLength, facts.types);
      // SQLLEN can be wider than 32 bits, so the size is capped before the cast.
      return numberValue(Or8CatalogValue::Int32,
                         size > LONG_SIZE ? LONG_SIZE : static_cast<std::int32_t>(size));
    }
    case 9:
      if (type == SQL_VARCHAR || type == SQL_WVARCHAR) {
        return numberValue(Or8CatalogValue::Int32,
                           facts.types.smallProcColVarchar ? 999 : varcharSize(facts.types));
      }
      if (type == SQL_DECIMAL) {
        // Counts the digits, a sign, and a point if there are decimals: precision 10 with scale 2
        // gives 12, with scale 0 it gives 11.
        return numberValue(Or8CatalogValue::Int32,
                           argument->precision + 1 + (argument->scale > 0 ? 1 : 0));
      }
      return numberValue(Or8CatalogValue::Int32, characterLength);
    case 10:
      return numberValue(Or8CatalogValue::Int16, argument->scale);
    case 11:
      // RADIX as its first character: "10" or "2".
      if (argument->radix == '1') return numberValue(Or8CatalogValue::Int16, 10);
      if (argument->radix == '2') return numberValue(Or8CatalogValue::Int16, 2);
      return nullValue();
    case 12:
      // Every argument is reported as nullable; nothing in the argument is consulted for it.
      return numberValue(Or8CatalogValue::Int16, SQL_NULLABLE);
    default:
      return nullValue();
  }
}

}  // namespace

SQLSMALLINT or8SqlTypeOfTypeName(const char* name, std::uint32_t length, bool precisionNull,
                                 bool scaleNull, bool wide) {
  // The match is exact in case and length, and `name` need not end in NUL. A name with a suffix,
  // such as "TIMESTAMP(6)", therefore matches no entry and ends as 0.
  const auto is = [&](const char* candidate) {
    return length == std::strlen(candidate) && std::memcmp(name, candidate, length) == 0;
  };
  if (is("BFILE") || is("BLOB") || is("LONG RAW")) return SQL_LONGVARBINARY;
  if (is("CHAR") || is("NCHAR")) return wide ? SQL_WCHAR : SQL_CHAR;
  if (is("CLOB") || is("NCLOB") || is("LONG")) return wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR;
  if (is("VARCHAR2") || is("NVARCHAR2")) return wide ? SQL_WVARCHAR : SQL_VARCHAR;
  // Stays SQL_VARCHAR even when `wide` is set, unlike VARCHAR2 above.
  if (is("ROWID")) return SQL_VARCHAR;
  if (is("DATE")) return SQL_TYPE_TIMESTAMP;
  if (is("FLOAT")) return SQL_DOUBLE;
  // One known part is enough for a decimal: NUMBER(10,2) and NUMBER(*,0) give SQL_DECIMAL, while a
  // plain NUMBER, with both null, may hold any fraction and gives SQL_DOUBLE.
  if (is("NUMBER")) return !precisionNull || !scaleNull ? SQL_DECIMAL : SQL_DOUBLE;
  if (is("RAW")) return SQL_VARBINARY;
  return 0;
}

Or8CatalogValue or8CatalogValue(BaseCatalogKind kind, std::uint16_t column,
                                const Or8CatalogRow& row, const Or8CatalogFacts& facts) {
  switch (kind) {
    case BaseCatalogTables:
      return tablesValue(column, row, facts);
    case BaseCatalogColumns:
      return columnsValue(column, row, facts);
    case BaseCatalogStatistics:
      return statisticsValue(column, row, facts);
    case BaseCatalogSpecialColumns:
      return specialValue(column);
    case BaseCatalogPrimaryKeys:
      // The catalog is not in the select list, so the other columns read one place to the left: 2
      // to 4 take the select columns 1 to 3. The key sequence in column 5 is also narrowed to 16
      // bits.
      return column == 1 ? textValue(facts.catalog)
                         : (column == 5 ? selected16(row, 4)
                                        : selected(row, static_cast<std::uint16_t>(column - 1)));
    case BaseCatalogForeignKeys:
      return foreignKeysValue(column, row, facts);
    case BaseCatalogColumnPrivileges:
    case BaseCatalogTablePrivileges:
      // The same shift by one suits both privilege queries: their select lists have seven and six
      // columns, which fill result columns 2 to 8 and 2 to 7.
      return column == 1 ? textValue(facts.catalog)
                         : selected(row, static_cast<std::uint16_t>(column - 1));
    case BaseCatalogProcedures:
      return proceduresValue(column, row, facts);
    case BaseCatalogProcedureColumns:
      return procedureColumnsValue(column, row, facts);
    default:
      // Any other kind is passed through without a shift, so its select list must already have the
      // layout of the result.
      return selected(row, column);
  }
}
