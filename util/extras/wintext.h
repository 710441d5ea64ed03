// Windows with text on the headless window model: a control's text, its client area and the
// metrics of its font.
//
// The window model (winmodel.h) places windows; the trace window and the dialog-support
// functions also need what a control shows. A WinTextWindow adds that: its text, the size of its
// client area (which a window procedure would answer a size change with), and a fixed-pitch font
// whose every byte is charWidth pixels wide and charHeight pixels high, and its device context
// (wingdi.h), which records what is drawn in the window.
//
// A window is used by one thread at a time, like every window of the model.
#pragma once

#include <cstdint>

#include "text/nxstring.h"
#include "extras/wingdi.h"
#include "ui/winmodel.h"

class DRVUTIL_API WinTextWindow : public WinWindow {
 public:
  static constexpr std::int32_t kDefaultCharWidth = 8;
  static constexpr std::int32_t kDefaultCharHeight = 16;

  // The client area starts as large as the window's rectangle; the text starts empty.
  WinTextWindow(WinWindow* parent, const WinRect& rect, std::uint32_t style = 0);
  ~WinTextWindow() override;

  // Replaces the text with a copy of the C string (null counts as ""). NxFailure when memory
  // runs out; the text then stays as it was.
  NxStatus setText(const char* text);
  NxStatus setText(const char* bytes, std::uint32_t n);
  const char* text() const { return m_text.text() != nullptr ? m_text.text() : ""; }
  std::uint32_t textLength() const { return m_text.length(); }

  std::int32_t clientWidth() const { return m_clientWidth; }
  std::int32_t clientHeight() const { return m_clientHeight; }
  void setClientSize(std::int32_t width, std::int32_t height) {
    m_clientWidth = width;
    m_clientHeight = height;
  }

  std::int32_t charWidth() const { return m_charWidth; }
  std::int32_t charHeight() const { return m_charHeight; }
  void setFontMetrics(std::int32_t charWidth, std::int32_t charHeight) {
    m_charWidth = charWidth;
    m_charHeight = charHeight;
    m_dc.setFontMetrics(charWidth, charHeight);
  }
  // Width and height of n bytes of text in the window's font.
  std::int32_t textWidth(std::uint32_t n) const {
    return static_cast<std::int32_t>(n) * m_charWidth;
  }

  // GetDC and ReleaseDC: the window's one device context, in the window's font. What is drawn
  // stays recorded in it after it is released.
  WinDeviceContext* getDC() {
    m_dc.take();
    return &m_dc;
  }
  void releaseDC(WinDeviceContext* dc) {
    if (dc == &m_dc) m_dc.release();
  }
  WinDeviceContext& deviceContext() { return m_dc; }

 protected:
  NxString m_text;

 private:
  std::int32_t m_clientWidth;
  std::int32_t m_clientHeight;
  std::int32_t m_charWidth = kDefaultCharWidth;
  std::int32_t m_charHeight = kDefaultCharHeight;
  WinDeviceContext m_dc{kDefaultCharWidth, kDefaultCharHeight};
};
