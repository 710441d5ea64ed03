// The Oracle logon dialog through the unixODBC Driver Manager against the simulator, on a
// scripted dialog host: what each completion mode does with and without missing attributes,
// the focus rule, a failed logon that keeps the dialog open, Cancel, Help, what the dialog
// stores in ODBC.INI (never the password, never a value that would add entries), and values
// that would change the connect descriptor.
//
// The test links the utility library that the driver loads, so the host it installs is the
// driver's host.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/ini_file.h"
#include "odbc_fixture.h"
#include "testdriver/scripted_dialog_host.h"

using odbctest::Connection;
using odbctest::dsnSim;

namespace {

// The data sources of the tests, one each, so that what one test stores cannot reach another.
constexpr const char* kDataSources[] = {"retry", "cancel", "modes", "inject"};
// A key of the data sources that the dialog never writes.
constexpr const char* kOtherEntry = "Description=kept as it is\n";

std::string iniPath() { return dsnSim()->dir() + "/odbc.ini"; }

std::string readIni() { return odbctest::readTextFile(iniPath()); }

// The value of a key in the data source's section ("<none>" when absent).
std::string entry(const std::string& dsn, const std::string& key) {
  const std::map<std::string, std::string> entries = odbctest::iniSection(readIni(), dsn);
  const auto found = entries.find(key);
  return found != entries.end() ? found->second : "<none>";
}

class DialogEnvironment : public odbctest::OdbcEnvironment {
 public:
  void SetUp() override {
    odbctest::OdbcEnvironment::SetUp();
    std::ofstream ini(iniPath(), std::ios::app);
    for (const char* dsn : kDataSources) {
      ini << "\n[" << dsn << "]\nDriver=Pelmor Oracle\n"
          << kOtherEntry << "HostName=127.0.0.1\nPortNumber=" << dsnSim()->port() << "\nSID=ORCL\n";
    }
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// The application's window handle, opaque to the driver.
WinWindow* const kAppWindow = reinterpret_cast<WinWindow*>(0x4711);

// A connection string that names every value but the given ones, without a data source.
std::string direct(const std::string& values) { return "DRIVER={Pelmor Oracle};" + values; }
std::string address() {
  return "Host=127.0.0.1;Port=" + std::to_string(dsnSim()->port()) + ";SID=ORCL;";
}

struct Outcome {
  SQLRETURN rc;
  std::string out;
};

Outcome connect(Connection& c, const std::string& in, SQLUSMALLINT completion) {
  SQLCHAR out[1024] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLDriverConnect(c.dbc, reinterpret_cast<SQLHWND>(kAppWindow),
                                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                        SQL_NTS, out, sizeof out, &length, completion);
  c.connected = SQL_SUCCEEDED(rc);
  return {rc, reinterpret_cast<char*>(out)};
}

int logons() { return dsnSim()->count("-> logged on as "); }

TEST(LogonDialog, FocusGoesToTheFieldAfterTheLastOneFilled) {
  struct Case {
    std::string values;
    const char* focus;
  };
  const Case cases[] = {
      {"", "HostName"},
      {"Host=h", "PortNumber"},  // a stored host and no port: the port
                                 // field
      {"Port=1", "SID"},
      {"Host=h;SID=s", "LogonID"},
      {"Host=h;Port=1;SID=s", "LogonID"},
      {"UID=scott", "Password"},
      {"PWD=x", "Password"},
      {"Host=h;UID=u;PWD=p", "Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    ScriptedDialogHost host(DialogCancel);
    Connection connection;
    EXPECT_EQ(connect(connection, direct(c.values), SQL_DRIVER_PROMPT).rc, SQL_NO_DATA);
    ASSERT_EQ(host.shown().size(), 1u);
    EXPECT_EQ(host.shown()[0].focus, c.focus);
  }

  // What the dialog shows: the values that are set, the password masked, the text limits.
  ScriptedDialogHost host(DialogCancel);
  Connection connection;
  EXPECT_EQ(
      connect(connection, direct("Host=h;Port=9;SID=s;UID=u;PWD=secret"), SQL_DRIVER_PROMPT).rc,
      SQL_NO_DATA);
  ASSERT_EQ(host.shown().size(), 1u);
  const ScriptedDialogHost::Shown& shown = host.shown()[0];
  EXPECT_EQ(shown.id, 1u);
  EXPECT_EQ(shown.owner, kAppWindow);  // the application's handle, passed through untouched
  EXPECT_EQ(shown.fields, (std::map<std::string, std::string>{{"HostName", "h"},
                                                              {"PortNumber", "9"},
                                                              {"SID", "s"},
                                                              {"LogonID", "u"},
                                                              {"Password", "******"}}));
  EXPECT_EQ(
      shown.limits,
      (std::map<std::string, std::uint32_t>{
          {"HostName", 100}, {"PortNumber", 10}, {"SID", 10}, {"LogonID", 30}, {"Password", 30}}));
}

TEST(LogonDialog, AWrongPasswordShowsTheErrorAndKeepsTheDialogOpenUntilItConnects) {
  ScriptedDialogHost host(DialogOk);
  host.fill("Password", "bad-pass").then(DialogOk).fill("Password", "tiger");
  Connection c;
  const Outcome result = connect(c, "DSN=retry;UID=scott", SQL_DRIVER_COMPLETE);
  ASSERT_EQ(result.rc, SQL_SUCCESS) << c.diag().text;
  EXPECT_EQ(c.infoText(SQL_USER_NAME), "SCOTT");
  EXPECT_NE(
      result.out.find("Host=127.0.0.1;Port=" + std::to_string(dsnSim()->port()) + ";SID=ORCL"),
      std::string::npos)
      << result.out;

  ASSERT_EQ(host.shown().size(), 2u);
  EXPECT_EQ(host.shown()[0].fields.at("HostName"), "127.0.0.1");
  EXPECT_EQ(host.shown()[0].fields.at("LogonID"), "scott");
  EXPECT_EQ(host.shown()[0].fields.at("Password"), "");
  EXPECT_EQ(host.shown()[0].focus, "Password");
  // Still open after the error box, with the wrong password still typed (masked).
  EXPECT_EQ(host.shown()[1].fields.at("Password"), "********");
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_NE(host.messages()[0].text.find("ORA-01017"), std::string::npos)
      << host.messages()[0].text;
  EXPECT_NE(host.messages()[0].owner, kAppWindow);  // the box belongs to the dialog
  EXPECT_NE(host.messages()[0].owner, nullptr);
  EXPECT_EQ(logons(), 1);
  EXPECT_TRUE(dsnSim()->waitLog("-> error 1017: wrong password"));

  // The four values are stored as typed; the password never is; the rest stays.
  EXPECT_EQ(entry("retry", "HostName"), "127.0.0.1");
  EXPECT_EQ(entry("retry", "PortNumber"), std::to_string(dsnSim()->port()));
  EXPECT_EQ(entry("retry", "SID"), "ORCL");
  EXPECT_EQ(entry("retry", "LogonID"), "scott");
  EXPECT_EQ(entry("retry", "Password"), "<none>");
  EXPECT_EQ(entry("retry", "Driver"), "Pelmor Oracle");
  EXPECT_EQ(entry("retry", "Description"), "kept as it is");
  const std::string ini = readIni();
  EXPECT_EQ(ini.find("tiger"), std::string::npos);
  EXPECT_EQ(ini.find("bad-pass"), std::string::npos);
}

TEST(LogonDialog, CancelReturnsNoDataAndWritesNothing) {
  const std::string before = readIni();
  ScriptedDialogHost host(DialogCancel);
  host.fill("HostName", "elsewhere").fill("LogonID", "someone").fill("Password", "x");
  Connection c;
  EXPECT_EQ(connect(c, "DSN=cancel;UID=scott;PWD=tiger", SQL_DRIVER_PROMPT).rc, SQL_NO_DATA);
  EXPECT_EQ(host.shown().size(), 1u);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readIni(), before);
  EXPECT_EQ(logons(), 0);
  EXPECT_EQ(dsnSim()->count("connection opened"), 0);
}

TEST(LogonDialog, HelpOpensTheDriversHelpFileAndKeepsTheDialogOpen) {
  ScriptedDialogHost host(DialogHelp);
  host.then(DialogCancel);
  Connection c;
  EXPECT_EQ(connect(c, direct(address()), SQL_DRIVER_PROMPT).rc, SQL_NO_DATA);
  EXPECT_EQ(host.shown().size(), 2u);
  ASSERT_EQ(host.help().size(), 1u);
  EXPECT_EQ(host.help()[0].context, 10100u);
  // The resource library beside the driver is libdrvoraR.so: its help file is libdrvora.HLP.
  const std::string library = DRVORA_LIBRARY;
  EXPECT_EQ(host.help()[0].file, library.substr(0, library.rfind('/') + 1) + "libdrvora.HLP");
}

constexpr const char* kCannotShow = "The logon dialog cannot be shown";

TEST(LogonDialog, EachCompletionModeWithAndWithoutMissingAttributes) {
  const std::string complete = direct(address() + "UID=scott;PWD=tiger");
  const std::string noPassword = direct(address() + "UID=scott");
  const std::string noLogon = direct(address());
  struct Case {
    const char* what;
    std::string in;
    SQLUSMALLINT completion;
    bool scripted;        // false: the default host, which shows nothing
    DialogResult button;  // pressed with the password (and logon id) typed
    SQLRETURN rc;
    std::size_t dialogs;
    const char* message;  // in the text of the first record; null: not looked at
  };
  const Case cases[] = {
      {"no prompt, complete", complete, SQL_DRIVER_NOPROMPT, true, DialogOk, SQL_SUCCESS, 0,
       nullptr},
      {"no prompt, no password", noPassword, SQL_DRIVER_NOPROMPT, true, DialogOk, SQL_ERROR, 0,
       "The logon id or the password is missing"},
      {"complete, complete", complete, SQL_DRIVER_COMPLETE, true, DialogOk, SQL_SUCCESS, 0,
       nullptr},
      {"complete, no password", noPassword, SQL_DRIVER_COMPLETE, true, DialogOk, SQL_SUCCESS, 1,
       nullptr},
      // A value of the data source is confirmed in the dialog.
      {"complete, address from the data source", "DSN=modes;UID=scott;PWD=tiger",
       SQL_DRIVER_COMPLETE, true, DialogOk, SQL_SUCCESS, 1, nullptr},
      {"complete required, no logon", noLogon, SQL_DRIVER_COMPLETE_REQUIRED, true, DialogOk,
       SQL_SUCCESS, 1, nullptr},
      {"complete required, complete", complete, SQL_DRIVER_COMPLETE_REQUIRED, true, DialogOk,
       SQL_SUCCESS, 0, nullptr},
      {"complete required, cancelled", noPassword, SQL_DRIVER_COMPLETE_REQUIRED, true, DialogCancel,
       SQL_NO_DATA, 1, nullptr},
      {"prompt, complete", complete, SQL_DRIVER_PROMPT, true, DialogOk, SQL_SUCCESS, 1, nullptr},
      {"prompt, cancelled", complete, SQL_DRIVER_PROMPT, true, DialogCancel, SQL_NO_DATA, 1,
       nullptr},
      // No dialog can be shown: a connect that needs one fails with message 9999.
      {"headless no prompt, complete", complete, SQL_DRIVER_NOPROMPT, false, DialogOk, SQL_SUCCESS,
       0, nullptr},
      {"headless complete, complete", complete, SQL_DRIVER_COMPLETE, false, DialogOk, SQL_SUCCESS,
       0, nullptr},
      {"headless complete, no password", noPassword, SQL_DRIVER_COMPLETE, false, DialogOk,
       SQL_ERROR, 0, kCannotShow},
      {"headless prompt, complete", complete, SQL_DRIVER_PROMPT, false, DialogOk, SQL_ERROR, 0,
       kCannotShow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScriptedDialogHost> host;
    if (c.scripted) {
      host = std::make_unique<ScriptedDialogHost>(c.button);
      host->fill("LogonID", "scott").fill("Password", "tiger");
    }
    const int logonsBefore = logons();
    Connection connection;
    const Outcome result = connect(connection, c.in, c.completion);
    EXPECT_EQ(result.rc, c.rc) << connection.diag().text;
    if (host) {
      EXPECT_EQ(host->shown().size(), c.dialogs);
    }
    if (c.message != nullptr) {
      const Connection::Diag diag = connection.diag();
      EXPECT_EQ(diag.state, "HY000");
      EXPECT_NE(diag.text.find(c.message), std::string::npos) << diag.text;
      // Posted by its number alone: the number is its native code.
      if (c.message == kCannotShow) {
        EXPECT_EQ(diag.native, 9999);
      }
    }
    if (SQL_SUCCEEDED(result.rc)) {
      EXPECT_EQ(connection.infoText(SQL_USER_NAME), "SCOTT");
      EXPECT_TRUE(dsnSim()->waitLog("-> logged on as ", logonsBefore + 1));
    } else {
      EXPECT_EQ(logons(), logonsBefore);
    }
  }
}

TEST(LogonDialog, ValuesThatWouldChangeTheDescriptorOrAddEntriesAreRefused) {
  // A SID in the connection string that would add an address to the descriptor.
  {
    Connection c;
    const Outcome result =
        connect(c,
                direct("Host=127.0.0.1;Port=" + std::to_string(dsnSim()->port()) +
                       ";SID=ORCL)(HOST=10.0.0.9;UID=scott;PWD=tiger"),
                SQL_DRIVER_NOPROMPT);
    EXPECT_EQ(result.rc, SQL_ERROR);
    EXPECT_NE(c.diag().text.find("connect descriptor"), std::string::npos) << c.diag().text;
  }
  // Typed in the dialog: refused with the error box; the corrected value connects. A logon id
  // that would add an entry to the data source is not stored (a warning says so).
  ScriptedDialogHost host(DialogOk);
  host.fill("SID", ")(HOST=x")
      .fill("LogonID", "scott\nDriver=/tmp/other.so")
      .fill("Password", "tiger")
      .then(DialogOk)
      .fill("SID", "ORCL")
      .fill("LogonID", "scott");
  Connection c;
  const Outcome result = connect(c, "DSN=inject", SQL_DRIVER_COMPLETE);
  ASSERT_EQ(result.rc, SQL_SUCCESS) << c.diag().text;
  ASSERT_EQ(host.shown().size(), 2u);
  ASSERT_EQ(host.messages().size(), 1u);
  const std::string& box = host.messages()[0].text;
  EXPECT_NE(box.find("connect descriptor"), std::string::npos) << box;
  EXPECT_NE(box.find("The value of LogonID could not be stored"), std::string::npos) << box;
  EXPECT_EQ(dsnSim()->count("10.0.0.9"), 0);
  EXPECT_EQ(dsnSim()->count("CONNECT sid=ORCL program="), dsnSim()->count("CONNECT "));
  EXPECT_EQ(readIni().find("/tmp/other.so"), std::string::npos);
  EXPECT_EQ(entry("inject", "LogonID"), "scott");
  EXPECT_EQ(entry("inject", "SID"), "ORCL");
  EXPECT_EQ(entry("inject", "Driver"), "Pelmor Oracle");
}

}  // namespace
