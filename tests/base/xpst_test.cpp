// The XML writer on its own: documents of both types with a column of every SQL type it writes,
// read back by a real XML parser; the frame of an empty result; the operations out of order and
// with bad arguments; and the files after every failure (the target untouched, no temporary file
// left), with the document replaced only by a successful close.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "diag_fixture.h"
#include "xml_fixture.h"
#include "xml/xpst.h"

namespace {

// One value handed to the row store: bytes, or NULL.
struct StoreValue {
  std::string bytes;
  bool isNull = false;
};

template <typename T>
StoreValue raw(const T& value) {
  return {std::string(reinterpret_cast<const char*>(&value), sizeof value), false};
}
StoreValue text(const std::string& value) { return {value, false}; }
StoreValue null() { return {{}, true}; }

XPstColumn column(const char* name, std::int32_t type, SQLULEN length = 0,
                  std::int16_t nullable = SQL_NULLABLE, bool isUnsigned = false,
                  std::int16_t precision = 0, std::int16_t scale = 0) {
  XPstColumn c;
  c.name = const_cast<char*>(name);
  c.sqlType = type;
  c.length = length;
  c.nullable = nullable;
  c.isUnsigned = isUnsigned;
  c.precision = precision;
  c.scale = scale;
  return c;
}

class XmlWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    NxErrorKeeper::setErrorList(&list.list);
    ASSERT_FALSE(dir.path().empty());
  }
  void TearDown() override { NxErrorKeeper::giveUpErrorList(); }

  // Numbers the columns as the statement does and writes the whole document.
  XPstStatus write(const std::string& target, std::uint32_t type, std::vector<XPstColumn> columns,
                   const std::vector<std::vector<StoreValue>>& rows) {
    for (std::size_t i = 0; i < columns.size(); ++i)
      columns[i].number = static_cast<std::uint16_t>(i + 1);
    XPstPersist* writer = nullptr;
    XPstStatus status = xpstOpen(target.c_str(), type, &writer);
    if (status != XPstSuccess) return status;
    status = xpstWriteSchema(writer, columns.data(), static_cast<std::uint32_t>(columns.size()));
    XPstTempData* store = nullptr;
    if (status == XPstSuccess) status = xpstTempCreate(&store);
    for (const auto& row : rows) {
      for (const StoreValue& value : row) {
        if (status != XPstSuccess) break;
        status = value.isNull ? xpstTempAdd(store, nullptr, -1)
                              : xpstTempAdd(store, value.bytes.data(),
                                            static_cast<std::int64_t>(value.bytes.size()));
      }
    }
    if (status == XPstSuccess)
      status = xpstWriteData(writer, store, static_cast<std::uint32_t>(rows.size()));
    if (status == XPstSuccess) {
      status = xpstClose(writer);
    } else {
      EXPECT_EQ(xpstAbort(writer), XPstSuccess);
    }
    EXPECT_EQ(xpstTempDelete(store), XPstSuccess);
    return status;
  }
  // The message numbers of the records posted, in order.
  std::vector<std::uint16_t> messages() {
    std::vector<std::uint16_t> numbers;
    for (std::uint32_t i = 0; i < list.list.count(); ++i)
      numbers.push_back(list.list.errorAt(i)->messageNumber());
    return numbers;
  }

  StubConnection connection;
  CurrentList list{&connection};
  BaseResources resources;
  ScratchDir dir;
};

// Every SQL type the writer knows, with what the schema says of it and a value's text.
struct TypeCase {
  XPstColumn column;
  StoreValue value;
  ParsedColumn schema;  // without the name
  std::string text;
};

