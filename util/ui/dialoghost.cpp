/*
 * Keeps a dialog's contents in a fixed set of field and button slots, and passes the request to
 * whichever host is installed. The request owns heap copies of its title, values and choices;
 * field and button names sit inside the slots. Slots are filled in order and not removed, so an
 * index stays valid for the request's life. A caller adds fields before it can set their values,
 * limits, choices or focus, since those look the field up by name. dialogRun then hands the
 * request to the current host, or to a built-in one that shows nothing.
 */
#include "ui/dialoghost.h"

#include <atomic>
#include <cstring>

namespace {

// The host of a system without a display: shows nothing.
class HeadlessHost final : public DialogHost {
 public:
  // Leaves the request untouched, so its fields still hold what the caller put there.
  DialogResult run(WinWindow*, DialogRequest&) override { return DialogCannotShow; }
};

HeadlessHost headlessHost;
// Null stands for headlessHost. The pointer is borrowed: nothing here deletes a host that is
// replaced.
std::atomic<DialogHost*> installedHost{nullptr};

// Null input becomes an empty string, so callers can read a null result as an allocation failure
// alone.
char* copyText(const char* text) { return ramAllocStr(text != nullptr ? text : ""); }

void freeText(char* text, bool wipe) {
  if (text == nullptr) return;
  if (wipe) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is about to
    // be freed. The loop tests each byte before clearing it and stops at the terminator, so "abc"
    // has three bytes overwritten.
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
    // The strings go before the array that holds their pointers. Choices are not wiped, even for a
    // Secret field.
    for (int c = 0; c < m_fields[i].choiceCount; ++c) freeText(m_fields[i].choices[c], false);
    ramFree(m_fields[i].choices);
  }
  freeText(m_title, false);
}

// The comparison is case-sensitive, so "UID" and "uid" are two different fields. The -1 for a null
// name lets the callers pass their argument on unchecked.
int DialogRequest::find(const char* name) const {
  if (name == nullptr) return -1;
  for (int i = 0; i < m_fieldCount; ++i) {
    if (std::strcmp(m_fields[i].name, name) == 0) return i;
  }
  return -1;
}

NxStatus DialogRequest::addField(const char* name, const char* value, std::uint32_t flags) {
  // The null test must come first, because strlen and the name's first byte are read next. The
  // length bound leaves room for the terminator, which is what lets the strcpy below fit: 63
  // characters plus one in 64 bytes.
  if (name == nullptr || name[0] == '\0' || std::strlen(name) >= sizeof m_fields[0].name ||
      find(name) >= 0 || m_fieldCount >= MaxFields) {
    return NxFailure;
  }
  // Copied before a slot is claimed, so a failed allocation leaves m_fieldCount as it was.
  char* copy = copyText(value);
  if (copy == nullptr) return NxFailure;
  Field& field = m_fields[m_fieldCount++];
  std::strcpy(field.name, name);
  field.value = copy;
  field.flags = flags;
  field.limit = 0;
  field.choices = nullptr;
  field.choiceCount = 0;
  field.choiceCapacity = 0;
  return NxSuccess;
}

NxStatus DialogRequest::addChoice(const char* name, const char* choice) {
  const int index = find(name);
  if (index < 0) return NxFailure;
  Field& field = m_fields[index];
  // Capacity starts at 8 and doubles when full: the ninth choice grows the array to 16, the
  // seventeenth to 32. The new capacity is recorded only after the resize succeeds.
  if (field.choiceCount == field.choiceCapacity) {
    const int capacity = field.choiceCapacity == 0 ? 8 : field.choiceCapacity * 2;
    if (ramResize(&field.choices, static_cast<std::size_t>(capacity) * sizeof(char*)) !=
        NxSuccess) {
      return NxFailure;
    }
    field.choiceCapacity = capacity;
  }
  char* copy = copyText(choice);
  if (copy == nullptr) return NxFailure;
  // The count rises only once the copy exists. If the copy failed, the larger array simply stays
  // for the next call.
  field.choices[field.choiceCount++] = copy;
  return NxSuccess;
}

