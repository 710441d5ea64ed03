// Statements against the protocol simulator, an independent peer that checks every field of
// every request: scripted statements (fetch over several replies, scroll fetch at the edges, row
// by ROWID, the column probe) and SQL run on SQLite (every value form there and back, counts,
// deleted rows), and the same with every reply written one byte at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "informix_sim.h"
#include "sqli_describe_fixture.h"
#include "sqli_params_fixture.h"
#include "sqli_session.h"
#include "sqli_session_fixture.h"
#include "sqli_statement.h"

using namespace sqlitest;
using simtest::InformixSim;

namespace {

// Five rows of an INTEGER and a CHAR(2000): tuple size 2020, two rows per fetch.
const char kItems[] = R"json(
  {"sql": "select id, name from items",
   "columns": [{"name": "id", "type": "INTEGER"}, {"name": "name", "type": "CHAR(2000)"}],
   "rows": [[1, "one"], [2, "two"], [3, null], [4, "four"], [5, "five"]]},
  {"sql": "select id, name from items where rowid = ?", "by_rowid": true,
   "columns": [{"name": "id", "type": "INTEGER"}, {"name": "name", "type": "CHAR(2000)"}],
   "rows": [[1, "one"], [3, "three"]], "rowids": [10, 30]},
  {"sql": "select price from stock where 0=1", "columns": [{"name": "price", "type": "DECIMAL(8,2)"}]},
  {"sql": "insert into items values (?, ?)", "rowcount": 1,
   "params": [{"name": "id", "type": "INTEGER"}, {"name": "name", "type": "VARCHAR(10)"}]})json";

std::string scriptedConfig(const std::string& extra = "") {
  return simtest::informixConfig(std::string(R"(, "statements": [)") + kItems + "]" + extra);
}

// A session logged on to the simulator, its statement, and what a test reads of both.
struct SimStatement {
  InformixSim sim;
  SQLIClientAPI session;
  SQLICMDStatement stmt;

  explicit SimStatement(const std::string& config, const char* database = "stores") : sim(config) {
    EXPECT_TRUE(sim.started());
    EXPECT_EQ(session.connect("127.0.0.1", sim.portText().c_str(), "ol_sim", database, "tester",
                              "secret"),
              SQLI_SUCCESS);
  }
  ~SimStatement() {
    EXPECT_EQ(session.disconnect(), SQLI_SUCCESS);
    EXPECT_TRUE(sim.waitLog("exit"));
    EXPECT_EQ(sim.count("PROTOCOL VIOLATION"), 0) << sim.log();
  }
  std::vector<std::uint32_t> errors() { return errorMessages(session); }
};

std::string charValue(const Bytes& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}
std::int32_t intValue(const Bytes& buffer) {
  std::int32_t v = 0;
  std::memcpy(&v, buffer.data(), sizeof v);
  return v;
}

