// SQLColumns: the driver's rows grouped by table, the tables found through SQLTables and
// described by a SELECT of them, the filter, the order and the values of the eighteen columns.
#include "catalog/basecatalog_columns.h"

#include <cstring>

#include "catalog/basecatalog_tables.h"
#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "convert/basectype.h"
#include "descriptor/basedesc.h"
#include "sqltext/baseidentifier.h"
#include "sqltext/basesql.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "descriptor/basetypeinfo.h"
#include "text/but.h"
#include "errors/err.h"

namespace {

constexpr std::uint16_t kStateGeneralError = 60;

constexpr BaseCatalogColumn kColumnsColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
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
    {"DATETIME_CODE", SQL_INTEGER, SQL_NULLABLE, 0},
    {"CHAR_OCTET_LENGTH", SQL_INTEGER, SQL_NULLABLE, 0},
    {"ORDINAL_POSITION", SQL_INTEGER, SQL_NO_NULLS, 0},
    {"IS_NULLABLE", SQL_VARCHAR, SQL_NULLABLE, 254}};

const char* isNullableText(std::int16_t nullable) {
  return nullable == SQL_NO_NULLS ? "NO" : nullable == SQL_NULLABLE ? "YES" : "";
}

bool hasWildcard(const char* text) {
  return text != nullptr &&
         (std::strchr(text, '%') != nullptr || std::strchr(text, '_') != nullptr);
}

bool sameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

// The enumerations of SQLTables: a catalog of "%" with empty schema and table, or an empty
// catalog with a schema of "%" and an empty table.
bool isEnumeration(const SQLCHAR* catalog, SQLSMALLINT catalogLength, const SQLCHAR* schema,
                   SQLSMALLINT schemaLength, const SQLCHAR* table, SQLSMALLINT tableLength) {
  const auto percent = [](const SQLCHAR* text, SQLSMALLINT length) {
    return text != nullptr && (length == 1 || length == SQL_NTS) && text[0] == '%' &&
           (length == 1 || text[1] == '\0');
  };
  const auto empty = [](const SQLCHAR* text, SQLSMALLINT length) {
    return text != nullptr && (length == 0 || (length == SQL_NTS && text[0] == '\0'));
  };
  return (percent(catalog, catalogLength) && empty(schema, schemaLength) &&
          empty(table, tableLength)) ||
         (empty(catalog, catalogLength) && percent(schema, schemaLength) &&
          empty(table, tableLength));
}

NxStatus memoryFailure() {
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

// Appends a new table with copies of the names; null when memory runs out (posted).
PerTableInfo* addTable(BaseColumnsInfo* head, const char* catalog, const char* schema,
                       const char* table) {
  auto* entry = new PerTableInfo;
  if (entry == nullptr || head->m_rows.add(entry) != NxSuccess) {
    delete entry;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  if (BaseCatalogInfo::copyText(catalog, &entry->m_catalog) != NxSuccess ||
      BaseCatalogInfo::copyText(schema, &entry->m_schema) != NxSuccess ||
      BaseCatalogInfo::copyText(table, &entry->m_table) != NxSuccess) {
    return nullptr;
  }
  return entry;
}

PerColumnInfo* addColumn(PerTableInfo* table) {
  auto* column = new PerColumnInfo;
  if (column == nullptr || table->m_columns.add(column) != NxSuccess) {
    delete column;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  return column;
}

// Removes the records posted after the first `keep`.
void dropRecordsAfter(BaseErrorList& list, std::int32_t keep) {
  while (list.recordCount() > keep) NxErrorKeeper::clearLastError();
}

}  // namespace

// ---- Rows.

PerTableInfo::PerTableInfo() {
  m_columns.setFlags(NxArray::OwnsObjects);
  m_columns.setSortFlags(NxSortedArray::SortDeferred);
  m_columns.setGrowthStep(0);
}

PerTableInfo::~PerTableInfo() {
  m_columns.deleteContents();
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
}

std::int16_t PerTableInfo::compare(const NxObject* other) const {
  const auto* table = static_cast<const PerTableInfo*>(other);
  std::int16_t order = strCompareIntl(m_catalog, table->m_catalog);
  if (order == 0) order = strCompareIntl(m_schema, table->m_schema);
  if (order == 0) order = strCompareIntl(m_table, table->m_table);
  return order;
}

bool PerTableInfo::isNamed(const char* catalog, const char* schema, const char* table) const {
  return sameText(m_catalog, catalog) && sameText(m_schema, schema) && sameText(m_table, table);
}

PerColumnInfo::~PerColumnInfo() {
  ramFreeIfSet(m_name);
  ramFreeIfSet(m_typeName);
  ramFreeIfSet(m_remarks);
  ramFreeIfSet(m_default);
  ramFreeIfSet(m_isNullable);
}

std::int16_t PerColumnInfo::compare(const NxObject* other) const {
  const auto* column = static_cast<const PerColumnInfo*>(other);
  if (m_ordinal == column->m_ordinal) return 0;
  return m_ordinal < column->m_ordinal ? -1 : 1;
}

// ---- The head.

BaseColumnsInfo::BaseColumnsInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogColumns) {}

BaseColumnsInfo::~BaseColumnsInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
  ramFreeIfSet(m_column);
  ramFreeIfSet(m_schemaPattern);
  ramFreeIfSet(m_tablePattern);
  ramFreeIfSet(m_columnPattern);
}

