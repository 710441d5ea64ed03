// Large objects as parameters through the unixODBC Driver Manager, against a single-byte
// simulator (WE8ISO8859P1, 31) and a UTF-8 one (871): a procedure's CLOB and BLOB output
// values in the application's buffers (whole, cut with 01004, NULL), and CLOB values written
// back after an INSERT or UPDATE, counted in the server's characters, read back whole.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "odbc_fixture.h"
#include "sim_pair.h"

using odbctest::Connection;
using odbctest::stmtDiag;
using odbctest::text;

namespace {

// P_LOBS hands out the CLOB and the BLOB of row K of LOBSRC; P_ECHO gives its in/out CLOB
// back with a suffix.
const char* const kProcedures = R"("procedures": {
  "P_LOBS": {"args": [["K", "in", "NUMBER"], ["DOC", "out", "CLOB"], ["PIC", "out", "BLOB"]],
             "out": {"DOC": "SELECT C FROM LOBSRC WHERE K = :K",
                     "PIC": "SELECT B FROM LOBSRC WHERE K = :K"}},
  "P_ECHO": {"args": [["DOC", "in out", "CLOB"]], "out": {"DOC": "SELECT :DOC || '!' FROM DUAL"}}
})";

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new odbctest::SimPairEnvironment(kProcedures));

std::string bytesOf(std::size_t n) {
  std::string value(n, '\0');
  for (std::size_t i = 0; i < n; ++i) value[i] = static_cast<char>((i * 7 + 3) % 256);
  return value;
}

// A connected statement over table LOBSRC (K, C CLOB, B BLOB); every helper call must succeed.
class LobSession {
 public:
  explicit LobSession(const simtest::OracleSim& sim) : sim_(sim) {
    const std::string connect =
        "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(sim.port()) +
        ";SID=ORCL;UID=scott;PWD=tiger";
    EXPECT_TRUE(SQL_SUCCEEDED(c.driverConnect(connect))) << c.diag().text;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_SUCCESS);
    run("CREATE TABLE LOBSRC (K NUMBER(5), C CLOB, B BLOB)");
  }
  ~LobSession() {
    run("DROP TABLE LOBSRC");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  }
  void run(const std::string& sql) {
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    const SQLRETURN rc = SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA)
        << sql.substr(0, 80) << ": " << stmtDiag(stmt);
  }
  // Runs `sql` with K, C (as text) and B (as bytes) bound in that order; a null pointer binds
  // NULL.
  void insert(const char* sql, int key, const std::string* clob, const std::string* blob) {
    SQLINTEGER k = key;
    SQLLEN clobLength = clob != nullptr ? static_cast<SQLLEN>(clob->size()) : SQL_NULL_DATA;
    SQLLEN blobLength = blob != nullptr ? static_cast<SQLLEN>(blob->size()) : SQL_NULL_DATA;
    std::string clobValue = clob != nullptr ? *clob : "";
    std::string blobValue = blob != nullptr ? *blob : "";
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
    EXPECT_EQ(
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr),
        SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                               clobValue.size() + 1, 0, clobValue.data(), 0, &clobLength),
              SQL_SUCCESS);
    EXPECT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY,
                               blobValue.size() + 1, 0, blobValue.data(), 0, &blobLength),
              SQL_SUCCESS);
    run(sql);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  }
  // The CLOB of row `key` as its length says and SUBSTR reads it, 1000 characters a piece
  // (a UTF-8 server's CLOB columns cannot be read as such); "<null>" for NULL.
  std::string utf8ClobOf(int key) {
    const std::string where = " FROM LOBSRC WHERE K = " + std::to_string(key);
    run("SELECT LENGTH(C)" + where);
    SQLINTEGER characters = -1;
    SQLLEN length = 0;
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &characters, 0, &length), SQL_SUCCESS);
    if (length == SQL_NULL_DATA) return "<null>";
    std::string value;
    for (SQLINTEGER at = 1; at <= characters; at += 1000) {
      run("SELECT SUBSTR(C, " + std::to_string(at) + ", 1000)" + where);
      EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << stmtDiag(stmt);
      char piece[4001] = {};
      EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, piece, sizeof piece, &length), SQL_SUCCESS)
          << stmtDiag(stmt);
      value += piece;
    }
    return value;
  }
  // How often the server ran dbms_lob.write.
  int writes() const { return sim_.count("dbms_lob.write"); }

  Connection c;
  SQLHSTMT stmt = SQL_NULL_HSTMT;

 private:
  const simtest::OracleSim& sim_;
};

