// A result set written as XML through the statement attributes 1053 and 1054: scripted results
// of every SQL type, NULLs, hostile texts and names, an 8-bit code page, an empty and a large
// result, each document read back by a real XML parser; the attribute's checks; a failing read
// that keeps its diagnostic and the old document; and the cursor where it stood, the
// application's buffers untouched.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "codepage/codepage.h"
#include "fetch_fixture.h"
#include "xml_fixture.h"

namespace {

// Setting the file attribute is what writes the document, so the rows, the cursor and the document
// type have to be in place before writeTo is called.
class XmlResult : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    conn.m_unicodeInfo.mode2 = 1;  // SQL_C_WCHAR is UCS-2
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a path
    // without a directory.
    ASSERT_FALSE(dir.path().empty());
  }
  // The number itself travels in the pointer argument, as ODBC does for integer attributes; it is
  // not an address.
  SQLRETURN setType(std::uintptr_t type) {
    return stmt->SQLSetStmtAttr(BASE_ATTR_XML_TYPE, reinterpret_cast<SQLPOINTER>(type), 0);
  }
  // With SQL_NTS the name runs to its terminator; a count ends it earlier, which lets a test pass
  // a longer string than the name it means.
  SQLRETURN writeTo(const std::string& path, SQLINTEGER length = SQL_NTS) {
    return stmt->SQLSetStmtAttr(BASE_ATTR_XML_FILE, const_cast<char*>(path.c_str()), length);
  }
  // The message numbers of the statement's records, in the order posted.
  std::vector<std::uint16_t> messages() {
    std::vector<std::uint16_t> numbers;
    for (std::uint32_t i = 0; i < stmt->m_errorList.count(); ++i) {
      numbers.push_back(stmt->m_errorList.errorAt(i)->messageNumber());
    }
    return numbers;
  }
  // The texts of a record's values by element name.
  static std::string valueOf(const ParsedRecord& record, const std::string& name) {
    for (const auto& value : record) {
      if (value.first == name) return value.second;
    }
    return "<absent>";
  }

  ScratchDir dir;
};

// ID is the one column declared without NULLs. The schema must show this as a 1 where the other
// columns have 0.
const std::vector<TestColumn> kEveryType = {
    {"ID", SQL_INTEGER, 10, 10, 0, SQL_NO_NULLS},
    {"NAME", SQL_VARCHAR, 20},
    {"CODE", SQL_CHAR, 4},
    {"NOTE", SQL_LONGVARCHAR, 2147483647},
    {"WIDE", SQL_WVARCHAR, 10},
    {"WFIX", SQL_WCHAR, 3},
    {"PRICE", SQL_NUMERIC, 10, 10, 2},
    {"AMOUNT", SQL_DOUBLE, 15, 15},
    {"RATE", SQL_REAL, 7, 7},
    {"BIG", SQL_BIGINT, 19, 19},
    {"SMALL", SQL_SMALLINT, 5, 5},
    {"TINY", SQL_TINYINT, 3, 3},
    {"OK", SQL_BIT, 1, 1},
    {"BORN", SQL_TYPE_DATE, 10, 10},
    {"START", SQL_TYPE_TIME, 8, 8},
    {"AT", SQL_TYPE_TIMESTAMP, 23, 23, 3},
    {"BLOB", SQL_VARBINARY, 8},
};

// The second row is NULL in every column that allows it, so its record shrinks to the ID.
const std::vector<TestRow> kEveryTypeRows = {
    {"1", "Ann", "ab", "a long note", "w\xC3\xA9\xE4\xB8\xAD", "x", "12.50", "1234.5", "0.1",
     "-9000000000000000000", "-5", "7", "1", "2024-02-29", "23:59:58", "2024-02-29 13:45:06.500",
     "AB"},
    {"2", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
     std::nullopt, std::nullopt, std::nullopt, std::nullopt},
};

// The parameter is the document type: 1 keeps the schema in the document, 2 puts it into a
// separate .xsd file.
class XmlResultTypes : public XmlResult, public ::testing::WithParamInterface<std::uintptr_t> {};

