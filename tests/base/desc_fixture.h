// Shared pieces of the descriptor and statement tests: a test driver with one statement, the
// framework's resource library (so records read with their SQLSTATEs), and readers of a
// handle's diagnostics.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "descriptor/basedesc.h"
#include "statement/basestmt.h"
#include "diag_fixture.h"
#include "testdriver/test_driver.h"

class StatementTest : public ::testing::Test {
 protected:
  void SetUp() override { stmt = newStatement(); }

  // A new statement of the test connection (the connection deletes what a test leaves).
  TestStatement* newStatement() {
    BaseStatement* made = nullptr;
    EXPECT_EQ(conn.allocStatement(&made), NxSuccess);
    return static_cast<TestStatement*>(made);
  }
  // A new explicit descriptor of the test connection.
  BaseAXDWR* newExplicit() {
    auto* descriptor = new BaseAXDWR(&conn, false);
    EXPECT_NE(descriptor, nullptr);
    return descriptor;
  }
  // Gives the statement a described result: the script's columns, state 6.
  void describeResult(TestStatement* statement, std::vector<TestColumn> columns) {
    statement->script().columns = std::move(columns);
    statement->m_state = BaseStmtResultOpen;
  }

  static std::vector<std::string> states(BaseErrorList& list) { return statesOf(list); }
  static std::string firstState(BaseErrorList& list) {
    return list.recordCount() > 0 ? stateOf(list, 1) : "";
  }

  BaseResources resources;
  TestDriver driver;
  TestConnection& conn = driver.connection;
  TestStatement* stmt = nullptr;
};
