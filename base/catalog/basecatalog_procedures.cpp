// SQLProcedures and SQLProcedureColumns: the driver's rows, the filter, the numbering of
// parameters without an ordinal, the order and the values derived from the data type.
#include "catalog/basecatalog_procedures.h"

#include "descriptor/basecolumn.h"
#include "convert/basectype.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"

namespace {

// Answers the ODBC calls that list procedures and their parameters and result columns. The public
// calls pack their arguments for catalogEntry, and the Internal methods build a head, or go on
// with the one resumedCatalogHead returns, and start the query through runCatalogQuery. A head's
// readDriverRow appends a row, fills it from the statement's current driver row and drops it again
// if a pattern rejects it. For procedure columns the head also carries a counter and the previous
// procedure's name from row to row, so driver rows must pass through it in their order. Values
// that depend on the data type are worked out later, in getColumnData.
constexpr BaseCatalogColumn kProceduresColumns[] = {
    {"PROCEDURE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"NUM_INPUT_PARAMS", SQL_INTEGER, SQL_NULLABLE, 0},
    {"NUM_OUTPUT_PARAMS", SQL_INTEGER, SQL_NULLABLE, 0},
    {"NUM_RESULT_SETS", SQL_INTEGER, SQL_NULLABLE, 0},
    {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},
    {"PROCEDURE_TYPE", SQL_SMALLINT, SQL_NULLABLE, 0}};

// The order fixes the column numbers used in readDriverRow and getColumnData. Columns 15 to 17 are
// not read from the driver; getColumnData derives them from DATA_TYPE.
constexpr BaseCatalogColumn kProcedureColumnsColumns[] = {
    {"PROCEDURE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"PROCEDURE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"TYPE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_SIZE", SQL_INTEGER, SQL_NULLABLE, 0},
    {"BUFFER_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"DECIMAL_DIGITS", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"NUM_PREC_RADIX", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"NULLABLE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"REMARKS", SQL_VARCHAR, SQL_NULLABLE, 254},
    {"COLUMN_DEF", SQL_VARCHAR, SQL_NULLABLE, 254},
    {"SQL_DATA_TYPE", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"SQL_DATETIME_SUB", SQL_SMALLINT, SQL_NULLABLE, 0},
    {"CHAR_OCTET_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"ORDINAL_POSITION", SQL_SMALLINT, SQL_NO_NULLS, 0},
    {"IS_NULLABLE", SQL_VARCHAR, SQL_NULLABLE, 254}};

// The place of a COLUMN_TYPE in the order of a procedure's rows.
int rankOf(std::int16_t columnType) {
  // Input, output and mixed parameters share one rank, so they stay in the order of their ordinals
  // instead of being grouped by direction. The return value goes before them, result columns after
  // them, and unknown kinds last.
  switch (columnType) {
    case SQL_RETURN_VALUE:
      return 0;
    case SQL_PARAM_INPUT:
    case SQL_PARAM_INPUT_OUTPUT:
    case SQL_PARAM_OUTPUT:
      return 1;
    case SQL_RESULT_COL:
      return 2;
    default:
      return 3;
  }
}

// Whether two texts are the same (bytes; null equals only null).
bool sameText(const char* a, const char* b) {
  // With at least one null, the pointers are equal only if both are null. So two rows without a
  // catalog count as having the same one.
  if (a == nullptr || b == nullptr) return a == b;
  return BUTSTCMP(a, b) == 0;
}

// A number column of the driver's row; 0 for NULL.
NxStatus readNumber(BaseStatement& statement, std::uint16_t column, std::int32_t* out) {
  // Required by getCatalogColumn but not passed on: callers of this helper can't tell NULL from a
  // real 0. BaseProcedureColumnsInfo::readDriverRow builds on this when it takes ordinal 0 as "not
  // given".
  bool isNull = true;
  return statement.getCatalogColumn(column, out, &isNull);
}

NxStatus readNumber16(BaseStatement& statement, std::uint16_t column, std::int16_t* out) {
  std::int32_t value = 0;
  // On failure `out` keeps its old value.
  if (readNumber(statement, column, &value) != NxSuccess) return NxFailure;
  *out = static_cast<std::int16_t>(value);
  return NxSuccess;
}

}  // namespace

// ---- Procedures.

ProcsRowInfo::~ProcsRowInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_procedure);
  ramFreeIfSet(m_remarks);
}