// One call of P_LOBS with the CLOB read into a SQL_C_CHAR buffer and the BLOB into `blobType`,
// each of the size given, in arrays with a guard byte behind the buffer.
struct LobOutputs {
  SQLRETURN rc = SQL_ERROR;
  std::string state;
  std::string clob;
  SQLLEN clobLength = 0;
  std::string blob;
  SQLLEN blobLength = 0;
  bool guardsKept = false;
};
LobOutputs callLobs(LobSession& s, int key, SQLLEN clobSize, SQLSMALLINT blobType,
                    SQLLEN blobSize) {
  constexpr char kGuard = '#';
  LobOutputs r;
  SQLINTEGER k = key;
  std::vector<char> clob(static_cast<std::size_t>(clobSize) + 1, kGuard);
  std::vector<char> blob(static_cast<std::size_t>(blobSize) + 1, kGuard);
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  EXPECT_EQ(
      SQLBindParameter(s.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr),
      SQL_SUCCESS);
  EXPECT_EQ(SQLBindParameter(s.stmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0,
                             clob.data(), clobSize, &r.clobLength),
            SQL_SUCCESS);
  EXPECT_EQ(SQLBindParameter(s.stmt, 3, SQL_PARAM_OUTPUT, blobType, SQL_LONGVARBINARY, 100000, 0,
                             blob.data(), blobSize, &r.blobLength),
            SQL_SUCCESS);
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_CLOSE), SQL_SUCCESS);
  r.rc = SQLExecDirect(s.stmt, text("{call P_LOBS(?, ?, ?)}"), SQL_NTS);
  if (r.rc != SQL_SUCCESS) r.state = stmtDiag(s.stmt).substr(0, 5);
  r.guardsKept = clob.back() == kGuard && blob.back() == kGuard;
  // What the buffer holds: text up to its terminator, bytes up to the length or the end.
  const auto shown = [](const std::vector<char>& buffer, SQLLEN length, bool terminated) {
    if (length == SQL_NULL_DATA) return std::string("<null>");
    const std::size_t size = buffer.size() - 1;
    if (terminated) return std::string(buffer.data(), strnlen(buffer.data(), size));
    const std::size_t n = length == SQL_NO_TOTAL || static_cast<std::size_t>(length) > size
                              ? size
                              : static_cast<std::size_t>(length);
    return std::string(buffer.data(), n);
  };
  r.clob = shown(clob, r.clobLength, true);
  r.blob = shown(blob, r.blobLength, blobType == SQL_C_CHAR);
  EXPECT_EQ(SQLFreeStmt(s.stmt, SQL_RESET_PARAMS), SQL_SUCCESS);
  return r;
}

TEST(OracleLobParams, ClobAndBlobOutputValuesComeBackIntoTheApplicationsBuffers) {
  LobSession s(*odbctest::simPair().latin1);
  const std::string shortText = "abcdefghij";
  const std::string shortBytes = bytesOf(10);
  const std::string longText = std::string(40000, 'q') + "end";
  const std::string longBytes = bytesOf(70000);
  s.insert("INSERT INTO LOBSRC VALUES (?, ?, ?)", 1, &shortText, &shortBytes);
  s.insert("INSERT INTO LOBSRC VALUES (?, ?, ?)", 2, nullptr, nullptr);
  s.insert("INSERT INTO LOBSRC VALUES (?, ?, ?)", 3, &longText, &longBytes);

  struct Case {
    const char* what;
    int key;
    SQLLEN clobSize;
    SQLSMALLINT blobType;
    SQLLEN blobSize;
    SQLRETURN rc;
    std::string clob;
    SQLLEN clobLength;
    std::string blob;
    SQLLEN blobLength;
  };
  const Case cases[] = {
      {"exact fit", 1, 11, SQL_C_BINARY, 10, SQL_SUCCESS, shortText, 10, shortBytes, 10},
      {"one short", 1, 10, SQL_C_BINARY, 9, SQL_SUCCESS_WITH_INFO, "abcdefghi", 10,
       shortBytes.substr(0, 9), 10},
      {"BLOB as hex", 1, 11, SQL_C_CHAR, 21, SQL_SUCCESS, shortText, 10, "030A11181F262D343B42",
       20},
      {"hex one short", 1, 11, SQL_C_CHAR, 20, SQL_SUCCESS_WITH_INFO, shortText, 10,
       "030A11181F262D343B", 20},
      {"NULL", 2, 11, SQL_C_BINARY, 10, SQL_SUCCESS, "<null>", SQL_NULL_DATA, "<null>",
       SQL_NULL_DATA},
      {"longer than a read round", 3, 40004, SQL_C_BINARY, 70000, SQL_SUCCESS, longText, 40003,
       longBytes, 70000},
      {"long values cut", 3, 1001, SQL_C_BINARY, 1000, SQL_SUCCESS_WITH_INFO,
       longText.substr(0, 1000), 40003, longBytes.substr(0, 1000), 70000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LobOutputs r = callLobs(s, c.key, c.clobSize, c.blobType, c.blobSize);
    EXPECT_EQ(r.rc, c.rc) << r.state;
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_EQ(r.state, "01004");
    }
    EXPECT_EQ(r.clobLength, c.clobLength);
    EXPECT_EQ(r.clob, c.clob);
    EXPECT_EQ(r.blobLength, c.blobLength);
    EXPECT_EQ(r.blob, c.blob);
    EXPECT_TRUE(r.guardsKept);
  }
}

TEST(OracleLobParams, AUtf8ClobIsWrittenBackCountedInCharacters) {
  LobSession s(*odbctest::simPair().utf8);
  // Two- and three-byte characters across more than one write round of the server, in a long
  // literal of the text (the server's CLOB columns are not described in a Unicode mode).
  std::string doc;
  for (int i = 0; i < 15000; ++i) doc += "a\xC3\xA9\xE2\x82\xAC";
  doc += "end";
  const int before = s.writes();
  s.run("INSERT INTO LOBSRC (K, C) VALUES (1, '" + doc + "')");
  s.run("INSERT INTO LOBSRC (K, C) VALUES (2, 'other')");
  // 45,003 characters in 90,003 bytes: three rounds of at most 32,512 bytes.
  EXPECT_EQ(s.writes() - before, 3);
  EXPECT_TRUE(s.utf8ClobOf(1) == doc) << s.utf8ClobOf(1).size();
  EXPECT_EQ(s.utf8ClobOf(2), "other");

  // An UPDATE writes the same way into the rows it changed.
  const std::string changed = "\xC3\xBC" + doc;
  s.run("UPDATE LOBSRC SET C = '" + changed + "' WHERE K = 2");
  EXPECT_TRUE(s.utf8ClobOf(2) == changed) << s.utf8ClobOf(2).size();
  EXPECT_TRUE(s.utf8ClobOf(1) == doc) << s.utf8ClobOf(1).size();
}

}  // namespace