NxStatus BaseColumnsInfo::fetchNext(std::uint16_t* noMoreRows) {
  *noMoreRows = 1;
  std::uint32_t table = m_tablePosition;
  std::uint32_t column = m_columnPosition;
  if (m_currentRow == 0) {
    table = 0;
    column = 0;
  } else {
    ++column;
  }
  while (table < m_rows.count()) {
    const auto* entry = static_cast<const PerTableInfo*>(m_rows.at(table));
    if (column < entry->m_columns.count()) {
      m_tablePosition = table;
      m_columnPosition = column;
      ++m_currentRow;
      *noMoreRows = 0;
      return NxSuccess;
    }
    ++table;
    column = 0;
  }
  return NxSuccess;
}

NxStatus BaseColumnsInfo::fetchAbsolute(std::uint32_t row, std::uint16_t* rowStatus) {
  *rowStatus = 0;
  if (row > m_columnCount) {
    *rowStatus = 3;
    return NxSuccess;
  }
  if (row < m_currentRow) {
    m_currentRow = 0;
    m_tablePosition = 0;
    m_columnPosition = 0;
  }
  while (m_currentRow < row) {
    std::uint16_t noMoreRows = 0;
    if (fetchNext(&noMoreRows) != NxSuccess) return NxFailure;
    if (noMoreRows != 0) {
      *rowStatus = 3;
      return NxSuccess;
    }
  }
  return NxSuccess;
}

