// The modal dialogs of a driver (its logon prompts): the launcher that runs one on the dialog
// host (dialoghost.h), and the help file that the dialogs' Help button opens.
//
// A dialog is driven by its procedure, as a modal dialog of a window system is: the launcher
// makes the dialog (a window record of winmodel.h and its controls, a DialogRequest), sends the
// procedure DLG_INIT with the caller's parameter, then runs the dialog on the host and sends the
// procedure DLG_COMMAND with each button the user presses, until the procedure ends the dialog.
// A press the procedure does not end the dialog on (a failed logon, Help, a button of the
// dialog's own that opens a nested dialog) leaves it open: the host runs it again with the values
// and focus the procedure left. A procedure may run a nested dialog over its own window with
// driverDialogBox. The resource libraries carry
// no dialog templates here, so a procedure declares its controls (fields, limits) on DLG_INIT.
//
// The launcher runs on the calling thread and returns when the dialog has ended; the dialog and
// its window live only while it runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/dialoghost.h"
#include "memory/ram.h"
#include "ui/winmodel.h"

// Messages of a dialog procedure.
constexpr std::uint32_t DLG_INIT = 0x0110;     // set the dialog up; lParam: the caller's parameter
constexpr std::uint32_t DLG_COMMAND = 0x0111;  // a button was pressed; wParam: its id
// The buttons of DLG_COMMAND; a button the procedure added (DialogRequest::addButton) comes with
// its own id.
constexpr std::uintptr_t DLG_ID_OK = 1;
constexpr std::uintptr_t DLG_ID_CANCEL = 2;
constexpr std::uintptr_t DLG_ID_HELP = 9;

// The driver's message for a dialog that cannot be shown.
constexpr std::uint16_t ODBC_MSG_NO_DIALOG = 9999;

// One running dialog, as its procedure sees it.
class DriverDialog {
 public:
  DriverDialog(std::uint32_t dialogId, WinWindow* owner);
  DriverDialog(const DriverDialog&) = delete;
  DriverDialog& operator=(const DriverDialog&) = delete;

  // The dialog's own window: its placement and the pointers kept with it (nxSetWinPointer).
  WinWindow* window() { return &m_window; }
  // Its controls: the fields' texts, limits and focus.
  DialogRequest& controls() { return m_controls; }
  // The window the dialog is shown over (opaque; may be null).
  WinWindow* owner() const { return m_owner; }
  // Ends the dialog with `result` once the current message has been handled (-1: the dialog
  // could not be set up).
  void end(std::intptr_t result) {
    m_ended = true;
    m_result = result;
  }
  bool ended() const { return m_ended; }
  std::intptr_t result() const { return m_result; }

  // Shows the calling thread's current diagnostics in a message box over the dialog and clears
  // them.
  void showDiagnostics();
  // Opens topic `context` of the driver's help file (odbcHelpFile) over the dialog; nothing when
  // the file's name cannot be made.
  void showHelp(std::uint32_t context);

 private:
  WinWindow m_window;
  DialogRequest m_controls;
  WinWindow* m_owner;
  bool m_ended = false;
  std::intptr_t m_result = 0;
};

// A dialog procedure: true when it handled the message.
using DriverDialogProc = bool (*)(DriverDialog* dialog, std::uint32_t message,
                                  std::uintptr_t wParam, void* lParam);

// Copies at most `limit` bytes of a field's text `typed` (null: "") into `out` (limit + 1
// bytes), never cutting a character in two.
void driverDialogReadField(const char* typed, char* out, std::size_t limit);
// Replaces a connection's text *text by a copy of `value` (empty: none); the old text is wiped
// first when it held a secret. NxFailure, the text kept, when memory runs out.
NxStatus driverDialogTakeText(char** text, const char* value, bool secret);

// Runs dialog `dialogId` modally with `dialogProc` and `parameter`. The dialog is shown over the
// application's active window when `parentWindow` is given and that window lies inside it, else
// over `parentWindow`; without `parentWindow`, over the active window. The window that was active
// gets the focus back afterwards when it is no longer the active one. NxSuccess when the dialog
// ran (whatever the user chose); NxFailure, with the driver's message 9999 posted on the calling
// thread's error list, when the host cannot show it or the procedure ended it with -1 (it could
// not be set up).
NxStatus driverDialogBox(WinWindow* parentWindow, std::uint32_t dialogId,
                         DriverDialogProc dialogProc, void* parameter);

// The help file named after a library path: the file name's extension (after its last dot) is
// replaced by "HLP", and an "R" or "S" just before the dot is dropped as well ("DRVORAR.DLL" and
// "DRVORA.DLL" give "DRVORA.HLP", "libdrvoraR.so" gives "libdrvora.HLP"); the directory stays.
// NxFailure when the file name has no extension (a dot that is not its first character) or the
// name does not fit in `out`.
NxStatus driverHelpFileName(const char* libraryPath, char* out, std::size_t outSize);

// The help file of this driver: named after its resource library, in the driver's directory.
// NxFailure when the driver's path cannot be found or does not fit.
NxStatus odbcHelpFile(char* out, std::size_t outSize);
