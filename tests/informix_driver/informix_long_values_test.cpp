// Long values through the unixODBC Driver Manager against the Informix simulator: every C type
// (SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY) with every character and binary SQL type into CLOB,
// BLOB, TEXT, BYTE, LVARCHAR and VARCHAR columns, bound whole and sent at execution in pieces,
// each row read back byte for byte; and hexadecimal text of an odd number of digits for binary
// columns.
//
// What an application means by a value is ODBC's: for a character SQL type the text (wide text
// in the 8-bit code set of the process, here UTF-8; SQL_C_BINARY its bytes as they are), for a
// binary SQL type the bytes (text as pairs of hexadecimal digits). A large-object column stores
// exactly that. A character column stores it as its text, or refuses it before anything reaches
// the server: a NUL byte (22018), more bytes than the column holds (22001).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ifx_fixture.h"

using ifxtest::directString;
using ifxtest::dsnSim;
using odbctest::Connection;
using odbctest::firstRecord;
using odbctest::stmtDiag;
using odbctest::text;

namespace {

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ifxtest::IfxEnvironment);

// A column type under test: `piece` is the protocol's piece of its values (1024 for TEXT and
// BYTE, 32000 for a smart large object's transfer), `most` the bytes a character column holds
// (0 for a large object).
struct ColumnCase {
  const char* name;
  const char* type;
  std::size_t piece;
  std::size_t most;
};

void PrintTo(const ColumnCase& column, std::ostream* out) { *out << column.type; }

const ColumnCase kColumns[] = {
    {"clob", "clob", 32000, 0},
    {"blob", "blob", 32000, 0},
    {"text", "text", 1024, 0},
    {"byte", "byte", 1024, 0},
    {"lvarchar", "lvarchar(4000)", 1024, 4000},
    {"varchar", "varchar(255)", 255, 255},
};

// UTF-8 text of exactly `bytes` bytes, of one-, two- and three-byte characters that change
// along the text.
std::string textOf(std::size_t bytes) {
  static const char* const kChars[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xC3\x9F"};  // é € ß
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i) {
    std::string next = i % 2 == 0 ? std::string(1, static_cast<char>('a' + (i / 2) % 26))
                                  : std::string(kChars[(i / 2) % 3]);
    if (out.size() + next.size() > bytes) next = "z";
    out += next;
  }
  return out;
}

// `bytes` bytes of every value, NUL (first at 219) and 0xFF among them.
std::string bytesOf(std::size_t bytes) {
  std::string out(bytes, '\0');
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  return out;
}

// UTF-16 (the units in the machine's order, as SQL_C_WCHAR holds them) of UTF-8 text of
// characters below U+10000.
std::string wideOf(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    unsigned unit = b;
    std::size_t n = 1;
    if (b >= 0xE0) {
      unit = (b & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
      n = 3;
    } else if (b >= 0xC0) {
      unit = (b & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
      n = 2;
    }
    const char16_t u = static_cast<char16_t>(unit);
    out.append(reinterpret_cast<const char*>(&u), 2);
    i += n;
  }
  return out;
}

// Hexadecimal text of the bytes, upper- and lower-case digits mixed.
std::string hexOf(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, i % 2 == 0 ? "%02X" : "%02x",
                  static_cast<unsigned char>(bytes[i]));
    out += pair;
  }
  return out;
}

bool isBinary(SQLSMALLINT sqlType) {
  return sqlType == SQL_VARBINARY || sqlType == SQL_LONGVARBINARY;
}

struct TypeCase {
  const char* name;
  SQLSMALLINT cType;
  SQLSMALLINT sqlType;
};

// The application's buffer for a value of `bytes` stored bytes of the kind its SQL type means.
std::string applicationValue(const TypeCase& t, const std::string& meant) {
  if (t.cType == SQL_C_BINARY) return meant;
  const std::string text = isBinary(t.sqlType) ? hexOf(meant) : meant;
  return t.cType == SQL_C_WCHAR ? wideOf(text) : text;
}

// What a column stores of the value `meant`, or the state that refuses it.
struct Outcome {
  std::string state;  // empty: stored
};

Outcome expectedOutcome(const ColumnCase& column, const std::string& meant) {
  if (column.most == 0) return {};
  if (meant.find('\0') != std::string::npos) return {"22018"};
  if (meant.size() > column.most) return {"22001"};
  return {};
}

