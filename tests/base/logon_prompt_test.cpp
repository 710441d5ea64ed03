// Logon prompting through the dialog host: when a dialog is asked for, what the user's answer
// does to the connect, and the path of a host that cannot show dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connect_fixture.h"
#include "testdriver/scripted_dialog_host.h"

namespace {

// One request runs three times: without a host, with a scripted one, and after that host is gone.
// The request owns its fields, so an answer given in a run is read back from the same object
// afterwards.
TEST(DialogHost, TheDefaultHostShowsNothing) {
  DialogRequest dialog(1, "Logon");
  ASSERT_EQ(dialog.addField("UID", "scott", DialogRequest::Required), NxSuccess);
  ASSERT_EQ(dialog.addField("PWD", nullptr, DialogRequest::Secret), NxSuccess);
  // Only the first UID makes this one a duplicate, hence the ASSERTs on the two adds above. The
  // refused adds do not spoil the request: it is still run below with UID and PWD.
  EXPECT_EQ(dialog.addField("UID", "again", 0), NxFailure);
  EXPECT_EQ(dialog.addField("", "x", 0), NxFailure);
  EXPECT_EQ(dialog.addField(std::string(64, 'k').c_str(), "x", 0), NxFailure);
  EXPECT_EQ(dialogRun(nullptr, dialog), DialogCannotShow);
  EXPECT_STREQ(dialog.fieldValue("PWD"), "");
  // A null pointer means there is no such field, while PWD, added with a null value, reads as an
  // empty string. Callers can tell the two apart.
  EXPECT_EQ(dialog.fieldValue("Server"), nullptr);
  {
    // The host is in force for its own lifetime only: constructing it makes it the current dialog
    // host, and leaving this block brings back the one that cannot show anything.
    ScriptedDialogHost host(DialogOk);
    host.fill("PWD", "tiger");
    EXPECT_EQ(dialogHost(), &host);
    EXPECT_EQ(dialogRun(nullptr, dialog), DialogOk);
    EXPECT_STREQ(dialog.fieldValue("PWD"), "tiger");
  }
  EXPECT_EQ(dialogRun(nullptr, dialog), DialogCannotShow);
}

TEST(DialogHost, FieldsKeepTheirLimitsAndOneHasTheFocus) {
  DialogRequest dialog(1, "Logon");
  ASSERT_EQ(dialog.addField("UID", "scott", 0), NxSuccess);
  ASSERT_EQ(dialog.addField("PWD", nullptr, DialogRequest::Secret), NxSuccess);
  EXPECT_EQ(dialog.focusField(), nullptr);
  // Limits are set by name but read by index, in the order the fields were added. Zero means no
  // limit, and index 2, one past the last field, gives zero as well.
  EXPECT_EQ(dialog.fieldLimit(0), 0u);
  ASSERT_EQ(dialog.setFieldLimit("PWD", 30), NxSuccess);
  EXPECT_EQ(dialog.fieldLimit(1), 30u);
  EXPECT_EQ(dialog.fieldLimit(2), 0u);
  EXPECT_EQ(dialog.setFieldLimit("Server", 5), NxFailure);
  ASSERT_EQ(dialog.setFocus("PWD"), NxSuccess);
  EXPECT_EQ(dialog.setFocus("Server"), NxFailure);
  // The refused request for Server leaves the focus where it was.
  EXPECT_STREQ(dialog.focusField(), "PWD");
  // A limit binds the user's typing only: a value set through the request is kept whole.
  ASSERT_EQ(dialog.setFieldValue("PWD", std::string(40, 'p').c_str()), NxSuccess);
  EXPECT_EQ(std::string(dialog.fieldValue("PWD")).size(), 40u);
  ASSERT_EQ(dialog.setTitle("Oracle"), NxSuccess);
  EXPECT_STREQ(dialog.title(), "Oracle");
}

TEST(DialogHost, TheDiagnosticsBoxGoesToTheDialogHost) {
  BaseResources resources;
  ASSERT_TRUE(resources.loaded);
  CurrentList current(nullptr);
  addOdbcError(46);
  ScriptedDialogHost host(DialogOk);
  // The number is no real window; it serves only to be recognised again in the recorded message.
  auto* dialogWindow = reinterpret_cast<WinWindow*>(0x99);
  current.list.displayErrorWin(dialogWindow);
  ASSERT_EQ(host.messages().size(), 1u);
  EXPECT_EQ(host.messages()[0].owner, dialogWindow);
  EXPECT_EQ(host.messages()[0].title, "Diagnostics");
  EXPECT_NE(host.messages()[0].text.find("Invalid authorization specification"), std::string::npos)
      << host.messages()[0].text;
  // Displaying the diagnostics uses them up: the record posted above is gone from the list.
  EXPECT_EQ(current.list.recordCount(), 0);
}

TEST_F(ConnectTest, EachCompletionModeTakesItsPath) {
  struct Case {
    const char* what;
    std::string in;
    SQLUSMALLINT completion;
    bool scripted;
    DialogResult button;
    SQLRETURN rc;
    std::size_t dialogs;
    std::string state;  // of the first record, "" for none
  };
  // A dialog opens when a host is there and the mode is PROMPT, or when a COMPLETE mode lacks a
  // value. UID=a without PWD opens one under COMPLETE; adding PWD=b brings the count to 0.
  const Case cases[] = {
      {"no prompt, values missing", "DRIVER=x;UID=a", SQL_DRIVER_NOPROMPT, true, DialogOk,
       SQL_ERROR, 0, "28000"},
      {"complete, nothing missing", "DRIVER=x;UID=a;PWD=b", SQL_DRIVER_COMPLETE, true, DialogOk,
       SQL_SUCCESS, 0, ""},
      {"complete, filled in", "DRIVER=x;UID=a", SQL_DRIVER_COMPLETE, true, DialogOk, SQL_SUCCESS, 1,
       ""},
      {"complete required, cancelled", "DRIVER=x;UID=a", SQL_DRIVER_COMPLETE_REQUIRED, true,
       DialogCancel, SQL_NO_DATA, 1, ""},
      {"prompt always asks", "DRIVER=x;UID=a;PWD=b", SQL_DRIVER_PROMPT, true, DialogCancel,
       SQL_NO_DATA, 1, ""},
      // A host that cannot show dialogs: as without a prompt.
      {"headless complete, values missing", "DRIVER=x;UID=a", SQL_DRIVER_COMPLETE, false, DialogOk,
       SQL_ERROR, 0, "28000"},
      {"headless prompt, nothing missing", "DRIVER=x;UID=a;PWD=b", SQL_DRIVER_PROMPT, false,
       DialogOk, SQL_SUCCESS, 0, ""},
      // DriverCompatibility 1 never prompts.
      {"driver compatibility", "DRIVER=x;UID=a;DCOMP=1", SQL_DRIVER_COMPLETE, true, DialogOk,
       SQL_ERROR, 0, "28000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new driver for each row keeps the call counts and the error list of one row out of the
    // next.
    TestDriver fresh;
    TestConnection& conn = fresh.connection;
    // Stays null for the headless rows. Otherwise the host must exist before the connect, and it
    // ends with the iteration, so a later headless row finds none.
    std::unique_ptr<ScriptedDialogHost> host;
    if (c.scripted) {
      host = std::make_unique<ScriptedDialogHost>(c.button);
      host->fill("PWD", "typed");
    }
    SQLCHAR out[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        conn.SQLDriverConnect(nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(c.in.c_str())),
                              SQL_NTS, out, sizeof out, &length, c.completion),
        c.rc);
    EXPECT_EQ(conn.isConnected(), c.rc == SQL_SUCCESS);
    if (host) {
      EXPECT_EQ(host->shown().size(), c.dialogs);
    }
    EXPECT_EQ(c.state.empty() ? "" : stateOf(conn.m_errorList, 1), c.state);
    // SQL_NO_DATA from a cancelled dialog takes this branch too, not just SQL_ERROR.
    if (c.rc != SQL_SUCCESS) {
      // Cancelled or failed: the connection is back in its allocated state.
      EXPECT_EQ(conn.calls("setToAllocatedState"), 1);
      EXPECT_EQ(conn.m_userId, nullptr);
    }
  }
}

TEST_F(ConnectTest, WhatTheUserTypesCompletesTheConnectionString) {
  ScriptedDialogHost host(DialogOk);
  // The semicolon would end the value in a connection string, so the password comes back in braces
  // in the output string, while m_password holds it bare.
  host.fill("PWD", "s;cret").fill("SRV", "typedhost");
  auto* window = reinterpret_cast<WinWindow*>(0x1234);
  std::string out;
  ASSERT_EQ(driverConnect("DRIVER=x;UID=scott", &out, SQL_DRIVER_COMPLETE, window), SQL_SUCCESS)
      << message(1);
  ASSERT_EQ(host.shown().size(), 1u);
  const auto& shown = host.shown()[0];
  EXPECT_EQ(shown.owner, window);  // the application's handle, passed through untouched
  EXPECT_EQ(shown.id, TestConnection::kLogonDialog);
  EXPECT_EQ(shown.fields.at("UID"), "scott");
  EXPECT_EQ(shown.fields.at("PWD"), "");
  EXPECT_EQ(shown.fields.at("SRV"), "localhost");
  EXPECT_EQ(conn.server, "typedhost");
  EXPECT_STREQ(conn.m_password, "s;cret");
  EXPECT_EQ(out, "DRIVER=x;UID=scott;SRV=typedhost;PWD={s;cret}");

  // A secret already known is shown masked.
  ASSERT_EQ(conn.SQLDisconnect(), SQL_SUCCESS);
  // PROMPT asks although nothing is lacking, which makes this the host's second dialog, index 1.
  ASSERT_EQ(driverConnect("DRIVER=x;UID=scott;PWD=abc", &out, SQL_DRIVER_PROMPT), SQL_SUCCESS);
  EXPECT_EQ(host.shown()[1].fields.at("PWD"), "***");
}

}  // namespace