NxStatus BaseColumnsInfo::readDriverRow() {
  BaseStatement& statement = *m_statement;
  char* names[3] = {nullptr, nullptr, nullptr};
  NxStatus status = NxSuccess;
  for (std::uint16_t i = 0; i < 3 && status == NxSuccess; ++i) {
    status = statement.getCatalogColumn(static_cast<std::uint16_t>(i + 1), &names[i]);
  }
  PerTableInfo* table = nullptr;
  if (status == NxSuccess) {
    table = m_tableOpen && m_rows.count() > 0
                ? static_cast<PerTableInfo*>(m_rows.at(m_rows.count() - 1))
                : nullptr;
    if (table == nullptr || !table->isNamed(names[0], names[1], names[2])) {
      table = addTable(this, names[0], names[1], names[2]);
      m_tableOpen = true;
    }
  }
  for (char* name : names) ramFreeIfSet(name);
  if (table == nullptr) return NxFailure;

  PerColumnInfo* column = addColumn(table);
  if (column == nullptr) return NxFailure;
  std::int32_t value = 0;
  bool null = false;
  const auto number = [&](std::uint16_t index) {
    return statement.getCatalogColumn(index, &value, &null);
  };
  if (statement.getCatalogColumn(4, &column->m_name) != NxSuccess || number(5) != NxSuccess) {
    return NxFailure;
  }
  column->m_dataType = static_cast<std::int16_t>(value);
  if (statement.getCatalogColumn(6, &column->m_typeName) != NxSuccess || number(7) != NxSuccess) {
    return NxFailure;
  }
  column->m_columnSize = value;
  if (number(8) != NxSuccess) return NxFailure;
  column->m_bufferLength = value;
  if (number(9) != NxSuccess) return NxFailure;
  column->m_decimalDigits = static_cast<std::int16_t>(value);
  if (number(10) != NxSuccess) return NxFailure;
  column->m_radix = static_cast<std::int16_t>(value);
  if (number(11) != NxSuccess) return NxFailure;
  column->m_nullable = static_cast<std::int16_t>(value);
  if (statement.getCatalogColumn(12, &column->m_remarks) != NxSuccess ||
      statement.getCatalogColumn(13, &column->m_default) != NxSuccess || number(16) != NxSuccess) {
    return NxFailure;
  }
  if (!null) {
    column->m_octetLength = value;
  } else if (baseIsLengthType(column->m_dataType)) {
    column->m_octetLength = column->m_columnSize;
  }
  if (number(17) != NxSuccess) return NxFailure;
  column->m_ordinal = static_cast<std::uint32_t>(value);
  if (column->m_ordinal == 0) column->m_ordinal = table->m_columns.count();
  if (statement.getCatalogColumn(18, &column->m_isNullable) != NxSuccess) return NxFailure;
  if (column->m_isNullable == nullptr) {
    return copyText(isNullableText(column->m_nullable), &column->m_isNullable);
  }
  return NxSuccess;
}

NxStatus BaseColumnsInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                        BaseOutString* out) {
  const auto* table = static_cast<const PerTableInfo*>(m_rows.at(m_tablePosition));
  const auto* entry = static_cast<const PerColumnInfo*>(table->m_columns.at(m_columnPosition));
  const SQLSMALLINT type = entry->m_dataType;
  switch (column) {
    case 1:
      return putText(column, cType, out, table->m_catalog);
    case 2:
      return putText(column, cType, out, table->m_schema);
    case 3:
      return putText(column, cType, out, table->m_table);
    case 4:
      return putText(column, cType, out, entry->m_name);
    case 5:
      return putNumber16(column, cType, out, reportedType(type));
    case 6:
      return putText(column, cType, out, entry->m_typeName);
    case 7:
      return putNumber32(column, cType, out, deducePrecision(type, entry->m_columnSize, 2), true);
    case 8:
      return putNumber32(
          column, cType, out,
          deduceLength(type, entry->m_columnSize, entry->m_decimalDigits, entry->m_bufferLength),
          true);
    case 9: {
      const SQLSMALLINT scale = deduceScale(type, entry->m_decimalDigits);
      return putNumber16(column, cType, out, baseNullIfNotApplicable(scale));
    }
    case 10: {
      const SQLSMALLINT radix = deduceRadix(type, entry->m_radix);
      return putNumber16(column, cType, out, baseNullIfNotApplicable(radix));
    }
    case 11:
      return putNumber16(column, cType, out, entry->m_nullable);
    case 12:
      return putText(column, cType, out, entry->m_remarks);
    case 13:
      return putText(column, cType, out, entry->m_default);
    case 14:
      return putNumber16(column, cType, out, baseVerboseType(type));
    case 15:
      return putNumber32(column, cType, out, baseDatetimeSubcode(type));
    case 16:
      return putNumber32(column, cType, out, entry->m_octetLength);
    case 17:
      return putNumber32(column, cType, out, static_cast<std::int32_t>(entry->m_ordinal), true);
    default:
      return putText(column, cType, out, entry->m_isNullable);
  }
}

// ---- The statement's operations.

