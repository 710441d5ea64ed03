// The results of SQLPrimaryKeys and SQLForeignKeys: their heads with the exact name arguments
// that executePrimary and executeForeign read, and their rows.
#pragma once

#include <cstdint>

#include "catalog/basecatalog.h"

class DRVBASE_API BasePrimaryKeysInfo : public BaseCatalogInfo {
 public:
  explicit BasePrimaryKeysInfo(BaseStatement* statement);
  ~BasePrimaryKeysInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given), owned.
  char* m_catalog = nullptr;
  char* m_schema = nullptr;
  char* m_table = nullptr;
};

// One key column; texts null for NULL.
class DRVBASE_API PrimaryRowInfo : public NxObject {
 public:
  PrimaryRowInfo() = default;
  ~PrimaryRowInfo() override;
  PrimaryRowInfo(const PrimaryRowInfo&) = delete;
  PrimaryRowInfo& operator=(const PrimaryRowInfo&) = delete;

  // By KEY_SEQ.
  std::int16_t compare(const NxObject* other) const override;

  char* m_text[5] = {};  // TABLE_CAT, TABLE_SCHEM, TABLE_NAME, COLUMN_NAME, PK_NAME
  std::int16_t m_keySeq = 0;
};

class DRVBASE_API BaseForeignKeysInfo : public BaseCatalogInfo {
 public:
  explicit BaseForeignKeysInfo(BaseStatement* statement);
  ~BaseForeignKeysInfo() override;

  NxStatus readDriverRow() override;
  NxStatus getColumnData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override;

  // Exact forms (null: not given), owned.
  char* m_pkCatalog = nullptr;
  char* m_pkSchema = nullptr;
  char* m_pkTable = nullptr;
  char* m_fkCatalog = nullptr;
  char* m_fkSchema = nullptr;
  char* m_fkTable = nullptr;
};

// One column of a foreign key; texts null for NULL, rules -1 for NULL.
class DRVBASE_API ForeignRowInfo : public NxObject {
 public:
  ForeignRowInfo() = default;
  ~ForeignRowInfo() override;
  ForeignRowInfo(const ForeignRowInfo&) = delete;
  ForeignRowInfo& operator=(const ForeignRowInfo&) = delete;

  // By the primary-key table's catalog, schema and name, the foreign-key table's, then KEY_SEQ.
  std::int16_t compare(const NxObject* other) const override;

  // Columns 1 to 8, 12 and 13 in that order.
  char* m_text[10] = {};
  std::int16_t m_keySeq = 0;
  std::int16_t m_updateRule = -1;
  std::int16_t m_deleteRule = -1;
};
