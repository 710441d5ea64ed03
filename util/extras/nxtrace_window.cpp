/*
 * Models the window that shows trace text, keeping in memory what a real one would hold. create
 * takes its steps in order (class, window, edit memory, edit control) and deletes the half-made
 * window when a later one fails. The edit control finds its lines by scanning the text for CR LF,
 * and text is changed by setSelection followed by replaceSelection. Two process-wide atomics hold
 * the class registration and the failures armed by tests.
 */
#include "extras/nxtrace_window.h"

#include <atomic>

#include "errors/err.h"

namespace {

constexpr std::uint16_t TRACE_MSG_NO_WINDOW = 2719;

// Window styles the model records (the values Windows gives them).
constexpr std::uint32_t kStyleOverlappedWindow = 0x00CF0000;
constexpr std::uint32_t kStyleEdit = 0x40000000 | 0x10000000 | 0x00200000 | 0x00100000 |
                                     0x00000800 | 0x00000004;  // child visible scroll read-only

std::atomic<bool> classRegistered{false};
std::atomic<std::uint32_t> armedFailures{0};

// Clears the step's bit and tests the old mask in one atomic operation, so an armed failure is
// used up by a single attempt. Step 2 has bit value 4.
bool stepFails(NxTraceWindowStep step) {
#if DRV_TEST_HOOKS
  const std::uint32_t bit = 1u << step;
  return (armedFailures.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0;
#else
  (void)step;
  return false;
#endif
}

}  // namespace

void nxTraceWindowTestFail(NxTraceWindowStep step) {
  if (step < 0 || step >= TRACE_STEP_COUNT) {
    armedFailures.store(0, std::memory_order_release);
    return;
  }
  armedFailures.fetch_or(1u << step, std::memory_order_acq_rel);
}

// ---- WinEditControl ----

WinEditControl::WinEditControl(WinWindow* parent, const WinRect& rect, std::uint32_t style)
    : WinTextWindow(parent, rect, style) {}

WinEditControl::~WinEditControl() = default;

std::uint32_t WinEditControl::lineCount() const {
  const char* t = text();
  std::uint32_t n = textLength();
  std::uint32_t lines = 1;
  // The test is i + 1 < n because n - 1 would wrap for an empty text, which counts as one line.
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    if (t[i] == '\r' && t[i + 1] == '\n') {
      ++lines;
      ++i;
    }
  }
  return lines;
}

std::int64_t WinEditControl::lineIndex(std::uint32_t line) const {
  if (line == 0) return 0;
  const char* t = text();
  std::uint32_t n = textLength();
  std::uint32_t seen = 0;
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    if (t[i] == '\r' && t[i + 1] == '\n') {
      if (++seen == line) return i + 2;
      ++i;
    }
  }
  return -1;
}

void WinEditControl::setSelection(std::uint32_t start, std::uint32_t end) {
  const std::uint32_t n = textLength();
  if (start > n) start = n;
  if (end > n) end = n;
  if (start > end) {
    std::uint32_t t = start;
    start = end;
    end = t;
  }
  m_selStart = start;
  m_selEnd = end;
}

NxStatus WinEditControl::replaceSelection(const char* bytes, std::uint32_t n,
                                          std::uint32_t* inserted) {
  const std::uint32_t removed = m_selEnd - m_selStart;
  const std::uint32_t kept = textLength() - removed;
  // With a limit of 32767 and 32700 characters kept, room is 67 and a 100-byte insertion is cut to
  // 67. A limit below the kept text gives 0, not a wrapped difference.
  const std::uint32_t room = m_limit > kept ? m_limit - kept : 0;
  if (n > room) n = room;
  *inserted = 0;
  if (m_text.changeBytes(m_selStart, removed, n != 0 ? bytes : nullptr, n) != NxSuccess)
    return NxFailure;
  m_selStart += n;
  m_selEnd = m_selStart;
  *inserted = n;
  return NxSuccess;
}

// ---- NxTraceWindow ----

NxTraceWindow::NxTraceWindow(BosModule owner, void* windowData)
    : WinWindow(nullptr, kDefaultRect, kStyleOverlappedWindow),
      m_owner(owner),
      m_windowData(windowData) {}

NxTraceWindow::~NxTraceWindow() {
  // create also deletes unfinished windows, in which m_edit is still null; delete ignores that.
  delete m_edit;
  ramFree(m_editMemory);
}

bool NxTraceWindow::isClassRegistered() { return classRegistered.load(std::memory_order_acquire); }

NxTraceWindow* NxTraceWindow::create(BosModule owner, void* windowData) {
  if (!classRegistered.load(std::memory_order_acquire)) {
    if (stepFails(TRACE_STEP_REGISTER_CLASS)) {
      errPostMessage(TRACE_MSG_NO_WINDOW);
      return nullptr;
    }
    // Stays set when a later step fails, so the next create skips the registration.
    classRegistered.store(true, std::memory_order_release);
  }
  if (stepFails(TRACE_STEP_CREATE_WINDOW)) {
    errPostMessage(TRACE_MSG_NO_WINDOW);
    return nullptr;
  }
  auto* window = new NxTraceWindow(owner, windowData);
  if (window == nullptr) {
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  window->m_editMemory = static_cast<unsigned char*>(ramAllocZ(kEditMemorySize));
  if (window->m_editMemory == nullptr) {
    delete window;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  if (stepFails(TRACE_STEP_CREATE_EDIT)) {
    delete window;
    errPostMessage(TRACE_MSG_NO_WINDOW);
    return nullptr;
  }
  WinRect client{0, 0, kDefaultRect.width(), kDefaultRect.height()};
  window->m_edit = new WinEditControl(window, client, kStyleEdit);
  if (window->m_edit == nullptr) {
    delete window;
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  // NxTrace cuts old lines only when the text would reach 32768; the initial limit of 30000 would
  // truncate new lines before that.
  window->m_edit->setTextLimit(kEditLimit);
  window->m_shown = true;
  return window;
}

void NxTraceWindow::onSize(std::int32_t width, std::int32_t height) {
  if (m_edit != nullptr) m_edit->setClientSize(width, height);
}