int DialogRequest::choiceCount(int index) const {
  return index >= 0 && index < m_fieldCount ? m_fields[index].choiceCount : 0;
}

const char* DialogRequest::choice(int index, int position) const {
  if (index < 0 || index >= m_fieldCount) return nullptr;
  const Field& field = m_fields[index];
  return position >= 0 && position < field.choiceCount ? field.choices[position] : nullptr;
}

NxStatus DialogRequest::addButton(std::uint32_t id, const char* name) {
  // Zero is refused because buttonId and focusButton return it to mean no button. hasButton covers
  // both the built-in ids and duplicates.
  if (id == 0 || hasButton(id) || name == nullptr || name[0] == '\0' ||
      std::strlen(name) >= sizeof m_buttons[0].name || m_buttonCount >= MaxButtons) {
    return NxFailure;
  }
  Button& button = m_buttons[m_buttonCount++];
  button.id = id;
  std::strcpy(button.name, name);
  return NxSuccess;
}

bool DialogRequest::hasButton(std::uint32_t id) const {
  if (id == DialogOk || id == DialogCancel || id == DialogHelp) return true;
  for (int i = 0; i < m_buttonCount; ++i) {
    if (m_buttons[i].id == id) return true;
  }
  return false;
}

std::uint32_t DialogRequest::buttonId(int index) const {
  return index >= 0 && index < m_buttonCount ? m_buttons[index].id : 0;
}

const char* DialogRequest::buttonName(int index) const {
  return index >= 0 && index < m_buttonCount ? m_buttons[index].name : nullptr;
}

NxStatus DialogRequest::setFocusButton(std::uint32_t id) {
  if (!hasButton(id)) return NxFailure;
  // Field and button focus exclude each other: setting one resets the other, here m_focus to -1,
  // and setFocus does the reverse with m_focusButton.
  m_focusButton = id;
  m_focus = -1;
  return NxSuccess;
}

NxStatus DialogRequest::setTitle(const char* title) {
  // The new copy is made before the old title is freed, so a failure keeps the old one and passing
  // in the result of title() works.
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
  m_focusButton = 0;
  return NxSuccess;
}

const char* DialogRequest::focusField() const {
  // m_focus is either -1 or an index that find returned, so it needs no upper bound check.
  return m_focus >= 0 ? m_fields[m_focus].name : nullptr;
}

NxStatus DialogRequest::setFieldValue(const char* name, const char* value) {
  int index = find(name);
  if (index < 0) return NxFailure;
  // Copying first keeps the old value on failure and lets the caller pass a pointer obtained from
  // fieldValue for this same field.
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

// Only run is pure virtual, so a host that just answers dialogs, like the headless one, can leave
// the rest to these defaults.
void DialogHost::showMessage(WinWindow*, const char*, const char*) {}

void DialogHost::showHelp(WinWindow*, const char*, std::uint32_t) {}

WinWindow* DialogHost::activeWindow() { return nullptr; }

bool DialogHost::isChildWindow(WinWindow*, WinWindow*) { return false; }

void DialogHost::setFocus(WinWindow*) {}

DialogHost* dialogHost() {
  // Acquire pairs with the release half of the exchange in dialogSetHost, so a thread that sees a
  // new host also sees the writes made before it was installed.
  DialogHost* host = installedHost.load(std::memory_order_acquire);
  return host != nullptr ? host : &headlessHost;
}

DialogHost* dialogSetHost(DialogHost* host) {
  // A single exchange swaps and fetches the old host, so two threads installing at once cannot
  // both get the same predecessor. The result can be passed back later to restore the earlier
  // state.
  DialogHost* previous = installedHost.exchange(host, std::memory_order_acq_rel);
  return previous != nullptr ? previous : &headlessHost;
}

DialogResult dialogRun(WinWindow* owner, DialogRequest& dialog) {
  // The host is looked up at each run: a swap does not affect a run in progress, but a dialog run
  // again goes to the new host.
  return dialogHost()->run(owner, dialog);
}
