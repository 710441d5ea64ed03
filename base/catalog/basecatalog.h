// Catalog result sets: the results of the ODBC catalog functions, built by the framework on the
// client from the rows of a driver's dictionary query.
//
// A catalog function makes a result head (a BaseCatalogInfo of its kind) the statement's current
// catalog result, declares the result's columns in the statement's IRD, prepares its name
// arguments into the head and calls the driver's hook (BaseStatement::executeTables and so on).
// The hook runs its dictionary query on the same statement, so that the driver's fetchRow and
// getData then deliver the query's rows in the layout of the declared columns. The framework
// reads every row into row objects held by the head, filters them against the search patterns,
// sorts them into the order ODBC prescribes and serves them from memory: while the statement's
// prepared kind is BaseCatalogResult, its fetch calls the head's fetchNext and fetchAbsolute and
// its column reads go to BaseStatement::getCatalogData.
//
// The catalog hook contract (what every driver's executeTables, executeColumns ... must keep):
// the prepared arguments in the head are application input. A driver must hand each of them to
// its server as a bound value, or as a string literal with every apostrophe doubled (or as an
// identifier written with baseAppendIdentifier); never spliced into SQL text as it stands. The
// buffer that receives such a text is sized from the text itself, never from the server's
// maximum name length: the framework checks that maximum in characters, and a name at the
// maximum may hold up to three bytes a character (UTF-8), or two (a double-byte code page),
// before quotes are doubled. The table-type list handed to executeTables is the application's
// text as given, subject to the same rule.
//
// Heads, rows and their texts are owned by the head; texts are NUL-terminated 8-bit text in the
// form the driver's getData delivers SQL_C_CHAR (the application's code page), null meaning SQL
// NULL. No locking: a head is used inside its statement's calls only.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "errors/err.h"
#include "containers/nxobject.h"
#include "containers/nxsortedarray.h"

class BaseOutString;
class BaseStatement;

// The catalog functions, as the head's kind names them.
enum BaseCatalogKind : std::uint32_t {
  BaseCatalogGetTypes = 0,
  BaseCatalogColumnPrivileges = 1,
  BaseCatalogColumns = 2,
  BaseCatalogForeignKeys = 3,
  BaseCatalogPrimaryKeys = 4,
  BaseCatalogProcedureColumns = 5,
  BaseCatalogProcedures = 6,
  BaseCatalogSpecialColumns = 7,
  BaseCatalogStatistics = 8,
  BaseCatalogTablePrivileges = 9,
  BaseCatalogTables = 10
};

// One declared result column of a catalog function: its name, SQL type, nullability (1 nullable,
// 0 no nulls) and declared size (0 for numbers).
struct BaseCatalogColumn {
  const char* name;
  SQLSMALLINT type;
  SQLSMALLINT nullable;
  SQLSMALLINT size;
};

// The value of a 16-bit or 32-bit field of a row that stands for SQL NULL.
constexpr std::int16_t BASE_CATALOG_NULL16 = INT16_MIN;
constexpr std::int32_t BASE_CATALOG_NULL32 = INT32_MIN;

// The head of one catalog result.
class DRVBASE_API BaseCatalogInfo : public NxObject {
 public:
  // Rows start with room for 512 and are appended unsorted until the head re-sorts them.
  BaseCatalogInfo(BaseStatement* statement, BaseCatalogKind kind);
  // Deletes the rows and the chained older head; a saved IRD is given back to the statement
  // (the IRD in use is deleted), a saved column count too.
  ~BaseCatalogInfo() override;
  BaseCatalogInfo(const BaseCatalogInfo&) = delete;
  BaseCatalogInfo& operator=(const BaseCatalogInfo&) = delete;

