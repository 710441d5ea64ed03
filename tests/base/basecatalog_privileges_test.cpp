// SQLTablePrivileges and SQLColumnPrivileges: the declared columns, "ALL" expanded and sorted,
// "all" in lower case kept, the grantor of the owner's privileges, the patterns each function
// takes, and the errors.
#include "catalog/basecatalog_privileges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

class Privileges : public CatalogTest {
 protected:
  SQLRETURN tablePrivileges(const char* schema, const char* table) {
    return stmt->SQLTablePrivileges(sqlText("C"), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(table),
                                    SQL_NTS);
  }
  SQLRETURN columnPrivileges(const char* schema, const char* table, const char* column) {
    return stmt->SQLColumnPrivileges(sqlText("C"), SQL_NTS, sqlText(schema), SQL_NTS,
                                     sqlText(table), SQL_NTS, sqlText(column), SQL_NTS);
  }
  // Column `first` to column `last` of each row, joined by "/".
  static std::vector<std::string> joined(const CatalogRows& rows, std::size_t first,
                                         std::size_t last) {
    std::vector<std::string> out;
    for (const CatalogRow& row : rows) {
      std::string text;
      for (std::size_t c = first; c <= last; ++c) {
        text += (c == first ? "" : "/") + row[c - 1].value_or("~");
      }
      out.push_back(text);
    }
    return out;
  }
};

TEST_F(Privileges, TableAllBecomesFiveSortedPrivileges) {
  stmt->catalogRows = rowsOf({{"C", "S", "T2", "DBA", "BOB", "ALL", "YES"},
                              {"C", "S", "T1", "~", "ANN", "all", "NO"},
                              {"C", "S", "T1", "DBA", "ANN", "UPDATE", "NO"}});
  ASSERT_EQ(tablePrivileges("S", "T%"), SQL_SUCCESS);
  expectDeclared(
      {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE", "IS_GRANTABLE"},
      {12, 12, 12, 12, 12, 12, 12}, {1, 1, 0, 1, 0, 0, 1});
  EXPECT_EQ(stmt->m_ird->record(7)->m_precision, 3);
  EXPECT_EQ(joined(readAll(7), 1, 7),
            (std::vector<std::string>{
                // Lower case is not expanded; the catalog collation puts "all" before "UPDATE".
                "C/S/T1/~/ANN/all/NO", "C/S/T1/DBA/ANN/UPDATE/NO", "C/S/T2/DBA/BOB/DELETE/YES",
                "C/S/T2/DBA/BOB/INSERT/YES", "C/S/T2/DBA/BOB/REFERENCES/YES",
                "C/S/T2/DBA/BOB/SELECT/YES", "C/S/T2/DBA/BOB/UPDATE/YES"}));
}

TEST_F(Privileges, ColumnAllBecomesFourAndTheOwnersGrantorIsTheSystem) {
  stmt->catalogRows = rowsOf({{"C", "S", "T", "B", "DBA", "S", "ALL", "NO"},
                              {"C", "S", "T", "A", "DBA", "BOB", "SELECT", "YES"},
                              {"C", "S", "T", "A", "DBA", "S", "INSERT", "NO"},
                              {"C", "~", "T", "A", "DBA", "S", "UPDATE", "NO"}});
  ASSERT_EQ(columnPrivileges("S", "T", nullptr), SQL_SUCCESS);
  expectDeclared({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "GRANTEE",
                  "PRIVILEGE", "IS_GRANTABLE"},
                 {12, 12, 12, 12, 12, 12, 12, 12}, {1, 1, 0, 0, 1, 0, 0, 1});
  // Ordered by column and privilege; no DELETE for a column; a NULL schema is no owner.
  EXPECT_EQ(joined(readAll(8), 2, 8),
            (std::vector<std::string>{"S/T/A/_SYSTEM/S/INSERT/NO", "S/T/A/DBA/BOB/SELECT/YES",
                                      "~/T/A/DBA/S/UPDATE/NO", "S/T/B/_SYSTEM/S/INSERT/NO",
                                      "S/T/B/_SYSTEM/S/REFERENCES/NO", "S/T/B/_SYSTEM/S/SELECT/NO",
                                      "S/T/B/_SYSTEM/S/UPDATE/NO"}));
}

TEST_F(Privileges, WhichArgumentsArePatterns) {
  // SQLTablePrivileges filters by its schema and table patterns.
  const CatalogRows driverRows = rowsOf({{"C", "SA", "T1", "~", "U", "SELECT", "NO"},
                                         {"C", "SB", "T1", "~", "U", "SELECT", "NO"},
                                         {"C", "SA", "X1", "~", "U", "SELECT", "NO"}});
  stmt->catalogRows = driverRows;
  ASSERT_EQ(tablePrivileges("S_", "T%"), SQL_SUCCESS);
  EXPECT_EQ(joined(readAll(7), 2, 3), (std::vector<std::string>{"SA/T1", "SB/T1"}));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  ASSERT_EQ(tablePrivileges("SA", nullptr), SQL_SUCCESS);
  EXPECT_EQ(joined(readAll(7), 2, 3), (std::vector<std::string>{"SA/T1", "SA/X1"}));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // SQLColumnPrivileges takes the schema as an exact name for the driver and filters only by
  // the column pattern.
  stmt->catalogRows = rowsOf({{"C", "S", "T", "AB", "~", "U", "SELECT", "NO"},
                              {"C", "S", "T", "XB", "~", "U", "SELECT", "NO"},
                              {"C", "S", "T", "A", "~", "U", "SELECT", "NO"}});
  ASSERT_EQ(columnPrivileges("S%", "T", "A_"), SQL_SUCCESS);
  auto* head = dynamic_cast<BaseColumnPrivilegesInfo*>(stmt->m_catalogInfo);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->m_schema, "S%");
  EXPECT_STREQ(head->m_columnPattern, "A_");
  EXPECT_EQ(column(readAll(8), 4), (std::vector<std::string>{"AB"}));
}

TEST_F(Privileges, Errors) {
  EXPECT_EQ(stmt->SQLColumnPrivileges(sqlText("C"), SQL_NTS, sqlText("S"), SQL_NTS, nullptr,
                                      SQL_NTS, sqlText("A"), SQL_NTS),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY009");
  EXPECT_EQ(stmt->calls("executeColPriv"), 0);
  // A null table is no restriction for SQLTablePrivileges.
  stmt->catalogRows = rowsOf({});
  EXPECT_EQ(stmt->SQLTablePrivileges(nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  EXPECT_TRUE(readAll(7).empty());
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  EXPECT_EQ(columnPrivileges("S", "T", "ELEVENCHARS_ELEVENCHARS_ELEVEN"), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  EXPECT_EQ(columnPrivileges("S", "T", "ELEVENCHARS_ELEVENCHARS_ELEVEN1"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  // A failing hook fails the call and leaves the statement allocated.
  stmt->catalogRows = rowsOf({{"C", "S", "T", "~", "U", "ALL", "NO"}});
  stmt->script().failAt["executeTablePriv"] = stmt->calls("executeTablePriv") + 1;
  EXPECT_EQ(tablePrivileges("S", "T"), SQL_ERROR);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
}

}  // namespace