// Each later key is compared only while the earlier ones are equal, so schema decides within a
// catalog and the name within a schema.
std::int16_t ProcsRowInfo::compare(const NxObject* other) const {
  const auto* row = static_cast<const ProcsRowInfo*>(other);
  std::int16_t order = strCompareIntl(m_catalog, row->m_catalog);
  if (order == 0) order = strCompareIntl(m_schema, row->m_schema);
  if (order == 0) order = strCompareIntl(m_procedure, row->m_procedure);
  return order;
}

BaseProceduresInfo::BaseProceduresInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogProcedures) {}

BaseProceduresInfo::~BaseProceduresInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_procedure);
  ramFreeIfSet(m_schemaPattern);
  ramFreeIfSet(m_procedurePattern);
}

// The row is appended first and filled in place, so the head owns it even when a read fails
// halfway. A row that the patterns reject is dropped and still reported as a success.
NxStatus BaseProceduresInfo::readDriverRow() {
  auto* row = appendRow<ProcsRowInfo>();
  if (row == nullptr) return NxFailure;
  BaseStatement& statement = *m_statement;
  // Columns 4 to 6, the counts, are skipped on purpose: getColumnData reports them as NULL
  // whatever the driver says. A NULL procedure type is stored as 0.
  if (statement.getCatalogColumn(1, &row->m_catalog) != NxSuccess ||
      statement.getCatalogColumn(2, &row->m_schema) != NxSuccess ||
      statement.getCatalogColumn(3, &row->m_procedure) != NxSuccess ||
      statement.getCatalogColumn(7, &row->m_remarks) != NxSuccess ||
      readNumber16(statement, 8, &row->m_type) != NxSuccess) {
    return NxFailure;
  }
  // The catalog is not checked here, since it has no pattern form; its exact form is kept in
  // m_catalog.
  if (!matchesArgument(row->m_schema, m_schemaPattern) ||
      !matchesArgument(row->m_procedure, m_procedurePattern)) {
    dropLastRow();
  }
  return NxSuccess;
}

// m_currentRow counts from 1 and must point at a row. Columns 4 to 6 have no field in the row and
// fall to the default case.
NxStatus BaseProceduresInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                           BaseOutString* out) {
  const auto* row = static_cast<const ProcsRowInfo*>(m_rows.at(m_currentRow - 1));
  switch (column) {
    case 1:
      return putText(column, cType, out, row->m_catalog);
    case 2:
      return putText(column, cType, out, row->m_schema);
    case 3:
      return putText(column, cType, out, row->m_procedure);
    case 7:
      return putText(column, cType, out, row->m_remarks);
    case 8:
      return putNumber16(column, cType, out, row->m_type);
    default:
      // The counts of parameters and result sets are not known.
      return putNumber32(column, cType, out, BASE_CATALOG_NULL32);
  }
}

// ---- Procedure columns.

ProcColsRowInfo::~ProcColsRowInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_procedure);
  ramFreeIfSet(m_column);
  ramFreeIfSet(m_typeName);
  ramFreeIfSet(m_remarks);
  ramFreeIfSet(m_default);
  ramFreeIfSet(m_isNullable);
}

// Puts a procedure's rows together, then orders them by kind and position. A return value (rank 0)
// comes before the parameter with ordinal 1, and a result column (rank 2) with ordinal 1 comes
// after the parameter with ordinal 2.
std::int16_t ProcColsRowInfo::compare(const NxObject* other) const {
  const auto* row = static_cast<const ProcColsRowInfo*>(other);
  std::int16_t order = strCompareIntl(m_catalog, row->m_catalog);
  if (order == 0) order = strCompareIntl(m_schema, row->m_schema);
  if (order == 0) order = strCompareIntl(m_procedure, row->m_procedure);
  if (order == 0) order = baseCompareNumbers(rankOf(m_columnType), rankOf(row->m_columnType));
  if (order == 0) order = baseCompareNumbers(m_ordinal, row->m_ordinal);
  return order;
}

BaseProcedureColumnsInfo::BaseProcedureColumnsInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogProcedureColumns) {}

