// Catalog result sets and SQLTables: the name arguments in every form, the enumeration modes,
// the table-type list, the filter and the order of the rows, the declared columns for ANSI and
// wide applications, the statement states around a catalog call, resumption, and the serving of
// the rows.
#include "catalog/basecatalog_tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// Fixture for a single name argument. It calls prepareCatalogArgument directly, without a catalog
// query, so a row of input shows precisely which exact name and which pattern come out of it, or
// which SQLSTATE refuses it.
class CatalogArguments : public CatalogTest {
 protected:
  struct Outcome {
    std::string state = "ok";  // "ok" or the SQLSTATE
    // An empty optional means that nothing was stored, which is different from an empty string: a
    // "%" pattern stores neither form, and that is how "no restriction" is expressed.
    std::optional<std::string> exact;
    std::optional<std::string> pattern;
    // Text of the first error; it stays empty unless the preparation failed.
    std::string message;
  };
  // Runs one preparation between standardEntrance and standardExit and copies everything into
  // plain strings. infoType is the SQLGetInfo item with the maximum length for this kind of name,
  // so it selects both the limit and the word the message uses, such as "table name". With pattern
  // false the callee gets a null pointer for the second form and can store only the exact name.
  Outcome prepare(const char* text, SQLSMALLINT length, std::uint16_t infoType, bool pattern,
                  bool keepEscapes = false) {
    Outcome outcome;
    EXPECT_EQ(stmt->standardEntrance(BASE_API_NONE - 1, 0), NxSuccess);
    char* exact = nullptr;
    char* patternForm = nullptr;
    const NxStatus status =
        stmt->prepareCatalogArgument(reinterpret_cast<const SQLCHAR*>(text), length, infoType,
                                     &exact, pattern ? &patternForm : nullptr, keepEscapes);
    // The errors are read before standardExit, while the call is still open. A refused argument
    // must leave both outputs null, so a caller has nothing to free on the error path.
    if (status != NxSuccess) {
      outcome.state = firstState(stmt->m_errorList);
      outcome.message = messageOf(stmt->m_errorList, 1);
      EXPECT_EQ(exact, nullptr);
      EXPECT_EQ(patternForm, nullptr);
    }
    if (exact != nullptr) outcome.exact = exact;
    if (patternForm != nullptr) outcome.pattern = patternForm;
    // The caller owns both strings. They are separate allocations, even where the texts are equal,
    // and are released only after Outcome has its own copies.
    ramFreeIfSet(exact);
    ramFreeIfSet(patternForm);
    stmt->standardExit(SQL_SUCCESS, 0);
    return outcome;
  }
};

