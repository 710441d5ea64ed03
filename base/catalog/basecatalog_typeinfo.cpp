// SQLGetTypeInfo: the rows of the connection's type table or of the driver's query, the ODBC 2
// date and time codes, the workarounds of the order and the literal texts, and the values
// derived from each type.
#include "catalog/basecatalog_typeinfo.h"

#include <cstring>

#include "connection/baseconn.h"
#include "descriptor/basecolumn.h"
#include "convert/basectype.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "descriptor/basetypeinfo.h"
#include "text/but.h"

namespace {

// Posted by typeInfoResult when no row was found and isOdbcType rejects the requested code;
// kStateNotCapable below answers requests under -99.
constexpr std::uint16_t kStateInvalidType = 63;
constexpr std::uint16_t kStateNotCapable = 102;

// WorkArounds2 bits: entries of one type in the reverse order of the table; the date and time
// literal prefixes shown as the escape's braces.
constexpr std::uint32_t kWa2ReverseEntries = 0x4;
constexpr std::uint32_t kWa2EscapeBraces = 0x200;

// Room for a driver resource text.
constexpr std::size_t kResourceRoom = 512;

// The order is the contract: entry n - 1 describes the column that getColumnData answers as case
// n, and typeInfoResult passes the count 19 separately. An entry added or moved here needs the
// same change in both places.
constexpr BaseCatalogColumn kTypeInfoColumns[] = {
    {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},
    {"LITERAL_PREFIX", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"LITERAL_SUFFIX", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"CREATE_PARAMS", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"CASE_SENSITIVE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"SEARCHABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"UNSIGNED_ATTRIBUTE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"FIXED_PREC_SCALE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"AUTO_UNIQUE_VALUE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"LOCAL_TYPE_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"MINIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"MAXIMUM_SCALE", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"NUM_PREC_RADIX", SQL_INTEGER, SQL_NULLABLE, 0},
    {"INTERVAL_PRECISION", SQL_SMALLINT, SQL_NULLABLE, 0}};

// Whether a type code is one of ODBC's SQL types (the ODBC 3 codes, and the verbose date and
// interval codes).
bool isOdbcType(SQLSMALLINT type) {
  // The ranges follow ODBC's numbering: 1 to 10, 91 to 93 and -11 to -1. SQL_VARCHAR is 12 and
  // lies outside the first range, so it is named on its own.
  return (type >= SQL_CHAR && type <= SQL_INTERVAL) || type == SQL_VARCHAR ||
         (type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP) || baseIsIntervalType(type) ||
         (type >= SQL_GUID && type <= SQL_LONGVARCHAR);
}

// The types whose UNSIGNED_ATTRIBUTE and AUTO_UNIQUE_VALUE apply: the numbers.
bool isNumericType(SQLSMALLINT type) {
  // SQL_NUMERIC to SQL_DOUBLE is 2 to 8, which takes in DECIMAL, INTEGER, SMALLINT, FLOAT and
  // REAL. TINYINT (-6) and BIGINT (-5) lie outside it; BIT (-7) does not count as a number here.
  return (type >= SQL_NUMERIC && type <= SQL_DOUBLE) || type == SQL_TINYINT || type == SQL_BIGINT;
}

// MINIMUM_SCALE and MAXIMUM_SCALE of a type: the stored value for the types with a scale, 0 for
// the integers and BIT, NULL for the others.
std::int16_t scaleOf(SQLSMALLINT type, std::int16_t stored) {
  // Callers pass the stored type, so a timestamp is recognised by its ODBC 3 code even when
  // DATA_TYPE shows the application another one.
  if (type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_TYPE_TIMESTAMP ||
      baseIsIntervalType(type)) {
    return stored;
  }
  switch (type) {
    case SQL_INTEGER:
    case SQL_SMALLINT:
    // A GUID gets 0 like the integers, not NULL.
    case SQL_GUID:
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_BIGINT:
      return 0;
    default:
      return BASE_CATALOG_NULL16;
  }
}

// The driver resource text of `id` (none for 0) as an owned copy.
NxStatus resourceText(BaseConnection& connection, std::uint16_t id, char** out) {
  *out = nullptr;
  // *out stays null here and the call still succeeds: an entry without such a text is no error.
  if (id == 0) return NxSuccess;
  // The call's result is ignored. The zeroed buffer makes an id for which nothing is written an
  // empty text, and the last byte is set to zero below, so at most 511 bytes are copied whatever
  // the driver wrote.
  char text[kResourceRoom] = {};
  (void)connection.getDriverResourceStr(id, text, sizeof text);
  text[sizeof text - 1] = '\0';
  return BaseCatalogInfo::copyText(text, out);
}

// A 16-bit column of the driver's row; BASE_CATALOG_NULL16 for NULL.
NxStatus readNumber16(BaseStatement& statement, std::uint16_t column, std::int16_t* out) {
  return baseReadCatalogNumber16(statement, column, BASE_CATALOG_NULL16, out);
}

}  // namespace

GetTypeRowInfo::~GetTypeRowInfo() {
  // The row owns these five texts, whether addTableRow copied them or readDriverRow received them.
  // A row given up halfway still has null in the fields not reached, hence the calls that test
  // first.
  ramFreeIfSet(m_typeName);
  ramFreeIfSet(m_literalPrefix);
  ramFreeIfSet(m_literalSuffix);
  ramFreeIfSet(m_createParams);
  ramFreeIfSet(m_localTypeName);
}

std::int16_t GetTypeRowInfo::compare(const NxObject* other) const {
  // The cast is unchecked: a result of this kind must hold GetTypeRowInfo rows and no others.
  const auto* row = static_cast<const GetTypeRowInfo*>(other);
  // The reported code is compared, not the stored one, so that the rows stand in the order of the
  // DATA_TYPE values the application reads.
  if (m_reportedType != row->m_reportedType) return m_reportedType < row->m_reportedType ? -1 : 1;
  if (m_position != row->m_position) return m_position < row->m_position ? -1 : 1;
  return 0;
}

BaseGetTypesInfo::BaseGetTypesInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogGetTypes) {}

