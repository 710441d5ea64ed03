// Shared pieces of the catalog tests: the test driver's statement with a scripted dictionary
// (its rows are the dictionary query's rows), the information a catalog function reads, and a
// reader of the result that walks the rows as the statement's fetch does.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "catalog/basecatalog.h"
#include "connection/baseinfo.h"
#include "desc_fixture.h"

using CatalogRow = std::vector<std::optional<std::string>>;
using CatalogRows = std::vector<CatalogRow>;

inline SQLCHAR* sqlText(const char* text) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// Dictionary rows from texts, "~" standing for NULL.
inline TestStatement::Rows rowsOf(const std::vector<std::vector<std::string>>& texts) {
  TestStatement::Rows rows;
  for (const auto& texts_of_row : texts) {
    CatalogRow row;
    for (const std::string& text : texts_of_row) {
      row.push_back(text == "~" ? std::nullopt : std::optional<std::string>(text));
    }
    rows.push_back(row);
  }
  return rows;
}

class CatalogTest : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    setInfo({});
  }

  // The information of a server with catalogs, schemas, double-quoted identifiers stored in
  // upper case and the escape "\", then `extra` in front of it.
  void setInfo(std::vector<BaseInfoEntry> extra) {
    std::vector<BaseInfoEntry> entries = {
        baseInfoText(SQL_SEARCH_PATTERN_ESCAPE, "\\"),
        baseInfoNumber16(SQL_IDENTIFIER_CASE, SQL_IC_UPPER),
        baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, "\""),
        baseInfoNumber16(SQL_MAX_COLUMN_NAME_LEN, 30),
        baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, 30),
        baseInfoNumber16(SQL_MAX_PROCEDURE_NAME_LEN, 30),
        baseInfoNumber16(SQL_MAX_CATALOG_NAME_LEN, 30),
        baseInfoNumber16(SQL_MAX_TABLE_NAME_LEN, 10),
        baseInfoText(SQL_CATALOG_NAME_SEPARATOR, "."),
        baseInfoNumber16(SQL_CATALOG_LOCATION, SQL_CL_START),
        baseInfoNumber16(SQL_QUOTED_IDENTIFIER_CASE, SQL_IC_SENSITIVE)};
    for (const BaseInfoEntry& entry : extra) {
      for (BaseInfoEntry& known : entries) {
        if (known.type == entry.type) known = entry;
      }
      bool present = false;
      for (const BaseInfoEntry& known : entries) present = present || known.type == entry.type;
      if (!present) entries.push_back(entry);
    }
    info.install(conn, entries);
  }

  // Every row of the statement's catalog result from the first, each column read as SQL_C_CHAR
  // (nullopt for NULL); every call must succeed.
  CatalogRows readAll(std::uint16_t columns) {
    CatalogRows rows;
    EXPECT_EQ(stmt->standardEntrance(BASE_API_NONE - 1, 0), NxSuccess);
    BaseCatalogInfo* head = stmt->m_catalogInfo;
    EXPECT_NE(head, nullptr);
    std::uint16_t status = 0;
    EXPECT_EQ(head->fetchAbsolute(0, &status), NxSuccess);
    for (;;) {
      std::uint16_t noMore = 0;
      EXPECT_EQ(head->fetchNext(&noMore), NxSuccess);
      if (noMore != 0) break;
      CatalogRow row;
      for (std::uint16_t c = 1; c <= columns; ++c) {
        std::vector<char> buffer(4096);
        SQLLEN length = 0;
        BaseOutString out(buffer.data(), static_cast<SQLLEN>(buffer.size()));
        out.m_lengthLen = &length;
        // Each column is read whole, from its start.
        stmt->m_piece.reset();
        EXPECT_EQ(stmt->getCatalogData(c, SQL_C_CHAR, &out), NxSuccess) << "column " << c;
        row.push_back(length == SQL_NULL_DATA ? std::nullopt
                                              : std::optional<std::string>(buffer.data()));
      }
      rows.push_back(row);
    }
    stmt->standardExit(SQL_SUCCESS, 0);
    return rows;
  }

  // One column of every row.
  static std::vector<std::string> column(const CatalogRows& rows, std::size_t index) {
    std::vector<std::string> values;
    for (const CatalogRow& row : rows) values.push_back(row[index - 1].value_or("~"));
    return values;
  }

  // The result's declared columns: names, SQL types and nullability, in order.
  void expectDeclared(const std::vector<std::string>& names, const std::vector<SQLSMALLINT>& types,
                      const std::vector<SQLSMALLINT>& nullable) {
    ASSERT_EQ(names.size(), types.size());
    ASSERT_EQ(names.size(), nullable.size());
    ASSERT_EQ(stmt->m_numResultCols, static_cast<SQLSMALLINT>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
      const BaseRecord& record = *stmt->m_ird->record(static_cast<SQLSMALLINT>(i + 1));
      EXPECT_STREQ(record.name(), names[i].c_str()) << i + 1;
      EXPECT_EQ(record.m_type, types[i]) << names[i];
      EXPECT_EQ(record.m_nullable, nullable[i]) << names[i];
    }
  }

  // Sets the environment's ODBC version to 2 (true) or 3.
  void setOdbc2(bool odbc2) {
    ASSERT_EQ(driver.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION,
                                       reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(
                                           odbc2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3)),
                                       0),
              SQL_SUCCESS);
    ASSERT_EQ(stmt->isOdbc2(), odbc2);
  }

  TestInfoOverride info;
};
