// The catalog result values computed from the dictionary rows: types, sizes and codes where
// the dictionary speaks Oracle, the catalog value, and the procedure arguments' columns.
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "or8catalog_values.h"
#include "or8stmt.h"
#include "or8typeinfo.h"

namespace {

// A dictionary row of texts, numbers and NULLs, from column 1.
class Row : public Or8CatalogRow {
 public:
  using Cell = std::variant<std::monostate, std::string, std::int32_t>;
  explicit Row(std::vector<Cell> cells) : m_cells(std::move(cells)) {}
  Or8RowValue column(std::uint16_t column) const override {
    Or8RowValue value;
    if (column == 0 || column > m_cells.size()) return value;
    const Cell& cell = m_cells[column - 1];
    if (const auto* text = std::get_if<std::string>(&cell)) {
      value = {text->data(), static_cast<std::uint32_t>(text->size()), false, false};
    } else if (const auto* number = std::get_if<std::int32_t>(&cell)) {
      value = {reinterpret_cast<const char*>(number), 4, false, true};
    }
    return value;
  }

 private:
  std::vector<Cell> m_cells;
};

const Row::Cell NUL{};

// What a value reads as: "null", its text, or its number.
std::string shown(const Or8CatalogValue& value) {
  switch (value.kind) {
    case Or8CatalogValue::Null:
      return "null";
    case Or8CatalogValue::Text:
      return "'" + std::string(value.text, value.length) + "'";
    case Or8CatalogValue::Overloads:
      return "overloads " + std::to_string(value.number);
    default:
      return std::to_string(value.number);
  }
}

std::string valueOf(BaseCatalogKind kind, std::uint16_t column, const Row& row,
                    const Or8CatalogFacts& facts = {}) {
  return shown(or8CatalogValue(kind, column, row, facts));
}

// A SQLColumns row: owner, table, column, type, length, precision, scale, nullable, remarks,
// default, position.
Row columnRow(const char* type, std::int32_t length, Row::Cell precision, Row::Cell scale,
              const char* nullable = "Y") {
  return Row({std::string("SCOTT"), std::string("T"), std::string("C"), std::string(type), length,
              precision, scale, std::string(nullable), NUL, NUL, 4});
}

TEST(Or8CatalogValues, ColumnsTypesAndSizes) {
  struct Case {
    const char* name;
    Row row;
    bool wide;
    // DATA_TYPE, TYPE_NAME, COLUMN_SIZE, DECIMAL_DIGITS
    const char* expected[4];
  };
  const Case cases[] = {
      {"NUMBER without precision",
       columnRow("NUMBER", 22, NUL, NUL),
       false,
       {"8", "'NUMBER'", "null", "null"}},
      {"NUMBER(10,2)", columnRow("NUMBER", 22, 10, 2), false, {"3", "'NUMBER'", "10", "2"}},
      {"NUMBER(*,0)", columnRow("NUMBER", 22, NUL, 0), false, {"3", "'NUMBER'", "38", "0"}},
      {"FLOAT", columnRow("FLOAT", 22, 126, NUL), false, {"8", "'NUMBER'", "null", "null"}},
      {"VARCHAR2 of length 0",
       columnRow("VARCHAR2", 0, NUL, NUL),
       false,
       {"12", "'VARCHAR2'", "128", "null"}},
      {"VARCHAR2(14)",
       columnRow("VARCHAR2", 14, NUL, NUL),
       false,
       {"12", "'VARCHAR2'", "14", "null"}},
      {"wide NVARCHAR2",
       columnRow("NVARCHAR2", 20, NUL, NUL),
       true,
       {"-9", "'NVARCHAR2'", "20", "null"}},
      {"CHAR(13)", columnRow("CHAR", 13, NUL, NUL), false, {"1", "'CHAR'", "13", "null"}},
      {"wide CHAR", columnRow("CHAR", 13, NUL, NUL), true, {"-8", "'CHAR'", "13", "null"}},
      {"DATE", columnRow("DATE", 7, NUL, NUL), false, {"93", "'DATE'", "19", "null"}},
      {"LONG", columnRow("LONG", 0, NUL, NUL), false, {"-1", "'LONG'", "2147483647", "null"}},
      {"wide CLOB",
       columnRow("CLOB", 4000, NUL, NUL),
       true,
       {"-10", "'CLOB'", "2147483647", "null"}},
      {"BLOB", columnRow("BLOB", 4000, NUL, NUL), false, {"-4", "'BLOB'", "2147483647", "null"}},
      {"RAW(16)", columnRow("RAW", 16, NUL, NUL), false, {"-3", "'RAW'", "16", "null"}},
      {"ROWID in its text form",
       columnRow("ROWID", 10, NUL, NUL),
       false,
       {"12", "'ROWID'", "18", "null"}},
      {"a type without an ODBC form",
       columnRow("XMLTYPE", 2000, NUL, NUL),
       false,
       {"0", "'UNKNOWN'", "null", "null"}},
  };
  for (const Case& c : cases) {
    Or8CatalogFacts facts;
    facts.types.wide = c.wide;
    const std::uint16_t columns[] = {5, 6, 7, 9};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(valueOf(BaseCatalogColumns, columns[i], c.row, facts), c.expected[i])
          << c.name << ", column " << columns[i];
    }
  }
}

