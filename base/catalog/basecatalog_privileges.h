// The results of SQLTablePrivileges and SQLColumnPrivileges: their heads with the prepared
// arguments that executeTablePriv and executeColPriv read, and their rows.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

class DRVBASE_API BaseTablePrivilegesInfo : public BaseCatalogInfo {
 public:
  explicit BaseTablePrivilegesInfo(BaseStatement* statement);
  ~BaseTablePrivilegesInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given) and pattern forms (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  char* m_schemaPattern = nullptr;
  char* m_tablePattern = nullptr;
};

class DRVBASE_API BaseColumnPrivilegesInfo : public BaseCatalogInfo {
 public:
  explicit BaseColumnPrivilegesInfo(BaseStatement* statement);
  ~BaseColumnPrivilegesInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given) and the column's pattern form (null: no restriction), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
  char* m_column = nullptr;
  char* m_columnPattern = nullptr;
};

// One privilege: the result's columns as texts (null for NULL), in their order. A table
// privilege uses the first seven, a column privilege all eight.
class DRVBASE_API PrivilegeRowInfo : public NxObject {
 public:
  // `columns`: 7 for a table privilege, 8 for a column privilege.
  explicit PrivilegeRowInfo(std::uint16_t columns) : m_columns(columns) {}
  ~PrivilegeRowInfo() override;
  PrivilegeRowInfo(const PrivilegeRowInfo&) = delete;
  PrivilegeRowInfo& operator=(const PrivilegeRowInfo&) = delete;

  // Table privileges by catalog, schema, table and privilege; column privileges by column and
  // privilege (the catalog collation).
  std::int16_t compare(const NxObject* other) const override;

  // The PRIVILEGE field.
  char*& privilege() { return m_text[m_columns - 2]; }

  std::uint16_t m_columns;
  char* m_text[8] = {};
};