// Besides the prepared arguments, the head owns the three texts that name the previous driver
// row's procedure.
BaseProcedureColumnsInfo::~BaseProcedureColumnsInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_procedure);
  ramFreeIfSet(m_column);
  ramFreeIfSet(m_schemaPattern);
  ramFreeIfSet(m_procedurePattern);
  ramFreeIfSet(m_columnPattern);
  ramFreeIfSet(m_previousCatalog);
  ramFreeIfSet(m_previousSchema);
  ramFreeIfSet(m_previousProcedure);
}

// Works in a fixed order: read the row, count its position, remember its procedure, filter, then
// fill in what the driver left out. Counting has to come before the filter, because a dropped row
// still uses up a position.
NxStatus BaseProcedureColumnsInfo::readDriverRow() {
  auto* row = appendRow<ProcColsRowInfo>();
  if (row == nullptr) return NxFailure;
  BaseStatement& statement = *m_statement;
  // The driver's values are kept as they come, apart from the fixes at the end of this method.
  // Size, length, digits and radix are adjusted to the type only when they are fetched.
  if (statement.getCatalogColumn(1, &row->m_catalog) != NxSuccess ||
      statement.getCatalogColumn(2, &row->m_schema) != NxSuccess ||
      statement.getCatalogColumn(3, &row->m_procedure) != NxSuccess ||
      statement.getCatalogColumn(4, &row->m_column) != NxSuccess ||
      readNumber16(statement, 5, &row->m_columnType) != NxSuccess ||
      readNumber16(statement, 6, &row->m_dataType) != NxSuccess ||
      statement.getCatalogColumn(7, &row->m_typeName) != NxSuccess ||
      readNumber(statement, 8, &row->m_columnSize) != NxSuccess ||
      readNumber(statement, 9, &row->m_bufferLength) != NxSuccess ||
      readNumber16(statement, 10, &row->m_decimalDigits) != NxSuccess ||
      readNumber16(statement, 11, &row->m_radix) != NxSuccess ||
      readNumber16(statement, 12, &row->m_nullable) != NxSuccess ||
      statement.getCatalogColumn(13, &row->m_remarks) != NxSuccess ||
      statement.getCatalogColumn(14, &row->m_default) != NxSuccess ||
      readNumber16(statement, 18, &row->m_ordinal) != NxSuccess ||
      statement.getCatalogColumn(19, &row->m_isNullable) != NxSuccess) {
    return NxFailure;
  }

  // The position of this row among its procedure's driver rows, counted over every row the
  // driver delivers (rows the patterns reject included), so that a parameter keeps its real
  // position whatever the column pattern leaves out. A return value takes no position.
  const bool sameProcedure = m_hasPrevious && sameText(m_previousCatalog, row->m_catalog) &&
                             sameText(m_previousSchema, row->m_schema) &&
                             sameText(m_previousProcedure, row->m_procedure);
  // For driver rows return value, A, B of one procedure after another, the counter goes to 1 and
  // back to 0, then to 1 for A and 2 for B. The next procedure's first row sets it to 1 again.
  // This needs a procedure's rows to arrive together: if two procedures alternated, each change
  // would restart the count.
  m_counter = m_hasPrevious && !sameProcedure ? 1 : static_cast<std::int16_t>(m_counter + 1);
  if (row->m_columnType == SQL_RETURN_VALUE) --m_counter;
  // The name is stored again only when it changes. It is copied and not pointed to, because the
  // row that holds it may be dropped a few lines below.
  if (!sameProcedure) {
    ramFreeIfSet(m_previousCatalog);
    ramFreeIfSet(m_previousSchema);
    ramFreeIfSet(m_previousProcedure);
    // Cleared before the copies, so that a failed copy leaves no freed pointer for the destructor.
    m_previousCatalog = m_previousSchema = m_previousProcedure = nullptr;
    m_hasPrevious = true;
    if (copyText(row->m_catalog, &m_previousCatalog) != NxSuccess ||
        copyText(row->m_schema, &m_previousSchema) != NxSuccess ||
        copyText(row->m_procedure, &m_previousProcedure) != NxSuccess) {
      return NxFailure;
    }
  }

  // All three patterns must match. The counter and the stored name are already up to date, so
  // leaving here does not disturb the numbering of the following rows.
  if (!matchesArgument(row->m_schema, m_schemaPattern) ||
      !matchesArgument(row->m_procedure, m_procedurePattern) ||
      !matchesArgument(row->m_column, m_columnPattern)) {
    dropLastRow();
    return NxSuccess;
  }
  // An ordinal the driver gives is kept; 0, which also stands for NULL, is replaced by the counted
  // position. If a column pattern lets only the second parameter through, it still gets 2.
  if (row->m_ordinal == 0) row->m_ordinal = m_counter;
  // Comes after the line above and overrides it: a return value is at position 0 even if the
  // driver numbered it or the counter was not 0.
  if (row->m_columnType == SQL_RETURN_VALUE) row->m_ordinal = 0;
  // Derived from NULLABLE only if the driver gave no text. A value that is neither SQL_NO_NULLS
  // nor SQL_NULLABLE gives an empty text, not NULL, to show that the answer is unknown.
  if (row->m_isNullable == nullptr) {
    const char* text =
        row->m_nullable == SQL_NO_NULLS ? "NO" : (row->m_nullable == SQL_NULLABLE ? "YES" : "");
    return copyText(text, &row->m_isNullable);
  }
  return NxSuccess;
}

