// SQLProcedures and SQLProcedureColumns: the declared columns, the patterns, the order, the
// numbering of parameters without an ordinal (with the column pattern and return values), the
// values derived from the data type, and the errors.
#include "catalog/basecatalog_procedures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace {

// A row of the driver's procedure-column query: procedure, column, column type, data type,
// size, digits, ordinal; nullability and IS_NULLABLE as the tests need them.
std::vector<std::string> paramRow(const std::string& procedure, const std::string& name,
                                  const std::string& columnType, const std::string& dataType,
                                  const std::string& size, const std::string& ordinal,
                                  const std::string& digits = "~",
                                  const std::string& nullable = "1",
                                  const std::string& isNullable = "~") {
  return {"C",  "S", procedure, name,    columnType, dataType, "T" + dataType,
          size, "~", digits,    "~",     nullable,   "~",      "~",
          "~",  "~", "~",       ordinal, isNullable};
}

class Procedures : public CatalogTest {
 protected:
  SQLRETURN procedures(const char* schema, const char* procedure) {
    return stmt->SQLProcedures(sqlText("C"), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(procedure),
                               SQL_NTS);
  }
  SQLRETURN procedureColumns(const char* procedure, const char* column) {
    return stmt->SQLProcedureColumns(sqlText("C"), SQL_NTS, sqlText("S"), SQL_NTS,
                                     sqlText(procedure), SQL_NTS, sqlText(column), SQL_NTS);
  }
  // PROCEDURE_NAME.COLUMN_NAME:ORDINAL_POSITION of every row.
  static std::vector<std::string> names(const CatalogRows& rows) {
    std::vector<std::string> out;
    for (const CatalogRow& row : rows) {
      out.push_back(row[2].value_or("~") + "." + row[3].value_or("~") + ":" +
                    row[17].value_or("~"));
    }
    return out;
  }
};

TEST_F(Procedures, ProceduresAreFilteredAndOrderedWithoutCounts) {
  stmt->catalogRows = rowsOf({{"C", "S", "PB", "9", "9", "9", "r", "2"},
                              {"C", "S", "PA", "~", "~", "~", "~", "~"},
                              {"C", "X", "PC", "~", "~", "~", "~", "1"},
                              {"C", "S", "QA", "~", "~", "~", "~", "1"}});
  ASSERT_EQ(procedures("S", "P%"), SQL_SUCCESS);
  expectDeclared({"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "NUM_INPUT_PARAMS",
                  "NUM_OUTPUT_PARAMS", "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"},
                 {12, 12, 12, 4, 4, 4, 12, 5}, {1, 1, 0, 1, 1, 1, 1, 1});
  const CatalogRows rows = readAll(8);
  ASSERT_EQ(rows.size(), 2u);
  // The counts are never known, whatever the driver's query holds; a missing type is unknown.
  EXPECT_EQ(rows[0], (CatalogRow{"C", "S", "PA", std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, "0"}));
  EXPECT_EQ(rows[1],
            (CatalogRow{"C", "S", "PB", std::nullopt, std::nullopt, std::nullopt, "r", "2"}));
}

TEST_F(Procedures, ParametersWithoutOrdinalsAreNumberedPerProcedure) {
  stmt->catalogRows =
      rowsOf({paramRow("F", "RET", "5", "4", "10", "~"), paramRow("F", "A", "1", "4", "10", "~"),
              paramRow("F", "B", "4", "4", "10", "~"), paramRow("F", "COL", "3", "4", "10", "~"),
              paramRow("G", "X", "2", "4", "10", "~"), paramRow("G", "Y", "1", "4", "10", "7")});
  ASSERT_EQ(procedureColumns("%", nullptr), SQL_SUCCESS);
  // The return value keeps 0 and uses up no number; the result column sorts after the
  // parameters; a given ordinal stays.
  EXPECT_EQ(names(readAll(19)),
            (std::vector<std::string>{"F.RET:0", "F.A:1", "F.B:2", "F.COL:3", "G.X:1", "G.Y:7"}));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // A column pattern that rejects the first parameters leaves the others their real positions.
  ASSERT_EQ(procedureColumns("%", "B%"), SQL_SUCCESS);
  EXPECT_EQ(names(readAll(19)), (std::vector<std::string>{"F.B:2"}));
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  // A pattern that matches no parameter of a procedure leaves the procedure out.
  ASSERT_EQ(procedureColumns("%", "Y"), SQL_SUCCESS);
  EXPECT_EQ(names(readAll(19)), (std::vector<std::string>{"G.Y:7"}));
}

