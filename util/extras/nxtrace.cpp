/*
 * Collects trace text in m_line and hands each finished line to a file, an edit control, or both.
 * The write calls append to the buffer, with a time stamp first when a line begins and stamps are
 * on; writeEol adds the line end, sends the buffer out and empties it. m_flags carries the state
 * between calls: whether a line has begun, the output form and whether the window is a
 * destination. resetTrace closes the destinations but leaves the buffer alone.
 */
#include "extras/nxtrace.h"

#include <cstring>

#include "errors/err.h"
#include "extras/nxtime.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

NxTrace::NxTrace() : m_flags(AtLineStart | FlushEachLine) {}

NxTrace::~NxTrace() {
  resetTrace();
  m_line.unInitialize();
  nxSemaphoreDestroy(&m_lockSlot);
}

NxStatus NxTrace::initialize(BosModule owner, unsigned options, const char* fileName) {
  // A second initialize must not lose the file and window of the first.
  resetTrace();
  // resetTrace has just cleared Initialised, so it stays clear until the last step below, and a
  // failed initialize leaves it clear.
  m_flags = static_cast<std::uint8_t>((m_flags & (Initialised | AtLineStart | FlushEachLine)) |
                                      AtLineStart | FlushEachLine |
                                      ((options & OptionWindow) != 0 ? ToWindow : 0));
  m_owner = owner;
  m_line.unInitialize();
  if (m_line.initialize(kLineCapacity - 1, 0) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (fileName != nullptr &&
      bosFileOpen(fileName, BOS_OPEN_CREATE | BOS_OPEN_READWRITE, &m_file) != NxSuccess) {
    // Zero means no file, so a later resetTrace does not try to close a handle that was never
    // opened.
    m_file = 0;
    return NxFailure;
  }
  // An option other than bit 0 makes the window but leaves ToWindow clear: with options 2 no line
  // reaches it until setTraceToWindow is called.
  if (options != 0 && makeWindow() != NxSuccess) return NxFailure;
  m_flags |= Initialised;
  return NxSuccess;
}

void NxTrace::resetTrace() {
  if (m_file != 0) bosFileClose(m_file);
  m_file = 0;
  delete m_window;
  m_window = nullptr;
  m_windowTextLength = 0;
  m_flags &= static_cast<std::uint8_t>(~Initialised);
}

NxStatus NxTrace::makeWindow() {
  if (m_window != nullptr) return NxSuccess;
  m_window = NxTraceWindow::create(m_owner, this);
  m_windowTextLength = 0;
  return m_window != nullptr ? NxSuccess : NxFailure;
}

NxStatus NxTrace::setTraceToWindow() {
  if (makeWindow() != NxSuccess) return NxFailure;
  m_flags |= ToWindow;
  return NxSuccess;
}

void NxTrace::setTopMost() {
  if (m_window != nullptr) m_window->setTopMost(true);
}

void NxTrace::resetTopMost() {
  if (m_window != nullptr) m_window->setTopMost(false);
}

NxStatus NxTrace::startLine() {
  if ((m_flags & AtLineStart) == 0) return NxSuccess;
  if ((m_flags & TimeStamps) != 0) {
    unsigned char stamp[NxTime::kShortStampLength + 1];
    NxTime::getCurrentTimeStamp(stamp);
    stamp[NxTime::kShortStampLength] = ' ';
    if (m_line.concat(reinterpret_cast<const char*>(stamp), sizeof stamp) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  // Cleared only after the stamp went in, so a line is stamped once however many pieces it is
  // written in.
  m_flags &= static_cast<std::uint8_t>(~AtLineStart);
  return NxSuccess;
}

NxStatus NxTrace::writeString(const char* text) {
  return writeString(text, text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0);
}

NxStatus NxTrace::writeString(const NxSubString& text) {
  return writeString(text.text(), text.length());
}

NxStatus NxTrace::writeString(const char* bytes, std::uint32_t length) {
  // Runs before the length test, so an empty or null text still starts the line and gets its
  // stamp.
  if (startLine() != NxSuccess) return NxFailure;
  if ((m_flags & HexMode) != 0) return writeHexString(bytes, length);
  if (length == 0) return NxSuccess;
  if (m_line.concat(bytes, length) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxTrace::writeHexString(const void* bytes, std::uint32_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::uint32_t i = 0; i < length; ++i) {
    char piece[5];
    std::uint32_t n = 0;
    // For 12 bytes this starts new rows before bytes 0 and 10. The longest piece is then 2 + 3 = 5
    // bytes.
    if (i % 10 == 0) {
      piece[n++] = '\r';
      piece[n++] = '\n';
    }
    piece[n++] = kHexDigits[p[i] >> 4];
    piece[n++] = kHexDigits[p[i] & 0xF];
    piece[n++] = ' ';
    if (m_line.concat(piece, n) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus NxTrace::writeEol() {
  const std::uint8_t hex = m_flags & HexMode;
  // With HexMode on, writeString would dump the CR LF as digits instead of ending the line.
  m_flags &= static_cast<std::uint8_t>(~HexMode);
  NxStatus status = writeString("\r\n", 2);
  m_flags |= hex;
  m_flags |= AtLineStart;
  if (status == NxSuccess) {
    // Each destination gets the line even when the other failed.
    if (m_file != 0) {
      if (bosFileWrite(m_file, -1, m_line.text(), m_line.length()) != NxSuccess) {
        status = NxFailure;
      } else if ((m_flags & FlushEachLine) != 0 && bosflush(m_file) != NxSuccess) {
        status = NxFailure;
      }
    }
    if (m_window != nullptr && (m_flags & ToWindow) != 0 && appendToWindow() != NxSuccess)
      status = NxFailure;
  }
  m_line.changeBytes(0, m_line.length(), nullptr, 0);  // emptied whatever happened
  return status;
}

NxStatus NxTrace::appendToWindow() {
  WinEditControl* edit = m_window->edit();
  const std::uint32_t n = m_line.length();
  bool redrawOff = false;
  // Summed in 64 bits so that a huge line cannot wrap. With 32700 characters held, a line of 67
  // still fits and one of 68 causes a cut.
  if (m_windowTextLength + std::uint64_t{n} >= kWindowFull) {
    edit->setRedraw(false);
    redrawOff = true;
    // Whole blocks of 10 lines, as many as make room for the line; all of it when the control
    // holds fewer lines than that.
    std::uint32_t cut = edit->textLength();
    for (std::uint32_t line = kCutBlock;; line += kCutBlock) {
      std::int64_t index = edit->lineIndex(line);
      if (index < 0) break;
      if (index >= n) {
        cut = static_cast<std::uint32_t>(index);
        break;
      }
    }
    std::uint32_t inserted = 0;
    edit->setSelection(0, cut);
    if (edit->replaceSelection(nullptr, 0, &inserted) != NxSuccess) {
      edit->setRedraw(true);
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  std::uint32_t inserted = 0;
  edit->setSelection(edit->textLength(), edit->textLength());
  NxStatus status = edit->replaceSelection(m_line.text(), n, &inserted);
  // Read back rather than added up, because the control's text limit may have let in fewer than n
  // bytes.
  m_windowTextLength = edit->textLength();
  if (redrawOff) edit->setRedraw(true);
  if (status != NxSuccess) NxErrorKeeper::addMemoryError();
  return status;
}

NxStatus NxTrace::writeLine(const char* text) {
  if (nxSemaphoreEnter(&m_lockSlot) != NxSuccess) return NxFailure;
  NxStatus status = writeString(text);
  if (status == NxSuccess) status = writeEol();
  nxSemaphoreExit(&m_lockSlot);
  return status;
}