TEST_P(XmlResultTypes, EveryTypeOfAScriptedResultAndItsNulls) {
  open(kEveryType, kEveryTypeRows, Cursor::Cached);
  // Type 1 is left unset on purpose, so this run also shows that it is the default.
  if (GetParam() != 1) {
    ASSERT_EQ(setType(GetParam()), SQL_SUCCESS);
  }
  const std::string target = dir.file("every.xml");
  ASSERT_EQ(writeTo(target), SQL_SUCCESS) << messageOf(stmt->m_errorList, 1);
  // Nothing was asked of the driver: the rows came from the static cursor.
  EXPECT_EQ(stmt->calls("getData"), 0);
  // The schema file takes the document's name with another extension: every.xml is joined by
  // every.xsd.
  EXPECT_EQ(dir.files(), GetParam() == 1 ? (std::vector<std::string>{"every.xml"})
                                         : (std::vector<std::string>{"every.xml", "every.xsd"}));

  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  // A type that needs limits stands in the fourth field with the limits behind it, and the third
  // holds a dash; a type without limits is the other way round. A varying text has a maxLength,
  // NAME 20, and a fixed one an exact length, CODE 4.
  const std::vector<ParsedColumn> schema = {
      {"ID", "1", "int", "-", ""},
      {"NAME", "0", "-", "string", "maxLength=20"},
      {"CODE", "0", "-", "string", "length=4"},
      {"NOTE", "0", "string", "-", ""},
      {"WIDE", "0", "-", "string", "maxLength=10"},
      {"WFIX", "0", "-", "string", "length=3"},
      {"PRICE", "0", "-", "decimal", "precision=10,scale=2"},
      {"AMOUNT", "0", "double", "-", ""},
      {"RATE", "0", "float", "-", ""},
      {"BIG", "0", "long", "-", ""},
      {"SMALL", "0", "short", "-", ""},
      {"TINY", "0", "byte", "-", ""},
      {"OK", "0", "boolean", "-", ""},
      {"BORN", "0", "date", "-", ""},
      {"START", "0", "time", "-", ""},
      {"AT", "0", "timeInstant", "-", ""},
      {"BLOB", "0", "-", "binary", "encoding=hex,maxLength=8"},
  };
  EXPECT_EQ(doc.columns, schema);
  ASSERT_EQ(doc.records.size(), 2u);
  // Several values change their form. CODE and WFIX are padded with blanks to their fixed lengths
  // 4 and 3, 0.1 becomes .1, and a bit of 1 becomes true. The timestamp gets a T and loses its
  // fraction .500, and the bytes AB appear as 4142.
  const ParsedRecord expected = {
      {"ID", "1"},
      {"NAME", "Ann"},
      {"CODE", "ab  "},
      {"NOTE", "a long note"},
      {"WIDE", "w\xC3\xA9\xE4\xB8\xAD"},
      {"WFIX", "x  "},
      {"PRICE", "12.50"},
      {"AMOUNT", "1234.5"},
      {"RATE", ".1"},
      {"BIG", "-9000000000000000000"},
      {"SMALL", "-5"},
      {"TINY", "7"},
      {"OK", "true"},
      {"BORN", "2024-02-29"},
      {"START", "23:59:58"},
      {"AT", "2024-02-29T13:45:06"},
      {"BLOB", "4142"},
  };
  EXPECT_EQ(doc.records[0], expected);
  EXPECT_EQ(doc.records[1], (ParsedRecord{{"ID", "2"}}));
}

// Both types must give the same columns and records, so the expectations are shared and just the
// list of files differs.
INSTANTIATE_TEST_SUITE_P(DocumentTypes, XmlResultTypes,
                         ::testing::Values(std::uintptr_t{1}, std::uintptr_t{2}));

