// The Informix logon dialog and its options dialog, run through driverDialogBox (odbc_dialog.h)
// with the connection as their parameter.
//
// The logon dialog shows the connection's database (an editable list of the data source's
// Databases), host, port, server, user name and password. OK stores the first five (never the
// password) in the data source's section of ODBC.INI, all of them or none, takes the six values
// into the connection and connects from inside the dialog: a failed logon shows its diagnostics
// in a message box and keeps the dialog open for a correction. Cancel ends it with the connection
// unconnected, which the caller reads as a cancelled prompt. Options opens the options dialog
// over it, which edits the connection's host, port and server; what it confirms is shown in the
// logon dialog's fields, so that OK stores and uses it.
#pragma once

#include <cstdint>

#include "memory/ram.h"

class InfConnection;
class WinWindow;

// The dialog ids, the Options button and the help contexts of the two dialogs.
constexpr std::uint32_t INF_LOGON_DIALOG = 1;
constexpr std::uint32_t INF_OPTIONS_DIALOG = 2;
constexpr std::uint32_t INF_OPTIONS_BUTTON = 306;
constexpr std::uint32_t INF_LOGON_HELP_CONTEXT = 10200;
constexpr std::uint32_t INF_OPTIONS_HELP_CONTEXT = 10201;

// Runs the logon dialog over `window` for `connection`. NxSuccess when it ran (the connection
// is connected, or not when the user cancelled); NxFailure with 9999 posted when it cannot be
// shown or set up.
NxStatus infLogonDialog(WinWindow* window, InfConnection* connection);