TEST_F(Procedures, ColumnTypesSortReturnValueParametersResultColumnsOthers) {
  stmt->catalogRows = rowsOf(
      {paramRow("P", "OTHER", "0", "4", "10", "1"), paramRow("P", "RES", "3", "4", "10", "1"),
       paramRow("P", "OUT", "4", "4", "10", "3"), paramRow("P", "INOUT", "2", "4", "10", "2"),
       paramRow("P", "IN", "1", "4", "10", "1"), paramRow("P", "RET", "5", "4", "10", "~")});
  ASSERT_EQ(procedureColumns("P", nullptr), SQL_SUCCESS);
  EXPECT_EQ(names(readAll(19)), (std::vector<std::string>{"P.RET:0", "P.IN:1", "P.INOUT:2",
                                                          "P.OUT:3", "P.RES:1", "P.OTHER:1"}));
}

TEST_F(Procedures, ValuesDerivedFromTheDataType) {
  expectDeclared({}, {}, {});  // nothing declared before the call
  stmt->catalogRows = rowsOf({paramRow("P", "IV", "1", "109", "6", "1", "0", "0"),
                              paramRow("P", "TS", "1", "93", "23", "2", "3", "1"),
                              paramRow("P", "VC", "1", "12", "20", "3", "~", "2"),
                              paramRow("P", "NUM", "1", "2", "10", "4", "2", "1", "no")});
  ASSERT_EQ(procedureColumns("P", nullptr), SQL_SUCCESS);
  expectDeclared(
      {"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE",
       "DATA_TYPE", "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS", "NUM_PREC_RADIX",
       "NULLABLE", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE", "SQL_DATETIME_SUB",
       "CHAR_OCTET_LENGTH", "ORDINAL_POSITION", "IS_NULLABLE"},
      {12, 12, 12, 12, 5, 5, 12, 4, 4, 5, 5, 5, 12, 12, 5, 5, 4, 5, 12},
      {1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1});
  const CatalogRows rows = readAll(19);
  ASSERT_EQ(rows.size(), 4u);
  // DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, SQL_DATA_TYPE,
  // SQL_DATETIME_SUB, CHAR_OCTET_LENGTH, IS_NULLABLE.
  const auto derived = [](const CatalogRow& row) {
    std::string text;
    for (std::size_t c : {6, 8, 9, 10, 11, 15, 16, 17, 19}) text += row[c - 1].value_or("~") + " ";
    return text;
  };
  // INTERVAL DAY TO MINUTE: SQL_INTERVAL and its code 9; the driver's radix (none: 0).
  EXPECT_EQ(derived(rows[0]), "109 6 28 0 0 10 9 ~ NO ");
  EXPECT_EQ(derived(rows[1]), "93 23 16 3 ~ 9 3 ~ YES ");
  EXPECT_EQ(derived(rows[2]), "12 20 20 ~ ~ 12 ~ 20  ");
  // The driver's IS_NULLABLE is kept.
  EXPECT_EQ(derived(rows[3]), "2 10 12 2 10 2 ~ ~ no ");
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);

  // ODBC 2 applications see the ODBC 2 timestamp code in DATA_TYPE only.
  setOdbc2(true);
  ASSERT_EQ(procedureColumns("P", "TS"), SQL_SUCCESS);
  EXPECT_EQ(derived(readAll(19)[0]), "11 23 16 3 ~ 9 3 ~ YES ");
}

TEST_F(Procedures, Errors) {
  EXPECT_EQ(procedureColumns("P", "THIRTYONE_CHARACTERS_IS_TOO_LNG"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  EXPECT_EQ(stmt->calls("executeProcCols"), 0);
  EXPECT_EQ(procedures("S", "THIRTYONE_CHARACTERS_IS_TOO_LNG"), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
  // A null name is no restriction outside SQL_ATTR_METADATA_ID, and HY009 under it.
  stmt->catalogRows = rowsOf({{"C", "S", "P", "~", "~", "~", "~", "1"}});
  ASSERT_EQ(stmt->SQLProcedures(nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS);
  EXPECT_EQ(readAll(8).size(), 1u);
  ASSERT_EQ(stmt->SQLCloseCursor(), SQL_SUCCESS);
  stmt->m_stmtOptions.flags |= BaseStmtOptions::MetadataId;
  EXPECT_EQ(stmt->SQLProcedures(sqlText("C"), SQL_NTS, sqlText("S"), SQL_NTS, nullptr, 0),
            SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY009");
  stmt->m_stmtOptions.flags &= ~BaseStmtOptions::MetadataId;
  // A read failing in the middle of the rows fails the call cleanly.
  stmt->catalogRows =
      rowsOf({paramRow("P", "A", "1", "4", "10", "~"), paramRow("P", "B", "1", "4", "10", "~")});
  stmt->script().failAt["getData"] = stmt->calls("getData") + 25;
  EXPECT_EQ(procedureColumns("P", nullptr), SQL_ERROR);
  EXPECT_EQ(stmt->m_state, BaseStmtAllocated);
  EXPECT_EQ(stmt->m_catalogInfo, nullptr);
}

}  // namespace
