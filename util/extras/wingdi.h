// Drawing on the headless window model: a recording device context, the system colours and a
// table of icons.
//
// Nothing reaches a screen. A device context records every fill, text, icon, focus rectangle
// and clip change in order, with the colours and background mode in force, so a caller (a test)
// can check what a drawing routine would have painted. Text is measured in a fixed-pitch font:
// every byte is charWidth pixels wide, a line charHeight high.
//
// Icons are resources of a module: a program (or a test) registers the icons a module holds by
// name or by 16-bit id, and loading one gives a new icon object that the caller destroys.
//
// A device context is used by one thread at a time; the icon table is process-wide and locked.
#pragma once

#include <cstdint>

#include "platform/bosres.h"
#include "containers/nxarray.h"
#include "text/nxstring.h"
#include "ui/winmodel.h"

// System colour indexes, and the colours the model answers for them (0x00BBGGRR).
enum WinSysColor : int {
  WIN_COLOR_WINDOW = 5,
  WIN_COLOR_WINDOWTEXT = 8,
  WIN_COLOR_HIGHLIGHT = 13,
  WIN_COLOR_HIGHLIGHTTEXT = 14
};
// The colour of a system colour index; 0 for an index the model does not know.
DRVUTIL_API std::uint32_t winGetSysColor(int index);

// Background modes.
enum WinBkMode : int { WIN_BK_TRANSPARENT = 1, WIN_BK_OPAQUE = 2 };

// A loaded icon: which resource of which module it is.
class DRVUTIL_API WinIcon : public NxObject {
 public:
  static constexpr std::size_t kNameSize = 32;
  WinIcon(BosModule module, std::uint16_t id, const char* name);
  ~WinIcon() override;

  BosModule module() const { return m_module; }
  // The id of an icon registered by id, else 0.
  std::uint16_t id() const { return m_id; }
  // The name of an icon registered by name, else "".
  const char* name() const { return m_name; }

 private:
  BosModule m_module;
  std::uint16_t m_id;
  char m_name[kNameSize] = {};
};

// Registers an icon of a module, by name (1 to 31 bytes) or by a non-zero id. NxFailure when the
// name or id is not valid or the table (64 icons) is full. Registering it again is no error.
DRVUTIL_API NxStatus winRegisterIcon(BosModule module, const char* name);
DRVUTIL_API NxStatus winRegisterIcon(BosModule module, std::uint16_t id);
// Empties the table.
DRVUTIL_API void winClearIcons();
// A new icon object for a registered icon; null when the module has no such icon or memory runs
// out. The caller destroys it with winDestroyIcon.
DRVUTIL_API WinIcon* winLoadIcon(BosModule module, const char* name);
DRVUTIL_API WinIcon* winLoadIcon(BosModule module, std::uint16_t id);
DRVUTIL_API void winDestroyIcon(WinIcon* icon);
// Icons loaded and not yet destroyed, process-wide (for tests that look for leaks of icons).
DRVUTIL_API std::uint32_t winLiveIcons();

// One recorded drawing operation.
class DRVUTIL_API WinDrawOp : public NxObject {
 public:
  enum Kind : int {
    FillRect = 1,   // rect filled with color
    DrawText = 2,   // text in rect with color (the text colour), bkMode and flags
    DrawIcon = 3,   // icon (id, name) at x, y
    FocusRect = 4,  // a focus rectangle around rect
    ClipRect = 5,   // drawing clipped to rect from here on
    ClipOff = 6     // the clip region removed
  };

  WinDrawOp() = default;
  ~WinDrawOp() override;

  Kind kind = FillRect;
  WinRect rect;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t color = 0;
  int bkMode = 0;
  std::uint32_t flags = 0;
  std::uint16_t iconId = 0;
  char iconName[WinIcon::kNameSize] = {};
  NxString text;
};

class DRVUTIL_API WinDeviceContext : public NxObject {
 public:
  WinDeviceContext(std::int32_t charWidth, std::int32_t charHeight);
  ~WinDeviceContext() override;
  WinDeviceContext(const WinDeviceContext&) = delete;
  WinDeviceContext& operator=(const WinDeviceContext&) = delete;

  // The metrics of the font text is measured and drawn in.
  void setFontMetrics(std::int32_t charWidth, std::int32_t charHeight) {
    m_charWidth = charWidth;
    m_charHeight = charHeight;
  }
  // Width and height of n bytes of text.
  void textExtent(std::uint32_t n, std::int32_t* width, std::int32_t* height) const;

  // State; each setter returns the previous value.
  std::uint32_t setTextColor(std::uint32_t color);
  int setBkMode(int mode);
  std::uint32_t textColor() const { return m_textColor; }
  int bkMode() const { return m_bkMode; }

  // Drawing: each call records one operation. A recording that cannot be kept (no memory) is
  // counted in lostOps(); drawing never fails outward.
  void fillRect(const WinRect& rect, std::uint32_t color);
  void drawText(const char* text, const WinRect& rect, std::uint32_t flags);
  void drawIcon(std::int32_t x, std::int32_t y, const WinIcon* icon);
  void drawFocusRect(const WinRect& rect);
  void setClipRect(const WinRect& rect);
  void clearClip();

  std::uint32_t opCount() const { return m_ops.count(); }
  const WinDrawOp& op(std::uint32_t index) const {
    return *static_cast<const WinDrawOp*>(m_ops.at(index));
  }
  void clearOps() { m_ops.deleteContents(); }
  std::uint32_t lostOps() const { return m_lostOps; }
  bool isClipped() const { return m_clipped; }

  // GetDC and ReleaseDC: how many holders the context has.
  void take() { ++m_holders; }
  void release() {
    if (m_holders > 0) --m_holders;
  }
  std::uint32_t holders() const { return m_holders; }

 private:
  WinDrawOp* record(WinDrawOp::Kind kind);

  std::int32_t m_charWidth;
  std::int32_t m_charHeight;
  std::uint32_t m_textColor = 0;
  int m_bkMode = WIN_BK_OPAQUE;
  bool m_clipped = false;
  std::uint32_t m_holders = 0;
  std::uint32_t m_lostOps = 0;
  NxArray m_ops;
};