// One row per rule of name preparation. The table-name maximum in force here is 10 characters:
// "ABCDEFGHIJ" passes and one more letter gives HY090. Escapes are left out of that count, so the
// 11 bytes of "ABCDEFGHI\_" still pass, and in UTF-8 characters are counted, so ten two-byte
// letters (20 bytes) pass as well.
TEST_F(CatalogArguments, EveryForm) {
  struct Case {
    const char* what;
    bool metadataId;
    std::uint32_t workArounds;
    std::uint32_t utf8;  // the connection's text is UTF-8
    const char* text;
    SQLSMALLINT length;
    std::uint16_t infoType;
    bool pattern;
    const char* state;
    const char* exact;        // nullptr: nothing stored
    const char* patternForm;  // nullptr: nothing stored
  };
  const SQLSMALLINT nts = SQL_NTS;
  // The two output columns differ where a wildcard is meant literally. "E\_MP" gives the exact
  // name E_MP but keeps its escape in the pattern, as a bare _ there would match any character.
  // Under metadata id it works the other way round: "e_1%" holds no wildcards, so the pattern form
  // gains escapes and becomes E\_1\%.
  const Case cases[] = {
      {"pattern as given", false, 0, 0, "EMP%", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok", "EMP%",
       "EMP%"},
      {"% alone is no restriction", false, 0, 0, "%", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok",
       nullptr, nullptr},
      {"% alone by length", false, 0, 0, "%x", 1, SQL_MAX_TABLE_NAME_LEN, true, "ok", nullptr,
       nullptr},
      {"% as an exact name", false, 0, 0, "%", nts, SQL_MAX_TABLE_NAME_LEN, false, "ok", "%",
       nullptr},
      {"counted length", false, 0, 0, "EMPXYZ", 3, SQL_MAX_TABLE_NAME_LEN, true, "ok", "EMP",
       "EMP"},
      {"null outside metadata id", false, 0, 0, nullptr, nts, SQL_MAX_TABLE_NAME_LEN, true, "ok",
       nullptr, nullptr},
      {"null under metadata id", true, 0, 0, nullptr, nts, SQL_MAX_TABLE_NAME_LEN, true, "HY009",
       nullptr, nullptr},
      {"escaped _ stays escaped in the pattern", false, 0, 0, "E\\_MP", nts, SQL_MAX_TABLE_NAME_LEN,
       true, "ok", "E_MP", "E\\_MP"},
      {"escaped letter loses the escape", false, 0, 0, "E\\MP", nts, SQL_MAX_TABLE_NAME_LEN, true,
       "ok", "EMP", "EMP"},
      {"escaped escape", false, 0, 0, "A\\\\B", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok", "A\\B",
       "A\\\\B"},
      {"escapes kept for the SQLTables catalog", false, 0, 0, "C\\_1", nts,
       SQL_MAX_CATALOG_NAME_LEN, true, "ok", "C\\_1", "C\\_1"},
      {"quotes removed, case kept", false, 0, 0, "\"Emp\"", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok",
       "Emp", "Emp"},
      {"metadata id: blanks trimmed, upper-cased", true, 0, 0, " abc  ", nts,
       SQL_MAX_TABLE_NAME_LEN, true, "ok", "ABC", "ABC"},
      {"metadata id: wildcards literal", true, 0, 0, "e_1%", nts, SQL_MAX_TABLE_NAME_LEN, true,
       "ok", "E_1%", "E\\_1\\%"},
      {"metadata id: quoted keeps case", true, 0, 0, "\"a_b\"", nts, SQL_MAX_TABLE_NAME_LEN, true,
       "ok", "a_b", "a\\_b"},
      {"at the maximum", false, 0, 0, "ABCDEFGHIJ", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok",
       "ABCDEFGHIJ", "ABCDEFGHIJ"},
      {"one over the maximum", false, 0, 0, "ABCDEFGHIJK", nts, SQL_MAX_TABLE_NAME_LEN, true,
       "HY090", nullptr, nullptr},
      {"escapes do not count", false, 0, 0, "ABCDEFGHI\\_", nts, SQL_MAX_TABLE_NAME_LEN, true, "ok",
       "ABCDEFGHI_", "ABCDEFGHI\\_"},
      // Ten two-byte characters, then eleven.
      {"UTF-8 at the maximum", false, 0, 1,
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", nts,
       SQL_MAX_TABLE_NAME_LEN, true, "ok",
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84"},
      {"UTF-8 one over", false, 0, 1,
       "\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84",
       nts, SQL_MAX_TABLE_NAME_LEN, true, "HY090", nullptr, nullptr},
      {"upper-casing workaround", false, 0x400000, 0, "emp%", nts, SQL_MAX_TABLE_NAME_LEN, true,
       "ok", "EMP%", "EMP%"},
      {"upper-casing workaround: quoted", false, 0x400000, 0, "\"emp\"", nts,
       SQL_MAX_TABLE_NAME_LEN, true, "ok", "emp", "emp"},
      // In UTF-8 only ASCII letters change: the lead byte of "€" (E2 82 AC) is a lower-case
      // letter of Western code pages and must stay as it is.
      {"upper-casing workaround in UTF-8", false, 0x400000, 1, "\xE2\x82\xACt", nts,
       SQL_MAX_TABLE_NAME_LEN, true, "ok", "\xE2\x82\xACT", "\xE2\x82\xACT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All rows share one statement and connection, so the flag is set or cleared explicitly for
    // each row; otherwise metadata id would carry over from one row to the next.
    stmt->m_stmtOptions.flags = c.metadataId
                                    ? stmt->m_stmtOptions.flags | BaseStmtOptions::MetadataId
                                    : stmt->m_stmtOptions.flags & ~BaseStmtOptions::MetadataId;
    // Assigned whole, not or-ed in, so the upper-casing bit 0x400000 is gone again for a row that
    // does not ask for it.
    conn.m_workArounds = c.workArounds;
    // Statement and connection each hold their own unicode information. Both are set to the same
    // mode, so the outcome cannot depend on which of the two is consulted.
    stmt->m_unicodeInfo.mode1 = c.utf8 != 0 ? 2 : 0;
    conn.m_unicodeInfo.mode1 = stmt->m_unicodeInfo.mode1;
    // Escapes are kept in the exact name only for the catalog kind, hence "C\_1" comes back
    // unchanged while the table name "E\_MP" comes back as E_MP.
    const Outcome outcome =
        prepare(c.text, c.length, c.infoType, c.pattern, c.infoType == SQL_MAX_CATALOG_NAME_LEN);
    EXPECT_EQ(outcome.state, c.state);
    // "(none)" takes the place of a missing value on both sides, so a name that was stored empty
    // cannot pass for one that was not stored.
    EXPECT_EQ(outcome.exact.value_or("(none)"), c.exact != nullptr ? c.exact : "(none)");
    EXPECT_EQ(outcome.pattern.value_or("(none)"),
              c.patternForm != nullptr ? c.patternForm : "(none)");
  }
}

TEST_F(CatalogArguments, KindsTheServerLacksAndTheMessagesOfLongNames) {
  // A maximum of 0 means that the server lacks schemas altogether; a maximum of 3 makes the four
  // letters of "ABCD" one too many.
  setInfo(
      {baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, 0), baseInfoNumber16(SQL_MAX_COLUMN_NAME_LEN, 3)});
  // A null name of a kind the server lacks is no error even under metadata id; an empty one is.
  stmt->m_stmtOptions.flags |= BaseStmtOptions::MetadataId;
  EXPECT_EQ(prepare(nullptr, SQL_NTS, SQL_MAX_SCHEMA_NAME_LEN, true).state, "ok");
  EXPECT_EQ(prepare("", SQL_NTS, SQL_MAX_SCHEMA_NAME_LEN, true).state, "HYC00");
  stmt->m_stmtOptions.flags &= ~BaseStmtOptions::MetadataId;
  // The same refusal without metadata id, with a counted length of 0 and no pattern asked for: it
  // depends on the kind of name, not on how the argument is passed.
  EXPECT_EQ(prepare("", 0, SQL_MAX_SCHEMA_NAME_LEN, false).state, "HYC00");
  // Each kind names itself, the name and the maximum.
  const Outcome column = prepare("ABCD", SQL_NTS, SQL_MAX_COLUMN_NAME_LEN, true);
  EXPECT_EQ(column.state, "HY090");
  EXPECT_NE(column.message.find("column name \"ABCD\" is longer than 3"), std::string::npos)
      << column.message;
  const Outcome table = prepare("ABCDEFGHIJK", SQL_NTS, SQL_MAX_TABLE_NAME_LEN, false);
  EXPECT_NE(table.message.find("table name \"ABCDEFGHIJK\" is longer than 10"), std::string::npos)
      << table.message;
}

TEST_F(CatalogArguments, AServerWithCaseSensitiveNamesKeepsTheCase) {
  // Upper-casing under metadata id relies on the server's identifier case. Here "abc" stays "abc",
  // where the default set-up of the table above turns " abc  " into "ABC"; a quoted name keeps its
  // case on either kind of server.
  setInfo({baseInfoNumber16(SQL_IDENTIFIER_CASE, SQL_IC_SENSITIVE)});
  stmt->m_stmtOptions.flags |= BaseStmtOptions::MetadataId;
  const Outcome plain = prepare("abc", SQL_NTS, SQL_MAX_TABLE_NAME_LEN, true);
  EXPECT_EQ(plain.exact.value_or(""), "abc");
  const Outcome quoted = prepare("\"abc\"", SQL_NTS, SQL_MAX_TABLE_NAME_LEN, true);
  EXPECT_EQ(quoted.exact.value_or(""), "abc");
}

// Fixture for whole SQLTables calls. The rows in stmt->tablesRows play the driver's answer, "~" in
// them standing for NULL, and the tests look at the result either through the statement's cursor
// or directly at its catalog head.
class Tables : public CatalogTest {
 protected:
  SQLRETURN tables(const char* catalog, const char* schema, const char* table, const char* types) {
    return stmt->SQLTables(sqlText(catalog), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(table),
                           SQL_NTS, sqlText(types), SQL_NTS);
  }
  // Null when no catalog result is open and also when the open one is of another class, so a
  // non-null answer proves the type too.
  BaseTablesInfo* head() { return dynamic_cast<BaseTablesInfo*>(stmt->m_catalogInfo); }
};

TEST_F(Tables, TheSpecialFormsChooseTheirMode) {
  struct Case {
    const char *catalog, *schema, *table, *types;
    std::uint32_t mode;
  };
  // An enumeration needs the other names to be empty strings, not null: a null catalog beside the
  // schema "%" is an ordinary search, and so are two "%" together. In the search rows only the
  // last one, with its empty schema, leaves a schema pattern, since "%" restricts nothing.
  const Case cases[] = {
      {"%", "", "", nullptr, BaseTablesCatalogs}, {"", "%", "", nullptr, BaseTablesSchemas},
      {"", "", "", "%", BaseTablesTypes},         {nullptr, "%", "", nullptr, BaseTablesSearch},
      {"%", "%", "", nullptr, BaseTablesSearch},  {"", "", "", nullptr, BaseTablesSearch}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.catalog ? c.catalog : "null") + "/" +
                 (c.schema ? c.schema : "null"));
    ASSERT_EQ(tables(c.catalog, c.schema, c.table, c.types), SQL_SUCCESS);
    ASSERT_NE(head(), nullptr);
    EXPECT_EQ(head()->m_mode, c.mode);
    // Only the search prepares arguments.
    EXPECT_EQ(head()->m_schemaPattern != nullptr, c.mode == BaseTablesSearch && c.schema[0] != '%');
    EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
    // The cursor has to be closed before the next row, because a statement with an open result
    // refuses another catalog call with 24000.
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Tables, EnumerationsListEachNameOnceInOrder) {
  // "sales" comes twice and is listed once, while "Archive" and "archive" count as two names.
  // Plain byte order would put the capital A first, so the expected order shows that names are not
  // sorted by bytes alone. For schemas, S1 comes three times and S2 once, giving S1, S2.
  stmt->tablesRows = rowsOf({{"sales", "S2", "T", "TABLE", "~"},
                             {"Archive", "S1", "T", "TABLE", ""},
                             {"sales", "S1", "U", "VIEW", ""},
                             {"archive", "S1", "T", "TABLE", ""}});
  ASSERT_EQ(tables("%", "", "", nullptr), SQL_SUCCESS);
  CatalogRows rows = readAll(5);
  EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"archive", "Archive", "sales"}));
  for (const CatalogRow& row : rows) {
    EXPECT_FALSE(row[1].has_value() || row[2].has_value() || row[3].has_value());
  }
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  ASSERT_EQ(tables("", "%", "", nullptr), SQL_SUCCESS);
  rows = readAll(5);
  EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"~", "~"}));
}

