// The results of SQLStatistics and SQLSpecialColumns: their heads with the exact name arguments
// that executeStatistics and executeSpecial read, and their rows.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

class DRVBASE_API BaseStatisticsInfo : public BaseCatalogInfo {
 public:
  explicit BaseStatisticsInfo(BaseStatement* statement);
  ~BaseStatisticsInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  // SQL_INDEX_UNIQUE or SQL_INDEX_ALL.
  SQLUSMALLINT m_unique = SQL_INDEX_ALL;
  // The server's SQL_NULL_COLLATION, which places the table-statistics row.
  std::uint16_t m_nullCollation = SQL_NC_HIGH;
};

// One statistics row: the table's (TYPE SQL_TABLE_STAT) or one column of an index. Texts null
// for NULL; 16-bit numbers BASE_CATALOG_NULL16 for NULL; CARDINALITY and PAGES -1 for NULL.
class DRVBASE_API StatRowInfo : public NxObject {
 public:
  StatRowInfo() = default;
  ~StatRowInfo() override;
  StatRowInfo(const StatRowInfo&) = delete;
  StatRowInfo& operator=(const StatRowInfo&) = delete;

  // The table-statistics row after the index rows under the null collations SQL_NC_HIGH and
  // SQL_NC_END, before them otherwise; index rows by NON_UNIQUE, TYPE, INDEX_QUALIFIER,
  // INDEX_NAME (the catalog collation) and ORDINAL_POSITION.
  std::int16_t compare(const NxObject* other) const override;

  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  std::int16_t m_nonUnique = BASE_CATALOG_NULL16;
  char* m_qualifier = nullptr;
  char* m_indexName = nullptr;
  std::int16_t m_type = SQL_TABLE_STAT;
  std::int16_t m_ordinal = BASE_CATALOG_NULL16;
  char* m_column = nullptr;
  char* m_ascOrDesc = nullptr;
  std::int32_t m_cardinality = -1;
  std::int32_t m_pages = -1;
  char* m_filter = nullptr;
  std::uint16_t m_nullCollation = SQL_NC_HIGH;
};

class DRVBASE_API BaseSpecialColumnsInfo : public BaseCatalogInfo {
 public:
  explicit BaseSpecialColumnsInfo(BaseStatement* statement);
  ~BaseSpecialColumnsInfo() override;

  // A row of the driver's own query.
  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  SQLUSMALLINT m_identifierType = SQL_BEST_ROWID;
  SQLUSMALLINT m_scope = SQL_SCOPE_CURROW;
  SQLUSMALLINT m_nullable = SQL_NULLABLE;
};

// One column that identifies a row. COLUMN_SIZE and BUFFER_LENGTH BASE_CATALOG_NULL32 for NULL,
// DECIMAL_DIGITS BASE_CATALOG_NULL16; texts null for NULL.
class DRVBASE_API SpecialRowInfo : public NxObject {
 public:
  SpecialRowInfo() = default;
  ~SpecialRowInfo() override;
  SpecialRowInfo(const SpecialRowInfo&) = delete;
  SpecialRowInfo& operator=(const SpecialRowInfo&) = delete;

  // By SCOPE.
  std::int16_t compare(const NxObject* other) const override;

  char* m_indexName = nullptr;  // the index a derived row comes from
  std::int16_t m_scope = 0;
  char* m_column = nullptr;
  std::int16_t m_dataType = 0;
  char* m_typeName = nullptr;
  std::int32_t m_columnSize = BASE_CATALOG_NULL32;
  std::int32_t m_bufferLength = BASE_CATALOG_NULL32;
  std::int16_t m_decimalDigits = BASE_CATALOG_NULL16;
  std::int16_t m_pseudoColumn = 0;
};
