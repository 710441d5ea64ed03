// The dialog host: who shows the drivers' dialogs (logon prompts) on a system without a display.
//
// A driver that wants the user to supply values describes a dialog (a DialogRequest: its id,
// title and named text fields, each with the most characters the user may type and, for an
// editable list, the choices it offers; buttons of its own beside OK, Cancel and Help; and the
// field or button that has the focus) and hands it to the installed host. The host shows it, lets
// the user fill the fields (typing, or picking a choice) and answers which button the user
// pressed: OK (the fields hold what the user typed), Cancel, Help, one of the dialog's own
// buttons (by its id), or that no dialog can be shown at all. A dialog that stays open after a
// press (a failed logon, a help request) is run again with its current values: each run is the
// user's turn until the next press. The host also shows message boxes and help topics over a
// dialog, and tells which window of the application is active. The default host shows nothing:
// it answers DialogCannotShow, knows no active window and shows no message box and no help.
// Tests install a scripted host that fills fields and presses buttons.
//
// The owner window handed to a host is whatever the application passed to SQLDriverConnect: an
// opaque value under unixODBC. A host may compare it or pass it on, never dereference it.
//
// The host pointer is process-wide and may be swapped from any thread; a host must outlive every
// dialog it may still be running. A DialogRequest is used by one thread at a time.
#pragma once

#include <cstdint>

#include "export.h"
#include "containers/nxobject.h"
#include "memory/ram.h"

class WinWindow;

// How a dialog ended.
enum DialogResult : int {
  DialogCannotShow = -1,  // the host shows no dialogs
  DialogOk = 1,           // confirmed: the fields hold the user's values
  DialogCancel = 2,       // the user cancelled
  DialogHelp = 9          // the user asked for help; the dialog stays open
  // Any other value is the id of a button the dialog added (DialogRequest::addButton).
};

// The answer for the dialog's own button `id`.
constexpr DialogResult dialogButton(std::uint32_t id) { return static_cast<DialogResult>(id); }

class DRVUTIL_API DialogRequest : public NxObject {
 public:
  // Field flags.
  static constexpr std::uint32_t Secret = 0x1;    // a password: shown masked, wiped when freed
  static constexpr std::uint32_t Required = 0x2;  // the dialog wants a non-empty value
  // Fields a dialog holds at most; buttons of its own beside OK, Cancel and Help.
  static constexpr int MaxFields = 16;
  static constexpr int MaxButtons = 4;

  // A dialog with the driver's id and a title (copied; null counts as "").
  DialogRequest(std::uint32_t id, const char* title);
  DialogRequest(const DialogRequest&) = delete;
  DialogRequest& operator=(const DialogRequest&) = delete;
  // Frees the texts; the values of secret fields are wiped first.
  ~DialogRequest() override;

  std::uint32_t id() const { return m_id; }
  const char* title() const { return m_title != nullptr ? m_title : ""; }
  // Replaces the title (null counts as ""). NxFailure, the title kept, when memory runs out.
  NxStatus setTitle(const char* title);

  // Adds a field with its name (key, at most 63 bytes), initial value (null: empty) and flags.
  // NxFailure, posting nothing, when the name is empty or too long, the name is already taken,
  // all places are taken or memory runs out.
  NxStatus addField(const char* name, const char* value, std::uint32_t flags);
  // Replaces the value of the named field (null: empty; the old value of a secret field is
  // wiped). NxFailure when there is no such field or memory runs out (the value stays).
  NxStatus setFieldValue(const char* name, const char* value);
  // The value of the named field ("" when empty), null when there is no such field. Valid until
  // the field's value changes or the request is destroyed.
  const char* fieldValue(const char* name) const;
  // Fields by position, from 0: name and flags; null and 0 beyond the last.
  int fieldCount() const { return m_fieldCount; }
  const char* fieldName(int index) const;
  std::uint32_t fieldFlags(int index) const;

  // The most characters the user may type into the named field (0: no limit). The limit binds
  // the host, which stops the user's typing there; values set through setFieldValue are kept
  // whole. NxFailure when there is no such field.
  NxStatus setFieldLimit(const char* name, std::uint32_t limit);
  // The limit of the field at `index`; 0 beyond the last.
  std::uint32_t fieldLimit(int index) const;

