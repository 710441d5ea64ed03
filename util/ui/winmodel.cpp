/*
 * Computes where windows go and keeps tagged pointers on them, all in memory. winCenterBox picks a
 * reference rectangle, lets winCenterPosition solve each axis through centreAxis, and stores the
 * result with moveTo. The pointer functions at the end are thin wrappers over a window's small
 * property table, each set using its own fixed name. The screen size is shared by the whole
 * process and read afresh at each centring, so changing it does not move windows already placed.
 */
#include "ui/winmodel.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<std::int32_t> screenWidth{1024};
std::atomic<std::int32_t> screenHeight{768};

// Two distinct names let one window hold both pointers at once.
constexpr char kPointerProperty[] = "Handle";
constexpr char kScaledPointerProperty[] = "ScaleH";

// One axis of the centring: the signed 16-bit centre, clamped to the screen.
std::int32_t centreAxis(std::int32_t size, std::int32_t refStart, std::int32_t refSize,
                        std::int32_t screen) {
  // The difference is cut to 16 bits before halving and the sum again after. With size 300 on a
  // 1024 reference starting at 0, 724 / 2 gives 362. A difference of 40000 wraps to -25536, and
  // the negative position then becomes 0.
  auto pos = static_cast<std::int16_t>(refStart + static_cast<std::int16_t>(refSize - size) / 2);
  if (pos < 0) pos = 0;
  auto usize = static_cast<std::uint16_t>(size);
  auto uscreen = static_cast<std::uint16_t>(screen);
  // Must precede the edge test: a 1200 window on a 1024 screen would otherwise get 1024 - 1200 =
  // -176.
  if (usize > uscreen) return 0;
  // Size 400 over a reference at 900 that is 200 wide centres at 800; 800 + 400 passes 1024, so
  // the window moves back to 624.
  if (static_cast<std::uint16_t>(pos + usize) > uscreen)
    return static_cast<std::int16_t>(screen - size);
  return pos;
}

}  // namespace

WinWindow::WinWindow(WinWindow* parent, const WinRect& rect, std::uint32_t style)
    : m_parent(parent), m_rect(rect), m_style(style) {}

// Property values are plain pointers and are not freed here; whoever stored them still owns what
// they point to.
WinWindow::~WinWindow() = default;

void WinWindow::moveTo(std::int32_t x, std::int32_t y) {
  // Size is taken before the rectangle is overwritten: {10, 20, 110, 70} moved to (0, 0) becomes
  // {0, 0, 100, 50}.
  std::int32_t w = m_rect.width();
  std::int32_t h = m_rect.height();
  m_rect = WinRect{x, y, x + w, y + h};
}

int WinWindow::findProperty(const char* name) const {
  for (int i = 0; i < MaxProperties; ++i) {
    // An empty name marks a free slot. Removal can leave gaps, so the scan covers the whole table
    // instead of stopping at the first free one.
    if (m_properties[i].name[0] != '\0' && std::strcmp(m_properties[i].name, name) == 0) return i;
  }
  return -1;
}

NxStatus WinWindow::setProperty(const char* name, void* value) {
  std::size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length == 0 || length >= sizeof m_properties[0].name) return NxFailure;
  // An existing name wins over a free slot. This keeps names unique and lets a value be replaced
  // even when the table is full.
  int slot = findProperty(name);
  for (int i = 0; slot < 0 && i < MaxProperties; ++i) {
    if (m_properties[i].name[0] == '\0') slot = i;
  }
  if (slot < 0) return NxFailure;
  std::memcpy(m_properties[slot].name, name, length + 1);
  m_properties[slot].value = value;
  return NxSuccess;
}

void* WinWindow::getProperty(const char* name) const {
  int slot = name != nullptr ? findProperty(name) : -1;
  // A stored null and a missing property give the same result.
  return slot < 0 ? nullptr : m_properties[slot].value;
}

void* WinWindow::removeProperty(const char* name) {
  int slot = name != nullptr ? findProperty(name) : -1;
  if (slot < 0) return nullptr;
  void* value = m_properties[slot].value;
  // Clearing the whole slot empties its name, which makes it available to setProperty again.
  m_properties[slot] = Property{};
  return value;
}

void winSetScreenSize(std::int32_t width, std::int32_t height) {
  screenWidth.store(width);
  screenHeight.store(height);
}

WinRect winScreenRect() { return WinRect{0, 0, screenWidth.load(), screenHeight.load()}; }

void winCenterPosition(std::int32_t w, std::int32_t h, const WinRect& reference,
                       std::int32_t screenW, std::int32_t screenH, std::int32_t* x,
                       std::int32_t* y) {
  *x = centreAxis(w, reference.left, reference.width(), screenW);
  *y = centreAxis(h, reference.top, reference.height(), screenH);
}

void winCenterBox(WinWindow* window) {
  if (window == nullptr) return;
  WinRect screen = winScreenRect();
  // The screen is the fallback reference. Its rectangle starts at 0, so right and bottom also
  // serve as its width and height below.
  WinRect reference = screen;
  if (window->parent() != nullptr) {
    const WinWindow* top = window->parent();
    while (top->parent() != nullptr) top = top->parent();
    // The minimised test looks at the topmost ancestor, but the rectangle used is the direct
    // parent's. For a dialog inside a child of a main window, the main window's style decides and
    // the child's position counts.
    if ((top->style() & WinWindow::StyleMinimized) == 0) reference = window->parent()->rect();
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  winCenterPosition(window->rect().width(), window->rect().height(), reference, screen.right,
                    screen.bottom, &x, &y);
  window->moveTo(x, y);
}

// A null window is answered here with NxFailure, or with null in the get and remove forms, before
// any member is called.
NxStatus nxSetWinPointer(WinWindow* window, void* pointer) {
  return window != nullptr ? window->setProperty(kPointerProperty, pointer) : NxFailure;
}

void* nxGetWinPointer(WinWindow* window) {
  return window != nullptr ? window->getProperty(kPointerProperty) : nullptr;
}

void* nxRemoveWinPointer(WinWindow* window) {
  return window != nullptr ? window->removeProperty(kPointerProperty) : nullptr;
}

// The number is left unnamed and serves only to select this overload, so calls with different
// numbers share one slot and the last pointer set wins.
NxStatus nxSetWinPointer(WinWindow* window, void* pointer, std::uint16_t) {
  return window != nullptr ? window->setProperty(kScaledPointerProperty, pointer) : NxFailure;
}

void* nxGetWinPointer(WinWindow* window, std::uint16_t) {
  return window != nullptr ? window->getProperty(kScaledPointerProperty) : nullptr;
}

void* nxRemoveWinPointer(WinWindow* window, std::uint16_t) {
  return window != nullptr ? window->removeProperty(kScaledPointerProperty) : nullptr;
}

void nxAboutDlgPaint(WinWindow*) {}
