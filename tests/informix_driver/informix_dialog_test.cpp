// The Informix logon and options dialogs through the unixODBC Driver Manager against the
// simulator, on a scripted dialog host: what the logon dialog shows (the database list, the
// limits, the focus rule), a wrong password corrected in the same dialog, Cancel, the options
// dialog and Help, what OK stores in ODBC.INI (never the password; all the values or none), and
// a prompt without a dialog host.
//
// The test links the utility library that the driver loads, so the host it installs (and the
// write failure it injects) is the driver's.
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ifx_fixture.h"
#include "../common/ini_file.h"
#include "profile/ntprofile.h"
#include "testdriver/scripted_dialog_host.h"

using ifxtest::dsnSim;
using odbctest::Connection;

namespace {

// The data sources of the tests, one each, so that what one test stores cannot reach another.
// None names a database: the dialog's Database value comes from the connection string.
constexpr const char* kDataSources[] = {"retry", "cancel", "options", "atomic"};

std::string iniPath() { return dsnSim()->dir() + "/odbc.ini"; }

std::string readIni() { return odbctest::readTextFile(iniPath()); }

std::map<std::string, std::string> section(const std::string& dsn) {
  return odbctest::iniSection(readIni(), dsn);
}

class DialogEnvironment : public ifxtest::IfxEnvironment {
 public:
  void SetUp() override {
    ifxtest::IfxEnvironment::SetUp();
    std::ofstream ini(iniPath(), std::ios::app);
    for (const char* dsn : kDataSources) {
      ini << "\n[" << dsn << "]\nDriver=Pelmor Informix\nDescription=kept as it is\n"
          << "Databases=a, 'b,c' ,d\nHostName=127.0.0.1\nPortNumber=" << dsnSim()->port()
          << "\nServerName=ol_sim\n";
    }
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// The application's window handle, opaque to the driver.
WinWindow* const kAppWindow = reinterpret_cast<WinWindow*>(0x4711);

SQLRETURN connect(Connection& c, const std::string& in, SQLUSMALLINT completion,
                  std::string* out = nullptr) {
  SQLCHAR text[1024] = {};
  SQLSMALLINT length = 0;
  const SQLRETURN rc = SQLDriverConnect(c.dbc, reinterpret_cast<SQLHWND>(kAppWindow),
                                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(in.c_str())),
                                        SQL_NTS, text, sizeof text, &length, completion);
  c.connected = SQL_SUCCEEDED(rc);
  if (out != nullptr) *out = reinterpret_cast<char*>(text);
  return rc;
}

// Every diagnostic record of the connection, one text each.
std::vector<std::string> diagnostics(Connection& c) {
  std::vector<std::string> texts;
  for (SQLSMALLINT i = 1;; ++i) {
    const Connection::Diag d = c.diag(i);
    if (d.rc != SQL_SUCCESS) return texts;
    texts.push_back(d.state + " " + std::to_string(d.native) + " " + d.text);
  }
}

int logons(const char* outcome) {
  return dsnSim()->count(std::string("password not shown: ") + outcome);
}

std::string direct(const std::string& values) { return "DRIVER={Pelmor Informix};" + values; }

TEST(InformixLogonDialog, ShowsTheConnectionWithTheDatabaseListAndFocusesTheFirstValueToSupply) {
  struct Case {
    const char* values;
    const char* focus;
  };
  const Case cases[] = {
      {"", "Database"},      {"DB=d", "HostName"},  {"DB=d;HOST=h", "LogonID"},
      {"PORT=1", "LogonID"}, {"SRVR=s", "LogonID"}, {"HOST=h;UID=u", "Password"},
      {"PWD=p", "Password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    ScriptedDialogHost host(DialogCancel);
    Connection connection;
    EXPECT_EQ(connect(connection, direct(c.values), SQL_DRIVER_PROMPT), SQL_NO_DATA);
    ASSERT_EQ(host.shown().size(), 1u);
    EXPECT_EQ(host.shown()[0].focus, c.focus);
    EXPECT_EQ(host.shown()[0].focusButton, 0u);
  }

  // The data source's Databases in the list, the Database attribute in the field, the password
  // masked, the limits and the Options button.
  ScriptedDialogHost host(DialogCancel);
  Connection connection;
  EXPECT_EQ(connect(connection, "DSN=cancel;DB=stores;UID=tester;PWD=secret", SQL_DRIVER_PROMPT),
            SQL_NO_DATA);
  ASSERT_EQ(host.shown().size(), 1u);
  const ScriptedDialogHost::Shown& shown = host.shown()[0];
  EXPECT_EQ(shown.id, 1u);
  EXPECT_EQ(shown.owner, kAppWindow);
  EXPECT_EQ(shown.title, "Informix");
  EXPECT_EQ(shown.fields, (std::map<std::string, std::string>{{"Database", "stores"},
                                                              {"HostName", "127.0.0.1"},
                                                              {"PortNumber", dsnSim()->portText()},
                                                              {"ServerName", "ol_sim"},
                                                              {"LogonID", "tester"},
                                                              {"Password", "******"}}));
  EXPECT_EQ(shown.choices,
            (std::map<std::string, std::vector<std::string>>{{"Database", {"a", "b,c", "d"}}}));
  EXPECT_EQ(shown.limits, (std::map<std::string, std::uint32_t>{{"Database", 80},
                                                                {"HostName", 80},
                                                                {"PortNumber", 0},
                                                                {"ServerName", 0},
                                                                {"LogonID", 18},
                                                                {"Password", 18}}));
  EXPECT_EQ(shown.buttons, (std::map<std::uint32_t, std::string>{{306, "Options"}}));
}

TEST(InformixLogonDialog, AWrongPasswordShowsTheDiagnosticsAndASecondAttemptConnects) {
  const int refusedBefore = logons("refused");
  const int okBefore = logons("ok");
  ScriptedDialogHost host(DialogOk);
  host.fill("Database", "stores")
      .fill("Password", "bad-pass")
      .then(DialogOk)
      .fill("Password", "secret");
  Connection c;
  std::string out;
  ASSERT_EQ(connect(c, "DSN=retry;UID=tester", SQL_DRIVER_COMPLETE, &out), SQL_SUCCESS)
      << c.diag().text;
  EXPECT_EQ(c.infoText(SQL_DATABASE_NAME), "stores");
  EXPECT_EQ(c.infoText(SQL_USER_NAME), "tester");
  EXPECT_NE(out.find("DB=stores"), std::string::npos) << out;

  ASSERT_EQ(host.shown().size(), 2u);
  EXPECT_EQ(host.shown()[0].focus, "Password");
  EXPECT_EQ(host.shown()[0].fields.at("Database"), "");
  // Still open after the message box, with what was typed.
  EXPECT_EQ(host.shown()[1].fields.at("Database"), "stores");
  EXPECT_EQ(host.shown()[1].fields.at("Password"), "********");
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_NE(host.messages()[0].text.find("The password is wrong"), std::string::npos)
      << host.messages()[0].text;
  EXPECT_NE(host.messages()[0].owner, kAppWindow);  // the box belongs to the dialog
  EXPECT_NE(host.messages()[0].owner, nullptr);
  EXPECT_EQ(logons("refused") - refusedBefore, 1);
  EXPECT_EQ(logons("ok") - okBefore, 1);

  // The five values stored as typed, never the password; the rest as it was.
  EXPECT_EQ(section("retry"),
            (std::map<std::string, std::string>{{"Driver", "Pelmor Informix"},
                                                {"Description", "kept as it is"},
                                                {"Databases", "a, 'b,c' ,d"},
                                                {"Database", "stores"},
                                                {"HostName", "127.0.0.1"},
                                                {"PortNumber", dsnSim()->portText()},
                                                {"ServerName", "ol_sim"},
                                                {"LogonID", "tester"}}));
  const std::string ini = readIni();
  EXPECT_EQ(ini.find("secret"), std::string::npos);
  EXPECT_EQ(ini.find("bad-pass"), std::string::npos);
}

TEST(InformixLogonDialog, CancelLeavesTheConnectionUnconnectedAndWritesNothing) {
  const std::string before = readIni();
  const int opened = dsnSim()->count("connection opened");
  ScriptedDialogHost host(DialogCancel);
  host.fill("Database", "stores").fill("LogonID", "someone").fill("Password", "x");
  Connection c;
  EXPECT_EQ(connect(c, "DSN=cancel;UID=tester;PWD=secret", SQL_DRIVER_PROMPT), SQL_NO_DATA);
  EXPECT_EQ(host.shown().size(), 1u);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(readIni(), before);
  EXPECT_EQ(dsnSim()->count("connection opened"), opened);
  // The handle is left unconnected: a statement cannot be allocated on it.
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &stmt), SQL_ERROR);
  EXPECT_EQ(c.diag().state, "08003");
}

TEST(InformixLogonDialog, OptionsEditsHostPortAndServerThatOkStoresAndUses) {
  // The connection string's port and server are wrong until the options dialog corrects them;
  // what an options dialog that is cancelled was given is dropped. Help in each dialog opens its
  // own topic of the driver's help file.
  const std::string port = dsnSim()->portText();
  ScriptedDialogHost host(DialogHelp);
  host.then(dialogButton(306))
      .then(DialogCancel)  // the options dialog
      .fill("PortNumber", "999")
      .then(dialogButton(306))
      .then(DialogHelp)  // the options dialog again
      .then(DialogOk)
      .fill("PortNumber", port)
      .fill("ServerName", "ol_sim")
      .then(DialogOk)  // the logon dialog again
      .fill("Password", "secret");
  Connection c;
  ASSERT_EQ(connect(c, "DSN=options;DB=stores;UID=tester;HOST=127.0.0.1;PORT=1;SRVR=nowhere",
                    SQL_DRIVER_COMPLETE),
            SQL_SUCCESS)
      << c.diag().text;
  EXPECT_EQ(c.infoText(SQL_SERVER_NAME), "ol_sim");
  ASSERT_EQ(host.shown().size(), 7u);
  EXPECT_EQ(host.shown()[3].id, 1u);
  EXPECT_EQ(host.shown()[3].fields.at("PortNumber"), "1");
  EXPECT_EQ(host.shown()[3].focusButton, 1u);
  EXPECT_EQ(host.shown()[4].fields.at("PortNumber"), "1");
  const ScriptedDialogHost::Shown& options = host.shown()[2];
  EXPECT_EQ(options.id, 2u);
  EXPECT_NE(options.owner, kAppWindow);  // over the logon dialog
  EXPECT_NE(options.owner, nullptr);
  EXPECT_EQ(options.fields,
            (std::map<std::string, std::string>{
                {"HostName", "127.0.0.1"}, {"PortNumber", "1"}, {"ServerName", "nowhere"}}));
  EXPECT_EQ(options.limits, (std::map<std::string, std::uint32_t>{
                                {"HostName", 80}, {"PortNumber", 18}, {"ServerName", 18}}));
  EXPECT_EQ(options.focus, "ServerName");
  EXPECT_TRUE(options.buttons.empty());
  // Back in the logon dialog: the confirmed values shown, the focus on OK.
  const ScriptedDialogHost::Shown& back = host.shown()[6];
  EXPECT_EQ(back.id, 1u);
  EXPECT_EQ(back.fields.at("PortNumber"), port);
  EXPECT_EQ(back.fields.at("ServerName"), "ol_sim");
  EXPECT_EQ(back.focus, "");
  EXPECT_EQ(back.focusButton, 1u);
  EXPECT_TRUE(host.messages().empty());
  EXPECT_EQ(section("options").at("PortNumber"), port);
  EXPECT_EQ(section("options").at("ServerName"), "ol_sim");

  // The help file is named after the driver without an R before its extension.
  ASSERT_EQ(host.help().size(), 2u);
  const std::string library = DRVIFX_LIBRARY;
  const std::string helpFile = library.substr(0, library.rfind('/') + 1) + "libdrvifx.HLP";
  EXPECT_EQ(host.help()[0].file, helpFile);
  EXPECT_EQ(host.help()[0].context, 10200u);
  EXPECT_EQ(host.help()[1].file, helpFile);
  EXPECT_EQ(host.help()[1].context, 10201u);
  EXPECT_NE(host.help()[1].owner, host.help()[0].owner);  // over the options dialog
}

TEST(InformixLogonDialog, TheValuesAreStoredAllOrNone) {
  const std::map<std::string, std::string> before = section("atomic");
  ScriptedDialogHost host(DialogOk);
  // A logon id that would add an entry cannot be stored: nothing is, and the logon goes on with
  // it (refused). The corrected values meet a write that fails part-way: what was written before
  // it is put back (Database, absent before, absent again), and the logon succeeds with a
  // warning.
  host.fill("LogonID", "tester\nDriver=/tmp/other.so")
      .fill("Password", "secret")
      .then(DialogOk)
      .fill("LogonID", "tester");
  Connection c;
  // Run 1 writes nothing; run 2 writes Database, HostName, then fails on PortNumber.
  ntTestFailWrite(3);
  const SQLRETURN rc = connect(c, "DSN=atomic;DB=stores", SQL_DRIVER_COMPLETE);
  ntTestFailWrite(0);
  ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO) << c.diag().text;
  ASSERT_EQ(host.messages().size(), 1u);
  const std::string& box = host.messages()[0].text;
  EXPECT_NE(box.find("the value of LogonID cannot be stored"), std::string::npos) << box;
  EXPECT_NE(box.find("The password is wrong"), std::string::npos) << box;
  bool warned = false;
  for (const std::string& d : diagnostics(c)) {
    warned = warned || (d.find("01000 ") == 0 &&
                        d.find("the value of PortNumber cannot be stored") != std::string::npos);
  }
  EXPECT_TRUE(warned) << ::testing::PrintToString(diagnostics(c));
  EXPECT_EQ(section("atomic"), before);
  EXPECT_EQ(readIni().find("/tmp/other.so"), std::string::npos);
}

