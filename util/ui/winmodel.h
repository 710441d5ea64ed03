// The headless window model: windows as plain in-memory records.
//
// The drivers run without a display. Their logon dialogs are driven through a dialog host (a
// later layer); the windows those dialogs place and tag are records of this model: a rectangle
// in screen coordinates, a parent, a style word and a few named pointer properties. The screen
// has a settable size. Placing a window only changes its record.
//
// A window is used by one thread at a time (its dialog's); the screen size is process-wide.
#pragma once

#include <cstdint>

#include "export.h"
#include "containers/nxobject.h"

struct WinRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
};

class DRVUTIL_API WinWindow : public NxObject {
 public:
  // Style bit of a minimised window.
  static constexpr std::uint32_t StyleMinimized = 0x20000000;
  // Named properties a window holds at most; names are kept up to 31 bytes.
  static constexpr int MaxProperties = 8;

  // A window with the rectangle (screen coordinates) and style, under `parent` (null for a
  // top-level window). The parent must outlive it.
  WinWindow(WinWindow* parent, const WinRect& rect, std::uint32_t style = 0);
  WinWindow(const WinWindow&) = delete;
  WinWindow& operator=(const WinWindow&) = delete;
  ~WinWindow() override;

  WinWindow* parent() const { return m_parent; }
  const WinRect& rect() const { return m_rect; }
  std::uint32_t style() const { return m_style; }
  void setStyle(std::uint32_t style) { m_style = style; }
  // Moves the window to (x, y), keeping its size.
  void moveTo(std::int32_t x, std::int32_t y);

  // Stores `value` under `name`, replacing an earlier value. NxFailure when the name is empty,
  // longer than 31 bytes, or all property places are taken.
  NxStatus setProperty(const char* name, void* value);
  // The value under `name`, null when there is none.
  void* getProperty(const char* name) const;
  // Removes the property and returns its value (null when there was none).
  void* removeProperty(const char* name);

 private:
  struct Property {
    char name[32];
    void* value;
  };
  int findProperty(const char* name) const;

  WinWindow* m_parent;
  WinRect m_rect;
  std::uint32_t m_style;
  Property m_properties[MaxProperties] = {};
};

// The screen's size (1024 x 768 until set).
DRVUTIL_API void winSetScreenSize(std::int32_t width, std::int32_t height);
DRVUTIL_API WinRect winScreenRect();

// Where a w x h window lands when centred over `reference` and kept on a screen of the given
// size: the centre is computed in signed 16-bit values, negative coordinates become 0, and a
// window that would pass the screen's right (bottom) edge is moved in, or to 0 when it is wider
// (taller) than the screen, those tests made on unsigned 16-bit values.
DRVUTIL_API void winCenterPosition(std::int32_t w, std::int32_t h, const WinRect& reference,
                                   std::int32_t screenWidth, std::int32_t screenHeight,
                                   std::int32_t* x, std::int32_t* y);

// Centres the window over its parent, or over the screen when it has no parent or its top-level
// ancestor is minimised, and keeps it on the screen. Its size stays.
DRVUTIL_API void winCenterBox(WinWindow* window);

// A pointer kept with a window under the property "Handle"; the forms with a 16-bit number use
// the property "ScaleH" (the number itself is not used). Set returns NxFailure when the window
// has no room left; get and remove give null when nothing is stored.
DRVUTIL_API NxStatus nxSetWinPointer(WinWindow* window, void* pointer);
DRVUTIL_API void* nxGetWinPointer(WinWindow* window);
DRVUTIL_API void* nxRemoveWinPointer(WinWindow* window);
DRVUTIL_API NxStatus nxSetWinPointer(WinWindow* window, void* pointer, std::uint16_t n);
DRVUTIL_API void* nxGetWinPointer(WinWindow* window, std::uint16_t n);
DRVUTIL_API void* nxRemoveWinPointer(WinWindow* window, std::uint16_t n);

// Painting of about boxes: there is nothing to paint.
DRVUTIL_API void nxAboutDlgPaint(WinWindow* window);