std::vector<TypeCase> everyType() {
  SQL_DATE_STRUCT date{2024, 2, 29};
  SQL_TIME_STRUCT time{7, 5, 9};
  SQL_TIMESTAMP_STRUCT stamp{1999, 12, 31, 23, 59, 58, 500000000};
  const std::int32_t intValue = -2147483647 - 1;
  const std::uint32_t uintValue = 4294967295u;
  const std::int16_t shortValue = -32768;
  const std::uint16_t ushortValue = 65535;
  const std::int8_t tinyValue = -128;
  const std::uint8_t utinyValue = 255;
  const std::int64_t bigValue = -9223372036854775807LL - 1;
  const std::uint64_t ubigValue = 18446744073709551615ULL;
  const unsigned char bit = 1;
  const float real = 0.1f;
  const double dbl = 1234.5;
  const double flt = 1e20;
  return {
      {column("C", SQL_CHAR, 5), text("ab"), {"", "0", "-", "string", "length=5"}, "ab   "},
      {column("WC", SQL_WCHAR, 3),
       text("\xC3\xA9"),
       {"", "0", "-", "string", "length=3"},
       "\xC3\xA9  "},
      {column("V", SQL_VARCHAR, 20), text("ab "), {"", "0", "-", "string", "maxLength=20"}, "ab "},
      {column("WV", SQL_WVARCHAR, 10), text("x"), {"", "0", "-", "string", "maxLength=10"}, "x"},
      {column("L", SQL_LONGVARCHAR, 2147483647),
       text("long"),
       {"", "0", "string", "-", ""},
       "long"},
      {column("WL", SQL_WLONGVARCHAR, 1073741823), text("w"), {"", "0", "string", "-", ""}, "w"},
      {column("N", SQL_NUMERIC, 0, SQL_NULLABLE, false, 10, 2),
       text("-12.50"),
       {"", "0", "-", "decimal", "precision=10,scale=2"},
       "-12.50"},
      {column("D", SQL_DECIMAL, 0, SQL_NULLABLE, false, 38, 0),
       text("7"),
       {"", "0", "-", "decimal", "precision=38,scale=0"},
       "7"},
      {column("I", SQL_INTEGER), raw(intValue), {"", "0", "int", "-", ""}, "-2147483648"},
      {column("UI", SQL_INTEGER, 0, SQL_NULLABLE, true),
       raw(uintValue),
       {"", "0", "unsignedInt", "-", ""},
       "4294967295"},
      {column("S", SQL_SMALLINT), raw(shortValue), {"", "0", "short", "-", ""}, "-32768"},
      {column("US", SQL_SMALLINT, 0, SQL_NULLABLE, true),
       raw(ushortValue),
       {"", "0", "unsignedShort", "-", ""},
       "65535"},
      {column("T", SQL_TINYINT), raw(tinyValue), {"", "0", "byte", "-", ""}, "-128"},
      {column("UT", SQL_TINYINT, 0, SQL_NULLABLE, true),
       raw(utinyValue),
       {"", "0", "unsignedByte", "-", ""},
       "255"},
      {column("B", SQL_BIGINT), raw(bigValue), {"", "0", "long", "-", ""}, "-9223372036854775808"},
      {column("UB", SQL_BIGINT, 0, SQL_NULLABLE, true),
       raw(ubigValue),
       {"", "0", "unsignedLong", "-", ""},
       "18446744073709551615"},
      {column("BT", SQL_BIT, 0, SQL_NO_NULLS), raw(bit), {"", "1", "boolean", "-", ""}, "true"},
      {column("R", SQL_REAL), raw(real), {"", "0", "float", "-", ""}, ".1"},
      {column("DB", SQL_DOUBLE), raw(dbl), {"", "0", "double", "-", ""}, "1234.5"},
      {column("F", SQL_FLOAT), raw(flt), {"", "0", "double", "-", ""}, "1E20"},
      {column("DT", SQL_TYPE_DATE), raw(date), {"", "0", "date", "-", ""}, "2024-02-29"},
      {column("TM", SQL_TYPE_TIME), raw(time), {"", "0", "time", "-", ""}, "07:05:09"},
      {column("TS", SQL_TYPE_TIMESTAMP),
       raw(stamp),
       {"", "0", "timeInstant", "-", ""},
       "1999-12-31T23:59:58"},
      {column("BN", SQL_BINARY, 3),
       text("\x0A"),
       {"", "0", "-", "binary", "encoding=hex,length=3"},
       "0A0000"},
      {column("VB", SQL_VARBINARY, 8),
       text(std::string("\x00\xFF\x10", 3)),
       {"", "0", "-", "binary", "encoding=hex,maxLength=8"},
       "00FF10"},
      {column("LB", SQL_LONGVARBINARY, 2147483647),
       text("\xAB"),
       {"", "0", "-", "binary", "encoding=hex"},
       "AB"},
  };
}

