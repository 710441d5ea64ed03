// The wide forms of the catalog functions beside their 8-bit twins on the same statement: UCS-2
// names outside ASCII (Latin-1, CJK, a surrogate pair), lengths in UCS-2 units, reach the
// driver's hooks as the same exact and pattern forms and give the same rows; a null name stays
// null, the numeric arguments pass unchanged, and a name that cannot be converted stops the call
// before the driver is asked. The 8-bit side is UTF-8 (code page 65001, mode word 1 = 0).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/basecatalog_keys.h"
#include "catalog/basecatalog_privileges.h"
#include "catalog/basecatalog_procedures.h"
#include "catalog/basecatalog_statistics.h"
#include "catalog_fixture.h"
#include "wide_fixture.h"

namespace {

class WideCatalogTest : public CatalogTest {
 protected:
  UnicodeCodePage page;
};

TEST_F(WideCatalogTest, TablesAndColumnsTakeTheSameNames) {
  stmt->tablesRows = rowsOf({{"~", "S\xC3\x9C", "T\xE5\x90\x8D", "TABLE", "~"},
                             {"~", "S\xC3\x9C", "OTHER", "TABLE", "~"},
                             {"~", "S\xC3\x9C", "T\xE5\x90\x8DV", "VIEW", "~"}});
  ASSERT_EQ(stmt->SQLTables(nullptr, 0, sqlText("S\xC3\x9C"), SQL_NTS, sqlText("T\xE5\x90\x8D%"),
                            SQL_NTS, sqlText("'TABLE'"), SQL_NTS),
            SQL_SUCCESS);
  const CatalogRows rows8 = readAll(5);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLTablesW(nullptr, 0, wide(u"S\u00dc"), SQL_NTS, wide(u"T\u540d%"), SQL_NTS,
                             wide(u"'TABLE'"), SQL_NTS),
            SQL_SUCCESS)
      << ::testing::PrintToString(states(stmt->m_errorList));
  EXPECT_EQ(readAll(5), rows8);
  ASSERT_EQ(rows8.size(), 1u);
  EXPECT_EQ(rows8[0][2], std::optional<std::string>("T\xE5\x90\x8D"));
  EXPECT_EQ(stmt->tableTypesSeen, std::optional<std::string>("'TABLE'"));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  auto columnRow = [](const char* table, const char* name, const char* ordinal) {
    return std::vector<std::string>{"C", "S", table, name, "12", "T12", "10", "~",     "~",
                                    "~", "1", "~",   "~",  "~",  "~",   "~",  ordinal, "~"};
  };
  stmt->columnsRows = rowsOf({columnRow("EMP", "N\xC3\xA4me", "1"), columnRow("EMP", "B", "2")});
  ASSERT_EQ(stmt->SQLColumns(sqlText("C"), SQL_NTS, sqlText("S"), SQL_NTS, sqlText("EMP"), SQL_NTS,
                             sqlText("N\xC3\xA4%"), SQL_NTS),
            SQL_SUCCESS);
  const CatalogRows columns8 = readAll(18);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  ASSERT_EQ(stmt->SQLColumnsW(wide(u"C"), SQL_NTS, wide(u"S"), SQL_NTS, wide(u"EMP"), 3,
                              wide(u"N\u00e4%"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(readAll(18), columns8);
  ASSERT_EQ(columns8.size(), 1u);
  EXPECT_EQ(columns8[0][3], std::optional<std::string>("N\xC3\xA4me"));
}

// ---- The other catalog functions: one table, each called in both forms.

// A name argument in both forms: its UTF-8 text (given with SQL_NTS) and its UCS-2 text with
// the length in UCS-2 units the wide call passes. A null text is a null argument.
struct Name {
  const char* utf8;
  const char16_t* units;
  SQLSMALLINT unitLength;
};
SQLCHAR* narrowOf(const Name& n) { return n.utf8 == nullptr ? nullptr : sqlText(n.utf8); }
SQLSMALLINT narrowLengthOf(const Name& n) { return n.utf8 == nullptr ? 0 : SQL_NTS; }
SQLWCHAR* wideOf(const Name& n) { return n.units == nullptr ? nullptr : wide(n.units); }
SQLSMALLINT wideLengthOf(const Name& n) { return n.units == nullptr ? 0 : n.unitLength; }

const Name kNoName = {nullptr, nullptr, 0};
const Name kCatalog = {"C", u"C", SQL_NTS};
// Quoted: its exact form keeps the case.
const Name kQuotedSchema = {"\"s\xC3\xBC\"", u"\"s\u00fc\"", SQL_NTS};
// Three units of a longer text.
const Name kSchemaPattern = {"S\xC3\x9C%", u"S\u00dc%XY", 3};
const Name kTable = {"T\xE5\x90\x8D", u"T\u540d", 2};
const Name kTablePattern = {"T\xE5\x90\x8D%", u"T\u540d%", SQL_NTS};
// A surrogate pair counts as two units.
const Name kColumnPattern = {"N\xF0\x9F\x98\x80%", u"N\U0001F600%", 4};
const Name kProcedurePattern = {"P\xC3\xA4%", u"P\u00e4%", SQL_NTS};

using Texts = std::vector<std::optional<std::string>>;
std::optional<std::string> textOf(const char* text) {
  return text == nullptr ? std::nullopt : std::optional<std::string>(text);
}

// One catalog function: its hook, the width of its result, the driver's rows, its names, the
// call in either form, and the arguments its head holds for the hook.
struct CatalogCase {
  const char* what;
  const char* hook;
  std::uint16_t columns;
  std::vector<std::vector<std::string>> rows;
  std::vector<Name> names;
  std::function<SQLRETURN(TestStatement*, bool wideForm, const Name* names)> call;
  std::function<Texts(BaseCatalogInfo*)> headArguments;
};

template <typename Head>
Head* headOf(BaseCatalogInfo* info) {
  auto* head = dynamic_cast<Head*>(info);
  EXPECT_NE(head, nullptr);
  return head;
}

std::vector<CatalogCase> catalogCases() {
  const std::string pair = "N\xF0\x9F\x98\x80";
  return {
      {"SQLPrimaryKeys",
       "executePrimary",
       6,
       {{"C", "s\xC3\xBC", "T\xE5\x90\x8D", pair + "b", "2", "PK"},
        {"C", "s\xC3\xBC", "T\xE5\x90\x8D", pair + "a", "1", "PK"}},
       {kCatalog, kQuotedSchema, kTable},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLPrimaryKeysW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                       wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]))
                  : s->SQLPrimaryKeys(narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]),
                                      narrowLengthOf(n[1]), narrowOf(n[2]), narrowLengthOf(n[2]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BasePrimaryKeysInfo>(info);
         return Texts{textOf(h->m_catalog), textOf(h->m_schema), textOf(h->m_table)};
       }},
      {"SQLForeignKeys",
       "executeForeign",
       13,
       {{"C", "s\xC3\xBC", "T\xE5\x90\x8D", "ID", "C", "S", "F\xC3\xA4", "P_ID", "1", "0", "0",
         "FK", "PK"}},
       {kCatalog, kQuotedSchema, kTable, kNoName, kQuotedSchema, kTable},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLForeignKeysW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                       wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]),
                                       wideOf(n[3]), wideLengthOf(n[3]), wideOf(n[4]),
                                       wideLengthOf(n[4]), wideOf(n[5]), wideLengthOf(n[5]))
                  : s->SQLForeignKeys(narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]),
                                      narrowLengthOf(n[1]), narrowOf(n[2]), narrowLengthOf(n[2]),
                                      narrowOf(n[3]), narrowLengthOf(n[3]), narrowOf(n[4]),
                                      narrowLengthOf(n[4]), narrowOf(n[5]), narrowLengthOf(n[5]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseForeignKeysInfo>(info);
         return Texts{textOf(h->m_pkCatalog), textOf(h->m_pkSchema), textOf(h->m_pkTable),
                      textOf(h->m_fkCatalog), textOf(h->m_fkSchema), textOf(h->m_fkTable)};
       }},
      {"SQLTablePrivileges",
       "executeTablePriv",
       7,
       {{"C", "S\xC3\x9C", "T\xE5\x90\x8DX", "DBA", "B\xC3\xB6", "SELECT", "NO"},
        {"C", "S\xC3\x9C", "T\xE5\x90\x8D", "DBA", "ANN", "ALL", "YES"}},
       {kCatalog, kSchemaPattern, kTablePattern},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLTablePrivilegesW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                           wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]))
                  : s->SQLTablePrivileges(narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]),
                                          narrowLengthOf(n[1]), narrowOf(n[2]),
                                          narrowLengthOf(n[2]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseTablePrivilegesInfo>(info);
         return Texts{textOf(h->m_catalog), textOf(h->m_schema), textOf(h->m_table),
                      textOf(h->m_schemaPattern), textOf(h->m_tablePattern)};
       }},
      {"SQLColumnPrivileges",
       "executeColPriv",
       8,
       {{"C", "s\xC3\xBC", "T\xE5\x90\x8D", pair + "a", "DBA", "BOB", "SELECT", "NO"},
        {"C", "s\xC3\xBC", "T\xE5\x90\x8D", "Nb", "DBA", "BOB", "SELECT", "NO"}},
       {kCatalog, kQuotedSchema, kTable, kColumnPattern},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLColumnPrivilegesW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                            wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]),
                                            wideOf(n[3]), wideLengthOf(n[3]))
                  : s->SQLColumnPrivileges(
                        narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]), narrowLengthOf(n[1]),
                        narrowOf(n[2]), narrowLengthOf(n[2]), narrowOf(n[3]), narrowLengthOf(n[3]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseColumnPrivilegesInfo>(info);
         return Texts{textOf(h->m_catalog), textOf(h->m_schema), textOf(h->m_table),
                      textOf(h->m_column), textOf(h->m_columnPattern)};
       }},
      {"SQLProcedures",
       "executeProcedures",
       8,
       {{"C", "S\xC3\x9C", "P\xC3\xA4X", "~", "~", "~", "r\xC3\xA9", "1"},
        {"C", "S\xC3\x9C", "Q", "~", "~", "~", "~", "2"}},
       {kNoName, kSchemaPattern, kProcedurePattern},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLProceduresW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                      wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]))
                  : s->SQLProcedures(narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]),
                                     narrowLengthOf(n[1]), narrowOf(n[2]), narrowLengthOf(n[2]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseProceduresInfo>(info);
         return Texts{textOf(h->m_catalog), textOf(h->m_schema), textOf(h->m_procedure),
                      textOf(h->m_schemaPattern), textOf(h->m_procedurePattern)};
       }},
      {"SQLProcedureColumns",
       "executeProcCols",
       19,
       {{"C", "S\xC3\x9C", "P\xC3\xA4X", pair + "a", "1", "4", "T4", "10", "~", "~", "~", "1", "~",
         "~", "~", "~", "~", "1", "~"},
        {"C", "S\xC3\x9C", "P\xC3\xA4X", "Nb", "1", "4", "T4", "10", "~", "~", "~", "1", "~", "~",
         "~", "~", "~", "2", "~"}},
       {kCatalog, kSchemaPattern, kProcedurePattern, kColumnPattern},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLProcedureColumnsW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                            wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]),
                                            wideOf(n[3]), wideLengthOf(n[3]))
                  : s->SQLProcedureColumns(
                        narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]), narrowLengthOf(n[1]),
                        narrowOf(n[2]), narrowLengthOf(n[2]), narrowOf(n[3]), narrowLengthOf(n[3]));
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseProcedureColumnsInfo>(info);
         return Texts{textOf(h->m_catalog),       textOf(h->m_schema),
                      textOf(h->m_procedure),     textOf(h->m_column),
                      textOf(h->m_schemaPattern), textOf(h->m_procedurePattern),
                      textOf(h->m_columnPattern)};
       }},
      {"SQLStatistics",
       "executeStatistics",
       13,
       {{"C", "s\xC3\xBC", "T\xE5\x90\x8D", "0", "Q", "PK", "3", "1", pair, "A", "50", "7", "~"},
        {"C", "s\xC3\xBC", "T\xE5\x90\x8D", "1", "Q", "IX", "3", "1", "B", "A", "50", "7", "~"}},
       {kCatalog, kQuotedSchema, kTable},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLStatisticsW(wideOf(n[0]), wideLengthOf(n[0]), wideOf(n[1]),
                                      wideLengthOf(n[1]), wideOf(n[2]), wideLengthOf(n[2]),
                                      SQL_INDEX_UNIQUE, SQL_QUICK)
                  : s->SQLStatistics(narrowOf(n[0]), narrowLengthOf(n[0]), narrowOf(n[1]),
                                     narrowLengthOf(n[1]), narrowOf(n[2]), narrowLengthOf(n[2]),
                                     SQL_INDEX_UNIQUE, SQL_QUICK);
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseStatisticsInfo>(info);
         return Texts{textOf(h->m_catalog), textOf(h->m_schema), textOf(h->m_table),
                      std::to_string(h->m_unique)};
       }},
      {"SQLSpecialColumns",
       "executeSpecial",
       8,
       {{"2", pair, "4", "INT", "10", "4", "~", "~"}, {"0", "A", "4", "INT", "10", "4", "~", "~"}},
       {kCatalog, kQuotedSchema, kTable},
       [](TestStatement* s, bool w, const Name* n) {
         return w ? s->SQLSpecialColumnsW(SQL_ROWVER, wideOf(n[0]), wideLengthOf(n[0]),
                                          wideOf(n[1]), wideLengthOf(n[1]), wideOf(n[2]),
                                          wideLengthOf(n[2]), SQL_SCOPE_TRANSACTION, SQL_NO_NULLS)
                  : s->SQLSpecialColumns(SQL_ROWVER, narrowOf(n[0]), narrowLengthOf(n[0]),
                                         narrowOf(n[1]), narrowLengthOf(n[1]), narrowOf(n[2]),
                                         narrowLengthOf(n[2]), SQL_SCOPE_TRANSACTION, SQL_NO_NULLS);
       },
       [](BaseCatalogInfo* info) {
         auto* h = headOf<BaseSpecialColumnsInfo>(info);
         return Texts{textOf(h->m_catalog),       textOf(h->m_schema),
                      textOf(h->m_table),         std::to_string(h->m_identifierType),
                      std::to_string(h->m_scope), std::to_string(h->m_nullable)};
       }},
  };
}

