// Every row of the state-index table, read back through the diagnostics of a handle.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "diag_fixture.h"

namespace {

// Parses the table file into one StateRow per data line, then posts each row's index as an error
// and as a warning on a connection's list and compares the states and texts that come back with
// the row.
struct StateRow {
  int line;
  int index;
  std::string odbc3;
  std::string odbc2;
  std::string text;
};

std::vector<StateRow> readTable() {
  std::vector<StateRow> rows;
  std::ifstream in(DRVBASE_STATE_TABLE);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    // Cuts the line at its first '|'; without one, find gives npos and the whole line is kept.
    std::string head = line.substr(0, line.find('|'));
    std::istringstream fields(head);
    // An index that cannot be read ends as 0 or -1, which the test's range check rejects.
    StateRow row{number, -1, "", "", ""};
    fields >> row.index >> row.odbc3 >> row.odbc2;
    std::getline(fields >> std::ws, row.text);
    // For blank text npos + 1 wraps to 0, so everything is erased.
    row.text.erase(row.text.find_last_not_of(" \t") + 1);
    rows.push_back(row);
  }
  return rows;
}

TEST(StateTable, EveryRowReadsBackThroughTheDiagnostics) {
  BaseResources resources;
  ASSERT_TRUE(resources.loaded);
  std::vector<StateRow> rows = readTable();
  // An unopened file yields no rows, and the loop would then pass without checking anything.
  ASSERT_GT(rows.size(), 60u) << DRVBASE_STATE_TABLE;
  std::set<int> seen;
  StubConnection connection;
  for (const StateRow& row : rows) {
    SCOPED_TRACE("line " + std::to_string(row.line) + ", index " + std::to_string(row.index));
    EXPECT_GT(row.index, 0);
    EXPECT_LT(row.index, BASE_STATE_TEXT_OFFSET);  // the SQLSTATE ids never reach the texts
    EXPECT_TRUE(seen.insert(row.index).second);

    CurrentList current(&connection);
    addOdbcError(static_cast<std::uint16_t>(row.index));
    addOdbcWarning(static_cast<std::uint16_t>(row.index));
    for (SQLSMALLINT record = 1; record <= 2; ++record) {
      EXPECT_EQ(stateOf(current.list, record), row.odbc3);
      EXPECT_EQ(messageOf(current.list, record), "[Pelmor][ODBC Oracle driver]" + row.text);
    }
    SQLCHAR state[6];
    // Stops on failure, since state would be uninitialised below.
    ASSERT_EQ(current.list.SQLError(true, state, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(state)), row.odbc2);
  }
}

}  // namespace
