// SQLPrimaryKeys and SQLForeignKeys: the declared columns, the arguments the hooks receive, the
// order of rows given in random order, identical rows kept, the rules for ODBC 2 and ODBC 3
// applications, and the errors.
#include "catalog/basecatalog_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

class Keys : public CatalogTest {
 protected:
  SQLRETURN primary(const char* catalog, const char* schema, const char* table) {
    return stmt->SQLPrimaryKeys(sqlText(catalog), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(table),
                                SQL_NTS);
  }
  SQLRETURN foreign(const char* pkTable, const char* fkTable) {
    return stmt->SQLForeignKeys(sqlText("C"), SQL_NTS, sqlText("S"), SQL_NTS, sqlText(pkTable),
                                SQL_NTS, nullptr, SQL_NTS, sqlText("S"), SQL_NTS, sqlText(fkTable),
                                SQL_NTS);
  }
  // A foreign-key row: the primary-key table and column, the foreign-key table and column, the
  // sequence and the rules.
  static std::vector<std::string> fkRow(const std::string& pkTable, const std::string& pkColumn,
                                        const std::string& fkTable, const std::string& fkColumn,
                                        const std::string& seq, const std::string& update = "0",
                                        const std::string& del = "0") {
    return {"C",    "S", pkTable,         pkColumn,       "C", "S", fkTable, fkColumn, seq,
            update, del, "FK_" + fkTable, "PK_" + pkTable};
  }
};

TEST_F(Keys, PrimaryKeyColumnsComeInKeyOrder) {
  stmt->catalogRows = rowsOf({{"C", "S", "EMP", "C3", "3", "PK"},
                              {"C", "S", "EMP", "C1", "1", "PK"},
                              {"C", "S", "EMP", "C2", "2", "~"}});
  ASSERT_EQ(primary("C", "\"s\"", "EMP"), SQL_SUCCESS);
  // The hook finds the exact forms in its head: quotes removed, no pattern form.
  auto* head = dynamic_cast<BasePrimaryKeysInfo*>(stmt->m_catalogInfo);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->m_catalog, "C");
  EXPECT_STREQ(head->m_schema, "s");
  EXPECT_STREQ(head->m_table, "EMP");
  expectDeclared({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"},
                 {12, 12, 12, 12, 5, 12}, {1, 1, 0, 0, 0, 1});
  const CatalogRows rows = readAll(6);
  EXPECT_EQ(column(rows, 4), (std::vector<std::string>{"C1", "C2", "C3"}));
  EXPECT_EQ(column(rows, 5), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(column(rows, 6), (std::vector<std::string>{"PK", "~", "PK"}));
  EXPECT_EQ(stmt->calls("executePrimary"), 1);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // A pattern character is part of the exact name.
  ASSERT_EQ(primary(nullptr, nullptr, "E_P%"), SQL_SUCCESS);
  head = dynamic_cast<BasePrimaryKeysInfo*>(stmt->m_catalogInfo);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->m_catalog, nullptr);
  EXPECT_STREQ(head->m_table, "E_P%");
}

