// NxTrace: a trace writer that collects text a line at a time and sends each finished line to a
// trace file, to the trace window (nxtrace_window.h), or to both.
//
// A line may start with a short time stamp (nxtime.h) and a blank, and text may be written as a
// hex dump (10 bytes a line, each as two upper-case digits and a blank). Lines end with CR LF,
// in the file and in the window. The window keeps its newest 32767 characters: when a line would
// reach 32768, the oldest lines are cut in blocks of 10.
//
// The file is created by name, replacing a file of that name; the name is the caller's choice.
//
// Threads: writeLine holds the trace's own lock (a lock slot, nxsemaphore.h), so lines written
// with it by several threads never mix; writeString, writeHexString and writeEol called directly
// are not locked. The window belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "platform/bosfile.h"
#include "platform/bosres.h"
#include "extras/nxsemaphore.h"
#include "text/nxstring.h"
#include "extras/nxtrace_window.h"

class DRVUTIL_API NxTrace : public NxObject {
 public:
  // Bits of m_flags.
  static constexpr std::uint8_t TimeStamps = 0x01;  // set by the owner
  static constexpr std::uint8_t ToWindow = 0x02;
  static constexpr std::uint8_t Initialised = 0x04;
  static constexpr std::uint8_t AtLineStart = 0x08;
  static constexpr std::uint8_t FlushEachLine = 0x10;  // the file is flushed after each line
  static constexpr std::uint8_t HexMode = 0x40;        // set by the owner
  // Option bit of initialize: trace to the window (any option bit makes the window).
  static constexpr unsigned OptionWindow = 0x1;

  static constexpr std::uint32_t kLineCapacity = 1025;
  static constexpr std::uint32_t kWindowFull = 0x8000;
  static constexpr std::uint32_t kCutBlock = 10;  // lines cut at a time from a full window

  // Nothing open; at the start of a line; flushing after each line.
  NxTrace();
  // resetTrace, then destroys the trace's lock (so the process's lock registry keeps no pointer
  // into this object).
  ~NxTrace() override;
  NxTrace(const NxTrace&) = delete;
  NxTrace& operator=(const NxTrace&) = delete;

  // Closes what an earlier initialize opened, then: keeps the Initialised, AtLineStart and
  // FlushEachLine bits and clears the others (time stamps and hex mode too), sets AtLineStart
  // and FlushEachLine, and ToWindow when option bit 0 is set; empties the line buffer with room
  // for 1025 bytes; creates the file when a name is given; makes the window when any option bit
  // is set; sets Initialised. NxFailure on any failure (posted: the file layer's message, 2719
  // for the window, or the memory error); what was made stays until resetTrace.
  NxStatus initialize(BosModule owner, unsigned options, const char* fileName);
  // Closes the file, destroys the window, clears Initialised.
  void resetTrace();

  // Append to the current line. At the start of a line, with time stamps on, the short stamp and
  // a blank come first. In hex mode the bytes are written as a hex dump. NxFailure when the line
  // cannot grow (memory error posted).
  NxStatus writeString(const char* text);
  NxStatus writeString(const char* bytes, std::uint32_t length);
  NxStatus writeString(const NxSubString& text);
  // Appends a hex dump: a CR LF before every tenth byte (the first included), then each byte as
  // two upper-case hexadecimal digits and a blank.
  NxStatus writeHexString(const void* bytes, std::uint32_t length);
  // Ends the line with CR LF and sends it to the file (at its current position, flushed when
  // FlushEachLine is set) and to the window (when there is one and ToWindow is set); the line
  // buffer is emptied either way. NxFailure when a destination fails (posted).
  NxStatus writeEol();
  // writeString and, when it succeeded, writeEol, under the trace's lock. NxFailure without
  // writing anything when the lock cannot be had (no memory, or the calling thread holds it).
  NxStatus writeLine(const char* text);

  // Makes the window when there is none and sets ToWindow.
  NxStatus setTraceToWindow();
  // Puts the window above the other windows, or back among them, without moving or sizing it.
  void setTopMost();
  void resetTopMost();

  NxTraceWindow* window() const { return m_window; }
  BosFileHandle file() const { return m_file; }
  // Characters the window's edit control holds.
  std::uint32_t windowTextLength() const { return m_windowTextLength; }
  const NxString& line() const { return m_line; }

  std::uint8_t m_flags;

 private:
  NxStatus startLine();
  NxStatus appendToWindow();
  NxStatus makeWindow();

  NxString m_line;
  NxTraceWindow* m_window = nullptr;
  BosModule m_owner = nullptr;
  std::uint32_t m_windowTextLength = 0;
  BosFileHandle m_file = 0;
  NxSemaphore* m_lockSlot = reinterpret_cast<NxSemaphore*>(2);
};