TEST_F(XmlResult, HostileTextsAndNamesReadBackAsTheyWere) {
  const std::vector<TestColumn> columns = {
      {"COUNT(*)", SQL_INTEGER, 10, 10},
      {"first name", SQL_VARCHAR, 60},
      {"", SQL_VARCHAR, 20},
      {"<&\">", SQL_WVARCHAR, 20},
      {"Gr\xC3\xB6\xC3\x9F"
       "e",
       SQL_VARCHAR, 20},
  };
  // The literal is split after each \x escape because the letters b and e are hexadecimal digits
  // and would become part of it. The count of 12 is 4 + 5 + 3 characters.
  const std::vector<TestRow> rows = {
      {"3", "<a href=\"x\">&amp;</a>]]> it's", "line1\r\nline2\ttab",
       "\xF0\x9F\x98\x80 \xE4\xB8\xAD", "caf\xC3\xA9"},
      {"4",
       std::string("ctl\x01"
                   "bell\x07"
                   "end",
                   12),
       "bad \xFF byte", "ok", "\xE2\x82\xAC"},
  };
  open(columns, rows, Cursor::Cached);
  const std::string target = dir.file("hostile.xml");
  ASSERT_EQ(writeTo(target), SQL_SUCCESS_WITH_INFO);
  // One warning for the document, naming the first column whose text had to change.
  EXPECT_EQ(states(stmt->m_errorList), (std::vector<std::string>{"01000"}));
  // Two columns of the second row are altered, but there is one record for the whole document.
  EXPECT_EQ(messages(), (std::vector<std::uint16_t>{1035}));
  EXPECT_NE(messageOf(stmt->m_errorList, 1).find("first name"), std::string::npos);

  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  ASSERT_EQ(doc.columns.size(), 5u);
  // A character that is not taken over is written as _x, four hexadecimal digits and an
  // underscore: a space becomes _x0020_. The code is that of the character, not of its bytes, so
  // the two UTF-8 bytes C3 B6 give _x00F6_. A column without a name is called C and its position,
  // here C3.
  EXPECT_EQ(doc.columns[0].name, "COUNT_x0028__x002A__x0029_");
  EXPECT_EQ(doc.columns[1].name, "first_x0020_name");
  EXPECT_EQ(doc.columns[2].name, "C3");
  EXPECT_EQ(doc.columns[3].name, "_x003C__x0026__x0022__x003E_");
  EXPECT_EQ(doc.columns[4].name, "Gr_x00F6__x00DF_e");
  ASSERT_EQ(doc.records.size(), 2u);
  const std::string fffd = "\xEF\xBF\xBD";
  // An XML parser turns a raw CR LF into a single LF. Reading both back means that the writer put
  // the carriage return into the document as a character reference.
  EXPECT_EQ(doc.records[0],
            (ParsedRecord{{"COUNT_x0028__x002A__x0029_", "3"},
                          {"first_x0020_name", "<a href=\"x\">&amp;</a>]]> it's"},
                          {"C3", "line1\r\nline2\ttab"},
                          {"_x003C__x0026__x0022__x003E_", "\xF0\x9F\x98\x80 \xE4\xB8\xAD"},
                          {"Gr_x00F6__x00DF_e", "caf\xC3\xA9"}}));
  // XML 1.0 allows the control characters 01 and 07 in no form, not even as references, so each is
  // replaced by U+FFFD. The byte FF, which cannot occur in UTF-8, gets the same.
  EXPECT_EQ(valueOf(doc.records[1], "first_x0020_name"), "ctl" + fffd + "bell" + fffd + "end");
  EXPECT_EQ(valueOf(doc.records[1], "C3"), "bad " + fffd + " byte");
  EXPECT_EQ(valueOf(doc.records[1], "Gr_x00F6__x00DF_e"), "\xE2\x82\xAC");
}

