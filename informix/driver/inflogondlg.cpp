#include "inflogondlg.h"

#include "odbc_dialog.h"

namespace {

bool logonDialogProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t, void*) {
  if (message == DLG_INIT) dialog->end(-1);
  return false;
}

}  // namespace

NxStatus infLogonDialog(WinWindow* window, InfConnection* connection) {
  return driverDialogBox(window, INF_LOGON_DIALOG, logonDialogProc, connection);
}