TEST_F(Tables, TypeEnumerationFromTheDriversMaskOrItsRows) {
  // 0x17 has four bits set and four type names come out, already in order. The driver's rows are
  // not needed then, which the count of zero fetchRow calls confirms.
  stmt->tableTypesMask = 0x17;
  stmt->tablesRows = TestStatement::Rows{};
  ASSERT_EQ(tables("", "", "", "%"), SQL_SUCCESS);
  EXPECT_EQ(column(readAll(5), 4),
            (std::vector<std::string>{"SYNONYM", "SYSTEM TABLE", "TABLE", "VIEW"}));
  EXPECT_EQ(stmt->calls("fetchRow"), 0);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // With an empty mask the types are gathered from the rows instead: VIEW, TABLE, VIEW becomes
  // TABLE, VIEW, sorted and without the repetition.
  stmt->tableTypesMask = 0;
  stmt->tablesRows = rowsOf(
      {{"~", "~", "~", "VIEW", "~"}, {"~", "~", "~", "TABLE", "~"}, {"~", "~", "~", "VIEW", "~"}});
  ASSERT_EQ(tables("", "", "", "%"), SQL_SUCCESS);
  EXPECT_EQ(column(readAll(5), 4), (std::vector<std::string>{"TABLE", "VIEW"}));
}

