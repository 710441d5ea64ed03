// The Oracle logon dialog: host, port, SID, logon id and password.
//
// connectLogonDialogStart runs it through driverDialogBox (odbc_dialog.h) with the connection as
// its parameter. It shows the connection's values, stores what the user typed (the password
// excepted) in the data source's section of ODBC.INI, and connects from inside the dialog: a
// failed logon shows its diagnostics in a message box and keeps the dialog open for a
// correction. OK with a successful connect and Cancel end it; Cancel leaves the connection
// unconnected, which the caller reads as a cancelled prompt.
#pragma once

#include <cstdint>

#include "odbc_dialog.h"

// The dialog id and the help context of the logon dialog.
constexpr std::uint32_t OR8_LOGON_DIALOG = 1;
constexpr std::uint32_t OR8_LOGON_HELP_CONTEXT = 10100;

// The dialog procedure; lParam of DLG_INIT is the Or8Connection.
bool logonDialogProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam,
                     void* lParam);