class LongValuesTest : public ::testing::TestWithParam<ColumnCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    table = std::string("lv_") + GetParam().name;
    run("create table " + table + " (k integer, v " + GetParam().type + ")");
  }
  void TearDown() override {
    run("drop table " + table);
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  }

  void run(const std::string& sql) {
    ASSERT_EQ(SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS), SQL_SUCCESS)
        << sql << ": " << stmtDiag(stmt);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  }

  // What the server has been sent: the values of executions and the large objects made.
  static int sent() {
    return dsnSim()->count("params: ") + dsnSim()->count(" created, descriptor ");
  }

  // Inserts `value` as parameter 2 of row `key`, whole or in pieces of `piece` bytes sent at
  // execution: "" when it went in, else the SQLSTATE of the call that refused it (which left
  // the statement ready for the next execution).
  std::string insert(SQLINTEGER key, const TypeCase& t, const std::string& value,
                     SQLULEN columnSize, bool atExecution, std::size_t piece) {
    std::string insert = "insert into " + table + " values (?, ?)";
    EXPECT_EQ(SQLPrepare(stmt, text(insert.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag(stmt);
    EXPECT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                               nullptr),
              SQL_SUCCESS);
    std::string buffer = value;
    SQLLEN indicator = atExecution ? SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(value.size()))
                                   : static_cast<SQLLEN>(value.size());
    SQLPOINTER data = atExecution ? reinterpret_cast<SQLPOINTER>(2) : buffer.data();
    EXPECT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, t.cType, t.sqlType, columnSize, 0, data,
                               static_cast<SQLLEN>(buffer.size()), &indicator),
              SQL_SUCCESS)
        << stmtDiag(stmt);
    std::string state;
    SQLRETURN rc = SQLExecute(stmt);
    if (atExecution && rc == SQL_NEED_DATA) {
      SQLPOINTER token = nullptr;
      rc = SQLParamData(stmt, &token);
      EXPECT_EQ(rc, SQL_NEED_DATA);
      EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(2));
      std::size_t at = 0;
      do {
        const std::size_t n = std::min(piece, buffer.size() - at);
        rc = SQLPutData(stmt, buffer.data() + at, static_cast<SQLLEN>(n));
        at += n;
      } while (rc == SQL_SUCCESS && at < buffer.size());
      if (rc == SQL_SUCCESS) rc = SQLParamData(stmt, &token);
    }
    if (rc != SQL_SUCCESS) {
      EXPECT_EQ(rc, SQL_ERROR);
      firstRecord(SQL_HANDLE_STMT, stmt, &state);
      if (state.empty()) state = "rc " + std::to_string(rc);
      EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    }
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    return state;
  }

  // The value of row `key` read as SQL_C_BINARY in pieces; "<no row>" without the row.
  std::string stored(SQLINTEGER key) {
    const std::string query = "select v from " + table + " where k = " + std::to_string(key);
    EXPECT_EQ(SQLExecDirect(stmt, text(query.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag(stmt);
    std::string value;
    const SQLRETURN fetched = SQLFetch(stmt);
    if (fetched == SQL_NO_DATA) {
      value = "<no row>";
    } else {
      EXPECT_EQ(fetched, SQL_SUCCESS) << stmtDiag(stmt);
      std::vector<char> buffer(40000);
      for (;;) {
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_BINARY, buffer.data(),
                                        static_cast<SQLLEN>(buffer.size()), &length);
        if (rc == SQL_NO_DATA) break;
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stmtDiag(stmt);
        if (!SQL_SUCCEEDED(rc)) break;
        EXPECT_NE(length, SQL_NULL_DATA);
        const std::size_t got =
            rc == SQL_SUCCESS ? static_cast<std::size_t>(length) : buffer.size();
        value.append(buffer.data(), got);
        if (rc == SQL_SUCCESS) break;
      }
    }
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    return value;
  }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  std::string table;
};

TEST_P(LongValuesTest, EveryTypeIsStoredAsMeantOrRefusedBeforeTheServer) {
  const ColumnCase& column = GetParam();
  const TypeCase types[] = {
      {"char as varchar", SQL_C_CHAR, SQL_VARCHAR},
      {"char as longvarchar", SQL_C_CHAR, SQL_LONGVARCHAR},
      {"char as wvarchar", SQL_C_CHAR, SQL_WVARCHAR},
      {"char as wlongvarchar", SQL_C_CHAR, SQL_WLONGVARCHAR},
      {"char as varbinary", SQL_C_CHAR, SQL_VARBINARY},
      {"char as longvarbinary", SQL_C_CHAR, SQL_LONGVARBINARY},
      {"wchar as varchar", SQL_C_WCHAR, SQL_VARCHAR},
      {"wchar as longvarchar", SQL_C_WCHAR, SQL_LONGVARCHAR},
      {"wchar as wvarchar", SQL_C_WCHAR, SQL_WVARCHAR},
      {"wchar as wlongvarchar", SQL_C_WCHAR, SQL_WLONGVARCHAR},
      {"wchar as varbinary", SQL_C_WCHAR, SQL_VARBINARY},
      {"wchar as longvarbinary", SQL_C_WCHAR, SQL_LONGVARBINARY},
      {"binary as varchar", SQL_C_BINARY, SQL_VARCHAR},
      {"binary as longvarchar", SQL_C_BINARY, SQL_LONGVARCHAR},
      {"binary as wvarchar", SQL_C_BINARY, SQL_WVARCHAR},
      {"binary as wlongvarchar", SQL_C_BINARY, SQL_WLONGVARCHAR},
      {"binary as varbinary", SQL_C_BINARY, SQL_VARBINARY},
      {"binary as longvarbinary", SQL_C_BINARY, SQL_LONGVARBINARY},
  };
  // Nothing, one byte, one piece exactly, one byte more, several pieces; for a character
  // column also its size exactly and one byte more.
  std::vector<std::size_t> sizes = {0, 1, column.piece, column.piece + 1, 3 * column.piece + 7};
  if (column.most != 0 && column.most != column.piece) {
    sizes.push_back(column.most);
    sizes.push_back(column.most + 1);
  }
  SQLINTEGER key = 0;
  for (const TypeCase& t : types) {
    for (const bool atExecution : {false, true}) {
      for (const std::size_t size : sizes) {
        ++key;
        SCOPED_TRACE(testing::Message() << column.name << ", " << t.name << ", "
                                        << (atExecution ? "at execution" : "whole") << ", " << size
                                        << " bytes (row " << key << ")");
        const std::string meant = isBinary(t.sqlType) ? bytesOf(size) : textOf(size);
        const std::string value = applicationValue(t, meant);
        const Outcome expected = expectedOutcome(column, meant);
        // Pieces that split characters, UTF-16 units aside, and pairs of digits.
        const std::size_t piece = t.cType == SQL_C_WCHAR ? 1000 : 999;
        const int before = sent();
        const std::string state = insert(key, t, value, size > 0 ? size : 1, atExecution, piece);
        EXPECT_EQ(state, expected.state);
        if (!expected.state.empty()) {
          EXPECT_EQ(sent(), before) << "a refused value reached the server";
          EXPECT_TRUE(stored(key) == "<no row>") << "a refused value was stored";
          continue;
        }
        const std::string got = stored(key);
        EXPECT_EQ(got.size(), meant.size());
        EXPECT_TRUE(got == meant)
            << "the stored bytes differ from byte "
            << std::mismatch(got.begin(), got.end(), meant.begin(), meant.end()).first -
                   got.begin();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Columns, LongValuesTest, ::testing::ValuesIn(kColumns),
                         [](const ::testing::TestParamInfo<ColumnCase>& info) {
                           return std::string(info.param.name);
                         });

// Each byte of a long value crosses the wire once, also when the value is longer than the
// connection's long-data buffer (1 KiB here): a TEXT value in one read, a CLOB in a first read of
// the buffer's size and one of the rest.
TEST(InformixLongValues, ALongValueCrossesTheWireOnce) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim(), ";DLDBL=1")))) << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("create table lv_once (t text, c clob)"), SQL_NTS),
            SQL_SUCCESS);
  std::string value = textOf(5000);
  SQLLEN lengths[2] = {5000, 5000};
  ASSERT_EQ(SQLPrepare(stmt, text("insert into lv_once values (?, ?)"), SQL_NTS), SQL_SUCCESS);
  for (SQLUSMALLINT p = 1; p <= 2; ++p) {
    ASSERT_EQ(SQLBindParameter(stmt, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 5000, 0,
                               value.data(), 5000, &lengths[p - 1]),
              SQL_SUCCESS);
  }
  ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << stmtDiag(stmt);
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  // Both read in pieces of 1000 bytes.
  const int textReads = dsnSim()->count("TEXT/BYTE read of ");
  const int lobReads = dsnSim()->count("large-object read of descriptor ");
  ASSERT_EQ(SQLExecDirect(stmt, text("select t, c from lv_once"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  for (SQLUSMALLINT column = 1; column <= 2; ++column) {
    std::string got;
    char piece[1000];
    SQLLEN length = 0;
    for (;;) {
      const SQLRETURN rc = SQLGetData(stmt, column, SQL_C_BINARY, piece, sizeof piece, &length);
      if (rc == SQL_NO_DATA) break;
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmtDiag(stmt);
      got.append(piece, rc == SQL_SUCCESS ? static_cast<std::size_t>(length) : sizeof piece);
    }
    EXPECT_TRUE(got == value) << column;
  }
  ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
  EXPECT_EQ(dsnSim()->count("TEXT/BYTE read of "), textReads + 1);
  EXPECT_EQ(dsnSim()->count("TEXT/BYTE read of 5000 bytes"), 1);
  // The CLOB's reads: 1024 bytes, then the other 3976.
  EXPECT_EQ(dsnSim()->count("large-object read of descriptor "), lobReads + 2);
  EXPECT_EQ(dsnSim()->count(": 1024 of 5000 bytes"), 1);
  EXPECT_EQ(dsnSim()->count(": 3976 of 5000 bytes"), 1);
  EXPECT_EQ(SQLExecDirect(stmt, text("drop table lv_once"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

// Hexadecimal text for a BYTE or BLOB column: an odd count of digits is no whole number of
// bytes and is refused (22018) before the server, bound whole or in pieces; pieces of odd
// length join their digits, so that a pair split between two pieces makes its byte.
TEST(InformixLongValues, HexadecimalTextOfOddLengthForABinaryColumn) {
  Connection c;
  ASSERT_TRUE(SQL_SUCCEEDED(c.driverConnect(directString(*dsnSim())))) << c.diag().text;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(stmt, text("create table lv_hex (k integer, b byte, l blob)"), SQL_NTS),
            SQL_SUCCESS);
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // one: bound whole
    std::string stored;               // empty: refused with 22018
  };
  const Case cases[] = {
      {"ABC whole", {"ABC"}, ""},
      {"ABCDEF whole", {"ABCDEF"}, "\xAB\xCD\xEF"},
      {"A, BCD, EF", {"A", "BCD", "EF"}, "\xAB\xCD\xEF"},
      {"ABC, DEF01", {"ABC", "DEF01"}, std::string("\xAB\xCD\xEF\x01", 4)},
      {"A, B, C", {"A", "B", "C"}, ""},
      {"ABC at execution", {"ABC", ""}, ""},
  };
  SQLINTEGER key = 0;
  for (const char* column : {"b", "l"}) {
    for (const SQLSMALLINT sqlType : {SQL_LONGVARBINARY, SQL_VARBINARY}) {
      for (const Case& k : cases) {
        ++key;
        SCOPED_TRACE(testing::Message() << column << ", " << k.name << ", SQL type " << sqlType);
        const std::string insert =
            std::string("insert into lv_hex (k, ") + column + ") values (?, ?)";
        ASSERT_EQ(SQLPrepare(stmt, text(insert.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag(stmt);
        ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key,
                                   0, nullptr),
                  SQL_SUCCESS);
        std::string all;
        for (const std::string& p : k.pieces) all += p;
        const bool whole = k.pieces.size() == 1;
        // The value in a buffer of its own size, so that a read or write past it is caught.
        std::vector<char> buffer(all.begin(), all.end());
        SQLLEN indicator = whole ? static_cast<SQLLEN>(all.size())
                                 : SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(all.size()));
        ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, sqlType, 100, 0,
                                   whole ? static_cast<SQLPOINTER>(buffer.data())
                                         : reinterpret_cast<SQLPOINTER>(2),
                                   static_cast<SQLLEN>(buffer.size()), &indicator),
                  SQL_SUCCESS);
        const int before = dsnSim()->count("params: ") + dsnSim()->count(" created, descriptor ");
        SQLRETURN rc = SQLExecute(stmt);
        if (!whole) {
          ASSERT_EQ(rc, SQL_NEED_DATA) << stmtDiag(stmt);
          SQLPOINTER token = nullptr;
          ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
          for (const std::string& p : k.pieces) {
            std::vector<char> piece(p.begin(), p.end());
            ASSERT_EQ(SQLPutData(stmt, piece.data(), static_cast<SQLLEN>(piece.size())),
                      SQL_SUCCESS)
                << stmtDiag(stmt);
          }
          rc = SQLParamData(stmt, &token);
        }
        if (k.stored.empty()) {
          EXPECT_EQ(rc, SQL_ERROR);
          std::string state;
          firstRecord(SQL_HANDLE_STMT, stmt, &state);
          EXPECT_EQ(state, "22018");
          EXPECT_EQ(dsnSim()->count("params: ") + dsnSim()->count(" created, descriptor "), before);
          EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
        } else {
          EXPECT_EQ(rc, SQL_SUCCESS) << stmtDiag(stmt);
        }
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
        const std::string query =
            std::string("select ") + column + " from lv_hex where k = " + std::to_string(key);
        ASSERT_EQ(SQLExecDirect(stmt, text(query.c_str()), SQL_NTS), SQL_SUCCESS) << stmtDiag(stmt);
        const SQLRETURN fetched = SQLFetch(stmt);
        if (k.stored.empty()) {
          EXPECT_EQ(fetched, SQL_NO_DATA);
        } else {
          ASSERT_EQ(fetched, SQL_SUCCESS) << stmtDiag(stmt);
          char got[16] = {};
          SQLLEN length = 0;
          ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_BINARY, got, sizeof got, &length), SQL_SUCCESS);
          EXPECT_EQ(std::string(got, static_cast<std::size_t>(length)), k.stored);
        }
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
      }
    }
  }
  EXPECT_EQ(SQLExecDirect(stmt, text("drop table lv_hex"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
}

}  // namespace
