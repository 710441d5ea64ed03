// SQLGetTypeInfo: from the connection's type table (every type and one type, the order within a
// type and its reversal, ODBC 2 date and time codes, the escape braces, resource texts, the NULL
// pattern of each kind of type) and from the driver's query, and the errors.
#include "catalog/basecatalog_typeinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptor/basetypeinfo.h"
#include "catalog_fixture.h"

namespace {

using Flags = std::uint16_t;
constexpr Flags kUnsigned = BaseTypeInfoFlags::Unsigned;
constexpr Flags kCase = BaseTypeInfoFlags::CaseSensitive;
constexpr Flags kMoney = BaseTypeInfoFlags::FixedPrecScale;
constexpr Flags kAuto = BaseTypeInfoFlags::AutoUnique;

// The driver's types, in its order: two of them VARCHAR.
const BaseTypeInfoRow kTypes[] = {
    {"VARCHAR2", 0, SQL_VARCHAR, 4000, "'", "'", 7001, SQL_NULLABLE, SQL_SEARCHABLE, kCase, 0, 0,
     0},
    {"NUMBER", 7002, SQL_DECIMAL, 38, nullptr, nullptr, 7003, SQL_NULLABLE, SQL_PRED_BASIC, kMoney,
     -84, 127, 0},
    {"TIMESTAMP", 0, SQL_TYPE_TIMESTAMP, 29, "{ts '", "'}", 0, SQL_NULLABLE, SQL_SEARCHABLE, 0, 0,
     9, 0},
    {"COUNTER", 0, SQL_INTEGER, 10, nullptr, nullptr, 0, SQL_NO_NULLS, SQL_PRED_BASIC,
     kUnsigned | kAuto, 0, 0, 0},
    {"NVARCHAR", 0, SQL_VARCHAR, 2000, "N'", "'", 0, SQL_NULLABLE, SQL_SEARCHABLE, 0, 0, 0, 0},
    {"INTERVAL DAY TO MINUTE", 0, SQL_INTERVAL_DAY_TO_MINUTE, 12, "'", "'", 0, SQL_NULLABLE,
     SQL_PRED_BASIC, 0, 0, 0, 9},
    {"DATE", 0, SQL_TYPE_DATE, 10, "{d '", "'}", 0, SQL_NULLABLE, SQL_SEARCHABLE, 0, 0, 0, 0}};

class TypeInfo : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    conn.m_typeInfoTable = kTypes;
    conn.m_typeInfoCount = static_cast<std::uint16_t>(std::size(kTypes));
    conn.resourceTexts[7001] = "max length";
    conn.resourceTexts[7002] = "Zahl";
    conn.resourceTexts[7003] = "precision,scale";
  }
  // TYPE_NAME of every row.
  std::vector<std::string> typeNames(SQLSMALLINT type) {
    EXPECT_EQ(stmt->SQLGetTypeInfo(type), SQL_SUCCESS);
    std::vector<std::string> names = column(readAll(19), 1);
    EXPECT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    return names;
  }
};

TEST_F(TypeInfo, EveryTypeInDataTypeOrderAndOneType) {
  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
  expectDeclared(
      {"TYPE_NAME", "DATA_TYPE", "COLUMN_SIZE", "LITERAL_PREFIX", "LITERAL_SUFFIX", "CREATE_PARAMS",
       "NULLABLE", "CASE_SENSITIVE", "SEARCHABLE", "UNSIGNED_ATTRIBUTE", "FIXED_PREC_SCALE",
       "AUTO_UNIQUE_VALUE", "LOCAL_TYPE_NAME", "MINIMUM_SCALE", "MAXIMUM_SCALE", "SQL_DATA_TYPE",
       "SQL_DATETIME_SUB", "NUM_PREC_RADIX", "INTERVAL_PRECISION"},
      {12, 5, 4, 12, 12, 12, 5, 5, 5, 5, 5, 5, 12, 5, 5, 5, 5, 4, 5},
      {0, 0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1});
  EXPECT_EQ(stmt->calls("getTypeInfo"), 0);
  EXPECT_NE(stmt->m_cursorName, nullptr);
  const CatalogRows rows = readAll(19);
  EXPECT_EQ(column(rows, 1),
            (std::vector<std::string>{"NUMBER", "COUNTER", "VARCHAR2", "NVARCHAR", "DATE",
                                      "TIMESTAMP", "INTERVAL DAY TO MINUTE"}));
  EXPECT_EQ(column(rows, 2), (std::vector<std::string>{"3", "4", "12", "12", "91", "93", "109"}));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  EXPECT_EQ(typeNames(SQL_VARCHAR), (std::vector<std::string>{"VARCHAR2", "NVARCHAR"}));
  // A type of ODBC the server lacks: an empty result.
  EXPECT_TRUE(typeNames(SQL_BIGINT).empty());
  EXPECT_TRUE(typeNames(SQL_GUID).empty());
  // The reverse order of the entries of one type.
  conn.m_workArounds2 = 0x4;
  EXPECT_EQ(typeNames(SQL_VARCHAR), (std::vector<std::string>{"NVARCHAR", "VARCHAR2"}));
  EXPECT_EQ(typeNames(SQL_ALL_TYPES).front(), "NUMBER");
}