  // Adds `choice` (copied) to the list the named field offers: the field becomes an editable
  // list whose value the user may type or pick from its choices, in the order added. NxFailure,
  // the list unchanged, when there is no such field or memory runs out.
  NxStatus addChoice(const char* name, const char* choice);
  // The choices of the field at `index`: their number, and each by position from 0 (null
  // beyond the last).
  int choiceCount(int index) const;
  const char* choice(int index, int position) const;

  // Adds a button of the dialog's own with its id and name (at most 31 bytes); the host answers
  // a press of it with its id. NxFailure, posting nothing, for id 0 or the id of OK, Cancel or
  // Help, an id already added, an empty or too long name, or when all places are taken.
  NxStatus addButton(std::uint32_t id, const char* name);
  // True for OK, Cancel, Help and the buttons added.
  bool hasButton(std::uint32_t id) const;
  // The added buttons by position, from 0: id and name; 0 and null beyond the last.
  int buttonCount() const { return m_buttonCount; }
  std::uint32_t buttonId(int index) const;
  const char* buttonName(int index) const;

  // Puts the focus on the named field. NxFailure, the focus unchanged, when there is no such
  // field.
  NxStatus setFocus(const char* name);
  // Puts the focus on a button (OK, Cancel, Help or one added). NxFailure, the focus unchanged,
  // for any other id.
  NxStatus setFocusButton(std::uint32_t id);
  // The name of the field that has the focus; null before any was given it and while a button
  // has it.
  const char* focusField() const;
  // The button that has the focus; 0 while none has it.
  std::uint32_t focusButton() const { return m_focusButton; }

 private:
  struct Field {
    char name[64];
    char* value;  // owned (ramAlloc), never null once added
    std::uint32_t flags;
    std::uint32_t limit;
    char** choices;  // owned (ramAlloc), each owned; null until the first choice
    int choiceCount;
    int choiceCapacity;
  };
  struct Button {
    std::uint32_t id;
    char name[32];
  };
  int find(const char* name) const;

  std::uint32_t m_id;
  char* m_title;
  Field m_fields[MaxFields] = {};
  int m_fieldCount = 0;
  int m_focus = -1;
  Button m_buttons[MaxButtons] = {};
  int m_buttonCount = 0;
  std::uint32_t m_focusButton = 0;
};

class DRVUTIL_API DialogHost {
 public:
  virtual ~DialogHost();
  // Shows `dialog` over `owner` (opaque, may be null) until the user presses a button, and
  // answers which. On DialogOk the request holds the values to use; on Help and the dialog's own
  // buttons it holds what the user has typed so far; on the other answers its values are not to
  // be used. A dialog whose caller keeps it open is run again.
  virtual DialogResult run(WinWindow* owner, DialogRequest& dialog) = 0;

  // Shows a message box over `owner` (the dialog's window, or opaque) and returns when the user
  // has closed it. The default shows nothing.
  virtual void showMessage(WinWindow* owner, const char* title, const char* text);
  // Opens the help file's topic `context` over `owner`. The default shows nothing.
  virtual void showHelp(WinWindow* owner, const char* helpFile, std::uint32_t context);

  // The application's window that is active, null when none is (the default). The windows of
  // activeWindow, isChildWindow and setFocus are opaque handles, compared and passed on, never
  // dereferenced.
  virtual WinWindow* activeWindow();
  // True when `window` lies inside `parent` (the default: never).
  virtual bool isChildWindow(WinWindow* parent, WinWindow* window);
  // Gives `window` the focus back when it still exists (the default: nothing).
  virtual void setFocus(WinWindow* window);
};

// The installed host; the headless default (answers DialogCannotShow) when none is installed.
// Never null.
DRVUTIL_API DialogHost* dialogHost();
// Installs `host` (null: the default again) and returns the host it replaces (the default host
// when none was installed).
DRVUTIL_API DialogHost* dialogSetHost(DialogHost* host);
// Runs `dialog` on the installed host.
DRVUTIL_API DialogResult dialogRun(WinWindow* owner, DialogRequest& dialog);