// The scripted query over every reply the client can meet: a statement of the simulator is #2
// (the float probe had #1).
void runScriptedStatement(SimStatement& t) {
  SQLIClientAPI& s = t.session;
  SQLICMDStatement& stmt = t.stmt;
  ASSERT_EQ(s.prepare(&stmt, "select id, name from items", 0), SQLI_SUCCESS);
  EXPECT_EQ(stmt.statementId(), 2);
  EXPECT_EQ(stmt.tupleSize(), 2020);
  ColumnBuffers b(*s.getDescribeInfo(&stmt));
  ASSERT_EQ(s.setScrollCursorName(&stmt, "items_cursor"), SQLI_SUCCESS);
  ASSERT_EQ(s.openCursor(&stmt), SQLI_SUCCESS);
  EXPECT_TRUE(t.sim.waitLog("opened #2 as items_cursor scroll: 5 rows"));

  // Five rows come in three replies of two, two and one; the last brings the end.
  const char* names[] = {"one", "two", nullptr, "four", "five"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(s.fetch(&stmt), SQLI_SUCCESS);
    EXPECT_EQ(intValue(b.values[0]), i + 1);
    EXPECT_EQ(b.indicators[1], names[i] == nullptr ? -1 : 0);
    if (names[i] != nullptr)
      EXPECT_EQ(charValue(b.values[1]),
                std::string(names[i]) + std::string(2000 - std::strlen(names[i]), ' '));
  }
  EXPECT_EQ(s.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_EQ(s.fetch(&stmt), SQLI_NO_DATA);
  EXPECT_TRUE(t.sim.waitLog("fetch #2: 1 tuples, end"));
  EXPECT_EQ(t.sim.count("fetch #2: 2 tuples"), 2);
  EXPECT_EQ(stmt.rowCount(), 5);

  // Scroll fetch at the edges of the result.
  for (const std::int32_t position : {1, 5, 0, 6, -1, 3}) {
    SCOPED_TRACE(position);
    const bool found = position >= 1 && position <= 5;
    b.values[0].assign(4, 0xEE);
    EXPECT_EQ(s.scrollFetch(&stmt, position), found ? SQLI_SUCCESS : SQLI_NO_DATA);
    if (found) EXPECT_EQ(intValue(b.values[0]), position);
  }
  // After the scroll to row 3, the sequential fetch goes on from there.
  ASSERT_EQ(s.fetch(&stmt), SQLI_SUCCESS);
  EXPECT_EQ(intValue(b.values[0]), 4);
  ASSERT_EQ(s.closeCursor(&stmt), SQLI_SUCCESS);
  ASSERT_EQ(s.releaseStatement(&stmt), SQLI_SUCCESS);

  // Rows by ROWID: one that is there, one that was deleted.
  SQLICMDStatement rows;
  ASSERT_EQ(s.prepare(&rows, "select id, name from items where rowid = ?", 1), SQLI_SUCCESS);
  ColumnBuffers r(*s.getDescribeInfo(&rows));
  ASSERT_EQ(s.fetchByRowId(&rows, 30), SQLI_SUCCESS);
  EXPECT_EQ(intValue(r.values[0]), 3);
  EXPECT_EQ(s.fetchByRowId(&rows, 20), SQLI_NO_DATA);
  ASSERT_EQ(s.fetchByRowId(&rows, 10), SQLI_SUCCESS);
  EXPECT_EQ(intValue(r.values[0]), 1);
  EXPECT_EQ(t.sim.count("#3 params: 1=INTEGER 20"), 1);
  ASSERT_EQ(s.releaseStatement(&rows), SQLI_SUCCESS);

  // The column probe, of a scripted column and of a table that does not exist.
  SQLICMDStatement probe;
  std::uint16_t type = 0;
  std::int32_t length = 0;
  ASSERT_EQ(s.describeColumn(&probe, "stock", "price", &type, &length), SQLI_SUCCESS);
  EXPECT_EQ(type, SQLI_DECIMAL);
  EXPECT_EQ(length, 8 * 256 + 2);
  EXPECT_EQ(s.describeColumn(&probe, "nosuch", "c", &type, &length), SQLI_NO_DATA);
  EXPECT_EQ(type, SQLI_DECIMAL);
  EXPECT_TRUE(t.sim.waitLog("prepare refused: SQLCODE -206"));

  // An insert with its values leaves no cursor behind: nothing is closed after it. Asked to
  // (a procedure call), the execute closes outside an ANSI database.
  SQLICMDStatement insert;
  ASSERT_EQ(s.prepare(&insert, "insert into items values (?, ?)", 2), SQLI_SUCCESS);
  ParamList values;
  values.integer(6).varchar("six");
  ASSERT_EQ(s.executeWithParams(&insert, values.info(), false), SQLI_SUCCESS);
  EXPECT_EQ(insert.rowCount(), 1);
  ASSERT_EQ(s.executeWithParams(&insert, values.info(), true), SQLI_SUCCESS);
  EXPECT_EQ(insert.rowCount(), 1);
  EXPECT_EQ(t.errors(), std::vector<std::uint32_t>{});
}

TEST(StatementSim, ScriptedStatement) {
  SimStatement t(scriptedConfig());
  runScriptedStatement(t);
  EXPECT_TRUE(t.sim.waitLog("executed #5: 1 rows affected"));
  EXPECT_TRUE(t.sim.waitLog("#5 params: 1=INTEGER 6; 2=VARCHAR 'six'"));
  EXPECT_TRUE(t.sim.waitLog("closed #5 (no open cursor)"));
  EXPECT_EQ(t.sim.count("executed #5: 1 rows affected"), 2);
  EXPECT_EQ(t.sim.count("closed #5"), 1);
}

// The simulator writes each reply one byte at a time: every reply is taken across as many TCP
// segments as it has bytes, with the same results.
TEST(StatementSim, EveryReplyWrittenOneByteAtATime) {
  SimStatement t(scriptedConfig(R"(, "split": "byte")"));
  runScriptedStatement(t);
  EXPECT_GE(t.sim.count("sent in"), 20);
}

TEST(StatementSim, ServerErrorsOfStatements) {
  SimStatement t(scriptedConfig(
      R"(, "faults": [{"step": "fetch", "sql": "select id, name from items", "skip": 1, "times": 1,
                       "error": {"sqlcode": -244, "isam": -107, "text": "items"}}])"));
  SQLIClientAPI& s = t.session;
  ASSERT_EQ(s.prepare(&t.stmt, "select id, name from items", 0), SQLI_SUCCESS);
  ColumnBuffers b(*s.getDescribeInfo(&t.stmt));
  // Fetching before the open, a refused fetch, and then the rest of the rows.
  EXPECT_EQ(s.fetch(&t.stmt), -400);
  ASSERT_EQ(s.openCursor(&t.stmt), SQLI_SUCCESS);
  EXPECT_EQ(s.fetch(&t.stmt), -244);
  EXPECT_EQ(t.errors(), (std::vector<std::uint32_t>{10600 + 400, 10600 + 244}));
  EXPECT_STREQ(s.errorHandler()->first(0)->parameter(), "items");
  s.errorHandler()->clear();
  ASSERT_EQ(s.fetch(&t.stmt), SQLI_SUCCESS);
  EXPECT_EQ(intValue(b.values[0]), 1);
  // An open without a bind block for a statement with markers, and a released statement.
  SQLICMDStatement rows;
  ASSERT_EQ(s.prepare(&rows, "select id, name from items where rowid = ?", 1), SQLI_SUCCESS);
  EXPECT_EQ(s.openCursor(&rows), -254);
  ASSERT_EQ(s.releaseStatement(&rows), SQLI_SUCCESS);
  EXPECT_EQ(s.openCursor(&rows), -410);
  EXPECT_EQ(t.errors(), (std::vector<std::uint32_t>{10600 + 254, 10600 + 410}));
  EXPECT_FALSE(s.connectionLost());
}