// The row joins the result before it is filled, so a failure leaves an incomplete row behind;
// typeInfoResult then fails the whole operation.
NxStatus BaseGetTypesInfo::addTableRow(const BaseTypeInfoRow& entry, std::uint16_t index) {
  auto* row = appendRow<GetTypeRowInfo>();
  if (row == nullptr) return NxFailure;
  BaseConnection& connection = *m_statement->m_connection;
  const std::uint32_t workArounds2 = connection.m_workArounds2;
  // Complementing turns the order round within 16 bits: index 0 becomes 65535 and index 1 becomes
  // 65534, so of two entries with one type the later sorts first. The cast is needed because ~
  // works on a promoted int.
  row->m_position =
      (workArounds2 & kWa2ReverseEntries) != 0 ? static_cast<std::uint16_t>(~index) : index;
  // Two codes are kept. The stored one drives the filter and the derived columns (scale, sign,
  // radix, verbose type); the reported one is only for DATA_TYPE and the sort.
  row->m_storedType = entry.sqlType;
  row->m_reportedType = reportedType(entry.sqlType);
  row->m_columnSize = static_cast<std::int32_t>(entry.columnSize);
  const char* prefix = entry.literalPrefix;
  const char* suffix = entry.literalSuffix;
  // Only these three exact openers are replaced; a plain quote, for example, stays. Prefix and
  // suffix change together so that they still match, and only the local pointers change, since the
  // table belongs to the driver.
  if ((workArounds2 & kWa2EscapeBraces) != 0 && prefix != nullptr &&
      (std::strcmp(prefix, "{ts '") == 0 || std::strcmp(prefix, "{t '") == 0 ||
       std::strcmp(prefix, "{d '") == 0)) {
    prefix = "{";
    suffix = "}";
  }
  if (copyText(entry.typeName, &row->m_typeName) != NxSuccess ||
      copyText(prefix, &row->m_literalPrefix) != NxSuccess ||
      copyText(suffix, &row->m_literalSuffix) != NxSuccess ||
      resourceText(connection, entry.createParamsId, &row->m_createParams) != NxSuccess ||
      resourceText(connection, entry.localNameId, &row->m_localTypeName) != NxSuccess) {
    return NxFailure;
  }
  row->m_nullable = entry.nullable;
  row->m_searchable = entry.searchable;
  // Any set flag becomes 1. The sign and auto-unique bits are stored for every type here;
  // getColumnData shows them as NULL for types that are not numbers.
  const auto bit = [&](std::uint16_t flag) -> std::int16_t {
    return (entry.flags & flag) != 0 ? 1 : 0;
  };
  row->m_caseSensitive = bit(BaseTypeInfoFlags::CaseSensitive);
  row->m_unsigned = bit(BaseTypeInfoFlags::Unsigned);
  row->m_fixedPrecScale = bit(BaseTypeInfoFlags::FixedPrecScale);
  row->m_autoUnique = bit(BaseTypeInfoFlags::AutoUnique);
  row->m_minimumScale = entry.minimumScale;
  row->m_maximumScale = entry.maximumScale;
  row->m_intervalPrecision = entry.intervalPrecision;
  // The radix is derived from the type here, whereas readDriverRow takes it from column 18.
  row->m_radix = deduceRadix(entry.sqlType, BASE_NOT_APPLICABLE);
  return NxSuccess;
}

