// Shared pieces of the connecting tests: private ODBC.INI files with the data sources the tests
// use, a test driver per test, and helpers that connect and read the diagnostics back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diag_fixture.h"
#include "testdriver/test_driver.h"

// The data sources of the tests, in a private directory named by ODBCINI and ODBCSYSINI. They
// are written once per process, before the first call into the installer library, and never
// changed (the installer library keeps what it has read for a while).
class PrivateOdbcFiles {
 public:
  static const PrivateOdbcFiles& get() {
    static PrivateOdbcFiles files;
    return files;
  }
  ~PrivateOdbcFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  std::string m_dir;

 private:
  PrivateOdbcFiles() {
    char pattern[] = "/tmp/drvbase-connect-XXXXXX";
    m_dir = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    std::ofstream(m_dir + "/odbcinst.ini") << "[testdrv]\nDriver=/nonexistent/libdrvtest.so\n";
    std::ofstream(m_dir + "/odbc.ini")
        << "[ODBC]\nAppCodePage=0\n\n"
        << "[sales]\nDriver=testdrv\nLogonID=scott\nPassword=tiger\nServer=dsnhost\n"
           "MaxRowsetSize=77\nWorkArounds=0\n\n"
        << "[nodriver]\nServer=elsewhere\n\n"
        << "[Default]\nDriver=testdrv\nServer=defaulthost\n\n"
        << "[badnumber]\nDriver=testdrv\nWorkArounds=many\n\n"
#ifdef DRVBASE_TEST_TRANSLATOR
        << "[translated]\nDriver=testdrv\nLogonID=u\nPassword=p\nTranslationDLL="
        << DRVBASE_TEST_TRANSLATOR << "\nTranslationOption=7\n\n"
#endif
        << "[missinglib]\nDriver=testdrv\nLogonID=u\nPassword=p\n"
           "TranslationDLL=/nonexistent/libnotranslator.so\n";
    setenv("ODBCSYSINI", m_dir.c_str(), 1);
    setenv("ODBCINI", (m_dir + "/odbc.ini").c_str(), 1);
    unsetenv("ODBCINSTINI");
  }
};

// A test driver with the private data sources in place.
class ConnectTest : public ::testing::Test {
 protected:
  ConnectTest() { PrivateOdbcFiles::get(); }

  SQLRETURN driverConnect(const std::string& in, std::string* out = nullptr,
                          SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT,
                          WinWindow* window = nullptr) {
    SQLCHAR buffer[1024] = {};
    SQLSMALLINT length = -1;
    SQLRETURN rc =
        conn.SQLDriverConnect(window, reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                              SQL_NTS, buffer, sizeof buffer, &length, completion);
    if (out != nullptr) *out = reinterpret_cast<char*>(buffer);
    return rc;
  }
  SQLRETURN connect(const char* dsn, const char* uid = nullptr, const char* pwd = nullptr) {
    auto text = [](const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); };
    return conn.SQLConnect(text(dsn), SQL_NTS, text(uid), SQL_NTS, text(pwd), SQL_NTS);
  }
  // The SQLSTATEs of the connection's records in reading order.
  std::vector<std::string> states() { return statesOf(conn.m_errorList); }
  std::string message(SQLSMALLINT record) { return messageOf(conn.m_errorList, record); }

  TestDriver driver;
  TestConnection& conn = driver.connection;
};