// Mixes stored values with values derived from the row's data type. The row itself is not changed,
// so a column can be fetched repeatedly and in any order.
NxStatus BaseProcedureColumnsInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                                 BaseOutString* out) {
  const auto* row = static_cast<const ProcColsRowInfo*>(m_rows.at(m_currentRow - 1));
  // The driver's own type code. The deductions below start from this one, not from the code that
  // reportedType shows in column 6.
  const SQLSMALLINT type = row->m_dataType;
  switch (column) {
    case 1:
      return putText(column, cType, out, row->m_catalog);
    case 2:
      return putText(column, cType, out, row->m_schema);
    case 3:
      return putText(column, cType, out, row->m_procedure);
    case 4:
      return putText(column, cType, out, row->m_column);
    case 5:
      return putNumber16(column, cType, out, row->m_columnType);
    case 6:
      return putNumber16(column, cType, out, reportedType(type));
    case 7:
      return putText(column, cType, out, row->m_typeName);
    case 8:
      return putNumber32(column, cType, out, deducePrecision(type, row->m_columnSize, 2), true);
    case 9:
      return putNumber32(
          column, cType, out,
          deduceLength(type, row->m_columnSize, row->m_decimalDigits, row->m_bufferLength), true);
    case 10:
      // Digits and radix have no meaning for some types; baseNullIfNotApplicable turns the deduced
      // result into NULL for those.
      return putNumber16(column, cType, out,
                         baseNullIfNotApplicable(deduceScale(type, row->m_decimalDigits)));
    case 11:
      return putNumber16(column, cType, out,
                         baseNullIfNotApplicable(deduceRadix(type, row->m_radix)));
    case 12:
      return putNumber16(column, cType, out, row->m_nullable);
    case 13:
      return putText(column, cType, out, row->m_remarks);
    case 14:
      return putText(column, cType, out, row->m_default);
    case 15:
      return putNumber16(column, cType, out, baseVerboseType(type));
    case 16:
      return putNumber32(column, cType, out, baseDatetimeSubcode(type));
    case 17:
      // The length in bytes is shown just for the types that baseIsLengthType accepts. For these
      // it is the same value as BUFFER_LENGTH in column 9, so the two calls of deduceLength must
      // stay alike; for other types the column is NULL.
      if (!baseIsLengthType(type)) return putNumber32(column, cType, out, BASE_CATALOG_NULL32);
      return putNumber32(
          column, cType, out,
          deduceLength(type, row->m_columnSize, row->m_decimalDigits, row->m_bufferLength), true);
    case 18:
      return putNumber16(column, cType, out, row->m_ordinal);
    // Column 19, IS_NULLABLE. Numbers above it would land here as well, so the range must be
    // checked before the call.
    default:
      return putText(column, cType, out, row->m_isNullable);
  }
}

// ---- The statement's operations.

