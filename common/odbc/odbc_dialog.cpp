#include "odbc_dialog.h"

#include <cstring>

#include "codepage/nxdbcs.h"
#include "connection/basesecret.h"
#include "diagnostics/baseerr.h"
#include "errors/err.h"
#include "odbc_module.h"
#include "platform/bosres.h"

namespace {

// The size of a dialog's window; the host lays its controls out as it likes.
constexpr WinRect DIALOG_RECT = {0, 0, 320, 240};

// The window a dialog is shown over: the active window when it lies inside the caller's window,
// else the caller's window; without one, the active window.
WinWindow* dialogOwner(DialogHost* host, WinWindow* parentWindow, WinWindow* active) {
  if (parentWindow == nullptr) return active;
  if (active != nullptr && host->isChildWindow(parentWindow, active)) return active;
  return parentWindow;
}

// The button the host's answer names; an answer that names none of the dialog's buttons counts
// as Cancel.
std::uintptr_t buttonOf(DialogResult result, const DialogRequest& controls) {
  switch (result) {
    case DialogOk:
      return DLG_ID_OK;
    case DialogHelp:
      return DLG_ID_HELP;
    case DialogCancel:
    case DialogCannotShow:
      return DLG_ID_CANCEL;
    default:
      return result > 0 && controls.hasButton(static_cast<std::uint32_t>(result))
                 ? static_cast<std::uintptr_t>(result)
                 : DLG_ID_CANCEL;
  }
}

}  // namespace

// The dialog's window is a top-level record: the owner is the application's opaque handle,
// which the window model must never dereference as a parent.
DriverDialog::DriverDialog(std::uint32_t dialogId, WinWindow* owner)
    : m_window(nullptr, DIALOG_RECT), m_controls(dialogId, nullptr), m_owner(owner) {}

void DriverDialog::showDiagnostics() {
  auto* list = dynamic_cast<BaseErrorList*>(NxErrorKeeper::currentList());
  if (list != nullptr) list->displayErrorWin(&m_window);
}

void DriverDialog::showHelp(std::uint32_t context) {
  char helpFile[BOS_MAX_PATH];
  if (odbcHelpFile(helpFile, sizeof helpFile) == NxSuccess) {
    dialogHost()->showHelp(&m_window, helpFile, context);
  }
}

void driverDialogReadField(const char* typed, char* out, std::size_t limit) {
  std::size_t length = 0;
  if (typed != nullptr) {
    while (typed[length] != '\0') {
      const std::size_t step = strCharLengthZ(typed + length);
      if (length + step > limit) break;
      length += step;
    }
    std::memcpy(out, typed, length);
  }
  out[length] = '\0';
}

NxStatus driverDialogTakeText(char** text, const char* value, bool secret) {
  char* copy = nullptr;
  if (*value != '\0') {
    copy = ramAllocStr(value);
    if (copy == nullptr) return NxFailure;
  }
  baseFreeText(*text, secret);
  *text = copy;
  return NxSuccess;
}

NxStatus driverDialogBox(WinWindow* parentWindow, std::uint32_t dialogId,
                         DriverDialogProc dialogProc, void* parameter) {
  DialogHost* host = dialogHost();
  WinWindow* active = host->activeWindow();
  DriverDialog dialog(dialogId, dialogOwner(host, parentWindow, active));
  bool shown = true;
  dialogProc(&dialog, DLG_INIT, 0, parameter);
  while (!dialog.ended()) {
    const DialogResult result = host->run(dialog.owner(), dialog.controls());
    if (result == DialogCannotShow) {
      shown = false;
      break;
    }
    dialogProc(&dialog, DLG_COMMAND, buttonOf(result, dialog.controls()), nullptr);
  }
  if (active != nullptr && host->activeWindow() != active) host->setFocus(active);
  // A dialog its procedure could not set up ends with -1, as one that cannot be shown.
  if (!shown || dialog.result() == -1) {
    errPostMessageFrom(odbcResources(), ODBC_MSG_NO_DIALOG);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus driverHelpFileName(const char* libraryPath, char* out, std::size_t outSize) {
  if (libraryPath == nullptr || out == nullptr) return NxFailure;
  const char* slash = std::strrchr(libraryPath, '/');
  const char* name = slash != nullptr ? slash + 1 : libraryPath;
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) return NxFailure;
  std::size_t keep = static_cast<std::size_t>(dot - libraryPath);
  if (dot - name >= 2 && (dot[-1] == 'R' || dot[-1] == 'S')) --keep;
  static constexpr char EXTENSION[] = ".HLP";
  if (keep + sizeof EXTENSION > outSize) return NxFailure;
  std::memcpy(out, libraryPath, keep);
  std::memcpy(out + keep, EXTENSION, sizeof EXTENSION);
  return NxSuccess;
}

NxStatus odbcHelpFile(char* out, std::size_t outSize) {
  char directory[BOS_MAX_PATH];
  char fileName[BOS_MAX_PATH];
  char resourceName[BOS_MAX_PATH];
  if (getDllFileNameAndDirectory(odbcModule(), directory, sizeof directory, fileName,
                                 sizeof fileName) != NxSuccess ||
      bosResourceLibraryName(fileName, 0, resourceName, sizeof resourceName) != NxSuccess) {
    return NxFailure;
  }
  char path[BOS_MAX_PATH];
  const std::size_t directoryLength = std::strlen(directory);
  const std::size_t nameLength = std::strlen(resourceName);
  if (directoryLength + 1 + nameLength >= sizeof path) return NxFailure;
  std::memcpy(path, directory, directoryLength);
  path[directoryLength] = '/';
  std::memcpy(path + directoryLength + 1, resourceName, nameLength + 1);
  return driverHelpFileName(path, out, outSize);
}
