// The result of SQLTables: its head with the prepared arguments that executeTables reads, and
// its rows.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

// What SQLTables enumerates.
enum BaseTablesMode : std::uint32_t {
  BaseTablesSearch = 0,    // the tables of the patterns and types
  BaseTablesSchemas = 1,   // every schema (column 2 of the driver's rows)
  BaseTablesCatalogs = 2,  // every catalog (column 1)
  BaseTablesTypes = 3      // every table type (column 4, or the type mask the hook sets)
};

// Bits of the type mask.
namespace BaseTableTypes {
constexpr std::uint32_t Table = 0x01;
constexpr std::uint32_t View = 0x02;
constexpr std::uint32_t SystemTable = 0x04;
constexpr std::uint32_t Alias = 0x08;
constexpr std::uint32_t Synonym = 0x10;
constexpr std::uint32_t GlobalTemporary = 0x20;
constexpr std::uint32_t LocalTemporary = 0x40;
constexpr std::uint32_t Standard = 0x7F;   // the seven types above
constexpr std::uint32_t EveryType = 0x80;  // objects of any type (the listing of SQLColumns)
}  // namespace BaseTableTypes

// The table-type name of one bit of the mask; null for other values.
DRVBASE_API const char* baseTableTypeName(std::uint32_t bit);

class DRVBASE_API BaseTablesInfo : public BaseCatalogInfo {
 public:
  explicit BaseTablesInfo(BaseStatement* statement);
  ~BaseTablesInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Whether a row of the driver passes the filter of search mode.
  bool passes(const char* schema, const char* table, const char* type) const;

  // Exact and pattern forms (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  char* m_catalogPattern = nullptr;
  char* m_schemaPattern = nullptr;
  char* m_tablePattern = nullptr;
  BaseTablesMode m_mode = BaseTablesSearch;
  // BaseTableTypes; in BaseTablesTypes mode the hook may set the types its server has, and the
  // framework then makes the rows itself.
  std::uint32_t m_typeMask = 0;
};

// One row of the result; null texts are SQL NULL.
class DRVBASE_API TablesRowInfo : public NxObject {
 public:
  TablesRowInfo() = default;
  ~TablesRowInfo() override;
  TablesRowInfo(const TablesRowInfo&) = delete;
  TablesRowInfo& operator=(const TablesRowInfo&) = delete;

  // By table type (bytes), then catalog, schema and name (the catalog collation); rows equal
  // on all four are duplicates.
  std::int16_t compare(const NxObject* other) const override;

  char* m_type = nullptr;
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  char* m_remarks = nullptr;
};
