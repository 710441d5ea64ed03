// Connecting to the Oracle simulator through the unixODBC Driver Manager.
//
// The process's ODBC configuration is private: an odbcinst.ini that registers libdrvora.so as
// "Pelmor Oracle" and an odbc.ini with the data source "ora" for a simulator started once for
// the whole test program. unixODBC reads ODBCSYSINI, ODBCINSTINI and ODBCINI once, so the
// environment is set before the first ODBC call (OdbcEnvironment is registered from main's
// static initialisation). Other simulators (other banners) are reached by connection strings.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../common/odbc_client.h"
#include "oracle_sim.h"

namespace odbctest {

// Users of every simulator the tests start.
inline std::string simConfig(const std::string& banner = "") {
  std::string config = R"({"users": [{"name": "SCOTT", "password": "TIGER"}])";
  if (!banner.empty()) config += R"(, "version_banner": ")" + banner + "\"";
  return config + "}";
}

// The simulator behind the data source "ora"; started by the environment.
inline simtest::OracleSim*& dsnSim() {
  static simtest::OracleSim* sim = nullptr;
  return sim;
}

// Makes this process's ODBC configuration the files in `dir`: an odbcinst.ini that registers
// the driver, and an odbc.ini with `dataSources`.
inline void useDriverConfig(const std::string& dir, const std::string& dataSources) {
  std::ofstream(dir + "/odbcinst.ini") << "[Pelmor Oracle]\nDriver=" DRVORA_LIBRARY "\n";
  std::ofstream(dir + "/odbc.ini") << dataSources;
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

class OdbcEnvironment : public ::testing::Environment {
 public:
  // The simulator's settings and further command-line options (a seed script, for example).
  explicit OdbcEnvironment(std::string config = simConfig(), std::vector<std::string> args = {})
      : m_config(std::move(config)), m_args(std::move(args)) {}
  void SetUp() override {
    dsnSim() = new simtest::OracleSim(m_config, m_args);
    ASSERT_TRUE(dsnSim()->started());
    useDriverConfig(dsnSim()->dir(),
                    "[ora]\nDriver=Pelmor Oracle\nHostName=127.0.0.1\nPortNumber=" +
                        std::to_string(dsnSim()->port()) + "\nSID=ORCL\n");
  }
  void TearDown() override {
    delete dsnSim();
    dsnSim() = nullptr;
  }

 private:
  std::string m_config;
  std::vector<std::string> m_args;
};

// A connection string for a simulator reached without a data source.
inline std::string directString(const simtest::OracleSim& sim, const std::string& extra = "") {
  return "DRIVER={Pelmor Oracle};Host=127.0.0.1;Port=" + std::to_string(sim.port()) +
         ";SID=ORCL;UID=scott;PWD=tiger" + extra;
}

}  // namespace odbctest
