// The result of SQLGetTypeInfo: its head with the requested type, and its rows, made from the
// connection's type table or read from the driver's getTypeInfo query.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

struct BaseTypeInfoRow;

class DRVBASE_API BaseGetTypesInfo : public BaseCatalogInfo {
 public:
  explicit BaseGetTypesInfo(BaseStatement* statement);

  // A row of the driver's query (its position the count of rows read); a row of another type
  // than a nonzero requested type is dropped.
  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Adds the row of entry `index` of the connection's type table.
  NxStatus addTableRow(const BaseTypeInfoRow& entry, std::uint16_t index);

  // The requested type, ODBC 2 date and time codes already mapped to ODBC 3; 0 for every type.
  SQLSMALLINT m_requested = SQL_ALL_TYPES;
  // Rows read from the driver's query.
  std::uint16_t m_rowsRead = 0;
};

// One data type. 16-bit numbers BASE_CATALOG_NULL16 for NULL; radix BASE_NOT_APPLICABLE
// for none.
class DRVBASE_API GetTypeRowInfo : public NxObject {
 public:
  GetTypeRowInfo() = default;
  ~GetTypeRowInfo() override;
  GetTypeRowInfo(const GetTypeRowInfo&) = delete;
  GetTypeRowInfo& operator=(const GetTypeRowInfo&) = delete;

  // By the reported data type, then the position (unsigned).
  std::int16_t compare(const NxObject* other) const override;

  std::uint16_t m_position = 0;
  char* m_typeName = nullptr;
  SQLSMALLINT m_storedType = 0;
  SQLSMALLINT m_reportedType = 0;
  std::int32_t m_columnSize = 0;
  char* m_literalPrefix = nullptr;
  char* m_literalSuffix = nullptr;
  char* m_createParams = nullptr;
  std::int16_t m_nullable = 0;
  std::int16_t m_caseSensitive = 0;
  std::int16_t m_searchable = 0;
  std::int16_t m_unsigned = 0;
  std::int16_t m_fixedPrecScale = 0;
  std::int16_t m_autoUnique = 0;
  char* m_localTypeName = nullptr;
  std::int16_t m_minimumScale = 0;
  std::int16_t m_maximumScale = 0;
  std::int32_t m_radix = 0;
  std::int16_t m_intervalPrecision = 0;
};
