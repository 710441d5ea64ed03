// The catalog result head: its rows, serving them, the row filter and the final sort.
#include "catalog/basecatalog.h"

#include <cstring>

#include "connection/baseconn.h"
#include "descriptor/basecolumn.h"
#include "convert/basectype.h"
#include "descriptor/basedesc.h"
#include "convert/baseinternal.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"
#include "errors/err.h"

namespace {

// Rows a head makes room for at once.
constexpr std::uint16_t kInitialRows = 512;

// WorkArounds bits that hide columns of catalog results.
constexpr std::uint32_t kWaNullCatalogNames = 0x2;
// Column 5 is already covered by 0x2; this bit hides it alone and leaves column 1 of the
// statistics readable.
constexpr std::uint32_t kWaNullStatisticsColumn5 = 0x10;

}  // namespace

BaseCatalogInfo::BaseCatalogInfo(BaseStatement* statement, BaseCatalogKind kind)
    : m_statement(statement), m_kind(kind) {
  m_rows.setFlags(NxArray::OwnsObjects);
  // With sorting deferred a row just added stays last, which dropLastRow counts on when the filter
  // rejects it. baseSortCatalogRows clears the flag.
  m_rows.setSortFlags(NxSortedArray::SortDeferred);
  // Without the initial room the array still grows as rows come.
  (void)m_rows.setInitialSize(kInitialRows);
  m_rows.setGrowthStep(0);
}

BaseCatalogInfo::~BaseCatalogInfo() {
  m_rows.deleteContents();
  // The IRD in use belongs to this result, so it is deleted before the pointer is overwritten with
  // the saved one.
  if (m_hasSavedIrd && m_statement != nullptr) {
    delete m_statement->m_ird;
    m_statement->m_ird = m_savedIrd;
    m_statement->m_numResultCols = m_savedColumnCount;
  }
  // Must come after the restore above: the older head may have saved an IRD too, and its
  // destructor deletes whatever IRD the statement then holds, which has to be the one just given
  // back.
  delete m_next;
}

NxStatus BaseCatalogInfo::fetchNext(std::uint16_t* noMoreRows) {
  // The position is 1-based, so it equals the row count on the last row. With 3 rows the calls
  // stop at 1, 2 and 3, and a fourth stays on 3 and reports the end.
  if (m_currentRow < rowCount()) {
    ++m_currentRow;
    *noMoreRows = 0;
  } else {
    *noMoreRows = 1;
  }
  return NxSuccess;
}

NxStatus BaseCatalogInfo::fetchAbsolute(std::uint32_t row, std::uint16_t* rowStatus) {
  // Row 0 passes this test and puts the position before the first row, so that the next fetchNext
  // gives row 1.
  if (row > rowCount()) {
    *rowStatus = 3;
    return NxSuccess;
  }
  m_currentRow = row;
  *rowStatus = 0;
  return NxSuccess;
}

NxStatus BaseCatalogInfo::readDriverRow() { return NxSuccess; }

bool BaseCatalogInfo::matchesArgument(const char* value, const char* pattern) const {
  // Tested before the value, so that without a restriction rows whose value is NULL are kept too.
  if (pattern == nullptr) return true;
  if (value == nullptr) return false;
  BaseConnection* connection = m_statement->m_connection;
  char quote = connection->getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
  // ODBC reports a blank when the data source has no identifier quotes.
  if (quote == ' ') quote = '\0';
  const char escape = connection->getInfoChar(SQL_SEARCH_PATTERN_ESCAPE);
  std::uint32_t quotedCase = 0;
  std::uint32_t identifierCase = 0;
  // A failed lookup must not fail the filter, so its posted error is taken back. The 0 put in its
  // place equals none of the SQL_IC_ codes, which run from 1 to 4.
  if (connection->infoNumber(SQL_QUOTED_IDENTIFIER_CASE, &quotedCase) != NxSuccess) {
    NxErrorKeeper::clearLastError();
    quotedCase = 0;
  }
  if (connection->infoNumber(SQL_IDENTIFIER_CASE, &identifierCase) != NxSuccess) {
    NxErrorKeeper::clearLastError();
    identifierCase = 0;
  }
  const bool caseSensitive = quote != '\0' && quotedCase != SQL_IC_UPPER &&
                             quotedCase != SQL_IC_LOWER && quotedCase != SQL_IC_MIXED &&
                             identifierCase != SQL_IC_SENSITIVE;
  const bool metadataId = (m_statement->m_stmtOptions.flags & BaseStmtOptions::MetadataId) != 0;
  // Without an escape character prepareCatalogArgument cannot make wildcards literal, and as a
  // pattern MY_TAB would also match MYXTAB. With one, the pattern arrives as an escaped name and
  // strLike compares it literally.
  if (metadataId && escape == '\0') {
    return caseSensitive ? std::strcmp(value, pattern) == 0 : strEqualCi(value, pattern) != 0;
  }
  return strLike(value, pattern, '%', '_', escape, caseSensitive ? 1 : 0, 0) != 0;
}