TEST(Or8CatalogValues, ColumnsOtherColumns) {
  Or8CatalogFacts facts;
  facts.catalog = "FAR";
  Row row({std::string("SCOTT"), std::string("EMP"), std::string("SAL"), std::string("NUMBER"), 22,
           7, 2, std::string("N"), std::string("Monthly pay"), std::string("0"), 3});
  const char* expected[19] = {
      nullptr, "'FAR'", "'SCOTT'",       "'EMP'", "'SAL'", "3",    "'NUMBER'", "7", "null", "2",
      "null",  "0",     "'Monthly pay'", "'0'",   "null",  "null", "null",     "3", "null"};
  for (std::uint16_t column = 1; column <= 18; ++column) {
    EXPECT_EQ(valueOf(BaseCatalogColumns, column, row, facts), expected[column]) << column;
  }
  EXPECT_EQ(valueOf(BaseCatalogColumns, 11, columnRow("DATE", 7, NUL, NUL, "Y")), "1");
}

TEST(Or8CatalogValues, TablesTypesTrimmingAndModes) {
  struct Case {
    Row row;
    const char* schema;
    const char* name;
    const char* type;
  };
  const Case cases[] = {
      {Row({std::string("SYS"), std::string("DUAL"), std::string("TABLE"), NUL}), "'SYS'", "'DUAL'",
       "'SYSTEM TABLE'"},
      {Row({std::string("SYSTEM  "), std::string("HELP "), std::string("TABLE"), NUL}), "'SYSTEM'",
       "'HELP'", "'SYSTEM TABLE'"},
      {Row({std::string("SYS"), std::string("ALL_USERS"), std::string("VIEW"), NUL}), "'SYS'",
       "'ALL_USERS'", "'VIEW'"},
      {Row({std::string("SYSMAN"), std::string("T"), std::string("TABLE"), NUL}), "'SYSMAN'", "'T'",
       "'TABLE'"},
      {Row({std::string("PUBLIC"), std::string("S"), std::string("SYNONYM"), NUL}), "'PUBLIC'",
       "'S'", "'SYNONYM'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(valueOf(BaseCatalogTables, 1, c.row), "''");
    EXPECT_EQ(valueOf(BaseCatalogTables, 2, c.row), c.schema);
    EXPECT_EQ(valueOf(BaseCatalogTables, 3, c.row), c.name);
    EXPECT_EQ(valueOf(BaseCatalogTables, 4, c.row), c.type) << c.name;
    EXPECT_EQ(valueOf(BaseCatalogTables, 5, c.row), "null");
  }
  Or8CatalogFacts schemas;
  schemas.tablesMode = BaseTablesSchemas;
  const Row schema({std::string("HR  ")});
  EXPECT_EQ(valueOf(BaseCatalogTables, 1, schema, schemas), "null");
  EXPECT_EQ(valueOf(BaseCatalogTables, 2, schema, schemas), "'HR'");
  EXPECT_EQ(valueOf(BaseCatalogTables, 3, schema, schemas), "null");
  Or8CatalogFacts catalogs;
  catalogs.tablesMode = BaseTablesCatalogs;
  EXPECT_EQ(valueOf(BaseCatalogTables, 1, Row({NUL}), catalogs), "''");
  EXPECT_EQ(valueOf(BaseCatalogTables, 1, Row({std::string("FAR")}), catalogs), "'FAR'");
  EXPECT_EQ(valueOf(BaseCatalogTables, 2, Row({std::string("FAR")}), catalogs), "null");
}

TEST(Or8CatalogValues, ForeignKeyDeleteRules) {
  struct Case {
    Row::Cell rule;
    const char* odbc3;
    const char* odbc2;
  };
  const Case cases[] = {
      {std::string("CASCADE"), "0", "0"},        {std::string("SET NULL"), "2", "2"},
      {std::string("NO ACTION"), "3", "1"},      {std::string("no action"), "3", "1"},
      {std::string("RESTRICT"), "null", "null"}, {NUL, "null", "null"},
  };
  for (const Case& c : cases) {
    const Row row({std::string("SCOTT"), std::string("DEPT"), std::string("DEPTNO"),
                   std::string("HR"), std::string("EMP"), std::string("DEPT_ID"), 1, c.rule,
                   std::string("FK_DEPT"), std::string("PK_DEPT")});
    Or8CatalogFacts facts;
    facts.catalog = "L";
    const char* expected[14] = {nullptr, "'L'",   "'SCOTT'",   "'DEPT'",    "'DEPTNO'",
                                "'L'",   "'HR'",  "'EMP'",     "'DEPT_ID'", "1",
                                "null",  c.odbc3, "'FK_DEPT'", "'PK_DEPT'"};
    for (std::uint16_t column = 1; column <= 13; ++column) {
      EXPECT_EQ(valueOf(BaseCatalogForeignKeys, column, row, facts), expected[column]) << column;
    }
    facts.odbc2 = true;
    EXPECT_EQ(valueOf(BaseCatalogForeignKeys, 11, row, facts), c.odbc2);
  }
}

TEST(Or8CatalogValues, StatisticsKeysAndSpecialColumns) {
  const Row index({std::string("SCOTT"), std::string("EMP"), std::string("N"), std::string("SCOTT"),
                   std::string("EMP_NAME"), 3, 2, std::string("SAL")});
  const Row unique({std::string("SCOTT"), std::string("EMP"), std::string("U"),
                    std::string("SCOTT"), std::string("PK"), 3, 1, std::string("EMPNO")});
  const Row table({std::string("SCOTT"), std::string("EMP"), NUL, NUL, NUL, 0, 0, NUL});
  const char* expected[3][14] = {{nullptr, "''", "'SCOTT'", "'EMP'", "1", "null", "'EMP_NAME'", "3",
                                  "2", "'SAL'", "'A'", "null", "null", "null"},
                                 {nullptr, "''", "'SCOTT'", "'EMP'", "0", "null", "'PK'", "3", "1",
                                  "'EMPNO'", "'A'", "null", "null", "null"},
                                 {nullptr, "''", "'SCOTT'", "'EMP'", "null", "null", "null", "0",
                                  "0", "null", "null", "null", "null", "null"}};
  const Row* rows[] = {&index, &unique, &table};
  for (int r = 0; r < 3; ++r) {
    for (std::uint16_t column = 1; column <= 13; ++column) {
      EXPECT_EQ(valueOf(BaseCatalogStatistics, column, *rows[r]), expected[r][column])
          << "row " << r << " column " << column;
    }
  }
  const Row key({std::string("SCOTT"), std::string("DEPT"), std::string("DEPTNO"), 1,
                 std::string("PK_DEPT")});
  const char* keyColumns[] = {"''", "'SCOTT'", "'DEPT'", "'DEPTNO'", "1", "'PK_DEPT'"};
  for (std::uint16_t column = 1; column <= 6; ++column) {
    EXPECT_EQ(valueOf(BaseCatalogPrimaryKeys, column, key), keyColumns[column - 1]);
  }
  const char* special[] = {"1", "'ROWID'", "12", "'ROWID'", "18", "18", "null", "2"};
  for (std::uint16_t column = 1; column <= 8; ++column) {
    EXPECT_EQ(valueOf(BaseCatalogSpecialColumns, column, Row({})), special[column - 1]);
  }
}

TEST(Or8CatalogValues, ProceduresRemarksAndType) {
  struct Case {
    Row::Cell instr;
    Row::Cell overloads;
    const char* remarks;
    const char* type;
  };
  const Case cases[] = {
      {std::string("1"), std::string("1"), "null", "1"},
      {std::string("0"), std::string("3"), "overloads 3", "2"},
      {std::string("0"), std::string("2"), "overloads 2", "2"},
      {std::string("1"), NUL, "null", "1"},
  };
  for (const Case& c : cases) {
    const Row row({std::string("SCOTT"), std::string("EMP_PKG.PAY"), c.instr, c.overloads});
    EXPECT_EQ(valueOf(BaseCatalogProcedures, 2, row), "'SCOTT'");
    EXPECT_EQ(valueOf(BaseCatalogProcedures, 3, row), "'EMP_PKG.PAY'");
    for (std::uint16_t column : {4, 5, 6}) {
      EXPECT_EQ(valueOf(BaseCatalogProcedures, column, row), "null");
    }
    EXPECT_EQ(valueOf(BaseCatalogProcedures, 7, row), c.remarks);
    EXPECT_EQ(valueOf(BaseCatalogProcedures, 8, row), c.type);
  }
}

Or8ProcArgument argument(const char* name, std::uint8_t direction, std::uint16_t type,
                         std::int16_t precision, std::int16_t scale, std::uint32_t length,
                         char radix) {
  Or8ProcArgument entry;
  entry.direction = direction;
  entry.radix = radix;
  std::strcpy(entry.name, name);
  entry.nameLength = static_cast<std::uint16_t>(std::strlen(name));
  entry.oracleType = type;
  entry.precision = precision;
  entry.scale = scale;
  entry.dataLength = length;
  return entry;
}

TEST(Or8CatalogValues, ProcedureColumnsFromTheWalk) {
  Or8TypeInfoRow rows[13];
  Or8CatalogFacts facts;
  facts.types.rows = rows;
  facts.types.rowCount = or8ChooseTypeInfo(false, false, rows);
  facts.procedureName = "EMP_PKG.PAY";
  facts.position = 2;
  struct Case {
    Or8ProcArgument entry;
    bool small;
    // COLUMN_NAME ... NULLABLE (4 to 12)
    const char* expected[9];
  };
  const Case cases[] = {
      {argument("", 1, Or8Type::Number, 7, 2, 22, '1'),
       false,
       {"'RETURN_VALUE'", "5", "3", "'NUMBER'", "7", "9", "2", "10", "1"}},
      {argument("P_ID", 0, Or8Type::Number, 38, 0, 22, '1'),
       false,
       {"'P_ID'", "1", "3", "'NUMBER'", "38", "39", "0", "10", "1"}},
      {argument("P_NAME", 0, Or8Type::Varchar2, 0, 0, 10, 0),
       false,
       {"'P_NAME'", "1", "12", "'VARCHAR2'", "10", "4000", "0", "null", "1"}},
      {argument("P_NAME", 2, Or8Type::Varchar2, 0, 0, 0, 0),
       true,
       {"'P_NAME'", "2", "12", "'VARCHAR2'", "999", "999", "0", "null", "1"}},
      {argument("P_OUT", 1, Or8Type::Date, 0, 0, 7, 0),
       false,
       {"'P_OUT'", "4", "93", "'DATE'", "19", "7", "0", "null", "1"}},
  };
  for (const Case& c : cases) {
    facts.argument = &c.entry;
    facts.types.smallProcColVarchar = c.small;
    const Row row({std::string("SCOTT"), std::string("EMP_PKG"), std::string("PACKAGE")});
    EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, 1, row, facts), "''");
    EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, 2, row, facts), "'SCOTT'");
    EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, 3, row, facts), "'EMP_PKG.PAY'");
    for (std::uint16_t column = 4; column <= 12; ++column) {
      EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, column, row, facts), c.expected[column - 4])
          << c.entry.name << ", column " << column;
    }
    EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, 18, row, facts), "2");
    for (std::uint16_t column : {13, 14, 15, 16, 17, 19}) {
      EXPECT_EQ(valueOf(BaseCatalogProcedureColumns, column, row, facts), "null");
    }
  }
}

}  // namespace