// The 8-bit call, then the wide call, then the wide call again answering "still executing"
// once: the hook's arguments and the rows agree every time.
TEST_F(WideCatalogTest, EveryOtherCatalogFunctionTakesTheSameNamesAndGivesTheSameRows) {
  setInfo({baseInfoNumber16(SQL_NULL_COLLATION, SQL_NC_HIGH)});
  stmt->specialRuns = true;
  for (const CatalogCase& c : catalogCases()) {
    SCOPED_TRACE(c.what);
    stmt->catalogRows = rowsOf(c.rows);
    ASSERT_EQ(c.call(stmt, false, c.names.data()), SQL_SUCCESS)
        << ::testing::PrintToString(states(stmt->m_errorList));
    const Texts arguments8 = c.headArguments(stmt->m_catalogInfo);
    const CatalogRows rows8 = readAll(c.columns);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    // Not vacuous: rows came back and text outside ASCII reached the hook.
    ASSERT_FALSE(rows8.empty());
    bool outsideAscii = false;
    for (const auto& argument : arguments8) {
      for (const char ch : argument.value_or("")) outsideAscii = outsideAscii || (ch & 0x80) != 0;
    }
    EXPECT_TRUE(outsideAscii) << ::testing::PrintToString(arguments8);

    const int before = stmt->calls(c.hook);
    ASSERT_EQ(c.call(stmt, true, c.names.data()), SQL_SUCCESS)
        << ::testing::PrintToString(states(stmt->m_errorList));
    EXPECT_EQ(stmt->calls(c.hook) - before, 1);
    EXPECT_EQ(c.headArguments(stmt->m_catalogInfo), arguments8);
    EXPECT_EQ(readAll(c.columns), rows8);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

    // Resumed: the 8-bit operation still holds the names it was given the first time.
    stmt->script().pending[c.hook] = 1;
    EXPECT_EQ(c.call(stmt, true, c.names.data()), SQL_STILL_EXECUTING);
    ASSERT_EQ(c.call(stmt, true, c.names.data()), SQL_SUCCESS)
        << ::testing::PrintToString(states(stmt->m_errorList));
    EXPECT_EQ(c.headArguments(stmt->m_catalogInfo), arguments8);
    EXPECT_EQ(readAll(c.columns), rows8);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

// A name that cannot be converted, or a negative length other than SQL_NTS, stops the call
// before the driver is asked; the names converted before it are released.
TEST_F(WideCatalogTest, ANameThatCannotBeTakenStopsTheCall) {
  stmt->specialRuns = true;
  const Name plain = {"A", u"A", SQL_NTS};
  const struct {
    const char* what;
    Name last;
    std::uint32_t codePage;
    const char* state;
  } failures[] = {{"no converter for the text", {"\xC3\xBC", u"\u00fc", SQL_NTS}, 1, "HY000"},
                  {"a negative length", {"A", u"A", -5}, 65001, "HY090"}};
  for (const auto& f : failures) {
    for (const CatalogCase& c : catalogCases()) {
      SCOPED_TRACE(std::string(f.what) + ", " + c.what);
      std::vector<Name> names(c.names.size(), plain);
      names.back() = f.last;
      cpTestSetCodePage(f.codePage);
      const int before = stmt->calls(c.hook);
      EXPECT_EQ(c.call(stmt, true, names.data()), SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), f.state);
      EXPECT_EQ(stmt->calls(c.hook), before);
      EXPECT_EQ(stmt->m_catalogInfo, nullptr);
      EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
      cpTestSetCodePage(65001);
    }
  }
}

// The derivations that read the names again after the driver's query has answered "still
// executing": SQLColumns lists the tables of its patterns, SQLSpecialColumns asks for the
// table's unique indexes and their columns.
TEST_F(WideCatalogTest, DerivationsResumedReadTheNamesOfTheFirstCall) {
  auto column = [](const char* name, const char* ordinal) {
    return std::vector<std::string>{
        "C", "S\xC3\x9C", "T\xE5\x90\x8D", name, "4", "T4", "10", "~", "~", "~", "0", "~", "~", "~",
        "~", "~",         ordinal,         "~"};
  };
  setInfo({baseInfoNumber16(SQL_NULL_COLLATION, SQL_NC_HIGH)});
  stmt->tablesRows = rowsOf({{"C", "S\xC3\x9C", "T\xE5\x90\x8D", "TABLE", "~"}});
  stmt->columnsRows = rowsOf({column("A", "1"), column("B", "2")});
  stmt->statisticsRows = rowsOf(
      {{"C", "S\xC3\x9C", "T\xE5\x90\x8D", "0", "Q", "PK", "3", "1", "A", "A", "5", "1", "~"}});
  struct Derivation {
    const char* what;
    const char* hook;
    std::uint16_t columns;
    std::function<SQLRETURN(bool wideForm)> call;
  };
  const Derivation derivations[] = {
      {"SQLColumns", "executeColumns", 18,
       [this](bool w) {
         return w ? stmt->SQLColumnsW(wide(u"C"), SQL_NTS, wide(u"S\u00dc%"), SQL_NTS,
                                      wide(u"T\u540d%"), SQL_NTS, nullptr, 0)
                  : stmt->SQLColumns(sqlText("C"), SQL_NTS, sqlText("S\xC3\x9C%"), SQL_NTS,
                                     sqlText("T\xE5\x90\x8D%"), SQL_NTS, nullptr, 0);
       }},
      {"SQLSpecialColumns", "executeSpecial", 8, [this](bool w) {
         return w ? stmt->SQLSpecialColumnsW(SQL_BEST_ROWID, wide(u"C"), SQL_NTS, wide(u"S\u00dc"),
                                             SQL_NTS, wide(u"T\u540d"), SQL_NTS, SQL_SCOPE_SESSION,
                                             SQL_NULLABLE)
                  : stmt->SQLSpecialColumns(SQL_BEST_ROWID, sqlText("C"), SQL_NTS,
                                            sqlText("S\xC3\x9C"), SQL_NTS, sqlText("T\xE5\x90\x8D"),
                                            SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE);
       }}};
  for (const Derivation& d : derivations) {
    SCOPED_TRACE(d.what);
    ASSERT_EQ(d.call(false), SQL_SUCCESS) << ::testing::PrintToString(states(stmt->m_errorList));
    const CatalogRows rows8 = readAll(d.columns);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    ASSERT_FALSE(rows8.empty());
    stmt->script().pending[d.hook] = 1;
    EXPECT_EQ(d.call(true), SQL_STILL_EXECUTING);
    ASSERT_EQ(d.call(true), SQL_SUCCESS) << ::testing::PrintToString(states(stmt->m_errorList));
    EXPECT_EQ(readAll(d.columns), rows8);
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

}  // namespace
