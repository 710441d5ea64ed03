// The modal-dialog launcher of the shared driver sources on a scripted host: the procedure's
// messages until it ends the dialog, the window a dialog is shown over and the focus given back,
// the failure of a dialog that cannot be shown, a dialog's own buttons and a nested dialog, the
// choices, buttons and focus a dialog declares, and the help file's name.
#include "odbc_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/baseerr.h"
#include "testdriver/scripted_dialog_host.h"

namespace {

// Opaque application windows: the launcher may compare and pass them on, never dereference them.
WinWindow* const kParent = reinterpret_cast<WinWindow*>(0x1000);
WinWindow* const kActive = reinterpret_cast<WinWindow*>(0x2000);
WinWindow* const kOther = reinterpret_cast<WinWindow*>(0x3000);

// What the toy procedure was sent, and how it behaves.
struct ProcLog {
  std::vector<std::string> messages;
  void* parameter = nullptr;
  int okPressesToEnd = 1;  // the OK press that ends the dialog
  bool failInit = false;   // end with -1 on DLG_INIT
  ScriptedDialogHost* host = nullptr;
  WinWindow* activeAfterOk = nullptr;  // the host's active window once OK is pressed
};
ProcLog* g_log = nullptr;

bool toyProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam, void* lParam) {
  if (message == DLG_INIT) {
    g_log->messages.push_back("init");
    g_log->parameter = lParam;
    if (g_log->failInit) {
      dialog->end(-1);
      return false;
    }
    dialog->controls().addField("Name", "first", 0);
    dialog->controls().setFocus("Name");
    return false;
  }
  const char* button = wParam == DLG_ID_OK ? "ok" : wParam == DLG_ID_HELP ? "help" : "cancel";
  g_log->messages.push_back(button);
  if (wParam == DLG_ID_OK && g_log->host != nullptr)
    g_log->host->setActiveWindow(g_log->activeAfterOk);
  if (wParam == DLG_ID_CANCEL || (wParam == DLG_ID_OK && --g_log->okPressesToEnd == 0)) {
    dialog->end(1);
  }
  return true;
}

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    NxErrorKeeper::setErrorList(&errors);
  }
  void TearDown() override {
    NxErrorKeeper::giveUpErrorList();
    g_log = nullptr;
  }
  ProcLog log;
  BaseErrorList errors{nullptr};
};

TEST_F(Launcher, RunsTheProcedureUntilItEndsTheDialog) {
  ScriptedDialogHost host(DialogOk);
  host.fill("Name", "typed").then(DialogHelp).then(DialogOk);
  log.okPressesToEnd = 2;
  int parameter = 0;
  ASSERT_EQ(driverDialogBox(kParent, 7, toyProc, &parameter), NxSuccess);
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init", "ok", "help", "ok"}));
  EXPECT_EQ(log.parameter, &parameter);
  ASSERT_EQ(host.shown().size(), 3u);
  EXPECT_EQ(host.shown()[0].id, 7u);
  EXPECT_EQ(host.shown()[0].fields.at("Name"), "first");
  EXPECT_EQ(host.shown()[0].focus, "Name");
  // Kept open: the next run shows what the user typed before.
  EXPECT_EQ(host.shown()[1].fields.at("Name"), "typed");
  EXPECT_EQ(errors.recordCount(), 0);

  // Cancel ends it too; the result does not matter to the launcher.
  ScriptedDialogHost cancel(DialogCancel);
  log.messages.clear();
  ASSERT_EQ(driverDialogBox(nullptr, 7, toyProc, nullptr), NxSuccess);
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init", "cancel"}));
}

// A dialog with a button of its own (306) that opens a nested dialog (8, the toy procedure) over
// its window and then gives the focus to OK.
std::vector<std::string>* g_outer = nullptr;
bool outerProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam, void*) {
  if (message == DLG_INIT) {
    dialog->controls().addField("Name", "outer", 0);
    dialog->controls().addButton(306, "Options");
    return false;
  }
  g_outer->push_back(std::to_string(wParam));
  if (wParam == 306) {
    EXPECT_EQ(driverDialogBox(dialog->window(), 8, toyProc, nullptr), NxSuccess);
    dialog->controls().setFocusButton(DLG_ID_OK);
  } else {
    dialog->end(1);
  }
  return true;
}

