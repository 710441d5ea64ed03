// SQLPrimaryKeys and SQLForeignKeys: the driver's rows, their order and the rules as ODBC 2 and
// ODBC 3 applications see them.
#include "catalog/basecatalog_keys.h"

#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"

namespace {

constexpr std::uint16_t kStateNullPointer = 66;

constexpr BaseCatalogColumn kPrimaryColumns[] = {
    {"TABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},  {"TABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
    {"TABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128}, {"COLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
    {"KEY_SEQ", SQL_SMALLINT, SQL_NO_NULLS, 0},     {"PK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128}};

constexpr BaseCatalogColumn kForeignColumns[] = {{"PKTABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                 {"PKTABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                 {"PKTABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
                                                 {"PKCOLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
                                                 {"FKTABLE_CAT", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                 {"FKTABLE_SCHEM", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                 {"FKTABLE_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
                                                 {"FKCOLUMN_NAME", SQL_VARCHAR, SQL_NO_NULLS, 128},
                                                 {"KEY_SEQ", SQL_SMALLINT, SQL_NO_NULLS, 0},
                                                 {"UPDATE_RULE", SQL_SMALLINT, SQL_NULLABLE, 0},
                                                 {"DELETE_RULE", SQL_SMALLINT, SQL_NULLABLE, 0},
                                                 {"FK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128},
                                                 {"PK_NAME", SQL_VARCHAR, SQL_NULLABLE, 128}};

// The foreign-key result column of each text field of a row.
constexpr std::uint16_t kForeignTextColumns[10] = {1, 2, 3, 4, 5, 6, 7, 8, 12, 13};

}  // namespace

// ---- Primary keys.

PrimaryRowInfo::~PrimaryRowInfo() {
  for (char*& text : m_text) ramFreeIfSet(text);
}

std::int16_t PrimaryRowInfo::compare(const NxObject* other) const {
  return baseCompareNumbers(m_keySeq, static_cast<const PrimaryRowInfo*>(other)->m_keySeq);
}

BasePrimaryKeysInfo::BasePrimaryKeysInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogPrimaryKeys) {}

BasePrimaryKeysInfo::~BasePrimaryKeysInfo() {
  ramFreeIfSet(m_catalog);
  ramFreeIfSet(m_schema);
  ramFreeIfSet(m_table);
}

NxStatus BasePrimaryKeysInfo::readDriverRow() {
  auto* row = appendRow<PrimaryRowInfo>();
  if (row == nullptr) return NxFailure;
  BaseStatement& statement = *m_statement;
  const std::uint16_t textColumns[5] = {1, 2, 3, 4, 6};
  for (std::uint16_t i = 0; i < 5; ++i) {
    if (statement.getCatalogColumn(textColumns[i], &row->m_text[i]) != NxSuccess) {
      return NxFailure;
    }
  }
  return baseReadCatalogNumber16(statement, 5, 0, &row->m_keySeq);
}

NxStatus BasePrimaryKeysInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                            BaseOutString* out) {
  const auto* row = static_cast<const PrimaryRowInfo*>(m_rows.at(m_currentRow - 1));
  if (column == 5) return putNumber16(column, cType, out, row->m_keySeq);
  return putText(column, cType, out, row->m_text[column == 6 ? 4 : column - 1]);
}

// ---- Foreign keys.

ForeignRowInfo::~ForeignRowInfo() {
  for (char*& text : m_text) ramFreeIfSet(text);
}

std::int16_t ForeignRowInfo::compare(const NxObject* other) const {
  const auto* row = static_cast<const ForeignRowInfo*>(other);
  // The catalog, schema and table names of both tables.
  for (std::uint16_t i : {0, 1, 2, 4, 5, 6}) {
    const std::int16_t order = strCompareIntl(m_text[i], row->m_text[i]);
    if (order != 0) return order;
  }
  return baseCompareNumbers(m_keySeq, row->m_keySeq);
}

BaseForeignKeysInfo::BaseForeignKeysInfo(BaseStatement* statement)
    : BaseCatalogInfo(statement, BaseCatalogForeignKeys) {}

BaseForeignKeysInfo::~BaseForeignKeysInfo() {
  ramFreeIfSet(m_pkCatalog);
  ramFreeIfSet(m_pkSchema);
  ramFreeIfSet(m_pkTable);
  ramFreeIfSet(m_fkCatalog);
  ramFreeIfSet(m_fkSchema);
  ramFreeIfSet(m_fkTable);
}

NxStatus BaseForeignKeysInfo::readDriverRow() {
  auto* row = appendRow<ForeignRowInfo>();
  if (row == nullptr) return NxFailure;
  BaseStatement& statement = *m_statement;
  for (std::uint16_t i = 0; i < 10; ++i) {
    if (statement.getCatalogColumn(kForeignTextColumns[i], &row->m_text[i]) != NxSuccess) {
      return NxFailure;
    }
  }
  if (baseReadCatalogNumber16(statement, 9, 0, &row->m_keySeq) != NxSuccess ||
      baseReadCatalogNumber16(statement, 10, -1, &row->m_updateRule) != NxSuccess ||
      baseReadCatalogNumber16(statement, 11, -1, &row->m_deleteRule) != NxSuccess) {
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseForeignKeysInfo::getColumnData(std::uint16_t column, SQLSMALLINT cType,
                                            BaseOutString* out) {
  const auto* row = static_cast<const ForeignRowInfo*>(m_rows.at(m_currentRow - 1));
  switch (column) {
    case 9:
      return putNumber16(column, cType, out, row->m_keySeq);
    case 10:
    case 11: {
      std::int16_t rule = column == 10 ? row->m_updateRule : row->m_deleteRule;
      if (rule == -1) return putNumber16(column, cType, out, BASE_CATALOG_NULL16);
      // ODBC 2 knows SQL_RESTRICT alone for what ODBC 3 calls SQL_NO_ACTION.
      if (rule == SQL_RESTRICT || rule == SQL_NO_ACTION) {
        rule = m_statement->isOdbc2() ? SQL_RESTRICT : SQL_NO_ACTION;
      }
      return putNumber16(column, cType, out, rule);
    }
    case 12:
    case 13:
      return putText(column, cType, out, row->m_text[column - 4]);
    default:
      return putText(column, cType, out, row->m_text[column - 1]);
  }
}

// ---- The statement's operations.

SQLRETURN BaseStatement::SQLPrimaryKeys(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                        SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                                        SQLSMALLINT tableLength) {
  std::uintptr_t arguments[] = {baseCatalogArgument(catalog), baseCatalogArgument(catalogLength),
                                baseCatalogArgument(schema),  baseCatalogArgument(schemaLength),
                                baseCatalogArgument(table),   baseCatalogArgument(tableLength)};
  return catalogEntry(
      BASE_API_SQLPRIMARYKEYS, arguments, 6, [](BaseStatement& statement, const std::uintptr_t* a) {
        return statement.SQLPrimaryKeysInternal(baseCatalogText(a[0]), baseCatalogNumber(a[1]),
                                                baseCatalogText(a[2]), baseCatalogNumber(a[3]),
                                                baseCatalogText(a[4]), baseCatalogNumber(a[5]));
      });
}

NxStatus BaseStatement::SQLPrimaryKeysInternal(SQLCHAR* catalog, SQLSMALLINT catalogLength,
                                               SQLCHAR* schema, SQLSMALLINT schemaLength,
                                               SQLCHAR* table, SQLSMALLINT tableLength) {
  std::uintptr_t resumePoint = 0;
  auto* head = static_cast<BasePrimaryKeysInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    if (table == nullptr) {
      addOdbcError(kStateNullPointer);
      return NxFailure;
    }
    head = new BasePrimaryKeysInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(6, kPrimaryColumns, 1) != NxSuccess ||
        prepareCatalogArgument(catalog, catalogLength, SQL_MAX_CATALOG_NAME_LEN, &head->m_catalog,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(schema, schemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_schema,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(table, tableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_table,
                               nullptr) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executePrimary);
}

SQLRETURN BaseStatement::SQLForeignKeys(SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                        SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength,
                                        SQLCHAR* pkTable, SQLSMALLINT pkTableLength,
                                        SQLCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                                        SQLCHAR* fkSchema, SQLSMALLINT fkSchemaLength,
                                        SQLCHAR* fkTable, SQLSMALLINT fkTableLength) {
  std::uintptr_t arguments[] = {
      baseCatalogArgument(pkCatalog), baseCatalogArgument(pkCatalogLength),
      baseCatalogArgument(pkSchema),  baseCatalogArgument(pkSchemaLength),
      baseCatalogArgument(pkTable),   baseCatalogArgument(pkTableLength),
      baseCatalogArgument(fkCatalog), baseCatalogArgument(fkCatalogLength),
      baseCatalogArgument(fkSchema),  baseCatalogArgument(fkSchemaLength),
      baseCatalogArgument(fkTable),   baseCatalogArgument(fkTableLength)};
  return catalogEntry(BASE_API_SQLFOREIGNKEYS, arguments, 12,
                      [](BaseStatement& statement, const std::uintptr_t* a) {
                        return statement.SQLForeignKeysInternal(
                            baseCatalogText(a[0]), baseCatalogNumber(a[1]), baseCatalogText(a[2]),
                            baseCatalogNumber(a[3]), baseCatalogText(a[4]), baseCatalogNumber(a[5]),
                            baseCatalogText(a[6]), baseCatalogNumber(a[7]), baseCatalogText(a[8]),
                            baseCatalogNumber(a[9]), baseCatalogText(a[10]),
                            baseCatalogNumber(a[11]));
                      });
}

NxStatus BaseStatement::SQLForeignKeysInternal(SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                                               SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength,
                                               SQLCHAR* pkTable, SQLSMALLINT pkTableLength,
                                               SQLCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                                               SQLCHAR* fkSchema, SQLSMALLINT fkSchemaLength,
                                               SQLCHAR* fkTable, SQLSMALLINT fkTableLength) {
  std::uintptr_t resumePoint = 0;
  auto* head = static_cast<BaseForeignKeysInfo*>(resumedCatalogHead(&resumePoint));
  if (head == nullptr) {
    head = new BaseForeignKeysInfo(this);
    if (head == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    if (pushCatalogResult(head) != NxSuccess ||
        setCatalogColumns(13, kForeignColumns, 1) != NxSuccess) {
      return NxFailure;
    }
    if ((m_connection->m_flags1 & BaseConnFlags1::UseLongQualifiers) != 0) {
      m_ird->record(5)->m_precision = 255;
    }
    if (prepareCatalogArgument(pkCatalog, pkCatalogLength, SQL_MAX_CATALOG_NAME_LEN,
                               &head->m_pkCatalog, nullptr) != NxSuccess ||
        prepareCatalogArgument(pkSchema, pkSchemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_pkSchema,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(pkTable, pkTableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_pkTable,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(fkCatalog, fkCatalogLength, SQL_MAX_CATALOG_NAME_LEN,
                               &head->m_fkCatalog, nullptr) != NxSuccess ||
        prepareCatalogArgument(fkSchema, fkSchemaLength, SQL_MAX_SCHEMA_NAME_LEN, &head->m_fkSchema,
                               nullptr) != NxSuccess ||
        prepareCatalogArgument(fkTable, fkTableLength, SQL_MAX_TABLE_NAME_LEN, &head->m_fkTable,
                               nullptr) != NxSuccess) {
      return NxFailure;
    }
  }
  return runCatalogQuery(head, resumePoint, &BaseStatement::executeForeign);
}
