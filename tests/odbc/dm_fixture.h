// The private unixODBC configuration of the Driver Manager tests: odbcinst.ini registering the
// test driver library and odbc.ini with its data source, written into the test's build
// directory and named by ODBCSYSINI, ODBCINSTINI and ODBCINI before the first ODBC call.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

inline void writeDriverManagerFiles(const std::string& dir, const std::string& driverPath) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/odbcinst.ini")
      << "[DrvTest]\nDescription=Framework test driver\nDriver=" << driverPath << "\nThreading=0\n";
  std::ofstream(dir + "/odbc.ini")
      << "[drvtest]\nDriver=DrvTest\nLogonID=scott\nPassword=tiger\nServer=dsnhost\n\n"
      << "[nologon]\nDriver=DrvTest\nServer=dsnhost\n";
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
}

// The files of one test process in a directory of its own (CTest runs the tests of a program in
// parallel processes), written before the first test and removed after the last. A test program
// registers it with ::testing::AddGlobalTestEnvironment; DRVTEST_CONFIG_DIR and DRVTEST_LIBRARY
// come from its build.
class DriverManagerFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::string(DRVTEST_CONFIG_DIR) + "/" + std::to_string(getpid());
    writeDriverManagerFiles(m_dir, DRVTEST_LIBRARY);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }

 private:
  std::string m_dir;
};