TEST_F(Launcher, ADialogsOwnButtonReachesItsProcedureAndMayOpenANestedDialog) {
  std::vector<std::string> outer;
  g_outer = &outer;
  ScriptedDialogHost host(dialogButton(306));
  host.then(DialogOk).then(dialogButton(307));  // the nested dialog's OK; a button not added
  ASSERT_EQ(driverDialogBox(kParent, 1, outerProc, nullptr), NxSuccess);
  g_outer = nullptr;
  // 307 names no button of the dialog: it counts as Cancel.
  EXPECT_EQ(outer, (std::vector<std::string>{"306", "2"}));
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init", "ok"}));
  ASSERT_EQ(host.shown().size(), 3u);
  EXPECT_EQ(host.shown()[0].buttons, (std::map<std::uint32_t, std::string>{{306, "Options"}}));
  EXPECT_EQ(host.shown()[1].id, 8u);
  EXPECT_NE(host.shown()[1].owner, kParent);  // over the first dialog's window
  EXPECT_NE(host.shown()[1].owner, nullptr);
  EXPECT_TRUE(host.shown()[1].buttons.empty());
  // Back in the first dialog: the focus on OK, no field has it.
  EXPECT_EQ(host.shown()[2].id, 1u);
  EXPECT_EQ(host.shown()[2].focusButton, DLG_ID_OK);
  EXPECT_EQ(host.shown()[2].focus, "");
  EXPECT_EQ(errors.recordCount(), 0);
}

TEST(DialogRequestControls, ChoicesButtonsAndFocus) {
  DialogRequest request(1, "t");
  ASSERT_EQ(request.addField("Database", "cur", 0), NxSuccess);
  ASSERT_EQ(request.addField("Host", nullptr, 0), NxSuccess);
  EXPECT_EQ(request.addChoice("Missing", "x"), NxFailure);
  // More choices than the first block holds.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(request.addChoice("Database", std::to_string(i).c_str()), NxSuccess);
  }
  EXPECT_EQ(request.choiceCount(0), 20);
  EXPECT_STREQ(request.choice(0, 0), "0");
  EXPECT_STREQ(request.choice(0, 19), "19");
  EXPECT_EQ(request.choice(0, 20), nullptr);
  EXPECT_EQ(request.choice(0, -1), nullptr);
  EXPECT_EQ(request.choiceCount(1), 0);
  EXPECT_EQ(request.choiceCount(2), 0);
  EXPECT_STREQ(request.fieldValue("Database"), "cur");  // the value stays as it was set

  // Buttons of the dialog's own: not 0, not OK, Cancel or Help, not twice, names up to 31 bytes,
  // at most MaxButtons.
  const std::string name31(31, 'n');
  EXPECT_EQ(request.addButton(0, "Zero"), NxFailure);
  for (std::uint32_t id : {DLG_ID_OK, DLG_ID_CANCEL, DLG_ID_HELP}) {
    EXPECT_EQ(request.addButton(static_cast<std::uint32_t>(id), "Std"), NxFailure);
  }
  EXPECT_EQ(request.addButton(306, ""), NxFailure);
  EXPECT_EQ(request.addButton(306, std::string(32, 'n').c_str()), NxFailure);
  ASSERT_EQ(request.addButton(306, name31.c_str()), NxSuccess);
  EXPECT_EQ(request.addButton(306, "Again"), NxFailure);
  for (std::uint32_t id = 307; id < 306 + DialogRequest::MaxButtons; ++id) {
    ASSERT_EQ(request.addButton(id, "More"), NxSuccess);
  }
  EXPECT_EQ(request.addButton(400, "Full"), NxFailure);
  EXPECT_EQ(request.buttonCount(), DialogRequest::MaxButtons);
  EXPECT_EQ(request.buttonId(0), 306u);
  EXPECT_EQ(request.buttonName(0), name31);
  EXPECT_EQ(request.buttonId(DialogRequest::MaxButtons), 0u);
  EXPECT_EQ(request.buttonName(DialogRequest::MaxButtons), nullptr);

  // The focus is on a field or on a button, never both.
  ASSERT_EQ(request.setFocus("Host"), NxSuccess);
  EXPECT_EQ(request.setFocusButton(400), NxFailure);
  EXPECT_STREQ(request.focusField(), "Host");
  ASSERT_EQ(request.setFocusButton(306), NxSuccess);
  EXPECT_EQ(request.focusField(), nullptr);
  EXPECT_EQ(request.focusButton(), 306u);
  ASSERT_EQ(request.setFocus("Database"), NxSuccess);
  EXPECT_EQ(request.focusButton(), 0u);
}

