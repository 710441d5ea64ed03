// The Informix logon dialog, run through driverDialogBox (odbc_dialog.h) with the connection as
// its parameter.
//
// The dialog's fields are not built yet: a host that can show dialogs has it end at once as a
// dialog that cannot be set up, so that a connect that has to prompt fails everywhere as it
// fails without a dialog host, with the driver's message 9999.
#pragma once

#include <cstdint>

#include "memory/ram.h"

class InfConnection;
class WinWindow;

// The dialog id of the logon dialog.
constexpr std::uint32_t INF_LOGON_DIALOG = 1;

// Runs the logon dialog over `window` for `connection`. NxSuccess when it ran (the connection
// is connected, or not when the user cancelled); NxFailure with 9999 posted when it cannot be
// shown.
NxStatus infLogonDialog(WinWindow* window, InfConnection* connection);
