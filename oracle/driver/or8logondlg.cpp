#include "or8logondlg.h"

#include <cstring>

#include "connection/basesecret.h"
#include "errors/err.h"
#include "profile/ntprofile.h"
#include "or8conn.h"

namespace {

// The dialog's fields in control order (controls 300 to 304): the key that names the field and
// its entry in ODBC.INI, the most characters the user may type, and whether it is stored.
struct LogonField {
  const char* key;
  std::uint32_t limit;
  bool stored;
};
constexpr LogonField FIELDS[] = {
    {"HostName", 100, true}, {"PortNumber", 10, true}, {"SID", 10, true},
    {"LogonID", 30, true},   {"Password", 30, false},
};
constexpr int FIELD_COUNT = sizeof FIELDS / sizeof FIELDS[0];
constexpr int PASSWORD_FIELD = FIELD_COUNT - 1;
// The most bytes of a field's text that are read.
constexpr std::size_t READ_LIMIT = 255;
// Driver messages: a typed value that could not be stored; the dialog's title.
constexpr std::uint16_t MSG_NOT_STORED = 1204;
constexpr std::uint16_t STR_DIALOG_TITLE = 20101;

// The connection's text that field `index` shows and sets.
char** fieldText(Or8Connection* connection, int index) {
  char** texts[FIELD_COUNT] = {&connection->m_hostName, &connection->m_portNumber,
                               &connection->m_sid, &connection->m_userId, &connection->m_password};
  return texts[index];
}

bool isSet(const char* text) { return text != nullptr && *text != '\0'; }

bool initDialog(DriverDialog* dialog, Or8Connection* connection) {
  if (nxSetWinPointer(dialog->window(), connection) != NxSuccess) return false;
  winCenterBox(dialog->window());
  DialogRequest& controls = dialog->controls();
  char title[64];
  connection->getDriverResourceStr(STR_DIALOG_TITLE, title, sizeof title);
  if (controls.setTitle(title) != NxSuccess) return false;
  // The focus goes to the field after the last one filled, the host field when none is, and
  // stays on the password field once the logon id or the password is filled.
  int focus = 0;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    const char* value = *fieldText(connection, i);
    const std::uint32_t flags = i == PASSWORD_FIELD ? DialogRequest::Secret : 0;
    if (controls.addField(FIELDS[i].key, isSet(value) ? value : nullptr, flags) != NxSuccess ||
        controls.setFieldLimit(FIELDS[i].key, FIELDS[i].limit) != NxSuccess) {
      return false;
    }
    if (isSet(value)) focus = i + 1 < FIELD_COUNT ? i + 1 : PASSWORD_FIELD;
  }
  return controls.setFocus(FIELDS[focus].key) == NxSuccess;
}

// OK: stores and takes the typed values, then connects. The dialog ends on success and stays
// open, with the diagnostics shown, on failure.
void confirm(DriverDialog* dialog, Or8Connection* connection) {
  const DialogRequest& controls = dialog->controls();
  const char* dataSource = connection->m_dataSourceName;
  for (int i = 0; i < FIELD_COUNT; ++i) {
    char typed[READ_LIMIT + 1];
    driverDialogReadField(controls.fieldValue(FIELDS[i].key), typed, READ_LIMIT);
    const bool secret = !FIELDS[i].stored;
    // Without a data source (a connection string with DRIVER and no DSN) nothing is stored.
    if (FIELDS[i].stored && isSet(dataSource) &&
        ntWriteProfileString(dataSource, FIELDS[i].key, typed, "ODBC.INI", 0) != NxSuccess) {
      addOdbcWarning(2, MSG_NOT_STORED) << FIELDS[i].key;
    }
    const NxStatus taken = driverDialogTakeText(fieldText(connection, i), typed, secret);
    if (secret) baseWipe(typed, sizeof typed);
    if (taken != NxSuccess) {
      addOdbcError(61);
      dialog->showDiagnostics();
      return;
    }
  }
  if (connection->finishConnect() != NxSuccess) {
    dialog->showDiagnostics();
    return;
  }
  nxRemoveWinPointer(dialog->window());
  dialog->end(1);
}

}  // namespace

bool logonDialogProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam,
                     void* lParam) {
  if (message == DLG_INIT) {
    if (!initDialog(dialog, static_cast<Or8Connection*>(lParam))) {
      // The dialog cannot be set up: it fails like one that cannot be shown.
      addOdbcError(61);
      nxRemoveWinPointer(dialog->window());
      dialog->end(-1);
    }
    return false;
  }
  if (message != DLG_COMMAND) return false;
  auto* connection = static_cast<Or8Connection*>(nxGetWinPointer(dialog->window()));
  if (connection == nullptr) return false;
  switch (wParam) {
    case DLG_ID_OK:
      confirm(dialog, connection);
      return true;
    case DLG_ID_CANCEL:
      nxRemoveWinPointer(dialog->window());
      dialog->end(1);
      return true;
    case DLG_ID_HELP:
      dialog->showHelp(OR8_LOGON_HELP_CONTEXT);
      return true;
    default:
      return false;
  }
}