TEST_F(XmlResult, TextOfAnEightBitCodePageIsWrittenAsUtf8) {
  // The destructor resets the code page, so it is restored even when an ASSERT leaves the test
  // early and later tests do not run in ISO-8859-1.
  struct CodePage {
    CodePage() { cpTestSetCodePage(28591); }
    ~CodePage() { cpTestSetCodePage(0); }
  } latin1;
  // The driver's text and names in ISO-8859-1.
  open({{"Gr\xF6\xDF"
         "e",
         SQL_VARCHAR, 20},
        {"W", SQL_WVARCHAR, 20}},
       {{"caf\xE9 \xA7", "\xFC"}}, Cursor::Cached);
  const std::string target = dir.file("latin1.xml");
  ASSERT_EQ(writeTo(target), SQL_SUCCESS) << messageOf(stmt->m_errorList, 1);
  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  ASSERT_EQ(doc.records.size(), 1u);
  // Each byte of the code page becomes its UTF-8 pair: E9 gives C3 A9, A7 gives C2 A7 and FC gives
  // C3 BC. The column name is converted before its characters are escaped, so F6 gives _x00F6_.
  EXPECT_EQ(doc.records[0],
            (ParsedRecord{{"Gr_x00F6__x00DF_e", "caf\xC3\xA9 \xC2\xA7"}, {"W", "\xC3\xBC"}}));
}

TEST_F(XmlResult, AnEmptyResultAndALargeOne) {
  open(idAndName(), {}, Cursor::Cached);
  ASSERT_EQ(writeTo(dir.file("empty.xml")), SQL_SUCCESS);
  ParsedDocument doc = parseDocument(dir.file("empty.xml"));
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  // Without rows the document still describes its two columns.
  EXPECT_EQ(doc.columns.size(), 2u);
  EXPECT_TRUE(doc.records.empty());

  // 100,000 rows: they pass through the static cursor's and the writer's temporary stores.
  constexpr std::size_t kRows = 100000;
  stmt->script().generatedRows = kRows;
  // Rows are counted from 1, so row n is records[n - 1] later. Every thousandth name is NULL, and
  // the angle brackets make each other name need escaping.
  stmt->script().generator = [](std::size_t row, std::size_t column) -> std::optional<std::string> {
    if (column == 1) return std::to_string(row);
    if (row % 1000 == 0) return std::nullopt;
    return "name <" + std::to_string(row) + ">";
  };
  // The open cursor still belongs to the empty result. It is closed and the statement executed
  // again so that the generated rows are seen.
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_CLOSE), SQL_SUCCESS);
  execute();
  ASSERT_EQ(setType(2), SQL_SUCCESS);
  ASSERT_EQ(writeTo(dir.file("large.xml")), SQL_SUCCESS) << messageOf(stmt->m_errorList, 1);
  doc = parseDocument(dir.file("large.xml"));
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  ASSERT_EQ(doc.records.size(), kRows);
  // The sample takes the first row, the rows just before and at the first NULL name, one from the
  // middle, and the last, which is NULL as well because 100000 is a multiple of 1000.
  for (std::size_t row :
       {std::size_t{1}, std::size_t{999}, std::size_t{1000}, std::size_t{54321}, kRows}) {
    const ParsedRecord& record = doc.records[row - 1];
    EXPECT_EQ(valueOf(record, "ID"), std::to_string(row));
    EXPECT_EQ(valueOf(record, "NAME"),
              row % 1000 == 0 ? "<absent>" : "name <" + std::to_string(row) + ">");
  }
  // The empty result was written as type 1 and so has no .xsd beside it.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"empty.xml", "large.xml", "large.xsd"}));
}

