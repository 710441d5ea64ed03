#include "extras/wintext.h"

#include <cstring>

WinTextWindow::WinTextWindow(WinWindow* parent, const WinRect& rect, std::uint32_t style)
    : WinWindow(parent, rect, style), m_clientWidth(rect.width()), m_clientHeight(rect.height()) {}

WinTextWindow::~WinTextWindow() = default;

NxStatus WinTextWindow::setText(const char* text) {
  return setText(text, text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0);
}

NxStatus WinTextWindow::setText(const char* bytes, std::uint32_t n) {
  // Bytes of the window's own text are copied aside first: the replacement moves them.
  const char* own = m_text.text();
  char* aside = nullptr;
  if (n != 0 && own != nullptr && bytes >= own && bytes < own + m_text.capacity()) {
    aside = ramAllocStr(bytes, n);
    if (aside == nullptr) return NxFailure;
    bytes = aside;
  }
  // A gap of n bytes replaces the old text; the bytes are copied in once the room is there.
  NxStatus status = m_text.changeBytes(0, m_text.length(), nullptr, n);
  if (status == NxSuccess && n != 0) std::memcpy(m_text.text(), bytes, n);
  ramFree(aside);
  return status;
}