TEST(InformixLogonDialog, WithoutADialogHostAPromptFailsWithTheDriversMessage9999) {
  const std::string complete = ifxtest::directString(*dsnSim());
  struct Case {
    const char* what;
    std::string in;
    SQLUSMALLINT completion;
  };
  const Case cases[] = {
      {"prompt", complete, SQL_DRIVER_PROMPT},
      {"complete, no password", direct("DB=stores;UID=tester"), SQL_DRIVER_COMPLETE},
      {"complete required, no user", direct("DB=stores"), SQL_DRIVER_COMPLETE_REQUIRED},
  };
  const int opened = dsnSim()->count("connection opened");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connection connection;
    EXPECT_EQ(connect(connection, c.in, c.completion), SQL_ERROR);
    const Connection::Diag d = connection.diag();
    EXPECT_EQ(d.state, "HY000");
    EXPECT_EQ(d.native, 9999);
    EXPECT_NE(d.text.find("The logon dialog cannot be shown"), std::string::npos) << d.text;
  }
  EXPECT_EQ(dsnSim()->count("connection opened"), opened);
  // A complete connection string needs no dialog.
  Connection connection;
  EXPECT_EQ(connect(connection, complete, SQL_DRIVER_COMPLETE), SQL_SUCCESS)
      << connection.diag().text;
}

}  // namespace