TEST_F(Keys, Errors) {
  // A null table is refused before the driver is asked.
  EXPECT_EQ(primary("C", "S", nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY009");
  EXPECT_EQ(stmt->calls("executePrimary"), 0);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  // A name longer than the server's maximum (10 for tables).
  EXPECT_EQ(primary("C", "S", "ELEVENCHARS"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  EXPECT_EQ(foreign("ELEVENCHARS", nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  EXPECT_EQ(stmt->calls("executeForeign"), 0);
  // A failing hook or read fails the call and leaves the statement allocated.
  for (const char* hook : {"executePrimary", "getData"}) {
    stmt->catalogRows = rowsOf({{"C", "S", "EMP", "C1", "1", "PK"}});
    stmt->script().failAt[hook] = stmt->calls(hook) + 1;
    EXPECT_EQ(primary("C", "S", "EMP"), SQL_ERROR) << hook;
    EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
    EXPECT_EQ(stmt->m_catalogInfo, nullptr);
  }
}

TEST_F(Keys, ForeignKeysAreOrderedByBothTablesAndSequenceAndKeepIdenticalRows) {
  stmt->catalogRows =
      rowsOf({fkRow("EMP", "ID", "PAY", "EMP_ID", "1"), fkRow("DEPT", "B", "EMP", "DB", "2"),
              fkRow("DEPT", "A", "EMP", "DA", "1"), fkRow("DEPT", "ID", "BONUS", "D", "1"),
              fkRow("DEPT", "ID", "BONUS", "D", "1")});
  ASSERT_EQ(foreign("DEPT", nullptr), SQL_SUCCESS);
  auto* head = dynamic_cast<BaseForeignKeysInfo*>(stmt->m_catalogInfo);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->m_pkTable, "DEPT");
  EXPECT_EQ(head->m_fkCatalog, nullptr);
  EXPECT_STREQ(head->m_fkSchema, "S");
  EXPECT_EQ(head->m_fkTable, nullptr);
  expectDeclared({"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_CAT",
                  "FKTABLE_SCHEM", "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ", "UPDATE_RULE",
                  "DELETE_RULE", "FK_NAME", "PK_NAME"},
                 {12, 12, 12, 12, 12, 12, 12, 12, 5, 5, 5, 12, 12},
                 {1, 1, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1});
  const CatalogRows rows = readAll(13);
  std::vector<std::string> keys;
  for (const CatalogRow& row : rows) keys.push_back(*row[2] + "." + *row[3] + ">" + *row[6]);
  // The driver's query decides which rows exist: every row stays, identical ones included.
  EXPECT_EQ(keys, (std::vector<std::string>{"DEPT.ID>BONUS", "DEPT.ID>BONUS", "DEPT.A>EMP",
                                            "DEPT.B>EMP", "EMP.ID>PAY"}));
  EXPECT_EQ(column(rows, 12),
            (std::vector<std::string>{"FK_BONUS", "FK_BONUS", "FK_EMP", "FK_EMP", "FK_PAY"}));
  EXPECT_EQ(column(rows, 13),
            (std::vector<std::string>{"PK_DEPT", "PK_DEPT", "PK_DEPT", "PK_DEPT", "PK_EMP"}));
}

TEST_F(Keys, RulesAsOdbc2AndOdbc3ApplicationsSeeThem) {
  struct Case {
    const char* driverRule;
    const char* odbc3;
    const char* odbc2;
  };
  const Case cases[] = {
      {"0", "0", "0"},  // SQL_CASCADE
      {"1", "3", "1"},  // SQL_RESTRICT
      {"2", "2", "2"},  // SQL_SET_NULL
      {"3", "3", "1"},  // SQL_NO_ACTION
      {"4", "4", "4"},  // SQL_SET_DEFAULT
      {"~", "~", "~"},  // no rule known
  };
  for (bool odbc2 : {false, true}) {
    setOdbc2(odbc2);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.driverRule) + (odbc2 ? " odbc2" : " odbc3"));
      // The rule as UPDATE_RULE on one row and as DELETE_RULE on the other.
      stmt->catalogRows = rowsOf({fkRow("P", "ID", "A", "P_ID", "1", c.driverRule, "0"),
                                  fkRow("P", "ID", "B", "P_ID", "1", "0", c.driverRule)});
      ASSERT_EQ(foreign("P", nullptr), SQL_SUCCESS);
      const CatalogRows rows = readAll(13);
      const std::string expected = odbc2 ? c.odbc2 : c.odbc3;
      EXPECT_EQ(column(rows, 10), (std::vector<std::string>{expected, "0"}));
      EXPECT_EQ(column(rows, 11), (std::vector<std::string>{"0", expected}));
      ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    }
  }
}

TEST_F(Keys, LongQualifiersWidenBothCatalogColumns) {
  conn.m_flags1 |= BaseConnFlags1::UseLongQualifiers;
  ASSERT_EQ(foreign("P", nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_ird->record(1)->m_precision, 255);
  EXPECT_EQ(stmt->m_ird->record(5)->m_precision, 255);
  EXPECT_EQ(stmt->m_ird->record(2)->m_precision, 128);
}

TEST_F(Keys, AHookStillExecutingResumesWithItsArguments) {
  for (const char* hook : {"executeForeign", "fetchRow"}) {
    SCOPED_TRACE(hook);
    stmt->catalogRows =
        rowsOf({fkRow("P", "ID", "B", "P_ID", "1"), fkRow("P", "ID", "A", "P_ID", "1")});
    stmt->script().pending[hook] = 1;
    const int before = stmt->calls("executeForeign");
    EXPECT_EQ(foreign("P", nullptr), SQL_STILL_EXECUTING);
    EXPECT_EQ(stmt->resumeDepth(), 13u);  // the resume point and twelve arguments
    EXPECT_EQ(foreign("P", nullptr), SQL_SUCCESS);
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    EXPECT_EQ(stmt->calls("executeForeign") - before, std::string(hook) == "fetchRow" ? 1 : 2);
    EXPECT_EQ(column(readAll(13), 7), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

}  // namespace