namespace {

// The listing's tables from the nested SQLTables result (the current catalog result): each
// table the driver's rows did not deliver is appended to `head`.
NxStatus addListedTables(BaseStatement& statement, BaseColumnsInfo* head) {
  BaseCatalogInfo* listing = statement.m_catalogInfo;
  const bool nullCatalog = BaseCatalogInfo::isNulledByWorkarounds(
      BaseCatalogTables, 1, statement.m_connection->m_workArounds);
  for (std::uint32_t i = 0; i < listing->m_rows.count(); ++i) {
    const auto* row = static_cast<const TablesRowInfo*>(listing->m_rows.at(i));
    const char* catalog = nullCatalog ? nullptr : row->m_catalog;
    // A table the driver's rows already hold is not described a second time.
    bool known = false;
    for (std::uint32_t t = 0; t < head->m_describeFrom && !known; ++t) {
      known = static_cast<const PerTableInfo*>(head->m_rows.at(t))
                  ->isNamed(catalog, row->m_schema, row->m_table);
    }
    if (!known && addTable(head, catalog, row->m_schema, row->m_table) == nullptr) {
      return NxFailure;
    }
  }
  return NxSuccess;
}

// The facts of the connection that the describing SELECT is written with.
struct SelectForm {
  char quote = '\0';
  char separator[8] = {};
  std::uint32_t location = 0;
};

// "SELECT * FROM " and the table's name, each part written as one identifier. False when a name
// cannot be written (the table is then left out), or when memory runs out (posted).
bool writeSelect(NxString* text, const PerTableInfo& table, const SelectForm& form) {
  const auto grown = [](NxStatus status) {
    if (status != NxSuccess) NxErrorKeeper::addMemoryError();
    return status == NxSuccess;
  };
  const auto part = [&](const char* name, BaseIdentifierForm how) {
    const auto length = static_cast<std::uint32_t>(std::strlen(name));
    return baseCanWriteIdentifier(name, length, form.quote) &&
           grown(baseAppendIdentifier(text, name, length, form.quote, how));
  };
  const bool catalog = table.m_catalog != nullptr && table.m_catalog[0] != '\0';
  if (!grown(text->initialize("SELECT * FROM "))) return false;
  if (catalog && form.location == SQL_CL_START &&
      (!part(table.m_catalog, BaseQuoteWhenNeeded) || !grown(text->concat(form.separator)))) {
    return false;
  }
  if (table.m_schema != nullptr && table.m_schema[0] != '\0' &&
      (!part(table.m_schema, BaseQuoteAlways) || !grown(text->concat('.')))) {
    return false;
  }
  if (table.m_table == nullptr || !part(table.m_table, BaseQuoteWhenNeeded)) return false;
  return !(catalog && form.location == SQL_CL_END &&
           (!grown(text->concat(form.separator)) || !part(table.m_catalog, BaseQuoteWhenNeeded)));
}

// The described result's columns (the statement's IRD) as columns of `table`.
NxStatus takeDescribedColumns(BaseStatement& statement, PerTableInfo* table, SQLSMALLINT count) {
  for (SQLSMALLINT i = 1; i <= count && i <= statement.m_ird->highestRecord(); ++i) {
    const auto* record = static_cast<const BaseIRDRecord*>(statement.m_ird->record(i));
    PerColumnInfo* column = addColumn(table);
    if (column == nullptr) return NxFailure;
    const char* name =
        record->m_baseColumnName != nullptr && record->m_baseColumnName[0] != '\0'
            ? record->m_baseColumnName
            : (record->m_name != nullptr && record->m_name[0] != '\0' ? record->m_name : nullptr);
    const char* typeName = record->m_typeInfo != nullptr ? record->m_typeInfo->typeName : nullptr;
    if (BaseCatalogInfo::copyText(name, &column->m_name) != NxSuccess ||
        BaseCatalogInfo::copyText(typeName, &column->m_typeName) != NxSuccess) {
      return NxFailure;
    }
    column->m_dataType = record->m_type;
    if (baseIsLengthType(record->m_type) || record->m_type == SQL_GUID) {
      column->m_columnSize = static_cast<std::int32_t>(record->m_length);
      column->m_octetLength = static_cast<std::int32_t>(record->m_length);
    } else {
      column->m_columnSize = record->m_precision;
    }
    column->m_decimalDigits = record->m_scale;
    column->m_nullable = record->m_nullable;
    column->m_ordinal = static_cast<std::uint32_t>(i);
    if (BaseCatalogInfo::copyText(isNullableText(record->m_nullable), &column->m_isNullable) !=
        NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}

}  // namespace

SQLRETURN BaseStatement::SQLColumns(SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                                    SQLSMALLINT schemaLength, SQLCHAR* table,
                                    SQLSMALLINT tableLength, SQLCHAR* column,
                                    SQLSMALLINT columnLength) {
  std::uintptr_t arguments[] = {baseCatalogArgument(catalog), baseCatalogArgument(catalogLength),
                                baseCatalogArgument(schema),  baseCatalogArgument(schemaLength),
                                baseCatalogArgument(table),   baseCatalogArgument(tableLength),
                                baseCatalogArgument(column),  baseCatalogArgument(columnLength)};
  return catalogEntry(
      BASE_API_SQLCOLUMNS, arguments, 8, [](BaseStatement& statement, const std::uintptr_t* a) {
        return statement.SQLColumnsInternal(baseCatalogText(a[0]), baseCatalogNumber(a[1]),
                                            baseCatalogText(a[2]), baseCatalogNumber(a[3]),
                                            baseCatalogText(a[4]), baseCatalogNumber(a[5]),
                                            baseCatalogText(a[6]), baseCatalogNumber(a[7]));
      });
}

NxStatus BaseStatement::SQLColumnsInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                           SQLCHAR* schema, SQLSMALLINT schemaLength,
                                           SQLCHAR* table, SQLSMALLINT tableLength, SQLCHAR* column,
                                           SQLSMALLINT columnLength) {
  std::uintptr_t resumePoint = 0;
  BaseColumnsInfo* head = nullptr;
  if (isOperationPending()) {
    resumePoint = resumePop();
    head = static_cast<BaseColumnsInfo*>(m_catalogInfo);
  } else {
    head = new BaseColumnsInfo(this);
    if (head == nullptr) return memoryFailure();
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(18, kColumnsColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               &head->m_schemaPattern) != NxSuccess ||
        prepareCatalogArgument(table, tableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_table,
                               &head->m_tablePattern) != NxSuccess ||
        prepareCatalogArgument(column, columnLength, SQL_MAX_COLUMN_NAME_LEN, &head->m_column,
                               &head->m_columnPattern) != NxSuccess) {
      return NxFailure;
    }
  }
  if (resumePoint <= 1) {
    if (executeColumns() != NxSuccess) return NxFailure;
    if (isOperationPending()) return resumePush(1);
  }
  if (readCatalogRows(head) != NxSuccess) return NxFailure;
  if (isOperationPending()) return NxSuccess;
  head->m_tableOpen = false;
  if (resetCatalogStatement()) return NxFailure;

