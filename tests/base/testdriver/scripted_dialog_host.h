// A dialog host for tests: installed while it lives, it answers every dialog by filling the
// fields it was told to and pressing the button it was told to, and keeps what it was shown.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dialoghost.h"

class ScriptedDialogHost : public DialogHost {
 public:
  explicit ScriptedDialogHost(DialogResult button) : m_button(button) {
    m_previous = dialogSetHost(this);
  }
  ~ScriptedDialogHost() override { dialogSetHost(m_previous); }
  ScriptedDialogHost(const ScriptedDialogHost&) = delete;
  ScriptedDialogHost& operator=(const ScriptedDialogHost&) = delete;

  // Types `value` into the named field before pressing the button.
  ScriptedDialogHost& fill(const std::string& field, const std::string& value) {
    m_fills[field] = value;
    return *this;
  }

  DialogResult run(WinWindow* owner, DialogRequest& dialog) override {
    Shown shown{owner, dialog.id(), {}};
    for (int i = 0; i < dialog.fieldCount(); ++i) {
      const char* name = dialog.fieldName(i);
      // A secret field's value is shown masked.
      shown.fields[name] = (dialog.fieldFlags(i) & DialogRequest::Secret) != 0
                               ? std::string(std::string(dialog.fieldValue(name)).size(), '*')
                               : dialog.fieldValue(name);
    }
    m_shown.push_back(shown);
    for (const auto& [field, value] : m_fills) dialog.setFieldValue(field.c_str(), value.c_str());
    return m_button;
  }

  struct Shown {
    WinWindow* owner;
    std::uint32_t id;
    std::map<std::string, std::string> fields;  // as shown, before the fills
  };
  const std::vector<Shown>& shown() const { return m_shown; }

 private:
  DialogResult m_button;
  DialogHost* m_previous;
  std::map<std::string, std::string> m_fills;
  std::vector<Shown> m_shown;
};
