/*
 * Keeps a fixed table of icon registrations behind one mutex and records drawing calls as a list
 * of operations. The public icon functions check the name or id and pass it to shared helpers,
 * where a null name means a lookup by id. Drawing methods go through record, which appends an
 * operation stamped with the current text colour and background mode; the method then fills in the
 * fields of its own kind.
 */
#include "extras/wingdi.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// An entry is keyed either by name, with id 0, or by id, with an empty name.
struct IconEntry {
  BosModule module;
  std::uint16_t id;
  char name[WinIcon::kNameSize];
};

constexpr int kMaxIcons = 64;

// Guards icons and iconCount; liveIcons is atomic and is changed outside it.
std::mutex iconLock;
IconEntry icons[kMaxIcons];
int iconCount = 0;
std::atomic<std::uint32_t> liveIcons{0};

// At most 31 bytes pass, which leaves room for the NUL; the copies into 32-byte name arrays rely
// on this check.
bool validName(const char* name) {
  if (name == nullptr) return false;
  std::size_t n = std::strlen(name);
  return n > 0 && n < WinIcon::kNameSize;
}

// The caller holds iconLock. Returns the entry's index, or -1 when none matches.
int findIcon(BosModule module, std::uint16_t id, const char* name) {
  for (int i = 0; i < iconCount; ++i) {
    if (icons[i].module != module) continue;
    if (name != nullptr ? std::strcmp(icons[i].name, name) == 0
                        : (icons[i].id == id && icons[i].name[0] == '\0'))
      return i;
  }
  return -1;
}

NxStatus registerIcon(BosModule module, std::uint16_t id, const char* name) {
  std::lock_guard<std::mutex> guard(iconLock);
  // Looking for a duplicate before testing for a full table lets a known icon be registered again
  // even with 64 entries.
  if (findIcon(module, id, name) >= 0) return NxSuccess;
  if (iconCount == kMaxIcons) return NxFailure;
  IconEntry& entry = icons[iconCount++];
  // The whole entry is overwritten because winClearIcons resets only the count: a name left in the
  // slot would stop an icon registered by id from being found.
  entry = IconEntry{module, name != nullptr ? std::uint16_t{0} : id, {}};
  if (name != nullptr) std::memcpy(entry.name, name, std::strlen(name) + 1);
  return NxSuccess;
}

WinIcon* loadIcon(BosModule module, std::uint16_t id, const char* name) {
  {
    // The lock covers only the lookup. The new icon holds its own module, id and name, so emptying
    // the table later does not affect it.
    std::lock_guard<std::mutex> guard(iconLock);
    if (findIcon(module, id, name) < 0) return nullptr;
  }
  auto* icon = new WinIcon(module, name != nullptr ? std::uint16_t{0} : id, name);
  if (icon != nullptr) liveIcons.fetch_add(1, std::memory_order_relaxed);
  return icon;
}

}  // namespace

std::uint32_t winGetSysColor(int index) {
  switch (index) {
    case WIN_COLOR_WINDOW:
      return 0x00FFFFFF;
    case WIN_COLOR_WINDOWTEXT:
      return 0x00000000;
    case WIN_COLOR_HIGHLIGHT:
      // In 0x00BBGGRR order: blue 0xD7, green 0x78, red 0.
      return 0x00D77800;
    case WIN_COLOR_HIGHLIGHTTEXT:
      return 0x00FFFFFE;
    default:
      return 0;
  }
}

// ---- Icons ----

WinIcon::WinIcon(BosModule module, std::uint16_t id, const char* name)
    : m_module(module), m_id(id) {
  // A null name, as passed for an icon loaded by id, leaves m_name empty.
  if (validName(name)) std::memcpy(m_name, name, std::strlen(name) + 1);
}

WinIcon::~WinIcon() = default;

NxStatus winRegisterIcon(BosModule module, const char* name) {
  return validName(name) ? registerIcon(module, 0, name) : NxFailure;
}