  std::uint32_t maxSchema = 0;
  if (m_connection->infoNumber(SQL_MAX_SCHEMA_NAME_LEN, &maxSchema) != NxSuccess) {
    return NxFailure;
  }
  const bool enough =
      head->m_rows.count() > 0 && head->m_table != nullptr && !hasWildcard(head->m_table) &&
      (maxSchema == 0 || (head->m_schema != nullptr && !hasWildcard(head->m_schema)));
  if (!enough) {
    if (isEnumeration(catalog, catalogLength, schema, schemaLength, table, tableLength)) {
      head->m_columnCount = 0;
      for (std::uint32_t t = 0; t < head->m_rows.count(); ++t) {
        head->m_columnCount +=
            static_cast<const PerTableInfo*>(head->m_rows.at(t))->m_columns.count();
      }
      return finishCatalogFunction();
    }
    head->m_describeFrom = head->m_rows.count();
    if (SQLTablesInternal(catalog, catalogLength, schema, schemaLength, table, tableLength, nullptr,
                          0, 1) != NxSuccess) {
      return NxFailure;
    }
    // The listing and the describing steps run to their end within one call.
    if (isOperationPending()) {
      setOperationPending(false);
      addOdbcError(kStateGeneralError);
      return NxFailure;
    }
    if (addListedTables(*this, head) != NxSuccess) return NxFailure;
    popCatalogResult();
    SelectForm form;
    form.quote = m_connection->getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
    if (form.quote == ' ') form.quote = '\0';
    char* separator = nullptr;
    if (m_connection->infoText(SQL_CATALOG_NAME_SEPARATOR, &separator) != NxSuccess ||
        m_connection->infoNumber(SQL_CATALOG_LOCATION, &form.location) != NxSuccess) {
      ramFreeIfSet(separator);
      return NxFailure;
    }
    std::strncpy(form.separator, separator != nullptr ? separator : ".", sizeof form.separator - 1);
    ramFreeIfSet(separator);

    for (std::uint32_t t = head->m_describeFrom; t < head->m_rows.count();) {
      auto* entry = static_cast<PerTableInfo*>(head->m_rows.at(t));
      auto* placeholder = new BaseTablesInfo(this);
      if (placeholder == nullptr) return memoryFailure();
      if (pushCatalogResult(placeholder) != NxSuccess) return NxFailure;
      NxString text;
      const std::int32_t records = m_errorList.recordCount();
      const bool memoryBefore = m_errorList.outOfMemory();
      SQLSMALLINT count = 0;
      bool described = writeSelect(&text, *entry, form);
      if (described) {
        BaseSqlString select(reinterpret_cast<const unsigned char*>(text.text()),
                             static_cast<long>(text.length()));
        m_preparedKind = BasePreparedByPrepare;
        described = prepareCompile(&select) == NxSuccess && !isOperationPending() &&
                    getNumResultCols(&count) == NxSuccess;
        if (isOperationPending()) {
          // A describe still executing cannot be resumed here: the call fails rather than
          // leave the table out.
          setOperationPending(false);
          popCatalogResult();
          m_preparedKind = BaseCatalogResult;
          addOdbcError(kStateGeneralError);
          return NxFailure;
        }
      }
      if (!described && !memoryBefore && m_errorList.outOfMemory()) {
        // Exhausted memory is no reason to leave a table out: the call fails.
        popCatalogResult();
        m_preparedKind = BaseCatalogResult;
        return NxFailure;
      }
      if (!described) {
        // A table that cannot be described is left out without a trace.
        setOperationPending(false);
        dropRecordsAfter(m_errorList, records);
        count = 0;
      }
      const NxStatus taken = takeDescribedColumns(*this, entry, count);
      const bool resetFailed = resetCatalogStatement();
      popCatalogResult();
      m_text.unInitialize();
      m_preparedKind = BaseCatalogResult;
      if (taken != NxSuccess || resetFailed) return NxFailure;
      if (entry->m_columns.count() == 0) {
        head->m_rows.deleteAtIndex(t);
      } else {
        ++t;
      }
    }
  }

