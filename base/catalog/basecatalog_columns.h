// The result of SQLColumns: its head with the prepared arguments that executeColumns reads, its
// tables and their columns.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

class DRVBASE_API BaseColumnsInfo : public BaseCatalogInfo {
 public:
  explicit BaseColumnsInfo(BaseStatement* statement);
  ~BaseColumnsInfo() override;

  // The walk goes over the columns of each table in turn; a row is one column.
  NxStatus fetchNext(std::uint16_t* noMoreRows) override;
  NxStatus fetchAbsolute(std::uint32_t row, std::uint16_t* rowStatus) override;
  std::uint32_t rowCount() const override { return m_columnCount; }
  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given) and pattern forms (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  char* m_column = nullptr;
  char* m_schemaPattern = nullptr;
  char* m_tablePattern = nullptr;
  char* m_columnPattern = nullptr;

  // The tables below this position came from the driver's rows; the others are described.
  std::uint32_t m_describeFrom = 0;
  // The walk: the current table and its current column (from 0), and the columns of all tables.
  std::uint32_t m_tablePosition = 0;
  std::uint32_t m_columnPosition = 0;
  std::uint32_t m_columnCount = 0;
  // Whether the last table of the rows still takes the driver's rows.
  bool m_tableOpen = false;
};

// One table of the result and its columns.
class DRVBASE_API PerTableInfo : public NxObject {
 public:
  PerTableInfo();
  ~PerTableInfo() override;
  PerTableInfo(const PerTableInfo&) = delete;
  PerTableInfo& operator=(const PerTableInfo&) = delete;

  // By catalog, schema and name (the catalog collation).
  std::int16_t compare(const NxObject* other) const override;
  // Whether the table has these names (byte for byte; null equals only null).
  bool isNamed(const char* catalog, const char* schema, const char* table) const;

  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  NxSortedArray m_columns;  // PerColumnInfo, owned
};

// One column; numbers that are SQL NULL hold BASE_CATALOG_NULL16 / BASE_CATALOG_NULL32.
class DRVBASE_API PerColumnInfo : public NxObject {
 public:
  PerColumnInfo() = default;
  ~PerColumnInfo() override;
  PerColumnInfo(const PerColumnInfo&) = delete;
  PerColumnInfo& operator=(const PerColumnInfo&) = delete;

  // By ordinal position; columns of the same position keep their order of arrival.
  std::int16_t compare(const NxObject* other) const override;

  char* m_name = nullptr;
  std::int16_t m_dataType = 0;
  char* m_typeName = nullptr;
  std::int32_t m_columnSize = 0;
  std::int32_t m_bufferLength = 0;
  std::int16_t m_decimalDigits = 0;
  std::int16_t m_radix = 0;
  std::int16_t m_nullable = 0;
  char* m_remarks = nullptr;
  char* m_default = nullptr;
  std::int32_t m_octetLength = BASE_CATALOG_NULL32;
  std::uint32_t m_ordinal = 0;
  char* m_isNullable = nullptr;
};