// ---- SQL on SQLite

// A table with a column of each value form the statements carry.
std::string sqlConfig(const std::string& extra = "") {
  return R"json({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
             "databases": [{"name": "stores", "mode": "logged", "seed": [
               "create table stock (id integer, name varchar(20), price decimal(16,4), made date, stamp datetime year to second, span interval day(5) to second, ratio float, big decimal(32,4))",
               "create table moments (day datetime year to day, tick datetime hour to fraction(3), n text)"]}])json" +
         extra + "}";
}

SQLIDecimal decimal(std::int16_t exponent, bool positive, std::vector<std::uint8_t> digits) {
  SQLIDecimal d{};
  d.exponent = exponent;
  d.sign = positive ? 1 : 0;
  d.digitCount = static_cast<std::int16_t>(digits.size());
  std::memcpy(d.digits, digits.data(), digits.size());
  return d;
}

TEST(StatementSim, SqlValuesThereAndBack) {
  SimStatement t(sqlConfig());
  SQLIClientAPI& s = t.session;
  SQLICMDStatement insert;
  ASSERT_EQ(s.prepare(&insert, "insert into stock values (?, ?, ?, ?, ?, ?, ?, ?)", 8),
            SQLI_SUCCESS);
  EXPECT_EQ(insert.serverColumns().count, 8);  // the insert describes its parameters

  struct Row {
    std::int32_t id;
    const char* name;
    SQLIDecimal price;  // DECIMAL(16,4)
    std::int32_t made;  // day number
    SQLIDateTime stamp;
    SQLIInterval span;
    double ratio;
    SQLIDecimal big;
  };
  const Row rows[] = {
      // 123.45; 12300 (no digit after the point); 0.0012 (none before it); -0.05.
      {1,
       "one",
       decimal(2, true, {1, 23, 45}),
       36525,
       {2001, 12, 31, 23, 59, 58, 0, 0x0E0A},
       {0, 0, 12345, 1, 2, 3, 0, 0x0B4A, 0, 0},
       0.5,
       decimal(3, true, {1, 23, 45, 67, 89})},
      {2,
       "two",
       decimal(3, true, {1, 23}),
       1,
       {1999, 1, 1, 0, 0, 0, 0, 0x0E0A},
       {0, 0, 7, 0, 0, 59, 0, 0x0B4A, 0, 0},
       -1.25,
       decimal(1, true, {1})},
      {3,
       "three",
       decimal(-1, true, {12}),
       2,
       {2024, 2, 29, 12, 0, 1, 0, 0x0E0A},
       {0, 0, 99999, 23, 59, 59, 0, 0x0B4A, 0, 0},
       1e10,
       decimal(0, false, {5})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ParamList p;
    p.integer(r.id)
        .varchar(r.name)
        .decimal(r.price)
        .date(r.made)
        .datetime(r.stamp)
        .interval(r.span)
        .floating(r.ratio)
        .decimal(r.big);
    ASSERT_EQ(s.executeWithParams(&insert, p.info(), false), SQLI_SUCCESS);
    EXPECT_EQ(insert.rowCount(), 1);
  }
  EXPECT_TRUE(t.sim.waitLog("#2 params: 1=INTEGER 3"));

  SQLICMDStatement query;
  ASSERT_EQ(
      s.prepare(&query,
                "select id, name, price, made, stamp, span, ratio, big from stock order by id", 0),
      SQLI_SUCCESS);
  ColumnBuffers b(*s.getDescribeInfo(&query));
  ASSERT_EQ(s.setHoldCursorName(&query, "stock_cursor"), SQLI_SUCCESS);
  ASSERT_EQ(s.openCursor(&query), SQLI_SUCCESS);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_EQ(s.fetch(&query), SQLI_SUCCESS);
    EXPECT_EQ(intValue(b.values[0]), r.id);
    EXPECT_EQ(charValue(b.values[1]), r.name);
    SQLIDecimal price;
    std::memcpy(&price, b.values[2].data(), sizeof price);
    EXPECT_EQ(price.exponent, r.price.exponent);
    EXPECT_EQ(price.sign, r.price.sign);
    ASSERT_EQ(price.digitCount, r.price.digitCount);
    EXPECT_EQ(std::memcmp(price.digits, r.price.digits, static_cast<std::size_t>(price.digitCount)),
              0);
    EXPECT_EQ(intValue(b.values[3]), r.made);
    SQLIDateTime stamp;
    std::memcpy(&stamp, b.values[4].data(), sizeof stamp);
    EXPECT_EQ(std::vector<int>(
                  {stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second}),
              std::vector<int>({r.stamp.year, r.stamp.month, r.stamp.day, r.stamp.hour,
                                r.stamp.minute, r.stamp.second}));
    SQLIInterval span;
    std::memcpy(&span, b.values[5].data(), sizeof span);
    EXPECT_EQ(std::vector<std::uint32_t>({span.day, span.hour, span.minute, span.second}),
              std::vector<std::uint32_t>({r.span.day, r.span.hour, r.span.minute, r.span.second}));
    double ratio = 0;
    std::memcpy(&ratio, b.values[6].data(), sizeof ratio);
    EXPECT_EQ(ratio, r.ratio);
    SQLIDecimal big;
    std::memcpy(&big, b.values[7].data(), sizeof big);
    EXPECT_EQ(big.exponent, r.big.exponent);
    EXPECT_EQ(big.digitCount, r.big.digitCount);
    EXPECT_EQ(big.sign, r.big.sign);
  }
  EXPECT_EQ(s.fetch(&query), SQLI_NO_DATA);
  EXPECT_EQ(t.errors(), std::vector<std::uint32_t>{});
}