TEST_F(XmlResult, TheAttributesNeedAStaticCursorOfAnExecutedStatementAndAName) {
  struct Case {
    const char* what;
    Cursor cursor;
    bool execute;
    std::uintptr_t type;
    const char* name;
    SQLINTEGER length;
    std::string state;
    std::vector<std::uint16_t> messages;
  };
  const std::string target = dir.file("t.xml");
  // Type 3 is accepted when it is set and refused with 1034 only when the document is to be
  // written. A missing name and a counted length of 0 are the same error, 1022.
  const Case cases[] = {
      {"forward-only", Cursor::ForwardOnly, true, 1, target.c_str(), SQL_NTS, "HY000", {6085}},
      {"keyset-driven", Cursor::Driver, true, 1, target.c_str(), SQL_NTS, "HY000", {6085}},
      {"not executed", Cursor::Cached, false, 1, target.c_str(), SQL_NTS, "24000", {0}},
      {"document type 3", Cursor::Cached, true, 3, target.c_str(), SQL_NTS, "HY000", {1034}},
      {"no name", Cursor::Cached, true, 1, nullptr, SQL_NTS, "HY000", {1022}},
      {"a length of 0", Cursor::Cached, true, 1, target.c_str(), 0, "HY000", {1022}},
  };
  // A new statement for each case keeps the cursor, the document type and the diagnostics of one
  // case out of the next.
  for (const Case& c : cases) {
    stmt->SQLFreeStmt(SQL_DROP);
    stmt = newStatement();
    stmt->script().columns = idAndName();
    stmt->script().rows = numberedRows(2);
    useCursor(c.cursor);
    if (c.execute) {
      ASSERT_EQ(
          stmt->SQLExecDirect(reinterpret_cast<SQLCHAR*>(const_cast<char*>("SELECT 1")), SQL_NTS),
          SQL_SUCCESS);
      if (c.type != 1) {
        ASSERT_EQ(setType(c.type), SQL_SUCCESS) << c.what;
      }
    }
    // The attribute is set directly because writeTo takes a std::string, which cannot stand for a
    // null name.
    const SQLRETURN rc =
        stmt->SQLSetStmtAttr(BASE_ATTR_XML_FILE, const_cast<char*>(c.name), c.length);
    EXPECT_EQ(rc, SQL_ERROR) << c.what;
    EXPECT_EQ(states(stmt->m_errorList), (std::vector<std::string>{c.state})) << c.what;
    EXPECT_EQ(messages(), c.messages) << c.what;
    // A refused write must leave nothing behind, not even an empty file.
    EXPECT_TRUE(dir.files().empty()) << c.what;
  }
  // The form is refused on a statement that cannot write either.
  useCursor(Cursor::ForwardOnly);
  EXPECT_EQ(setType(2), SQL_ERROR);
  // A counted name ends where its length says.
  useCursor(Cursor::Cached);
  stmt->SQLFreeStmt(SQL_DROP);
  stmt = newStatement();
  open(idAndName(), numberedRows(1), Cursor::Cached);
  // The counted length stops before "tail", so the file is t.xml and not t.xmltail.
  const std::string longer = target + "tail";
  ASSERT_EQ(writeTo(longer, static_cast<SQLINTEGER>(target.size())), SQL_SUCCESS);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"t.xml"}));
}

TEST_F(XmlResult, AFailingReadKeepsItsDiagnosticAndTheOldDocument) {
  // A static cursor the driver scrolls itself: every value is read from the driver.
  open(idAndName(), numberedRows(3), Cursor::Cached);
  // The mask takes effect when a cursor is opened, so the statement is closed and executed again
  // after the bit is cleared.
  conn.m_staticCursorMask &= ~kFrameworkStaticCursor;
  stmt->SQLFreeStmt(SQL_CLOSE);
  execute();
  ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 2), SQL_SUCCESS);
  const std::string target = dir.file("kept.xml");
  writeWhole(target, "old document");
  // The count starts from the calls made so far, so this must come after the positioning fetch.
  // Three rows of two columns are read in order, which makes the sixth call row 3, column 2.
  stmt->script().failAt["getData"] = stmt->calls("getData") + 6;  // row 3, column 2
  EXPECT_EQ(writeTo(target), SQL_ERROR);
  // The driver's own record explains the failure; the writer gave up without a record of its own.
  ASSERT_EQ(stmt->m_errorList.count(), 1u);
  EXPECT_EQ(stmt->m_errorList.errorAt(0)->nativeError(), TestStatement::kFailureCode);
  EXPECT_EQ(readWhole(target), "old document");
  // No partly written file remains beside the old document.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"kept.xml"}));
  // The cursor is back on row 2.
  EXPECT_EQ(rowNumber(), 2u);
  EXPECT_EQ(text(1), "2");
}