NxStatus winRegisterIcon(BosModule module, std::uint16_t id) {
  return id != 0 ? registerIcon(module, id, nullptr) : NxFailure;
}

void winClearIcons() {
  std::lock_guard<std::mutex> guard(iconLock);
  iconCount = 0;
}

WinIcon* winLoadIcon(BosModule module, const char* name) {
  return validName(name) ? loadIcon(module, 0, name) : nullptr;
}

WinIcon* winLoadIcon(BosModule module, std::uint16_t id) {
  return id != 0 ? loadIcon(module, id, nullptr) : nullptr;
}

void winDestroyIcon(WinIcon* icon) {
  if (icon == nullptr) return;
  // The count drops here and not in the destructor, so an icon from winLoadIcon must be released
  // through this function to keep it right.
  liveIcons.fetch_sub(1, std::memory_order_relaxed);
  delete icon;
}

std::uint32_t winLiveIcons() { return liveIcons.load(std::memory_order_relaxed); }

// ---- Device contexts ----

WinDrawOp::~WinDrawOp() = default;

WinDeviceContext::WinDeviceContext(std::int32_t charWidth, std::int32_t charHeight)
    : m_charWidth(charWidth), m_charHeight(charHeight) {
  m_ops.setFlags(NxArray::OwnsObjects);
}

WinDeviceContext::~WinDeviceContext() = default;

void WinDeviceContext::textExtent(std::uint32_t n, std::int32_t* width,
                                  std::int32_t* height) const {
  *width = static_cast<std::int32_t>(n) * m_charWidth;
  *height = m_charHeight;
}

std::uint32_t WinDeviceContext::setTextColor(std::uint32_t color) {
  std::uint32_t previous = m_textColor;
  m_textColor = color;
  return previous;
}

int WinDeviceContext::setBkMode(int mode) {
  int previous = m_bkMode;
  m_bkMode = mode;
  return previous;
}

// Appending at the current count keeps the operations in call order. The array holds the returned
// operation, so callers fill it in but do not delete it.
WinDrawOp* WinDeviceContext::record(WinDrawOp::Kind kind) {
  auto* op = new WinDrawOp;
  if (op == nullptr || m_ops.addAtIndex(op, m_ops.count()) != NxSuccess) {
    delete op;
    ++m_lostOps;
    return nullptr;
  }
  op->kind = kind;
  op->color = m_textColor;
  op->bkMode = m_bkMode;
  return op;
}

void WinDeviceContext::fillRect(const WinRect& rect, std::uint32_t color) {
  if (WinDrawOp* op = record(WinDrawOp::FillRect)) {
    op->rect = rect;
    // Replaces the text colour that record stamped.
    op->color = color;
  }
}

void WinDeviceContext::drawText(const char* text, const WinRect& rect, std::uint32_t flags) {
  if (WinDrawOp* op = record(WinDrawOp::DrawText)) {
    op->rect = rect;
    op->flags = flags;
    // If the text cannot be copied, the operation stays in the list and is also counted as lost.
    if (op->text.initialize(text != nullptr ? text : "") != NxSuccess) ++m_lostOps;
  }
}

void WinDeviceContext::drawIcon(std::int32_t x, std::int32_t y, const WinIcon* icon) {
  if (icon == nullptr) return;
  if (WinDrawOp* op = record(WinDrawOp::DrawIcon)) {
    op->x = x;
    op->y = y;
    op->iconId = icon->id();
    std::memcpy(op->iconName, icon->name(), sizeof op->iconName);
  }
}

void WinDeviceContext::drawFocusRect(const WinRect& rect) {
  if (WinDrawOp* op = record(WinDrawOp::FocusRect)) op->rect = rect;
}

void WinDeviceContext::setClipRect(const WinRect& rect) {
  // Set before recording, so isClipped is right even when the operation is lost.
  m_clipped = true;
  if (WinDrawOp* op = record(WinDrawOp::ClipRect)) op->rect = rect;
}

void WinDeviceContext::clearClip() {
  m_clipped = false;
  record(WinDrawOp::ClipOff);
}