class XmlDocumentTypes : public XmlWriter, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(XmlDocumentTypes, EveryTypeItsSchemaAndItsValueAndNullsLeaveNoElement) {
  const std::uint32_t type = GetParam();
  std::vector<TypeCase> cases = everyType();
  std::vector<XPstColumn> columns;
  std::vector<StoreValue> values;
  std::vector<StoreValue> nulls;
  for (const TypeCase& c : cases) {
    columns.push_back(c.column);
    values.push_back(c.value);
    // The one column that does not allow NULL keeps its value.
    nulls.push_back(c.column.nullable == SQL_NO_NULLS ? c.value : null());
  }
  const std::string target = dir.file("rs.out.xml");
  ASSERT_EQ(write(target, type, columns, {values, nulls}), XPstSuccess) << messageOf(list.list, 1);
  EXPECT_EQ(list.list.count(), 0u);

  // The data file and, for type 2, the schema by the name up to the first "."; nothing else.
  EXPECT_EQ(dir.files(), type == 1 ? (std::vector<std::string>{"rs.out.xml"})
                                   : (std::vector<std::string>{"rs.out.xml", "rs.xsd"}));
  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  EXPECT_EQ(doc.declaration, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  EXPECT_EQ(doc.rootName, "table");
  EXPECT_EQ(doc.rootNamespace, type == 1 ? kSchemaNamespace : kRecordSetNamespace);
  EXPECT_EQ(doc.location, std::string(kRecordSetNamespace) + (type == 1 ? " rs.xml" : " rs.xsd"));
  EXPECT_EQ(doc.schemaFile, type == 1 ? "-" : "rs.xsd");

  ASSERT_EQ(doc.columns.size(), cases.size());
  ASSERT_EQ(doc.records.size(), 2u);
  ASSERT_EQ(doc.records[0].size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ParsedColumn expected = cases[i].schema;
    expected.name = cases[i].column.name;
    EXPECT_EQ(doc.columns[i], expected);
    EXPECT_EQ(doc.records[0][i].first, cases[i].column.name);
    EXPECT_EQ(doc.records[0][i].second, cases[i].text) << cases[i].column.name;
  }
  // The second row: only the column that does not allow NULL has an element.
  ASSERT_EQ(doc.records[1].size(), 1u);
  EXPECT_EQ(doc.records[1][0], (std::pair<std::string, std::string>{"BT", "true"}));
}

INSTANTIATE_TEST_SUITE_P(Types, XmlDocumentTypes, ::testing::Values(1u, 2u));

TEST_F(XmlWriter, AnEmptyResultIsTheFrameWithoutRecords) {
  const std::string target = dir.file("empty.xml");
  ASSERT_EQ(write(target, 1, {column("ID", SQL_INTEGER, 10, SQL_NO_NULLS)}, {}), XPstSuccess);
  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  EXPECT_EQ(doc.columns, (std::vector<ParsedColumn>{{"ID", "1", "int", "-", ""}}));
  EXPECT_TRUE(doc.records.empty());
  // Lines 1 to 21 and 23 to 24 of the one-file document, each ending with CR LF.
  const std::string ns = kSchemaNamespace;
  const std::string rs = kRecordSetNamespace;
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<table xmlns=\"" +
      ns +
      "\"\r\n"
      "       xmlns:xsi=\"" +
      ns +
      "-instance\"\r\n"
      "       xmlns:rs =\"" +
      rs +
      "\"\r\n"
      "       targetNamespace=\"" +
      rs +
      "\"\r\n"
      "       xsi:schemaLocation=\"" +
      rs +
      " empty.xml\">\r\n"
      "    <schema elementFormDefault=\"qualified\"\r\n"
      "            attributeFormDefault=\"qualified\">\r\n"
      "        <element name=\"table\" type=\"rs:tableType\"/>\r\n"
      "        <complexType name=\"tableType\">\r\n"
      "            <element ref=\"schema\"/>\r\n"
      "            <element name=\"data\" type=\"rs:dataType\"/>\r\n"
      "        </complexType>\r\n"
      "        <complexType name=\"dataType\">\r\n"
      "            <element name=\"record\" minOccurs=\"0\" maxOccurs=\"unbounded\" type=\"rs:recordType\"/>\r\n"
      "        </complexType>\r\n"
      "        <complexType name=\"recordType\">\r\n"
      "            <element name=\"ID\" minOccurs=\"1\" type=\"int\"/>\r\n"
      "        </complexType>\r\n"
      "    </schema>\r\n"
      "    <data>\r\n"
      "    </data>\r\n"
      "</table>\r\n";
  EXPECT_EQ(readWhole(target), expected);
}

TEST_F(XmlWriter, TheTwoFileFormKeepsTheCaseOfTheTargetAndEncodesItsNameInTheLocation) {
  ScratchDir& d = dir;
  ASSERT_EQ(mkdir(d.file("Out Dir").c_str(), 0700), 0);
  const std::string target = d.file("Out Dir/My R&S.Data.XML");
  ASSERT_EQ(write(target, 2, {column("A", SQL_VARCHAR, 4)}, {{text("1")}}), XPstSuccess);
  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  EXPECT_EQ(doc.location, std::string(kRecordSetNamespace) + " My%20R%26S.xsd");
  EXPECT_EQ(readWhole(d.file("Out Dir/My R&S.xsd")).substr(0, 8), "<schema ");
  EXPECT_EQ(doc.columns.size(), 1u);
  ASSERT_EQ(unlink(d.file("Out Dir/My R&S.xsd").c_str()), 0);
  ASSERT_EQ(unlink(target.c_str()), 0);
}

// Calls out of order and bad arguments: the message, the result, and no file left behind.
TEST_F(XmlWriter, RefusesBadArgumentsAndCallsOutOfOrder) {
  XPstColumn id = column("ID", SQL_INTEGER);
  XPstPersist* writer = nullptr;
  const std::string target = dir.file("t.xml");

  struct Case {
    const char* what;
    std::function<XPstStatus()> call;
    XPstStatus result;
    std::vector<std::uint16_t> messages;
  };
  std::vector<Case> cases = {
      {"no name", [&] { return xpstOpen(nullptr, 1, &writer); }, XPstFailure, {1022}},
      {"empty name", [&] { return xpstOpen("", 1, &writer); }, XPstFailure, {1022}},
      {"no out pointer", [&] { return xpstOpen(target.c_str(), 1, nullptr); }, XPstFailure, {1022}},
      {"document type 0",
       [&] { return xpstOpen(target.c_str(), 0, &writer); },
       XPstFailure,
       {1034}},
      {"document type 3",
       [&] { return xpstOpen(target.c_str(), 3, &writer); },
       XPstFailure,
       {1034}},
      {"a directory",
       [&] { return xpstOpen((dir.path() + "/").c_str(), 1, &writer); },
       XPstFailure,
       {1022}},
      {"the schema would be the data file",
       [&] { return xpstOpen(dir.file("rs.xsd").c_str(), 2, &writer); },
       XPstFailure,
       {1022}},
      {"no such directory",
       [&] { return xpstOpen(dir.file("none/t.xml").c_str(), 1, &writer); },
       XPstFailure,
       {1501, 1016}},
      {"schema without a writer",
       [&] { return xpstWriteSchema(nullptr, &id, 1); },
       XPstFailure,
       {1022}},
      {"data without a writer",
       [&] { return xpstWriteData(nullptr, nullptr, 0); },
       XPstFailure,
       {1022}},
      {"close without a writer", [&] { return xpstClose(nullptr); }, XPstFailure, {1022}},
      {"abort without a writer", [&] { return xpstAbort(nullptr); }, XPstFailure, {1022}},
      {"store without an out pointer",
       [&] { return xpstTempCreate(nullptr); },
       XPstFailure,
       {1022}},
      {"value without a store", [&] { return xpstTempAdd(nullptr, "a", 1); }, XPstFailure, {1022}},
  };
  for (const Case& c : cases) {
    list.list.clear();
    writer = reinterpret_cast<XPstPersist*>(1);
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(messages(), c.messages) << c.what;
    if (writer != reinterpret_cast<XPstPersist*>(1)) {
      EXPECT_EQ(writer, nullptr) << c.what;
    }
    EXPECT_TRUE(dir.files().empty()) << c.what;
  }

  // The states: data and close need the schema, the schema comes once.
  list.list.clear();
  ASSERT_EQ(xpstOpen(target.c_str(), 1, &writer), XPstSuccess);
  XPstTempData* store = nullptr;
  ASSERT_EQ(xpstTempCreate(&store), XPstSuccess);
  EXPECT_EQ(xpstTempAdd(store, nullptr, 3), XPstFailure);
  EXPECT_EQ(xpstTempAdd(store, "a", -2), XPstFailure);
  EXPECT_EQ(xpstWriteSchema(writer, &id, 0), XPstFailure);
  EXPECT_EQ(xpstWriteData(writer, store, 0), XPstWrongState);
  EXPECT_EQ(messages(), (std::vector<std::uint16_t>{1022, 1022, 1022, 1009}));
  list.list.clear();
  ASSERT_EQ(xpstWriteSchema(writer, &id, 1), XPstSuccess);
  EXPECT_EQ(xpstWriteSchema(writer, &id, 1), XPstWrongState);
  EXPECT_EQ(messages(), (std::vector<std::uint16_t>{1001}));
  // Only the temporary data file exists until the close.
  ASSERT_EQ(dir.files().size(), 1u);
  EXPECT_EQ(dir.files()[0].substr(0, 3), "xps");
  EXPECT_EQ(dir.files()[0].substr(9), ".xml");
  EXPECT_EQ(xpstAbort(writer), XPstSuccess);
  EXPECT_EQ(xpstTempDelete(store), XPstSuccess);
  EXPECT_TRUE(dir.files().empty());
}

// A failure at any step leaves the document that was there, and nothing else.
TEST_F(XmlWriter, AFailureLeavesTheOldDocumentAndNoTemporaryFile) {
  const std::string target = dir.file("kept.xml");
  const std::string schema = dir.file("kept.xsd");
  struct Case {
    const char* what;
    std::vector<XPstColumn> columns;
    std::vector<std::vector<StoreValue>> rows;
    std::vector<std::uint16_t> messages;
  };
  XPstColumn guid = column("G", SQL_GUID, 36);
  XPstColumn interval = column("IV", SQL_INTERVAL_DAY, 2);
  const std::vector<Case> cases = {
      {"NULL where none is allowed",
       {column("A", SQL_VARCHAR, 5), column("K", SQL_INTEGER, 0, SQL_NO_NULLS)},
       {{text("a"), raw(std::int32_t{1})}, {text("b"), null()}},
       {1032, 1012}},
      {"a GUID column", {column("A", SQL_VARCHAR, 5), guid}, {}, {1023, 1005}},
      {"an interval column", {interval}, {}, {1023, 1005}},
      {"a value of the wrong size", {column("I", SQL_INTEGER)}, {{text("12")}}, {1026, 1012}},
      {"fewer values than rows", {column("A", SQL_VARCHAR, 5)}, {{text("a")}, {}}, {1011}},
  };
  for (std::uint32_t type : {1u, 2u}) {
    for (const Case& c : cases) {
      writeWhole(target, "old document");
      writeWhole(schema, "old schema");
      list.list.clear();
      std::vector<std::vector<StoreValue>> rows = c.rows;
      const XPstStatus status = write(target, type, c.columns, c.rows);
      EXPECT_EQ(status, XPstFailure) << c.what;
      EXPECT_EQ(messages(), c.messages) << c.what << " type " << type;
      EXPECT_EQ(readWhole(target), "old document") << c.what;
      EXPECT_EQ(readWhole(schema), "old schema") << c.what;
      EXPECT_EQ(dir.files(), (std::vector<std::string>{"kept.xml", "kept.xsd"})) << c.what;
    }
  }
  // The same document written whole replaces both files.
  list.list.clear();
  ASSERT_EQ(write(target, 2, {column("A", SQL_VARCHAR, 5)}, {{text("new")}}), XPstSuccess);
  const ParsedDocument doc = parseDocument(target);
  ASSERT_TRUE(doc.wellFormed) << doc.errors;
  ASSERT_EQ(doc.records.size(), 1u);
  EXPECT_EQ(doc.records[0][0].second, "new");
  EXPECT_NE(readWhole(schema), "old schema");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"kept.xml", "kept.xsd"}));
}

TEST_F(XmlWriter, ARenameThatFailsLeavesNoTemporaryFile) {
  // The target is a directory that is not empty: rename cannot replace it.
  ASSERT_EQ(mkdir(dir.file("busy.xml").c_str(), 0700), 0);
  writeWhole(dir.file("busy.xml/inside"), "x");
  EXPECT_EQ(write(dir.file("busy.xml"), 1, {column("A", SQL_VARCHAR, 5)}, {{text("a")}}),
            XPstFailure);
  EXPECT_EQ(messages(), (std::vector<std::uint16_t>{30042, 1014}));
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"busy.xml"}));
  EXPECT_EQ(readWhole(dir.file("busy.xml/inside")), "x");
  unlink(dir.file("busy.xml/inside").c_str());
}

}  // namespace