// Where the cursor stood before the write, it stands after it, and what the application bound
// is not written.
TEST_F(XmlResult, TheCursorStaysWhereItStoodAndTheBoundBuffersAreNotWritten) {
  struct Case {
    const char* what;
    SQLULEN rowset;
    // The lambdas capture the fixture and look up stmt when they are called, so they act on the
    // statement created for the current case.
    std::function<void()> position;
    SQLULEN rowNumber;       // SQL_ATTR_ROW_NUMBER afterwards, 0 for no current row
    SQLRETURN nextFetch;     // SQLFetchScroll(SQL_FETCH_NEXT) afterwards
    SQLINTEGER nextFirstId;  // the first row that fetch brings
  };
  // The position is checked in two ways: by the row number, and by the rowset that a following
  // SQL_FETCH_NEXT brings. From the rowset 3 to 4 the next one starts at 5, whichever of its rows
  // was current.
  const Case cases[] = {
      {"before the first row", 1, [] {}, 0, SQL_SUCCESS, 1},
      {"on row 3", 1,
       [this] { ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS); }, 3,
       SQL_SUCCESS, 4},
      {"on the second row of the rowset 3 to 4", 2,
       [this] {
         ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_ABSOLUTE, 3), SQL_SUCCESS);
         // The index counts from 0, so 1 is the second row of the rowset and the row number
         // becomes 4.
         stmt->m_rowInRowset = 1;
       },
       4, SQL_SUCCESS, 5},
      {"after the last row", 1,
       [this] {
         ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_LAST, 0), SQL_SUCCESS);
         ASSERT_EQ(stmt->SQLFetchScroll(SQL_FETCH_NEXT, 0), SQL_NO_DATA);
       },
       0, SQL_NO_DATA, -1},
  };
  for (const Case& c : cases) {
    stmt->SQLFreeStmt(SQL_DROP);
    stmt = newStatement();
    open(idAndName(), numberedRows(6), Cursor::Cached);
    SQLINTEGER ids[2] = {0, 0};
    SQLLEN lengths[2] = {0, 0};
    SQLUSMALLINT statuses[2] = {0, 0};
    SQLULEN fetched = 0;
    bind(1, SQL_C_SLONG, ids, sizeof ids[0], lengths);
    setRowsetSize(c.rowset);
    stmt->SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    stmt->SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    c.position();
    // What the application's buffers hold now must stay.
    ids[0] = ids[1] = -7;
    lengths[0] = lengths[1] = -7;
    statuses[0] = statuses[1] = 77;
    fetched = 77;
    ASSERT_EQ(writeTo(dir.file("pos.xml")), SQL_SUCCESS)
        << c.what << " " << messageOf(stmt->m_errorList, 1);
    EXPECT_EQ(ids[0], -7) << c.what;
    EXPECT_EQ(ids[1], -7) << c.what;
    EXPECT_EQ(lengths[0], -7) << c.what;
    EXPECT_EQ(statuses[0], 77) << c.what;
    EXPECT_EQ(statuses[1], 77) << c.what;
    EXPECT_EQ(fetched, 77u) << c.what;
    EXPECT_EQ(rowNumber(), c.rowNumber) << c.what;
    // This fetch uses the application's bindings again, so it also shows that the write left them
    // in force: ids[0] receives the new id.
    EXPECT_EQ(stmt->SQLFetchScroll(SQL_FETCH_NEXT, 0), c.nextFetch) << c.what;
    if (c.nextFetch == SQL_SUCCESS) {
      EXPECT_EQ(ids[0], c.nextFirstId) << c.what;
    }
    const ParsedDocument doc = parseDocument(dir.file("pos.xml"));
    ASSERT_TRUE(doc.wellFormed) << doc.errors;
    // The document holds the whole result, wherever the cursor stood.
    EXPECT_EQ(doc.records.size(), 6u) << c.what;
    // The statement outlives this pass of the loop, but the arrays do not, so the pointers to them
    // are taken back before they go out of scope.
    stmt->SQLSetStmtAttr(SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    stmt->SQLSetStmtAttr(SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    stmt->SQLFreeStmt(SQL_UNBIND);
  }
}

}  // namespace
