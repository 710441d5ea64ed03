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

constexpr const char* PREFIX = "[Pelmor][ODBC Informix driver]";
constexpr const char* SERVER_PREFIX = "[Pelmor][ODBC Informix driver][Informix]";

}  // namespace ifxtest