TEST(StatementSim, SqlCountsDeletedRowsAndTheColumnProbe) {
  SimStatement t(sqlConfig(), "stores");
  SQLIClientAPI& s = t.session;
  SQLICMDStatement dml;
  // Statements without parameters, executed; the counts of the server.
  ASSERT_EQ(s.prepare(&dml, "insert into stock (id, name) values (1, 'a')", 0), SQLI_SUCCESS);
  ASSERT_EQ(s.execute(&dml, false), SQLI_SUCCESS);
  ASSERT_EQ(s.execute(&dml, false), SQLI_SUCCESS);
  ASSERT_EQ(s.execute(&dml, false), SQLI_SUCCESS);
  ASSERT_EQ(s.releaseStatement(&dml), SQLI_SUCCESS);
  ASSERT_EQ(s.prepare(&dml, "update stock set name = 'b' where id = 1", 0), SQLI_SUCCESS);
  ASSERT_EQ(s.execute(&dml, false), SQLI_SUCCESS);
  EXPECT_EQ(dml.rowCount(), 3);
  ASSERT_EQ(s.prepare(&dml, "delete from stock where rowid = 2", 0), SQLI_SUCCESS);
  ASSERT_EQ(s.execute(&dml, true), SQLI_SUCCESS);
  EXPECT_EQ(dml.rowCount(), 1);
  ASSERT_EQ(s.execute(&dml, true), SQLI_SUCCESS);
  EXPECT_EQ(dml.rowCount(), 0);

  // The row query of a keyset: the deleted row reads as gone.
  SQLICMDStatement row;
  ASSERT_EQ(s.prepare(&row, "select id, name from stock where rowid = ?", 1), SQLI_SUCCESS);
  ColumnBuffers b(*s.getDescribeInfo(&row));
  for (const std::int32_t rowid : {1, 2, 3, 4}) {
    SCOPED_TRACE(rowid);
    const bool present = rowid == 1 || rowid == 3;
    EXPECT_EQ(s.fetchByRowId(&row, rowid), present ? SQLI_SUCCESS : SQLI_NO_DATA);
    if (present) EXPECT_EQ(charValue(b.values[1]), "b");
  }

  // A query executed without a cursor sends its first row; without one it is SQLCODE 100.
  SQLICMDStatement single;
  ASSERT_EQ(s.prepare(&single, "select id from stock where id = 1", 0), SQLI_SUCCESS);
  EXPECT_EQ(s.execute(&single, false), SQLI_SUCCESS);
  ASSERT_EQ(s.prepare(&single, "select id from stock where id = 2", 0), SQLI_SUCCESS);
  EXPECT_EQ(s.execute(&single, false), SQLI_NO_DATA);
  EXPECT_EQ(single.rowCount(), 0);

  // The column probe of a real column, of an unknown column and of an unknown table.
  SQLICMDStatement probe;
  std::uint16_t type = 0;
  std::int32_t length = 0;
  ASSERT_EQ(s.describeColumn(&probe, "stock", "price", &type, &length), SQLI_SUCCESS);
  EXPECT_EQ(type, SQLI_DECIMAL);
  EXPECT_EQ(length, 16 * 256 + 4);
  ASSERT_EQ(s.describeColumn(&probe, "stock", "span", &type, &length), SQLI_SUCCESS);
  EXPECT_EQ(type, SQLI_INTERVAL);
  EXPECT_EQ(length, 0x0B4A);
  EXPECT_EQ(s.describeColumn(&probe, "stock", "nosuch", &type, &length), SQLI_NO_DATA);
  EXPECT_EQ(s.describeColumn(&probe, "nosuch", "price", &type, &length), SQLI_NO_DATA);
  EXPECT_EQ(t.errors(), std::vector<std::uint32_t>{});
  EXPECT_TRUE(t.sim.waitLog("prepare refused: SQLCODE -217"));
  EXPECT_TRUE(t.sim.waitLog("prepare refused: SQLCODE -206"));
}