TEST_F(TypeInfo, TheValuesOfEachKindOfType) {
  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
  const CatalogRows rows = readAll(19);
  ASSERT_EQ(rows.size(), 7u);
  const auto all = [](const CatalogRow& row) {
    std::string text;
    for (const auto& value : row) text += value.value_or("~") + "|";
    return text;
  };
  EXPECT_EQ(all(rows[0]), "NUMBER|3|38|~|~|precision,scale|1|0|2|0|1|0|Zahl|-84|127|3|~|10|~|");
  EXPECT_EQ(all(rows[1]), "COUNTER|4|10|~|~|~|0|0|2|1|0|1|~|0|0|4|~|10|~|");
  // A character type: no sign, no auto-unique, no scales, no datetime code, no radix.
  EXPECT_EQ(all(rows[2]), "VARCHAR2|12|4000|'|'|max length|1|1|3|~|0|~|~|~|~|12|~|~|~|");
  EXPECT_EQ(all(rows[4]), "DATE|91|10|{d '|'}|~|1|0|3|~|0|~|~|~|~|9|1|~|~|");
  EXPECT_EQ(all(rows[5]), "TIMESTAMP|93|29|{ts '|'}|~|1|0|3|~|0|~|~|0|9|9|3|~|~|");
  EXPECT_EQ(all(rows[6]), "INTERVAL DAY TO MINUTE|109|12|'|'|~|1|0|2|~|0|~|~|0|0|10|9|~|9|");
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // The escape's braces for the date and time literals only.
  conn.m_workArounds2 = 0x200;
  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
  const CatalogRows braced = readAll(19);
  EXPECT_EQ(column(braced, 4), (std::vector<std::string>{"~", "~", "'", "N'", "{", "{", "'"}));
  EXPECT_EQ(column(braced, 5), (std::vector<std::string>{"~", "~", "'", "'", "}", "}", "'"}));
}

TEST_F(TypeInfo, Odbc2AndOdbc3CodesOfTheDateAndTimeTypes) {
  setOdbc2(true);
  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_TIMESTAMP), SQL_SUCCESS);
  const CatalogRows rows = readAll(19);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "TIMESTAMP");
  EXPECT_EQ(rows[0][1], "11");  // DATA_TYPE in the ODBC 2 code
  EXPECT_EQ(rows[0][15], "9");  // SQL_DATA_TYPE stays SQL_DATETIME
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  // Every type: the ODBC 2 codes sort the rows.
  EXPECT_EQ(typeNames(SQL_ALL_TYPES),
            (std::vector<std::string>{"NUMBER", "COUNTER", "DATE", "TIMESTAMP", "VARCHAR2",
                                      "NVARCHAR", "INTERVAL DAY TO MINUTE"}));

  setOdbc2(false);
  EXPECT_EQ(stmt->SQLGetTypeInfo(SQL_TIMESTAMP), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY004");
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(typeNames(SQL_TYPE_TIMESTAMP), (std::vector<std::string>{"TIMESTAMP"}));
}

TEST_F(TypeInfo, TypesOutsideOdbcAreRefusedWhenNoRowHasThem) {
  struct Case {
    SQLSMALLINT type;
    const char* state;  // nullptr: an empty result
  };
  const Case cases[] = {{-100, "HYC00"}, {-99, "HY004"}, {-12, "HY004"}, {-11, nullptr},
                        {-1, nullptr},   {11, "HY004"},  {13, "HY004"},  {90, "HY004"},
                        {94, "HY004"},   {100, "HY004"}, {113, nullptr}, {114, "HY004"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const SQLRETURN rc = stmt->SQLGetTypeInfo(c.type);
    if (c.state == nullptr) {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_TRUE(readAll(19).empty());
      ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), c.state);
    }
  }
  // An empty table answers SQL_ALL_TYPES with an error, as no row exists.
  conn.m_typeInfoCount = 0;
  EXPECT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY004");
}

TEST_F(TypeInfo, WithoutATypeTableTheDriversQueryAnswers) {
  conn.m_typeInfoTable = nullptr;
  // TYPE_NAME ... INTERVAL_PRECISION; SQL_DATA_TYPE and SQL_DATETIME_SUB are derived, not read.
  stmt->catalogRows = rowsOf({{"B", "12", "10", "'", "'", "len", "1", "1", "3", "~", "0", "~", "~",
                               "~", "~", "77", "77", "~", "~"},
                              {"N", "2", "38", "~", "~", "~", "1", "0", "2", "0", "0", "0", "Zahl",
                               "0", "30", "77", "77", "10", "~"},
                              {"A", "12", "20", "'", "'", "~", "1", "1", "3", "~", "0", "~", "~",
                               "~", "~", "77", "77", "~", "~"}});
  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_VARCHAR), SQL_SUCCESS);
  EXPECT_EQ(stmt->typeInfoAsked, SQL_VARCHAR);
  const CatalogRows rows = readAll(19);
  // Rows of another type are dropped; the others keep the driver's order.
  ASSERT_EQ(column(rows, 1), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(rows[0][15], "12");
  EXPECT_EQ(rows[0][16], std::nullopt);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  ASSERT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_SUCCESS);
  const CatalogRows every = readAll(19);
  ASSERT_EQ(column(every, 1), (std::vector<std::string>{"N", "B", "A"}));
  EXPECT_EQ(every[0][17], "10");
  EXPECT_EQ(every[0][12], "Zahl");
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // The ODBC 2 code reaches the driver as the ODBC 3 code; a hook still executing resumes.
  setOdbc2(true);
  stmt->script().pending["getTypeInfo"] = 1;
  EXPECT_EQ(stmt->SQLGetTypeInfo(SQL_DATE), SQL_STILL_EXECUTING);
  EXPECT_EQ(stmt->SQLGetTypeInfo(SQL_DATE), SQL_SUCCESS);
  EXPECT_EQ(stmt->typeInfoAsked, SQL_TYPE_DATE);
  EXPECT_TRUE(readAll(19).empty());
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // The driver's failure fails the call.
  stmt->script().failAt["getTypeInfo"] = stmt->calls("getTypeInfo") + 1;
  EXPECT_EQ(stmt->SQLGetTypeInfo(SQL_ALL_TYPES), SQL_ERROR);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
}

}  // namespace