SQLRETURN BaseStatement::SQLProcedures(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                       SQLSMALLINT schemaLength, SQLCHAR* procedure,
                                       SQLSMALLINT procedureLength) {
  // The callback reads these by position, text at even and length at odd indexes, so the array,
  // the count 6 and the callback must be changed together.
  std::uintptr_t arguments[] = {
      baseCatalogArgument(catalog),   baseCatalogArgument(catalogLength),
      baseCatalogArgument(schema),    baseCatalogArgument(schemaLength),
      baseCatalogArgument(procedure), baseCatalogArgument(procedureLength)};
  return catalogEntry(
      BASE_API_SQLPROCEDURES, arguments, 6, [](BaseStatement& statement, const std::uintptr_t* a) {
        return statement.SQLProceduresInternal(baseCatalogText(a[0]), baseCatalogNumber(a[1]),
                                               baseCatalogText(a[2]), baseCatalogNumber(a[3]),
                                               baseCatalogText(a[4]), baseCatalogNumber(a[5]));
      });
}

NxStatus BaseStatement::SQLProceduresInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                              SQLCHAR* schema, SQLSMALLINT schemaLength,
                                              SQLCHAR* procedure, SQLSMALLINT procedureLength) {
  std::uintptr_t resumePoint = 0;
  // A null head starts a new query. Otherwise the arguments are already stored in the head, and
  // the parameters of this call go unused.
  auto* head = static_cast<BaseProceduresInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    head = new BaseProceduresInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // The column count and list come before the arguments, and any failure ends the call before
    // the query runs. The catalog gets an exact form only, while schema and procedure also get the
    // pattern that readDriverRow filters with.
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(8, kProceduresColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               &head->m_schemaPattern) != NxSuccess ||
        prepareCatalogArgument(procedure, procedureLength, SQL_MAX_PROCEDURE_NAME_LEN,
                               &head->m_procedure, &head->m_procedurePattern) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executeProcedures);
}

SQLRETURN BaseStatement::SQLProcedureColumns(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                             SQLCHAR* schema, SQLSMALLINT schemaLength,
                                             SQLCHAR* procedure, SQLSMALLINT procedureLength,
                                             SQLCHAR* column, SQLSMALLINT columnLength) {
  // Eight values here against six in SQLProcedures: the column name and its length take the
  // indexes 6 and 7.
  std::uintptr_t arguments[] = {
      baseCatalogArgument(catalog),   baseCatalogArgument(catalogLength),
      baseCatalogArgument(schema),    baseCatalogArgument(schemaLength),
      baseCatalogArgument(procedure), baseCatalogArgument(procedureLength),
      baseCatalogArgument(column),    baseCatalogArgument(columnLength)};
  return catalogEntry(BASE_API_SQLPROCEDURECOLUMNS, arguments, 8,
                      [](BaseStatement& statement, const std::uintptr_t* a) {
                        return statement.SQLProcedureColumnsInternal(
                            baseCatalogText(a[0]), baseCatalogNumber(a[1]), baseCatalogText(a[2]),
                            baseCatalogNumber(a[3]), baseCatalogText(a[4]), baseCatalogNumber(a[5]),
                            baseCatalogText(a[6]), baseCatalogNumber(a[7]));
                      });
}

NxStatus BaseStatement::SQLProcedureColumnsInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                                    SQLCHAR* schema, SQLSMALLINT schemaLength,
                                                    SQLCHAR* procedure, SQLSMALLINT procedureLength,
                                                    SQLCHAR* column, SQLSMALLINT columnLength) {
  std::uintptr_t resumePoint = 0;
  auto* head = static_cast<BaseProcedureColumnsInfo*>(resumedCatalogHead(&resumePoint));
  // Only a new call builds a head. A resumed one must keep the old head, since the counter and the
  // previous procedure's name in it belong to the rows already read.
  if (head == nullptr) {
    head = new BaseProcedureColumnsInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    // The column pattern prepared here is applied to rows in readDriverRow, after they have been
    // counted, so it does not change the ordinals.
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(19, kProcedureColumnsColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               &head->m_schemaPattern) != NxSuccess ||
        prepareCatalogArgument(procedure, procedureLength, SQL_MAX_PROCEDURE_NAME_LEN,
                               &head->m_procedure, &head->m_procedurePattern) != NxSuccess ||
        prepareCatalogArgument(column, columnLength, SQL_MAX_COLUMN_NAME_LEN, &head->m_column,
                               &head->m_columnPattern) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executeProcCols);
}