TEST_F(Tables, ServersWithoutCatalogsOrSchemasRefuseTheirEnumeration) {
  setInfo({baseInfoNumber16(SQL_MAX_CATALOG_NAME_LEN, 0),
           baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, 0)});
  // The refusal must leave nothing behind: the statement stays allocated and no catalog head
  // exists, so the second call can follow without closing a cursor.
  EXPECT_EQ(tables("%", "", "", nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
  EXPECT_EQ(tables("", "%", "", nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HYC00");
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
}

TEST_F(Tables, SearchFiltersByPatternAndTypeAndSortsWithoutDuplicates) {
  // Given in no order; the driver's query returns more than asked.
  const TestStatement::Rows dictionary = rowsOf({{"C", "SCOTT", "EMP", "VIEW", "r1"},
                                                 {"C", "SCOTT", "DEPT", "TABLE", "r"},
                                                 {"C", "OTHER", "EMP", "TABLE", "r"},
                                                 {"X", "SCOTT", "EMP2", "TABLE", "r"},
                                                 {"C", "SCOTT", "EMP", "VIEW", "r2"},
                                                 {"C", "SCOTT", "EMPLOYEE", "SYSTEM TABLE", "r"},
                                                 {"C", "SCOTT", "EMP_HIST", "QUEUE", "r"},
                                                 {"C", "SCOTT", "EMPTY", "~", "r"},
                                                 {"B", "SCOTT", "EMP3", "TABLE", "r"}});
  struct Case {
    const char* types;
    std::vector<std::string> names;  // TABLE_NAME in result order
  };
  // DEPT fails "EMP%" and schema OTHER fails "S%". EMP3 precedes EMP2 as its catalog B sorts
  // before X, and the two EMP views differ only in their remarks, so one is dropped. A NULL type
  // and the non-standard QUEUE pass every type list, whereas EMPLOYEE, a SYSTEM TABLE, is not
  // covered by TABLE.
  const Case cases[] = {// Every type: by type (bytes), then catalog, schema, name; NULL type first.
                        {nullptr, {"EMPTY", "EMP_HIST", "EMPLOYEE", "EMP3", "EMP2", "EMP"}},
                        {"'TABLE','VIEW'", {"EMPTY", "EMP_HIST", "EMP3", "EMP2", "EMP"}},
                        {"TABLE, VIEW", {"EMPTY", "EMP_HIST", "EMP3", "EMP2", "EMP"}},
                        {"VIEW", {"EMPTY", "EMP_HIST", "EMP"}},
                        // No known name: only rows of no standard type pass.
                        {"table", {"EMPTY", "EMP_HIST"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.types != nullptr ? c.types : "null");
    stmt->tablesRows = dictionary;
    // The catalog pattern reaches the driver but does not filter.
    ASSERT_EQ(tables("C", "S%", "EMP%", c.types), SQL_SUCCESS);
    // The driver receives the type list just as the application wrote it, quotes and case
    // included; the filtering by type is done afterwards on the rows it returns.
    EXPECT_EQ(stmt->tableTypesSeen.value_or("(null)"), c.types != nullptr ? c.types : "(null)");
    EXPECT_STREQ(head()->m_catalog, "C");
    const CatalogRows rows = readAll(5);
    EXPECT_EQ(column(rows, 3), c.names);
    for (const CatalogRow& row : rows) EXPECT_EQ(row[1].value_or(""), "SCOTT");
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Tables, DeclaredColumnsForAnsiAndWideApplications) {
  struct Case {
    bool unicodeDriver, ansiApplication, longQualifiers;
    SQLSMALLINT textType;
    SQLSMALLINT catalogPrecision;
  };
  // Text columns are wide only when the driver is a Unicode one and the application is not ANSI;
  // either condition alone leaves SQL_VARCHAR. Long qualifiers raise the precision of TABLE_CAT
  // alone, from 128 to 255.
  const Case cases[] = {{false, false, false, SQL_VARCHAR, 128},
                        {true, true, false, SQL_VARCHAR, 128},
                        {true, false, false, SQL_WVARCHAR, 128},
                        {false, false, true, SQL_VARCHAR, 255}};
  const char* names[] = {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"};
  for (const Case& c : cases) {
    conn.m_flags2 = c.unicodeDriver ? conn.m_flags2 | BaseConnFlags2::UnicodeModes
                                    : conn.m_flags2 & ~BaseConnFlags2::UnicodeModes;
    conn.m_flags1 = c.ansiApplication ? conn.m_flags1 | BaseConnFlags1::AnsiApplication
                                      : conn.m_flags1 & ~BaseConnFlags1::AnsiApplication;
    conn.m_flags1 = c.longQualifiers ? conn.m_flags1 | BaseConnFlags1::UseLongQualifiers
                                     : conn.m_flags1 & ~BaseConnFlags1::UseLongQualifiers;
    // No rows at all: the five columns are declared all the same.
    stmt->tablesRows = TestStatement::Rows{};
    ASSERT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    ASSERT_EQ(stmt->m_numResultCols, 5);
    for (SQLSMALLINT i = 1; i <= 5; ++i) {
      const BaseRecord& record = *stmt->m_ird->record(i);
      EXPECT_STREQ(record.name(), names[i - 1]);
      EXPECT_EQ(record.m_type, c.textType);
      EXPECT_EQ(record.m_nullable, SQL_NULLABLE);
      EXPECT_EQ(record.m_precision, i == 1 ? c.catalogPrecision : (i == 5 ? 254 : 128));
      EXPECT_EQ(record.m_octetLength, i == 5 ? 254 : 128);
    }
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Tables, StatementStatesAroundTheCall) {
  stmt->tablesRows = rowsOf({{"C", "S", "T", "TABLE", "r"}});
  ASSERT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_preparedKind, BaseCatalogResult);
  EXPECT_NE(stmt->m_cursorName, nullptr);
  // An open result refuses the call and stays open.
  BaseCatalogInfo* open = stmt->m_catalogInfo;
  EXPECT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "24000");
  EXPECT_EQ(stmt->m_state, BaseStmtResultOpen);
  EXPECT_EQ(stmt->m_catalogInfo, open);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);

  // A prepared statement is discarded.
  ASSERT_EQ(stmt->SQLPrepare(sqlText("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS);
  // Clears the hook counts, so that the two setToAllocatedState calls expected below belong to
  // this SQLTables call alone.
  stmt->clearLog();
  ASSERT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(stmt->m_preparedKind, BaseCatalogResult);
  EXPECT_EQ(stmt->calls("setToAllocatedState"), 2);  // the reset, then the query's end
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // A failing read leaves the statement allocated.
  stmt->script().failAt["getData"] = stmt->calls("getData") + 3;
  EXPECT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
  EXPECT_EQ(stmt->m_preparedKind, BaseNothingPrepared);
}

TEST_F(Tables, AHookStillExecutingResumesWhereItStopped) {
  const char* hooks[] = {"executeTables", "fetchRow"};
  for (const char* hook : hooks) {
    SCOPED_TRACE(hook);
    stmt->tablesRows = rowsOf({{"C", "S", "B", "TABLE", "r"}, {"C", "S", "A", "TABLE", "r"}});
    // The hook answers "still executing" twice and then goes through, so the third identical call
    // succeeds.
    stmt->script().pending[hook] = 2;
    stmt->clearLog();
    EXPECT_EQ(tables("C", "S", "%", nullptr), SQL_STILL_EXECUTING);
    EXPECT_EQ(tables("C", "S", "%", nullptr), SQL_STILL_EXECUTING);
    EXPECT_EQ(stmt->resumeDepth(), 9u);  // the resume point and eight arguments
    EXPECT_EQ(tables("C", "S", "%", nullptr), SQL_SUCCESS);
    EXPECT_EQ(stmt->resumeDepth(), 0u);
    // A step that has finished is not run again. When executeTables itself is pending it is
    // entered three times; when fetchRow is pending, the query has already run and its count stays
    // at 1.
    EXPECT_EQ(stmt->calls("executeTables"), std::string(hook) == "executeTables" ? 3 : 1);
    EXPECT_EQ(column(readAll(5), 3), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  }
}

TEST_F(Tables, ServingTheRows) {
  // A remark far beyond any piece is read whole, without a warning.
  const std::string remark(1000, 'r');
  stmt->tablesRows = rowsOf({{"C", "S", "B", "TABLE", remark}, {"C", "S", "A", "TABLE", "~"}});
  ASSERT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  CatalogRows rows = readAll(5);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][4].value_or(""), remark);
  EXPECT_FALSE(rows[0][4].has_value());

  // Absolute positioning: beyond the last row reports 3 and keeps the position.
  BaseCatalogInfo* head = stmt->m_catalogInfo;
  // Starts at 9, a value neither fetch reports, so the 0 and the 3 are known to have been written
  // by the calls.
  std::uint16_t status = 9;
  ASSERT_EQ(head->fetchAbsolute(1, &status), NxSuccess);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(head->fetchAbsolute(3, &status), NxSuccess);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(head->m_currentRow, 1u);

  // A wide application reads the text in its wide form, whatever the driver's own text form:
  // the rows hold what the driver delivered as SQL_C_CHAR.
  for (std::uint32_t driverForm : {1u, 2u}) {
    SCOPED_TRACE(driverForm);
    conn.m_flags2 |= BaseConnFlags2::UnicodeModes;
    conn.m_unicodeInfo = {driverForm, 1, 0};
    stmt->m_unicodeInfo = conn.m_unicodeInfo;
    ASSERT_EQ(stmt->standardEntrance(BASE_API_NONE - 1, 0), NxSuccess);
    ASSERT_EQ(head->fetchAbsolute(1, &status), NxSuccess);
    SQLWCHAR wide[8] = {};
    SQLLEN length = 0;
    BaseOutString out(wide, sizeof wide);
    out.m_lengthLen = &length;
    stmt->m_piece.reset();
    EXPECT_EQ(stmt->getCatalogData(3, SQL_C_WCHAR, &out), NxSuccess);
    stmt->standardExit(SQL_SUCCESS, 0);
    // The length is in bytes and leaves out the terminator: one SQLWCHAR, two bytes.
    EXPECT_EQ(length, 2);
    EXPECT_EQ(wide[0], u'A');
    EXPECT_EQ(wide[1], 0);
  }
  // Back to narrow text, as the reads below compare the rows as plain strings.
  conn.m_unicodeInfo = {};
  stmt->m_unicodeInfo = {};

  // The catalog-name workaround hides column 1 without asking the head.
  conn.m_workArounds = 0x2;
  rows = readAll(5);
  EXPECT_EQ(column(rows, 1), (std::vector<std::string>{"~", "~"}));
  EXPECT_EQ(column(rows, 3), (std::vector<std::string>{"A", "B"}));
}

TEST_F(Tables, ResultRowsAreNumberedBeyondSixteenBits) {
  TestStatement::Rows many;
  // 70000 is more than 65535: a row number held in 16 bits would wrap and end at 70000 - 65536 =
  // 4464.
  for (int i = 0; i < 70000; ++i)
    many.push_back({"C", "S", "T" + std::to_string(i), "TABLE", std::nullopt});
  stmt->tablesRows = many;
  ASSERT_EQ(tables(nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
  BaseCatalogInfo* head = stmt->m_catalogInfo;
  ASSERT_EQ(head->rowCount(), 70000u);
  std::uint16_t noMore = 0;
  std::uint32_t seen = 0;
  while (head->fetchNext(&noMore) == NxSuccess && noMore == 0) ++seen;
  // The fetch that finds no more rows still succeeds and only sets noMore, so it is not counted,
  // and it leaves the position on the last row.
  EXPECT_EQ(seen, 70000u);
  EXPECT_EQ(head->m_currentRow, 70000u);
}

}  // namespace