NxStatus BaseGetTypesInfo::readDriverRow() {
  auto* row = appendRow<GetTypeRowInfo>();
  if (row == nullptr) return NxFailure;
  // A row dropped at the end has used up a position too. The gaps do no harm because compare looks
  // only at the order. The reversing workaround is not applied to the driver's rows.
  row->m_position = m_rowsRead++;
  BaseStatement& statement = *m_statement;
  std::int16_t type = 0;
  std::int32_t number = 0;
  bool isNull = true;
  if (statement.getCatalogColumn(1, &row->m_typeName) != NxSuccess ||
      readNumber16(statement, 2, &type) != NxSuccess ||
      statement.getCatalogColumn(3, &number, &isNull) != NxSuccess) {
    return NxFailure;
  }
  // A NULL type is stored as 0, which equals no specific request, so such a row survives only when
  // all types are asked for.
  row->m_storedType = type == BASE_CATALOG_NULL16 ? 0 : type;
  row->m_reportedType = reportedType(row->m_storedType);
  row->m_columnSize = number;
  // Columns 16 and 17 are skipped: getColumnData works them out from the stored type.
  if (statement.getCatalogColumn(4, &row->m_literalPrefix) != NxSuccess ||
      statement.getCatalogColumn(5, &row->m_literalSuffix) != NxSuccess ||
      statement.getCatalogColumn(6, &row->m_createParams) != NxSuccess ||
      readNumber16(statement, 7, &row->m_nullable) != NxSuccess ||
      readNumber16(statement, 8, &row->m_caseSensitive) != NxSuccess ||
      readNumber16(statement, 9, &row->m_searchable) != NxSuccess ||
      readNumber16(statement, 10, &row->m_unsigned) != NxSuccess ||
      readNumber16(statement, 11, &row->m_fixedPrecScale) != NxSuccess ||
      readNumber16(statement, 12, &row->m_autoUnique) != NxSuccess ||
      statement.getCatalogColumn(13, &row->m_localTypeName) != NxSuccess ||
      readNumber16(statement, 14, &row->m_minimumScale) != NxSuccess ||
      readNumber16(statement, 15, &row->m_maximumScale) != NxSuccess ||
      statement.getCatalogColumn(18, &number, &isNull) != NxSuccess) {
    return NxFailure;
  }
  // NULL is kept as BASE_NOT_APPLICABLE, which getColumnData turns back into NULL.
  row->m_radix = isNull ? BASE_NOT_APPLICABLE : number;
  if (readNumber16(statement, 19, &row->m_intervalPrecision) != NxSuccess) return NxFailure;
  // The filter repeats the request on this side, so rows of other types that the driver's query
  // returns do not reach the application. It comes last because the row was appended before its
  // type was known.
  if (m_requested != SQL_ALL_TYPES && row->m_storedType != m_requested) dropLastRow();
  return NxSuccess;
}

NxStatus BaseGetTypesInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                         BaseOutString* out) {
  // m_currentRow counts from 1, the array from 0, so a row must be current when this is called.
  const auto* row = static_cast<const GetTypeRowInfo*>(m_rows.at(m_currentRow - 1));
  const SQLSMALLINT type = row->m_storedType;
  switch (column) {
    case 1:
      return putText(column, cType, out, row->m_typeName);
    case 2:
      return putNumber16(column, cType, out, row->m_reportedType);
    case 3:
      // A size of 0 means none is known and is shown as NULL.
      return putNumber32(column, cType, out,
                         row->m_columnSize == 0 ? BASE_CATALOG_NULL32 : row->m_columnSize);
    case 4:
      return putText(column, cType, out, row->m_literalPrefix);
    case 5:
      return putText(column, cType, out, row->m_literalSuffix);
    case 6:
      return putText(column, cType, out, row->m_createParams);
    case 7:
      return putNumber16(column, cType, out, row->m_nullable);
    case 8:
      return putNumber16(column, cType, out, row->m_caseSensitive);
    case 9:
      return putNumber16(column, cType, out, row->m_searchable);
    case 10:
      return putNumber16(column, cType, out,
                         isNumericType(type) ? row->m_unsigned : BASE_CATALOG_NULL16);
    case 11:
      return putNumber16(column, cType, out, row->m_fixedPrecScale);
    case 12:
      return putNumber16(column, cType, out,
                         isNumericType(type) ? row->m_autoUnique : BASE_CATALOG_NULL16);
    case 13:
      return putText(column, cType, out, row->m_localTypeName);
    case 14:
      return putNumber16(column, cType, out, scaleOf(type, row->m_minimumScale));
    case 15:
      return putNumber16(column, cType, out, scaleOf(type, row->m_maximumScale));
    case 16:
      // Columns 16 and 17 split a date or time type in ODBC's way: SQL_TYPE_TIMESTAMP, 93, is 9
      // (SQL_DATETIME) with subcode 3.
      return putNumber16(column, cType, out, baseVerboseType(type));
    case 17:
      return putNumber32(column, cType, out, baseDatetimeSubcode(type));
    case 18:
      return putNumber32(column, cType, out,
                         row->m_radix == BASE_NOT_APPLICABLE ? BASE_CATALOG_NULL32 : row->m_radix);
    default:
      // This is column 19. A number outside 1 to 19 would land here too, so the caller must keep
      // to that range.
      return putNumber16(column, cType, out,
                         baseIsIntervalType(type) ? row->m_intervalPrecision : BASE_CATALOG_NULL16);
  }
}