// DATETIME values whose digits need an even-making byte, or carry a fraction, and TEXT values
// whose length is a whole multiple of the piece size (no empty piece before the end mark).
TEST(StatementSim, SqlTimesAndTextPieces) {
  SimStatement t(sqlConfig());
  SQLIClientAPI& s = t.session;
  SQLICMDStatement insert;
  ASSERT_EQ(s.prepare(&insert, "insert into moments values (?, ?, ?)", 3), SQLI_SUCCESS);
  const SQLIDateTime day{2024, 2, 29, 0, 0, 0, 0, 0x0804};           // YEAR TO DAY
  const SQLIDateTime tick{1200, 1, 1, 13, 5, 7, 500000000, 0x096D};  // HOUR TO FRACTION(3)
  for (const std::size_t length : {2048u, 1024u, 1025u, 0u}) {
    SCOPED_TRACE(length);
    ParamList p;
    p.datetime(day).datetime(tick).text(std::string(length, 'n'));
    ASSERT_EQ(s.executeWithParams(&insert, p.info(), false), SQLI_SUCCESS);
    EXPECT_TRUE(t.sim.waitLog("3=TEXT " + std::to_string(length) + " bytes"));
  }
  EXPECT_TRUE(t.sim.waitLog("1=DATETIME 0x0804 2024-02-29; 2=DATETIME 0x096D 13:05:07.500"));

  SQLICMDStatement query;
  ASSERT_EQ(s.prepare(&query, "select day, tick from moments", 0), SQLI_SUCCESS);
  ColumnBuffers b(*s.getDescribeInfo(&query));
  ASSERT_EQ(s.openCursor(&query), SQLI_SUCCESS);
  ASSERT_EQ(s.fetch(&query), SQLI_SUCCESS);
  SQLIDateTime got;
  std::memcpy(&got, b.values[0].data(), sizeof got);
  EXPECT_EQ(std::vector<int>({got.year, got.month, got.day}), std::vector<int>({2024, 2, 29}));
  std::memcpy(&got, b.values[1].data(), sizeof got);
  EXPECT_EQ(std::vector<int>({got.hour, got.minute, got.second}), std::vector<int>({13, 5, 7}));
  EXPECT_EQ(got.fraction, 500000000u);
  EXPECT_EQ(t.errors(), std::vector<std::uint32_t>{});
}

