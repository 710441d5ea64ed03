// A dialog host for tests: installed while it lives, it plays a script of steps, one for each
// time a dialog is run (a nested dialog's runs included, in the order they come): it types the
// step's values into the fields (cut, as typing is, to the field's limit) and presses the step's
// button (OK, Cancel, Help or, through dialogButton, one of the dialog's own). The last step
// repeats for every later run (up to kMaxRuns runs in all, after which it presses Cancel, so that
// a dialog that never closes cannot hang a test). It keeps what it was shown, the message boxes
// and help topics it was asked to show, and the windows given the focus back; it answers the
// launcher's window questions as the test sets them.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/dialoghost.h"

class ScriptedDialogHost : public DialogHost {
 public:
  static constexpr std::size_t kMaxRuns = 50;

  // A script whose first step presses `button`.
  explicit ScriptedDialogHost(DialogResult button) : m_steps{{button, {}}} {
    m_previous = dialogSetHost(this);
  }
  ~ScriptedDialogHost() override { dialogSetHost(m_previous); }
  ScriptedDialogHost(const ScriptedDialogHost&) = delete;
  ScriptedDialogHost& operator=(const ScriptedDialogHost&) = delete;

  // Types `value` into the named field before the last step's button is pressed.
  ScriptedDialogHost& fill(const std::string& field, const std::string& value) {
    m_steps.back().fills.emplace_back(field, value);
    return *this;
  }
  // Adds a step that presses `button`.
  ScriptedDialogHost& then(DialogResult button) {
    m_steps.push_back({button, {}});
    return *this;
  }

  // The application's active window and which windows lie inside which.
  void setActiveWindow(WinWindow* window) { m_active = window; }
  void setChild(WinWindow* parent, WinWindow* child) { m_children.emplace_back(parent, child); }

  DialogResult run(WinWindow* owner, DialogRequest& dialog) override {
    Shown shown{owner, dialog.id(), dialog.title(), {}, {}, {}, {}, {}, 0};
    for (int i = 0; i < dialog.fieldCount(); ++i) {
      const char* name = dialog.fieldName(i);
      for (int c = 0; c < dialog.choiceCount(i); ++c) {
        shown.choices[name].push_back(dialog.choice(i, c));
      }
      // A secret field's value is shown masked.
      shown.fields[name] = (dialog.fieldFlags(i) & DialogRequest::Secret) != 0
                               ? std::string(std::string(dialog.fieldValue(name)).size(), '*')
                               : dialog.fieldValue(name);
      shown.limits[name] = dialog.fieldLimit(i);
    }
    for (int b = 0; b < dialog.buttonCount(); ++b) {
      shown.buttons[dialog.buttonId(b)] = dialog.buttonName(b);
    }
    shown.focus = dialog.focusField() != nullptr ? dialog.focusField() : "";
    shown.focusButton = dialog.focusButton();
    m_shown.push_back(shown);
    if (m_shown.size() > kMaxRuns) return DialogCancel;
    const Step& step = m_steps[m_next];
    if (m_next + 1 < m_steps.size()) ++m_next;
    for (const auto& [field, value] : step.fills) {
      // The user cannot type past a field's limit.
      const std::uint32_t limit = shown.limits.count(field) != 0 ? shown.limits[field] : 0;
      const std::string typed = limit != 0 ? value.substr(0, limit) : value;
      dialog.setFieldValue(field.c_str(), typed.c_str());
    }
    return step.button;
  }

  void showMessage(WinWindow* owner, const char* title, const char* text) override {
    m_messages.push_back({owner, title, text});
  }
  void showHelp(WinWindow* owner, const char* helpFile, std::uint32_t context) override {
    m_help.push_back({owner, helpFile, context});
  }
  WinWindow* activeWindow() override { return m_active; }
  bool isChildWindow(WinWindow* parent, WinWindow* window) override {
    for (const auto& [p, c] : m_children) {
      if (p == parent && c == window) return true;
    }
    return false;
  }
  void setFocus(WinWindow* window) override { m_focused.push_back(window); }

  struct Shown {
    WinWindow* owner;
    std::uint32_t id;
    std::string title;
    std::map<std::string, std::string> fields;  // as shown, before the fills
    std::map<std::string, std::uint32_t> limits;
    std::map<std::string, std::vector<std::string>> choices;  // of the fields that offer some
    std::map<std::uint32_t, std::string> buttons;             // the dialog's own, by id
    std::string focus;                                        // "" when no field has it
    std::uint32_t focusButton;                                // 0 when no button has it
  };
  struct Message {
    WinWindow* owner;
    std::string title;
    std::string text;
  };
  struct Help {
    WinWindow* owner;
    std::string file;
    std::uint32_t context;
  };
  const std::vector<Shown>& shown() const { return m_shown; }
  const std::vector<Message>& messages() const { return m_messages; }
  const std::vector<Help>& help() const { return m_help; }
  const std::vector<WinWindow*>& focused() const { return m_focused; }

 private:
  struct Step {
    DialogResult button;
    std::vector<std::pair<std::string, std::string>> fills;
  };
  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  DialogHost* m_previous;
  WinWindow* m_active = nullptr;
  std::vector<std::pair<WinWindow*, WinWindow*>> m_children;
  std::vector<Shown> m_shown;
  std::vector<Message> m_messages;
  std::vector<Help> m_help;
  std::vector<WinWindow*> m_focused;
};