// ---- The statement's operation.

SQLRETURN BaseStatement::SQLGetTypeInfo(SQLSMALLINT dataType) {
  // The type travels as a pointer-sized word and is turned back by baseCatalogNumber; negative
  // codes such as SQL_LONGVARCHAR (-1) have to survive the trip.
  std::uintptr_t arguments[] = {baseCatalogArgument(dataType)};
  return catalogEntry(BASE_API_SQLGETTYPEINFO, arguments, 1,
                      [](BaseStatement& statement, const std::uintptr_t* a) {
                        return statement.typeInfoResult(baseCatalogNumber(a[0]));
                      });
}

NxStatus BaseStatement::typeInfoResult(SQLSMALLINT dataType) {
  // The operation can be entered again while the driver's query is pending. Then
  // resumedCatalogHead returns the head made by the first call and resumePoint tells where to go
  // on; with no head, this is a new call and the result is set up first.
  std::uintptr_t resumePoint = 0;
  auto* head = static_cast<BaseGetTypesInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    head = new BaseGetTypesInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // Adds 82, so 9, 10 and 11 become 91, 92 and 93, the codes the type table is compared by. For
    // an ODBC 3 application 9 is not SQL_DATE, so its request is left alone.
    if (isOdbc2() && dataType >= SQL_DATE && dataType <= SQL_TIMESTAMP) {
      dataType = static_cast<SQLSMALLINT>(dataType + (SQL_TYPE_DATE - SQL_DATE));
    }
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(19, kTypeInfoColumns, -1) != NxSuccess) {
      return NxFailure;
    }
    // Kept in the head because a resumed call skips this block: from here on the request is read
    // from the head, not from the argument.
    head->m_requested = dataType;
  }

  const BaseTypeInfoRow* table = m_connection->m_typeInfoTable;
  if (table != nullptr) {
    // The entry's own index is passed, not a count of matches, so several entries of one type keep
    // the table's relative order. This path asks the driver nothing and cannot become pending.
    for (std::uint16_t i = 0; i < m_connection->m_typeInfoCount; ++i) {
      if (head->m_requested != SQL_ALL_TYPES && table[i].sqlType != head->m_requested) continue;
      if (head->addTableRow(table[i], i) != NxSuccess) return NxFailure;
    }
  } else {
    // 0 is a first call and 1 a query still pending, which is asked again; a higher value skips
    // the query and goes on with its rows.
    if (resumePoint <= 1) {
      if (getTypeInfo(head->m_requested) != NxSuccess) return NxFailure;
      if (isOperationPending()) return resumePush(1);
      if (finishCatalogFunction() != NxSuccess) return NxFailure;
    }
    if (readCatalogRows(head) != NxSuccess) return NxFailure;
    // Pending is reported as success. Returning before the reset below keeps the query and the
    // rows read so far for the next call.
    if (isOperationPending()) return NxSuccess;
  }

  if (resetCatalogStatement()) return NxFailure;
  if (head->m_rows.count() == 0) {
    // No row: a type outside ODBC's is refused; a known type the server lacks has an empty
    // result.
    if (head->m_requested < -99) {
      addOdbcError(kStateNotCapable);
      return NxFailure;
    }
    if (!isOdbcType(head->m_requested)) {
      addOdbcError(kStateInvalidType);
      return NxFailure;
    }
  }
  // Rows were appended in table or query order; ODBC wants them by DATA_TYPE, which compare
  // provides.
  if (baseSortCatalogRows(head, false) != NxSuccess) return NxFailure;
  return finishCatalogFunction();
}
