#include "ui/dialoghost.h"

#include <atomic>
#include <cstring>

namespace {

// The host of a system without a display: shows nothing.
class HeadlessHost final : public DialogHost {
 public:
  DialogResult run(WinWindow*, DialogRequest&) override { return DialogCannotShow; }
};

HeadlessHost headlessHost;
std::atomic<DialogHost*> installedHost{nullptr};

char* copyText(const char* text) { return ramAllocStr(text != nullptr ? text : ""); }

void freeText(char* text, bool wipe) {
  if (text == nullptr) return;
  if (wipe) {
    volatile char* bytes = text;
    for (std::size_t i = 0; bytes[i] != '\0'; ++i) bytes[i] = '\0';
  }
  ramFree(text);
}

}  // namespace

DialogRequest::DialogRequest(std::uint32_t id, const char* title)
    : m_id(id), m_title(copyText(title)) {}

DialogRequest::~DialogRequest() {
  for (int i = 0; i < m_fieldCount; ++i) {
    freeText(m_fields[i].value, (m_fields[i].flags & Secret) != 0);
  }
  freeText(m_title, false);
}

int DialogRequest::find(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < m_fieldCount; ++i) {
    if (std::strcmp(m_fields[i].name, name) == 0) return i;
  }
  return -1;
}

NxStatus DialogRequest::addField(const char* name, const char* value, std::uint32_t flags) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) >= sizeof m_fields[0].name ||
      find(name) >= 0 || m_fieldCount >= MaxFields) {
    return NxFailure;
  }
  char* copy = copyText(value);
  if (copy == nullptr) return NxFailure;
  Field& field = m_fields[m_fieldCount++];
  std::strcpy(field.name, name);
  field.value = copy;
  field.flags = flags;
  field.limit = 0;
  return NxSuccess;
}

NxStatus DialogRequest::setTitle(const char* title) {
  char* copy = copyText(title);
  if (copy == nullptr) return NxFailure;
  freeText(m_title, false);
  m_title = copy;
  return NxSuccess;
}

NxStatus DialogRequest::setFieldLimit(const char* name, std::uint32_t limit) {
  const int index = find(name);
  if (index < 0) return NxFailure;
  m_fields[index].limit = limit;
  return NxSuccess;
}

std::uint32_t DialogRequest::fieldLimit(int index) const {
  return index >= 0 && index < m_fieldCount ? m_fields[index].limit : 0;
}

NxStatus DialogRequest::setFocus(const char* name) {
  const int index = find(name);
  if (index < 0) return NxFailure;
  m_focus = index;
  return NxSuccess;
}

const char* DialogRequest::focusField() const {
  return m_focus >= 0 ? m_fields[m_focus].name : nullptr;
}

NxStatus DialogRequest::setFieldValue(const char* name, const char* value) {
  int index = find(name);
  if (index < 0) return NxFailure;
  char* copy = copyText(value);
  if (copy == nullptr) return NxFailure;
  Field& field = m_fields[index];
  freeText(field.value, (field.flags & Secret) != 0);
  field.value = copy;
  return NxSuccess;
}

const char* DialogRequest::fieldValue(const char* name) const {
  int index = find(name);
  return index >= 0 ? m_fields[index].value : nullptr;
}

const char* DialogRequest::fieldName(int index) const {
  return index >= 0 && index < m_fieldCount ? m_fields[index].name : nullptr;
}

std::uint32_t DialogRequest::fieldFlags(int index) const {
  return index >= 0 && index < m_fieldCount ? m_fields[index].flags : 0;
}

DialogHost::~DialogHost() = default;

void DialogHost::showMessage(WinWindow*, const char*, const char*) {}

void DialogHost::showHelp(WinWindow*, const char*, std::uint32_t) {}

WinWindow* DialogHost::activeWindow() { return nullptr; }

bool DialogHost::isChildWindow(WinWindow*, WinWindow*) { return false; }

void DialogHost::setFocus(WinWindow*) {}

DialogHost* dialogHost() {
  DialogHost* host = installedHost.load(std::memory_order_acquire);
  return host != nullptr ? host : &headlessHost;
}

DialogHost* dialogSetHost(DialogHost* host) {
  DialogHost* previous = installedHost.exchange(host, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &headlessHost;
}

DialogResult dialogRun(WinWindow* owner, DialogRequest& dialog) {
  return dialogHost()->run(owner, dialog);
}