  // The next row: *noMoreRows 0 when the position moved to it, 1 (position kept) after the last.
  virtual NxStatus fetchNext(std::uint16_t* noMoreRows);
  // Positions on row `row` (from 1; 0 is before the first): *rowStatus 0, or 3 when there is no
  // such row (the position is then kept).
  virtual NxStatus fetchAbsolute(std::uint32_t row, std::uint16_t* rowStatus);
  // Column `column` of the current row into `out` in C type `cType`.
  virtual NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) = 0;

  // Reads the driver's current row into the head's rows (through the statement's
  // getCatalogColumn) and applies the function's filter. Default: nothing is read.
  virtual NxStatus readDriverRow();

  // The number of rows the result serves.
  virtual std::uint32_t rowCount() const { return m_rows.count(); }

  // The search-pattern filter of one row value against a prepared pattern form (null: no
  // restriction): LIKE with the connection's search escape and case rule, or, under
  // SQL_ATTR_METADATA_ID without an escape character, the whole text. A null value never
  // matches a pattern.
  bool matchesArgument(const char* value, const char* pattern) const;

  // Whether the connection's workarounds make column `column` of a result of `kind` NULL before
  // its value is read: WorkArounds 0x2 hides the catalog-name columns, 0x10 column 5 of the
  // statistics.
  static bool isNulledByWorkarounds(BaseCatalogKind kind, std::uint16_t column,
                                    std::uint32_t workArounds);

  // Appends a new empty row of type Row (an NxObject made with new from `arguments`); null, with
  // the memory error posted, when memory runs out.
  template <class Row, class... Arguments>
  Row* appendRow(Arguments... arguments) {
    auto* row = new Row(arguments...);
    if (row == nullptr || m_rows.add(row) != NxSuccess) {
      delete row;
      NxErrorKeeper::addMemoryError();
      return nullptr;
    }
    return row;
  }
  // Deletes the last row (one the filter rejected).
  void dropLastRow() { m_rows.deleteAtIndex(m_rows.count() - 1); }

  // The DATA_TYPE an application is shown for a stored type: the date, time and timestamp codes
  // of ODBC 2 (9 to 11) when the environment declares ODBC 2 behaviour, else the type itself.
  SQLSMALLINT reportedType(SQLSMALLINT type) const;

  // Owned text fields of the rows and the heads: a copy of `text` (null for null), freed with
  // ramFree. NxFailure (memory error posted) when memory runs out.
  static NxStatus copyText(const char* text, char** out);

  // Converts one field of the current row: a text (null: SQL NULL), a 16-bit or a 32-bit
  // number (BASE_CATALOG_NULL16 / BASE_CATALOG_NULL32: SQL NULL; `unsignedValue` converts the
  // 32-bit number as unsigned).
  NxStatus putText(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                   const char* text) const;
  NxStatus putNumber16(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                       std::int16_t value) const;
  NxStatus putNumber32(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                       std::int32_t value, bool unsignedValue = false) const;

  BaseStatement* m_statement;
  BaseCatalogKind m_kind;
  NxSortedArray m_rows;  // owns its row objects
  // 0 before the first row, else the 1-based row number (32 bits: results may be large).
  std::uint32_t m_currentRow = 0;
  // What pushCatalogResult saved of the statement (see BaseStatement::pushCatalogResult).
  class BaseIRD* m_savedIrd = nullptr;
  SQLSMALLINT m_savedColumnCount = 0;
  bool m_hasSavedIrd = false;
  // The catalog result that was current before this one (owned).
  BaseCatalogInfo* m_next = nullptr;

 private:
  NxStatus putNull(SQLSMALLINT cType, BaseOutString* out) const;
};

// The arguments of a catalog entry as the resume stack keeps them, and back.
inline std::uintptr_t baseCatalogArgument(const SQLCHAR* text) {
  return reinterpret_cast<std::uintptr_t>(text);
}
inline std::uintptr_t baseCatalogArgument(SQLSMALLINT number) {
  return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(number));
}
inline SQLCHAR* baseCatalogText(std::uintptr_t argument) {
  return reinterpret_cast<SQLCHAR*>(argument);
}
inline SQLSMALLINT baseCatalogNumber(std::uintptr_t argument) {
  return static_cast<SQLSMALLINT>(static_cast<std::intptr_t>(argument));
}

// What the catalog results derive from a column's SQL type (ODBC 3 codes).
DRVBASE_API bool baseIsIntervalType(SQLSMALLINT type);
// SQL_DATETIME_SUB: 1 to 3 for date, time and timestamp, the interval code for the intervals,
// BASE_CATALOG_NULL32 for other types.
DRVBASE_API std::int32_t baseDatetimeSubcode(SQLSMALLINT type);
// BASE_CATALOG_NULL16 for a scale or radix that does not apply (BASE_NOT_APPLICABLE),
// else the value.
DRVBASE_API std::int16_t baseNullIfNotApplicable(SQLSMALLINT value);

// Re-sorts the rows of a head after its row loop (stably, by the rows' compare); with
// `dropDuplicates`, rows equal to their predecessor are deleted. NxFailure (memory error posted)
// when the sort's work space cannot be had.
DRVBASE_API NxStatus baseSortCatalogRows(BaseCatalogInfo* head, bool dropDuplicates);

// The order of two numbers as the rows' compare gives it: -1, 0 or 1.
inline std::int16_t baseCompareNumbers(std::int32_t a, std::int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// A 16-bit number column of the driver's current catalog row into *out, `nullValue` when it is
// NULL. NxFailure with the reason posted when the driver cannot give it.
NxStatus baseReadCatalogNumber16(BaseStatement& statement, std::uint16_t column,
                                 std::int16_t nullValue, std::int16_t* out);
