#include "inflogondlg.h"

#include <cstring>

#include "connection/basesecret.h"
#include "errors/err.h"
#include "infconn.h"
#include "odbc_dialog.h"
#include "profile/ntprofile.h"

namespace {

// A field of a dialog: its name (the key it is stored under in ODBC.INI) and the most
// characters the user may type (0: no limit).
struct DialogField {
  const char* key;
  std::uint32_t limit;
};

// The logon dialog's fields in the order OK reads them (controls 303, 300, 301, 302, 304, 305);
// the first five are stored in the data source.
enum LogonField { Database, Host, Port, Server, User, Password, LogonFieldCount };
constexpr DialogField LOGON_FIELDS[LogonFieldCount] = {
    {"Database", 80},  {"HostName", 80}, {"PortNumber", 0},
    {"ServerName", 0}, {"LogonID", 18},  {"Password", 18},
};
constexpr int STORED_FIELDS = Password;
// The options dialog's fields (controls 300, 301, 302).
constexpr DialogField OPTION_FIELDS[] = {{"HostName", 80}, {"PortNumber", 18}, {"ServerName", 18}};
constexpr int OPTION_FIELD_COUNT = sizeof OPTION_FIELDS / sizeof OPTION_FIELDS[0];

// The most bytes of a field's text that are read.
constexpr std::size_t READ_LIMIT = 256;
// Driver messages: the typed values could not be stored; the dialogs' title; the Options button.
constexpr std::uint16_t MSG_NOT_STORED = 1204;
constexpr std::uint16_t STR_DIALOG_TITLE = 20101;
constexpr const char* OPTIONS_BUTTON_NAME = "Options";
// State indexes: general warning, memory.
constexpr std::uint16_t STATE_GENERAL_WARNING = 2;
constexpr std::uint16_t STATE_NO_MEMORY = 61;

// The options dialog's parameter: the connection, and whether the user confirmed the dialog.
struct OptionsRun {
  InfConnection* connection;
  bool confirmed;
};

bool isSet(const char* text) { return text != nullptr && *text != '\0'; }

// The connection's text that logon field `field` shows and sets. The user name is the driver's
// copy of the framework's logon id, which OK sets as well.
char** logonText(InfConnection* connection, int field) {
  char** texts[LogonFieldCount] = {&connection->m_databaseName, &connection->m_hostName,
                                   &connection->m_portNumber,   &connection->m_serverName,
                                   &connection->m_userName,     &connection->m_password};
  return texts[field];
}

// The connection's texts of the options dialog's fields, in their order.
char** optionText(InfConnection* connection, int field) {
  return logonText(connection, Host + field);
}

// Adds the fields with their values (null: empty) and limits; field `secret` (-1: none) is a
// password.
bool addFields(DialogRequest& controls, const DialogField* fields, int count, int secret,
               InfConnection* connection, char** (*text)(InfConnection*, int)) {
  for (int i = 0; i < count; ++i) {
    const char* value = *text(connection, i);
    const std::uint32_t flags = i == secret ? DialogRequest::Secret : 0;
    if (controls.addField(fields[i].key, value, flags) != NxSuccess ||
        controls.setFieldLimit(fields[i].key, fields[i].limit) != NxSuccess) {
      return false;
    }
  }
  return true;
}

// The parts of setting a dialog up that both dialogs share: the connection kept with the window,
// the placement and the title.
bool beginDialog(DriverDialog* dialog, InfConnection* connection, void* pointer) {
  if (nxSetWinPointer(dialog->window(), pointer) != NxSuccess) return false;
  winCenterBox(dialog->window());
  char title[64];
  connection->getDriverResourceStr(STR_DIALOG_TITLE, title, sizeof title);
  return dialog->controls().setTitle(title) == NxSuccess;
}

bool initLogon(DriverDialog* dialog, InfConnection* connection) {
  DialogRequest& controls = dialog->controls();
  if (!beginDialog(dialog, connection, connection) ||
      !addFields(controls, LOGON_FIELDS, LogonFieldCount, Password, connection, logonText) ||
      controls.addButton(INF_OPTIONS_BUTTON, OPTIONS_BUTTON_NAME) != NxSuccess) {
    addOdbcError(STATE_NO_MEMORY);
    return false;
  }
  // The database list offers the data source's Databases (fillDatabaseNames posts its failure).
  if (connection->fillDatabaseNames() != NxSuccess) return false;
  for (std::uint32_t i = 0; i < connection->m_databaseNames.count(); ++i) {
    const auto* name = static_cast<const NxString*>(connection->m_databaseNames.at(i));
    if (controls.addChoice(LOGON_FIELDS[Database].key, name->text()) != NxSuccess) {
      addOdbcError(STATE_NO_MEMORY);
      return false;
    }
  }
  // The focus goes to the first value still to supply, from the password backwards.
  LogonField focus = Database;
  if (isSet(connection->m_userName) || isSet(connection->m_password)) {
    focus = Password;
  } else if (isSet(connection->m_hostName) || isSet(connection->m_portNumber) ||
             isSet(connection->m_serverName)) {
    focus = User;
  } else if (isSet(connection->m_databaseName)) {
    focus = Host;
  }
  return controls.setFocus(LOGON_FIELDS[focus].key) == NxSuccess;
}

// Ends a dialog: the pointer kept with its window goes first.
void close(DriverDialog* dialog) {
  nxRemoveWinPointer(dialog->window());
  dialog->end(1);
}

// OK of the logon dialog: stores the typed values (the password excepted), takes them all into
// the connection and connects. The dialog ends on success and stays open, with the diagnostics
// shown, on failure.
void confirmLogon(DriverDialog* dialog, InfConnection* connection) {
  const DialogRequest& controls = dialog->controls();
  char typed[LogonFieldCount][READ_LIMIT + 1];
  for (int i = 0; i < LogonFieldCount; ++i) {
    driverDialogReadField(controls.fieldValue(LOGON_FIELDS[i].key), typed[i], READ_LIMIT);
  }
  // Without a data source (a connection string with DRIVER and no DSN) nothing is stored. The
  // values go in together or not at all; the connect goes on with them either way.
  const char* dataSource = connection->m_dataSourceName;
  if (isSet(dataSource)) {
    const char* keys[STORED_FIELDS];
    const char* values[STORED_FIELDS];
    for (int i = 0; i < STORED_FIELDS; ++i) {
      keys[i] = LOGON_FIELDS[i].key;
      values[i] = typed[i];
    }
    int failed = -1;
    if (ntWriteProfileStrings(dataSource, keys, values, STORED_FIELDS, "ODBC.INI", 0, &failed) !=
        NxSuccess) {
      addOdbcWarning(STATE_GENERAL_WARNING, MSG_NOT_STORED)
          << (failed >= 0 ? keys[failed] : dataSource);
    }
  }
  bool taken = true;
  for (int i = 0; i < LogonFieldCount && taken; ++i) {
    taken = driverDialogTakeText(logonText(connection, i), typed[i], i == Password) == NxSuccess;
  }
  baseWipe(typed[Password], sizeof typed[Password]);
  // The framework's logon id follows the user name, which is never null.
  if (taken) taken = driverDialogTakeText(&connection->m_userId, typed[User], false) == NxSuccess;
  if (taken && connection->m_userName == nullptr) {
    connection->m_userName = ramAllocStr("");
    taken = connection->m_userName != nullptr;
  }
  if (!taken) {
    addOdbcError(STATE_NO_MEMORY);
    dialog->showDiagnostics();
    return;
  }
  if (connection->finishConnect() != NxSuccess) {
    dialog->showDiagnostics();
    return;
  }
  close(dialog);
}

bool optionsDialogProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam,
                       void* lParam) {
  if (message == DLG_INIT) {
    auto* run = static_cast<OptionsRun*>(lParam);
    DialogRequest& controls = dialog->controls();
    if (!beginDialog(dialog, run->connection, run) ||
        !addFields(controls, OPTION_FIELDS, OPTION_FIELD_COUNT, -1, run->connection, optionText) ||
        controls.setFocus(OPTION_FIELDS[OPTION_FIELD_COUNT - 1].key) != NxSuccess) {
      addOdbcError(STATE_NO_MEMORY);
      nxRemoveWinPointer(dialog->window());
      dialog->end(-1);
    }
    return false;
  }
  if (message != DLG_COMMAND) return false;
  auto* run = static_cast<OptionsRun*>(nxGetWinPointer(dialog->window()));
  if (run == nullptr) return false;
  switch (wParam) {
    case DLG_ID_OK:
      for (int i = 0; i < OPTION_FIELD_COUNT; ++i) {
        char typed[READ_LIMIT + 1];
        driverDialogReadField(dialog->controls().fieldValue(OPTION_FIELDS[i].key), typed,
                              READ_LIMIT);
        if (driverDialogTakeText(optionText(run->connection, i), typed, false) != NxSuccess) {
          addOdbcError(STATE_NO_MEMORY);
          dialog->showDiagnostics();
          return true;
        }
      }
      run->confirmed = true;
      close(dialog);
      return true;
    case DLG_ID_CANCEL:
      close(dialog);
      return true;
    case DLG_ID_HELP:
      dialog->showHelp(INF_OPTIONS_HELP_CONTEXT);
      return true;
    default:
      return false;
  }
}

