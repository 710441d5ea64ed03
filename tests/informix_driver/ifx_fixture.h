// Connecting to the Informix simulator through the unixODBC Driver Manager.
//
// The process's ODBC configuration is private: an odbcinst.ini that registers libdrvifx.so as
// "Pelmor Informix" (and libdrvora.so as "Pelmor Oracle", for the tests that load both drivers)
// and an odbc.ini with the data source "ifx" for a simulator started once for the whole test
// program. unixODBC reads ODBCSYSINI, ODBCINSTINI and ODBCINI once, so the environment is set
// before the first ODBC call (IfxEnvironment is registered from main's static initialisation).
// Simulators with other settings are reached by connection strings.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../common/odbc_client.h"
#include "../informix/informix_sim.h"

namespace ifxtest {

// The simulator behind the data source "ifx"; started by the environment.
inline simtest::InformixSim*& dsnSim() {
  static simtest::InformixSim* sim = nullptr;
  return sim;
}

class IfxEnvironment : public ::testing::Environment {
 public:
  // The settings of the data source's simulator and further command-line options.
  explicit IfxEnvironment(std::string config = simtest::informixConfig(),
                          std::vector<std::string> args = {})
      : m_config(std::move(config)), m_args(std::move(args)) {}
  void SetUp() override {
    dsnSim() = new simtest::InformixSim(m_config, m_args);
    ASSERT_TRUE(dsnSim()->started());
    const std::string dir = dsnSim()->dir();
    std::ofstream(dir + "/odbcinst.ini") << "[Pelmor Informix]\nDriver=" DRVIFX_LIBRARY
                                            "\n[Pelmor Oracle]\nDriver=" DRVORA_LIBRARY "\n";
    std::ofstream(dir + "/odbc.ini") << "[ifx]\nDriver=Pelmor Informix\nHostName=127.0.0.1\n"
                                        "PortNumber="
                                     << dsnSim()->port()
                                     << "\nServerName=ol_sim\nDatabase=stores\n"
                                        "[nodb]\nDriver=Pelmor Informix\nHostName=127.0.0.1\n"
                                        "PortNumber="
                                     << dsnSim()->port() << "\nServerName=ol_sim\n";
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
  }
  void TearDown() override {
    delete dsnSim();
    dsnSim() = nullptr;
  }

 private:
  std::string m_config;
  std::vector<std::string> m_args;
};

// A connection string for `sim` without a data source, with `password`; `extra` follows it.
inline std::string directString(const simtest::InformixSim& sim, const std::string& extra = "",
                                const std::string& password = "secret") {
  return "DRIVER={Pelmor Informix};HOST=127.0.0.1;PORT=" + sim.portText() +
         ";SRVR=ol_sim;DB=stores;UID=tester;PWD=" + password + extra;
}

// True when the driver refused to run a statement (`rc` its answer) because it runs no such one yet:
// a test that needs statements to run skips then.
inline bool runsNoStatements(SQLHSTMT stmt, SQLRETURN rc) {
  if (rc != SQL_ERROR) return false;
  std::string state;
  const std::string record = odbctest::firstRecord(SQL_HANDLE_STMT, stmt, &state);
  return state == "HYC00" && record.find("does not run statements yet") != std::string::npos;
}

// What the Driver Manager may put before a driver's text.
inline bool textIs(const std::string& text, const std::string& expected) {
  return text == expected || text == "[unixODBC]" + expected;
}

// Runs `sql`, which returns no rows, on a statement of its own on `dbc`: "" when it succeeds,
// else the return code and the statement's first record.
inline std::string run(SQLHDBC dbc, const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return "no statement";
  const SQLRETURN rc = SQLExecDirect(stmt, odbctest::text(sql.c_str()), SQL_NTS);
  const std::string outcome = rc == SQL_SUCCESS ? std::string()
                                                : "rc " + std::to_string(rc) + ": " +
                                                      odbctest::firstRecord(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS) << sql;
  return outcome;
}

// The rows of `sql`, run on a statement of its own on `dbc`: each row its columns as text
// joined by '|', "NULL" for a null. A call that fails ends the rows with "error: " and what
// failed, so that the comparison shows it.
inline std::vector<std::string> rowsOf(SQLHDBC dbc, const std::string& sql) {
  std::vector<std::string> rows;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS) return {"error: no statement"};
  auto failed = [&](const char* call) {
    rows.push_back(std::string("error: ") + call + " " +
                   odbctest::firstRecord(SQL_HANDLE_STMT, stmt));
  };
  SQLSMALLINT columns = 0;
  if (SQLExecDirect(stmt, odbctest::text(sql.c_str()), SQL_NTS) != SQL_SUCCESS) {
    failed("SQLExecDirect");
  } else if (SQLNumResultCols(stmt, &columns) != SQL_SUCCESS || columns <= 0) {
    failed("SQLNumResultCols");
  } else {
    for (SQLRETURN rc = SQLFetch(stmt);; rc = SQLFetch(stmt)) {
      if (rc == SQL_NO_DATA) break;
      if (rc != SQL_SUCCESS) {
        failed("SQLFetch");
        break;
      }
      std::string row;
      for (SQLUSMALLINT column = 1; column <= static_cast<SQLUSMALLINT>(columns); ++column) {
        char value[512] = {};
        SQLLEN length = 0;
        if (SQLGetData(stmt, column, SQL_C_CHAR, value, sizeof value, &length) != SQL_SUCCESS) {
          failed("SQLGetData");
          break;
        }
        if (column > 1) row += '|';
        row += length == SQL_NULL_DATA ? std::string("NULL") : std::string(value);
      }
      rows.push_back(row);
    }
  }
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS) << sql;
  return rows;
}

constexpr const char* PREFIX = "[Pelmor][ODBC Informix driver]";
constexpr const char* SERVER_PREFIX = "[Pelmor][ODBC Informix driver][Informix]";

}  // namespace ifxtest
