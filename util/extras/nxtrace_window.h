// The trace window on the headless window model: a top-level window whose client area is filled
// by a read-only multi-line edit control that keeps the newest trace text.
//
// Nothing is shown on a screen. The model keeps what a real window would: the class
// registration (once per process), the title, the shown, topmost and redraw states, the edit
// control's text as CR LF separated lines with its line index, selection and text limit, and the
// window data that points back at the trace object. Tests read all of it, and can make any step
// of the creation fail.
//
// A window is used by the thread that created it.
#pragma once

#include <cstdint>

#include "platform/bosres.h"
#include "extras/wintext.h"

// A multi-line edit control: CR LF separated lines, a text limit, a selection and a redraw
// switch.
class DRVUTIL_API WinEditControl : public WinTextWindow {
 public:
  // The limit of a new control, as Windows edit controls start.
  static constexpr std::uint32_t kInitialLimit = 30000;

  WinEditControl(WinWindow* parent, const WinRect& rect, std::uint32_t style);
  ~WinEditControl() override;

  void setTextLimit(std::uint32_t limit) { m_limit = limit; }
  std::uint32_t textLimit() const { return m_limit; }

  // Lines: the text split at each CR LF; an empty text, and a text ending with CR LF, end with
  // an empty line.
  std::uint32_t lineCount() const;
  // Character index of the first character of line n (from 0); -1 when there is no line n.
  std::int64_t lineIndex(std::uint32_t line) const;

  // Selects [start, end) (both cut to the text's length, swapped when reversed); the caret is at
  // the end.
  void setSelection(std::uint32_t start, std::uint32_t end);
  std::uint32_t selectionStart() const { return m_selStart; }
  std::uint32_t selectionEnd() const { return m_selEnd; }
  // Replaces the selection by n bytes, of which only as many are inserted as the text limit
  // leaves room for; the caret goes behind them. Returns the bytes inserted in *inserted.
  // NxFailure when memory runs out (the text stays as it was).
  NxStatus replaceSelection(const char* bytes, std::uint32_t n, std::uint32_t* inserted);

  void setRedraw(bool on) {
    if (!on) ++m_redrawOffCount;
    m_redraw = on;
  }
  bool redraw() const { return m_redraw; }
  // How often redrawing was switched off, for tests.
  std::uint32_t redrawOffCount() const { return m_redrawOffCount; }

 private:
  std::uint32_t m_limit = kInitialLimit;
  std::uint32_t m_selStart = 0;
  std::uint32_t m_selEnd = 0;
  bool m_redraw = true;
  std::uint32_t m_redrawOffCount = 0;
};

// The steps of making a trace window, each of which a test can make fail once.
enum NxTraceWindowStep : int {
  TRACE_STEP_REGISTER_CLASS = 0,
  TRACE_STEP_CREATE_WINDOW = 1,
  TRACE_STEP_CREATE_EDIT = 2,
  TRACE_STEP_COUNT = 3
};

class DRVUTIL_API NxTraceWindow : public WinWindow {
 public:
  static constexpr char kClassName[] = "NxTraceClass";
  static constexpr char kTitle[] = "N+X Trace Window";
  static constexpr std::uint32_t kEditMemorySize = 2048;
  static constexpr std::uint32_t kEditLimit = 0x7FFF;
  // The default position and size of an overlapped window on the model.
  static constexpr WinRect kDefaultRect = {0, 0, 640, 480};

  // Makes a window for `windowData` (the trace object) with `owner` as its module instance:
  // registers the class on first use in the process, makes the window, its 2048-byte zero-filled
  // edit memory and the edit control over the client area with the limit 0x7FFF, and shows the
  // window. Null on failure, nothing left behind: a class, window or edit-control step that
  // fails posts message 2719, no memory posts the memory error.
  static NxTraceWindow* create(BosModule owner, void* windowData);
  ~NxTraceWindow() override;

  // The window procedure's answer to a size change: the edit control fills the new client area.
  void onSize(std::int32_t width, std::int32_t height);

  WinEditControl* edit() const { return m_edit; }
  void* windowData() const { return m_windowData; }
  BosModule owner() const { return m_owner; }
  const char* title() const { return kTitle; }
  bool isShown() const { return m_shown; }
  bool isTopMost() const { return m_topMost; }
  void setTopMost(bool on) { m_topMost = on; }
  const unsigned char* editMemory() const { return m_editMemory; }

  // True once the class has been registered in this process.
  static bool isClassRegistered();

 private:
  NxTraceWindow(BosModule owner, void* windowData);

  BosModule m_owner;
  void* m_windowData;
  WinEditControl* m_edit = nullptr;
  unsigned char* m_editMemory = nullptr;
  bool m_shown = false;
  bool m_topMost = false;
};

// Tests: makes the next attempt of `step` fail once (TRACE_STEP_COUNT disarms every step).
DRVUTIL_API void nxTraceWindowTestFail(NxTraceWindowStep step);