// Options: the options dialog over this one; what it confirms replaces the logon dialog's host,
// port and server, which OK reads. The focus goes to OK.
void runOptions(DriverDialog* dialog, InfConnection* connection) {
  OptionsRun run = {connection, false};
  if (driverDialogBox(dialog->window(), INF_OPTIONS_DIALOG, optionsDialogProc, &run) != NxSuccess) {
    dialog->showDiagnostics();
    return;
  }
  DialogRequest& controls = dialog->controls();
  if (run.confirmed) {
    for (int i = 0; i < OPTION_FIELD_COUNT; ++i) {
      const char* value = *optionText(connection, i);
      if (controls.setFieldValue(OPTION_FIELDS[i].key, value) != NxSuccess) {
        addOdbcError(STATE_NO_MEMORY);
        dialog->showDiagnostics();
        break;
      }
    }
  }
  controls.setFocusButton(DLG_ID_OK);
}

bool logonDialogProc(DriverDialog* dialog, std::uint32_t message, std::uintptr_t wParam,
                     void* lParam) {
  if (message == DLG_INIT) {
    if (!initLogon(dialog, static_cast<InfConnection*>(lParam))) {
      // The dialog cannot be set up: it fails like one that cannot be shown.
      nxRemoveWinPointer(dialog->window());
      dialog->end(-1);
    }
    return false;
  }
  if (message != DLG_COMMAND) return false;
  auto* connection = static_cast<InfConnection*>(nxGetWinPointer(dialog->window()));
  if (connection == nullptr) return false;
  switch (wParam) {
    case DLG_ID_OK:
      confirmLogon(dialog, connection);
      return true;
    case DLG_ID_CANCEL:
      close(dialog);
      return true;
    case DLG_ID_HELP:
      dialog->showHelp(INF_LOGON_HELP_CONTEXT);
      return true;
    case INF_OPTIONS_BUTTON:
      runOptions(dialog, connection);
      return true;
    default:
      return false;
  }
}

}  // namespace

NxStatus infLogonDialog(WinWindow* window, InfConnection* connection) {
  return driverDialogBox(window, INF_LOGON_DIALOG, logonDialogProc, connection);
}
