// Cursor names: the names an application may set, reading them into buffers of every size, the
// names the framework generates, and one name per connection in any letter case, for the
// duplicate check and the lookup alike.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desc_fixture.h"

namespace {

SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

class CursorNames : public StatementTest {
 protected:
  // The statement's cursor name as SQLGetCursorName reads it ("" with an error).
  std::string nameOf(TestStatement* statement) {
    char buffer[64] = {};
    SQLSMALLINT length = -1;
    if (statement->SQLGetCursorName(reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length) !=
        SQL_SUCCESS) {
      return "";
    }
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(buffer)));
    return buffer;
  }
  // The name the framework's rule gives a statement: "SQL_CUR" and the handle's four low bytes from
  // the least significant, as hexadecimal digits.
  static std::string expectedGenerated(const void* handle) {
    const auto address = reinterpret_cast<std::uintptr_t>(handle);
    std::string name = "SQL_CUR";
    for (int byte = 0; byte < 4; ++byte) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X",
                    static_cast<unsigned>((address >> (8 * byte)) & 0xFF));
      name += digits;
    }
    return name;
  }
  static std::string lowered(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  BaseStatement* find(const char* name) {
    return conn.findStmtByCursorName(
        NxSubString(name, static_cast<std::uint32_t>(std::strlen(name))));
  }
};

TEST_F(CursorNames, AnApplicationNameIsOneToEighteenBytesOutsideTheReservedPrefixes) {
  struct Case {
    const char* name;
    SQLSMALLINT length;
    const char* state;  // "" accepted
    const char* kept;   // the name then read back
  };
  const char* eighteen = "ABCDEFGHIJKLMNOPQR";
  const Case cases[] = {
      {"MyCursor", SQL_NTS, "", "MyCursor"},
      {eighteen, SQL_NTS, "", eighteen},
      {"ABCDEFGHIJKLMNOPQRS", SQL_NTS, "34000", nullptr},
      {"ABCDEFGHIJKLMNOPQRS", 18, "", eighteen},
      {"SQL_CURSOR1", SQL_NTS, "34000", nullptr},
      {"SQLCUR", SQL_NTS, "34000", nullptr},
      {"SQLCURSOR", 6, "34000", nullptr},
      // The prefixes are reserved in upper case only.
      {"sql_cur1", SQL_NTS, "", "sql_cur1"},
      {"SQLCU", SQL_NTS, "", "SQLCU"},
      {"SQL_CU", SQL_NTS, "", "SQL_CU"},
      {"abcdef", 3, "", "abc"},
      // A NUL byte ends the name.
      {"ab\0cd", 5, "", "ab"},
      {"x", 1, "", "x"},
      {"", SQL_NTS, "HY090", nullptr},
      {"abc", 0, "HY090", nullptr},
      {"abc", -1, "HY090", nullptr},
      {"abc", -5, "HY090", nullptr},
      {nullptr, SQL_NTS, "HY009", nullptr},
      {nullptr, 4, "HY009", nullptr},
  };
  std::string current;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.name != nullptr ? c.name : "(null)") << " " << c.length);
    const SQLRETURN rc = stmt->SQLSetCursorName(text(c.name), c.length);
    if (c.state[0] == '\0') {
      EXPECT_EQ(rc, SQL_SUCCESS);
      current = c.kept;
    } else {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(firstState(stmt->m_errorList), c.state);
    }
    // A refused name leaves the one before.
    EXPECT_EQ(nameOf(stmt), current);
  }
}