TEST_F(Launcher, OwnerIsTheActiveWindowInsideTheCallersWindowAndGetsTheFocusBack) {
  struct Case {
    const char* what;
    WinWindow* parent;
    WinWindow* active;
    bool activeInsideParent;
    WinWindow* activeAfterOk;
    WinWindow* owner;
    std::vector<WinWindow*> focused;
  };
  const Case cases[] = {
      {"no parent: the active window", nullptr, kActive, false, kActive, kActive, {}},
      {"active window inside the parent", kParent, kActive, true, kActive, kActive, {}},
      {"active window elsewhere", kParent, kActive, false, kActive, kParent, {}},
      {"no active window", kParent, nullptr, false, nullptr, kParent, {}},
      {"neither", nullptr, nullptr, false, nullptr, nullptr, {}},
      {"another window became active", kParent, kActive, true, kOther, kActive, {kActive}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDialogHost host(DialogOk);
    host.setActiveWindow(c.active);
    if (c.activeInsideParent) host.setChild(c.parent, c.active);
    log.host = &host;
    log.activeAfterOk = c.activeAfterOk;
    log.okPressesToEnd = 1;
    ASSERT_EQ(driverDialogBox(c.parent, 1, toyProc, nullptr), NxSuccess);
    ASSERT_EQ(host.shown().size(), 1u);
    EXPECT_EQ(host.shown()[0].owner, c.owner);
    EXPECT_EQ(host.focused(), c.focused);
  }
}

TEST_F(Launcher, ADialogThatCannotBeShownOrSetUpFailsWithMessage9999) {
  // The default host shows nothing.
  ASSERT_EQ(driverDialogBox(kParent, 1, toyProc, nullptr), NxFailure);
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init"}));
  ASSERT_EQ(errors.recordCount(), 1);
  EXPECT_EQ(errors.getErrorAtPos(1)->messageNumber(), ODBC_MSG_NO_DIALOG);
  EXPECT_FALSE(errors.getErrorAtPos(1)->isWarning());

  // A procedure that cannot set the dialog up: the host never runs it.
  errors.clear();
  log.messages.clear();
  log.failInit = true;
  ScriptedDialogHost host(DialogOk);
  ASSERT_EQ(driverDialogBox(kParent, 1, toyProc, nullptr), NxFailure);
  EXPECT_TRUE(host.shown().empty());
  EXPECT_EQ(log.messages, (std::vector<std::string>{"init"}));
  ASSERT_EQ(errors.recordCount(), 1);
  EXPECT_EQ(errors.getErrorAtPos(1)->messageNumber(), ODBC_MSG_NO_DIALOG);
}

TEST(DriverHelpFile, IsNamedAfterTheLibraryWithoutItsTrailingROrS) {
  struct Case {
    const char* library;
    std::size_t outSize;
    const char* help;  // null: NxFailure
  };
  const Case cases[] = {
      {"DRVORAR.DLL", 64, "DRVORA.HLP"},
      {"DRVORAS.DLL", 64, "DRVORA.HLP"},
      {"DRVORA.DLL", 64, "DRVORA.HLP"},
      {"/opt/pelmor/lib/libdrvoraR.so", 64, "/opt/pelmor/lib/libdrvora.HLP"},
      {"/opt/pelmor/lib/libdrvora.so", 64, "/opt/pelmor/lib/libdrvora.HLP"},
      {"/a.b/drvr", 64, nullptr},              // the dot of a directory is no extension
      {"/lib/.hidden", 64, nullptr},           // nor a leading dot
      {"R.DLL", 64, "R.HLP"},                  // an R that is the whole name stays
      {"libdrvoraR.so", 14, "libdrvora.HLP"},  // exact fit
      {"libdrvoraR.so", 13, nullptr},          // one short
      {"libdrvoraR.so", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " in " + std::to_string(c.outSize));
    char out[64] = "untouched";
    const NxStatus status = driverHelpFileName(c.library, out, c.outSize);
    if (c.help == nullptr) {
      EXPECT_EQ(status, NxFailure);
    } else {
      ASSERT_EQ(status, NxSuccess);
      EXPECT_STREQ(out, c.help);
    }
  }
}

}  // namespace