  // The filter: tables of the schema and table patterns, columns of the column pattern.
  head->m_columnCount = 0;
  for (std::uint32_t t = 0; t < head->m_rows.count();) {
    auto* entry = static_cast<PerTableInfo*>(head->m_rows.at(t));
    if (head->matchesArgument(entry->m_schema, head->m_schemaPattern) &&
        head->matchesArgument(entry->m_table, head->m_tablePattern)) {
      for (std::uint32_t c = 0; c < entry->m_columns.count();) {
        const auto* item = static_cast<const PerColumnInfo*>(entry->m_columns.at(c));
        if (head->matchesArgument(item->m_name, head->m_columnPattern)) {
          ++c;
        } else {
          entry->m_columns.deleteAtIndex(c);
        }
      }
    } else {
      entry->m_columns.deleteContents();
    }
    if (entry->m_columns.count() == 0) {
      head->m_rows.deleteAtIndex(t);
      continue;
    }
    entry->m_columns.clearSortFlags(NxSortedArray::SortDeferred);
    if (entry->m_columns.count() > 1 && entry->m_columns.realResort() != NxSuccess) {
      return memoryFailure();
    }
    head->m_columnCount += entry->m_columns.count();
    ++t;
  }
  if (baseSortCatalogRows(head, false) != NxSuccess) return NxFailure;
  return finishCatalogFunction();
}