// On an ANSI database an UPDATE without rows is SQLCODE 100, and executes with values are not
// closed afterwards.
TEST(StatementSim, AnsiDatabase) {
  SimStatement t(R"json({"users": [{"name": "tester", "password": "secret"}], "servers": ["ol_sim"],
                     "databases": [{"name": "ansidb", "mode": "ansi", "seed": [
                       "create table t (a integer)"]}]})json",
                 "ansidb");
  SQLIClientAPI& s = t.session;
  SQLICMDStatement dml;
  ASSERT_EQ(s.prepare(&dml, "insert into t values (?)", 1), SQLI_SUCCESS);
  ParamList p;
  p.integer(4);
  ASSERT_EQ(s.executeWithParams(&dml, p.info(), false), SQLI_SUCCESS);
  ASSERT_EQ(s.prepare(&dml, "update t set a = 5 where a = ?", 1), SQLI_SUCCESS);
  ParamList none;
  none.integer(99);
  EXPECT_EQ(s.executeWithParams(&dml, none.info(), false), SQLI_NO_DATA);
  EXPECT_EQ(dml.rowCount(), 0);
  EXPECT_EQ(t.errors(), std::vector<std::uint32_t>{});
  EXPECT_EQ(t.sim.count("closed #2"), 0);
  EXPECT_EQ(t.sim.count("closed #3"), 0);
  EXPECT_EQ(s.commitWork(), SQLI_SUCCESS);
}

}  // namespace