TEST_F(CursorNames, ANameBelongsToOneStatementOfTheConnectionInAnyLetterCase) {
  TestStatement* other = newStatement();
  TestStatement* unnamed = newStatement();
  ASSERT_EQ(stmt->SQLSetCursorName(text("MyCursor"), SQL_NTS), SQL_SUCCESS);
  for (const char* taken : {"MyCursor", "mycursor", "MYCURSOR"}) {
    SCOPED_TRACE(taken);
    EXPECT_EQ(other->SQLSetCursorName(text(taken), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(firstState(other->m_errorList), "34000");
  }
  // The refused names left it with none of its own: it answers the one it is given.
  EXPECT_EQ(nameOf(other), expectedGenerated(other));
  // The holder may name itself again, in another case too.
  EXPECT_EQ(stmt->SQLSetCursorName(text("MyCursor"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(stmt->SQLSetCursorName(text("MYcursor"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(nameOf(stmt), "MYcursor");
  ASSERT_EQ(other->SQLSetCursorName(text("Other"), SQL_NTS), SQL_SUCCESS);

  // The lookup compares as the duplicate check does: the whole name, without regard to case.
  EXPECT_EQ(find("mycursor"), stmt);
  EXPECT_EQ(find("MYCURSOR"), stmt);
  EXPECT_EQ(find("OTHER"), other);
  EXPECT_EQ(find("mycurso"), nullptr);
  EXPECT_EQ(find("mycursor1"), nullptr);
  EXPECT_EQ(find(""), nullptr);
  const char16_t wide[] = u"myCURSOR";
  NxSubString wideName(reinterpret_cast<const char*>(wide), 8);
  wideName.m_flags |= NxSubString::WideText;
  EXPECT_EQ(conn.findStmtByCursorName(wideName), stmt);
  wideName.m_length = 7;
  EXPECT_EQ(conn.findStmtByCursorName(wideName), nullptr);

  // A freed statement's name is free again; a renamed statement's old name too.
  ASSERT_EQ(other->SQLSetCursorName(text("Third"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(find("other"), nullptr);
  ASSERT_EQ(stmt->SQLFreeStmt(SQL_DROP), SQL_SUCCESS);
  stmt = nullptr;
  EXPECT_EQ(find("mycursor"), nullptr);
  EXPECT_EQ(unnamed->SQLSetCursorName(text("mycursor"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(find("MyCursor"), unnamed);
  // A statement of another connection may have the same name.
  TestDriver elsewhere;
  BaseStatement* foreign = nullptr;
  ASSERT_EQ(elsewhere.connection.allocStatement(&foreign), NxSuccess);
  EXPECT_EQ(foreign->SQLSetCursorName(text("MYCURSOR"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(find("mycursor"), unnamed);
}

// An ODBC 3 statement that was only allocated answers the name its execution would give it,
// and keeps it; for an ODBC 2 application it has no name yet.
TEST_F(CursorNames, AnUnnamedStatementAnswersItsGeneratedNameUnlessTheApplicationIsOdbc2) {
  SQLSMALLINT length = -1;
  EXPECT_EQ(stmt->SQLGetCursorName(nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(nameOf(stmt), expectedGenerated(stmt));
  ASSERT_EQ(stmt->generateCursorName(), NxSuccess);
  EXPECT_EQ(nameOf(stmt), expectedGenerated(stmt));
  EXPECT_EQ(find(expectedGenerated(stmt).c_str()), stmt);

  TestDriver odbc2;
  ASSERT_EQ(
      odbc2.env.SQLSetEnvAttr(SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0),
      SQL_SUCCESS);
  BaseStatement* old = nullptr;
  ASSERT_EQ(odbc2.connection.allocStatement(&old), NxSuccess);
  char buffer[16] = "xxxxxxxxxxxxxxx";
  length = -1;
  EXPECT_EQ(old->SQLGetCursorName(reinterpret_cast<SQLCHAR*>(buffer), sizeof buffer, &length),
            SQL_ERROR);
  EXPECT_EQ(firstState(old->m_errorList), "HY015");
  EXPECT_EQ(length, -1);
  EXPECT_STREQ(buffer, "xxxxxxxxxxxxxxx");
  EXPECT_EQ(old->m_cursorName, nullptr);
}

TEST_F(CursorNames, TheNameIsReadIntoBuffersOfEverySize) {
  SQLSMALLINT length = -1;
  ASSERT_EQ(stmt->SQLSetCursorName(text("Cursor08"), SQL_NTS), SQL_SUCCESS);
  struct Case {
    SQLSMALLINT bufferLength;
    SQLRETURN rc;
    const char* written;  // the buffer's text; null: nothing written
  };
  const Case cases[] = {
      {9, SQL_SUCCESS, "Cursor08"},           // exact fit with the terminator
      {8, SQL_SUCCESS_WITH_INFO, "Cursor0"},  // one short
      {5, SQL_SUCCESS_WITH_INFO, "Curs"},    {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bufferLength);
    std::vector<char> buffer(16, 'x');
    length = -1;
    EXPECT_EQ(
        stmt->SQLGetCursorName(reinterpret_cast<SQLCHAR*>(buffer.data()), c.bufferLength, &length),
        c.rc);
    EXPECT_EQ(length, 8);
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(firstState(stmt->m_errorList), "01004");
    }
    const std::size_t used = c.written != nullptr ? std::strlen(c.written) + 1 : 0;
    if (c.written != nullptr) {
      EXPECT_STREQ(buffer.data(), c.written);
    }
    // Nothing beyond the buffer length.
    for (std::size_t i = used; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 'x') << i;
  }
  // Only the length; a negative buffer length is refused.
  length = -1;
  EXPECT_EQ(stmt->SQLGetCursorName(nullptr, 0, &length), SQL_SUCCESS);
  EXPECT_EQ(length, 8);
  char buffer[16] = {};
  EXPECT_EQ(stmt->SQLGetCursorName(reinterpret_cast<SQLCHAR*>(buffer), -1, &length), SQL_ERROR);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY090");
}

TEST_F(CursorNames, AGeneratedNameIsTheHandlesAndUniqueInTheConnection) {
  // What an execution with a result does.
  ASSERT_EQ(stmt->generateCursorName(), NxSuccess);
  const std::string generated = nameOf(stmt);
  EXPECT_EQ(generated.size(), 15u);
  EXPECT_EQ(generated, expectedGenerated(stmt));
  // A statement with a name keeps it.
  ASSERT_EQ(stmt->generateCursorName(), NxSuccess);
  EXPECT_EQ(nameOf(stmt), generated);
  TestStatement* named = newStatement();
  ASSERT_EQ(named->SQLSetCursorName(text("Mine"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(named->generateCursorName(), NxSuccess);
  EXPECT_EQ(nameOf(named), "Mine");
  // Nobody else may take a generated name, in whatever case it is written.
  EXPECT_EQ(named->SQLSetCursorName(text(lowered(generated).c_str()), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(firstState(named->m_errorList), "34000");

  // A statement whose address gives a name another statement already holds (on a 64-bit
  // system two addresses can share their low four bytes) gets another one.
  TestStatement* second = newStatement();
  const std::string taken = lowered(expectedGenerated(second));
  ASSERT_EQ(named->SQLSetCursorName(text(taken.c_str()), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(second->generateCursorName(), NxSuccess);
  const std::string own = nameOf(second);
  EXPECT_EQ(own.size(), 15u);
  EXPECT_EQ(own.rfind("SQL_CUR", 0), 0u);
  EXPECT_NE(lowered(own), taken);
  EXPECT_NE(own, generated);
  EXPECT_EQ(find(taken.c_str()), named);
  EXPECT_EQ(find(own.c_str()), second);
}

TEST_F(CursorNames, NoMemoryForANameKeepsTheOldOne) {
  ASSERT_EQ(stmt->SQLSetCursorName(text("Before"), SQL_NTS), SQL_SUCCESS);
  ramTestFailNth(1);
  EXPECT_EQ(stmt->SQLSetCursorName(text("After"), SQL_NTS), SQL_ERROR);
  ramTestFailNth(0);
  EXPECT_EQ(firstState(stmt->m_errorList), "HY001");
  EXPECT_EQ(nameOf(stmt), "Before");
  TestStatement* other = newStatement();
  ramTestFailNth(1);
  EXPECT_EQ(other->generateCursorName(), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(other->m_cursorName, nullptr);
}

}  // namespace