bool BaseCatalogInfo::isNulledByWorkarounds(BaseCatalogKind kind, std::uint16_t column,
                                            std::uint32_t workArounds) {
  if ((workArounds & kWaNullCatalogNames) != 0) {
    switch (kind) {
      case BaseCatalogColumnPrivileges:
      case BaseCatalogColumns:
      case BaseCatalogPrimaryKeys:
      case BaseCatalogProcedureColumns:
      case BaseCatalogProcedures:
      case BaseCatalogTablePrivileges:
      case BaseCatalogTables:
        if (column == 1) return true;
        break;
      case BaseCatalogForeignKeys:
      case BaseCatalogStatistics:
        if (column == 1 || column == 5) return true;
        break;
      // The type list and the special columns have no catalog-name column.
      default:
        break;
    }
  }
  return (workArounds & kWaNullStatisticsColumn5) != 0 && kind == BaseCatalogStatistics &&
         column == 5;
}

NxStatus BaseCatalogInfo::copyText(const char* text, char** out) {
  *out = nullptr;
  // Null with NxSuccess is a NULL field; null with NxFailure means that memory ran out.
  if (text == nullptr) return NxSuccess;
  *out = ramAllocStr(text);
  if (*out == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseCatalogInfo::putNull(SQLSMALLINT cType, BaseOutString* out) const {
  return out->setNull(cType == SQL_C_WCHAR ? 2 : 1);
}

NxStatus BaseCatalogInfo::putText(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                                  const char* text) const {
  if (text == nullptr) return putNull(cType, out);
  // The text is what the driver's getData delivered as SQL_C_CHAR: 8-bit text of the
  // application's code page, whatever the driver's own text form.
  return m_statement->convertInternalToC(column, cType, out, text,
                                         static_cast<SQLLEN>(std::strlen(text)), IT_TEXT, true);
}

NxStatus BaseCatalogInfo::putNumber16(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                                      std::int16_t value) const {
  // The smallest 16-bit value, -32768, is reserved for NULL and cannot be delivered as a number.
  if (value == BASE_CATALOG_NULL16) return putNull(cType, out);
  return m_statement->convertInternalToC(column, cType, out, &value, sizeof value, IT_SINT16, true);
}

NxStatus BaseCatalogInfo::putNumber32(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out,
                                      std::int32_t value, bool unsignedValue) const {
  // The NULL test looks at the signed value before any unsigned reading, so a stored -1 is
  // delivered as 4294967295 when unsigned, while the bit pattern 0x80000000 is NULL either way.
  if (value == BASE_CATALOG_NULL32) return putNull(cType, out);
  if (unsignedValue) {
    const auto number = static_cast<std::uint32_t>(value);
    return m_statement->convertInternalToC(column, cType, out, &number, sizeof number, IT_UINT32,
                                           true);
  }
  return m_statement->convertInternalToC(column, cType, out, &value, sizeof value, IT_SINT32, true);
}

SQLSMALLINT BaseCatalogInfo::reportedType(SQLSMALLINT type) const {
  if (m_statement->isOdbc2() && type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP) {
    // The codes lie 82 apart: 91 becomes 9, and 93 becomes 11.
    return static_cast<SQLSMALLINT>(type - (SQL_TYPE_DATE - SQL_DATE));
  }
  return type;
}

// ---- What the results derive from a type.

bool baseIsIntervalType(SQLSMALLINT type) {
  return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND;
}

std::int32_t baseDatetimeSubcode(SQLSMALLINT type) {
  if (type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP) return type - SQL_TYPE_DATE + 1;
  // Interval types are numbered 100 above their subcodes: SQL_INTERVAL_DAY_TO_SECOND, 110, gives
  // 10.
  if (baseIsIntervalType(type)) return type - 100;
  return BASE_CATALOG_NULL32;
}

std::int16_t baseNullIfNotApplicable(SQLSMALLINT value) {
  return value == BASE_NOT_APPLICABLE ? BASE_CATALOG_NULL16 : value;
}

// ---- The final sort.

NxStatus baseSortCatalogRows(BaseCatalogInfo* head, bool dropDuplicates) {
  // Call this before the first fetch: sorting and dropping move rows, while m_currentRow is left
  // as it is.
  head->m_rows.clearSortFlags(NxSortedArray::SortDeferred);
  if (head->m_rows.count() > 1 && head->m_rows.realResort() != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // Only neighbours are compared, so equal rows must already have been brought together by the
  // sort.
  if (dropDuplicates) head->m_rows.deleteDuplicates();
  return NxSuccess;
}
