/*
 * Reads a file through one buffer that slides over it, handing out views instead of copies where
 * it can. getNextLine searches the unread bytes for CR LF and calls refill when they hold none;
 * refill keeps those bytes and reads more behind them. A buffer index plus m_bufferOffset is a
 * file offset, which ties m_next, m_lineOffset and m_reposition together. ungetLine only leaves a
 * request that the next getNextLine carries out.
 */
#include "extras/filebyline.h"

#include <cerrno>
#include <cstring>

#include "platform/boserror.h"
#include "codepage/codepage.h"
#include "errors/err.h"
#include "extras/scramble.h"

NxFileByLine::~NxFileByLine() { (void)closeFile(); }

// With m_next at kNone the first getNextLine refills from offset 0. The owner's settings fall back
// too, so they have to be set after openFile.
void NxFileByLine::reset() {
  m_held = 0;
  m_next = kNone;
  m_bufferOffset = 0;
  m_readOffset = 0;
  m_lineOffset = 0;
  m_reposition = kNone;
  m_furthest = 0;
  m_previousFurthest = 0;
  m_includeLineEnd = 1;
  m_lineComplete = 0;
  m_endOfFile = 0;
  m_descramble = 0;
}

NxStatus NxFileByLine::openFile(const char* name, std::uint32_t capacity) {
  if (closeFile() != NxSuccess) return NxFailure;
  if (capacity < kMinCapacity || capacity > kMaxCapacity) {
    errPostMessage(FBL_MSG_BAD_CAPACITY) << capacity;
    return NxFailure;
  }
  BosFileHandle file = 0;
  if (bosFileOpen(name, 0, &file) != NxSuccess) return NxFailure;
  // Stored before the allocations, so that closeFile also closes the handle when one of them
  // fails.
  m_file = file;
  m_name = ramAllocStr(name);
  m_buffer = static_cast<unsigned char*>(ramAlloc(std::size_t{capacity} + 1));
  if (m_name == nullptr || m_buffer == nullptr) {
    NxErrorKeeper::addMemoryError();
    (void)closeFile();
    return NxFailure;
  }
  m_capacity = capacity;
  reset();
  return NxSuccess;
}

NxStatus NxFileByLine::closeFile() {
  if (m_file != 0) {
    if (bosFileClose(m_file) != NxSuccess) return NxFailure;
    m_file = 0;
  }
  ramFree(m_name);
  m_name = nullptr;
  ramFree(m_buffer);
  m_buffer = nullptr;
  m_capacity = 0;
  reset();
  return NxSuccess;
}

namespace {

// Index of the CR of the first CR LF in buffer[start, held), or -1.
std::int64_t findLineEnd(const unsigned char* buffer, std::int64_t start, std::uint32_t held) {
  const unsigned char* p = buffer + start;
  std::size_t left = held - static_cast<std::size_t>(start);
  while (left >= 2) {
    // The last byte is left out of the search so that cr[1] stays inside the held bytes. For the
    // four bytes a CR CR LF, the CR at 1 fails, left drops to 2, and index 2 is returned.
    const auto* cr = static_cast<const unsigned char*>(std::memchr(p, '\r', left - 1));
    if (cr == nullptr) return -1;
    if (cr[1] == '\n') return cr - buffer;
    left -= static_cast<std::size_t>(cr + 1 - p);
    p = cr + 1;
  }
  return -1;
}

bool holdsNonBlank(const NxSubString& line) {
  const char* p = line.text();
  const char* end = p + line.length();
  while (p < end) {
    const std::uint32_t n = strCharLength(p, end);
    if (n > 1 || !cpIsSpace(static_cast<unsigned char>(*p))) return true;
    p += n;
  }
  return false;
}

}  // namespace

// With capacity 16, 16 bytes held and start 12, four bytes move to the front, m_bufferOffset rises
// by 12 and up to 12 bytes are read. m_readOffset needs no change for the move.
NxStatus NxFileByLine::refill(std::int64_t offset, std::int64_t start) {
  std::uint32_t got = 0;
  if (start == kNone) {
    m_held = 0;
    m_bufferOffset = offset;
    m_readOffset = offset;
  } else {
    // The unread rest of the buffer moves to its front; the buffer now starts there.
    const auto from = static_cast<std::uint32_t>(start);
    std::memmove(m_buffer, m_buffer + from, m_held - from);
    m_held -= from;
    m_bufferOffset += from;
  }
  if (bosFileRead(m_file, m_readOffset, m_buffer + m_held, m_capacity - m_held, &got) !=
      NxSuccess) {
    // Nothing pending: the next call reads again from the start of what was lost.
    m_readOffset = m_bufferOffset;
    m_held = 0;
    m_next = kNone;
    return NxFailure;
  }
  m_held += got;
  m_readOffset += got;
  m_buffer[m_held] = '\0';
  return NxSuccess;
}

NxStatus NxFileByLine::getNextLine(NxSubString& line) {
  line.setView("", 0);
  if (m_file == 0) return bosPostErrno(EBADF, m_name);

  std::int64_t start = m_next;
  if (start != kNone && m_reposition != kNone) {
    // A request inside the buffer is served from it; any other one refills there.
    if (m_reposition >= m_bufferOffset && m_reposition < m_bufferOffset + m_held) {
      start = m_reposition - m_bufferOffset;
      m_reposition = kNone;
    } else {
      // m_reposition stays set here because the refill below takes its offset from it; the
      // buffered bytes are dropped.
      start = kNone;
    }
  }
  std::int64_t end = start != kNone ? findLineEnd(m_buffer, start, m_held) : -1;
  if (end < 0) {
    const std::int64_t offset = m_reposition != kNone ? m_reposition : m_readOffset;
    m_reposition = kNone;
    if (refill(offset, start) != NxSuccess) return NxFailure;
    start = 0;
    end = findLineEnd(m_buffer, 0, m_held);
  }

  std::int64_t length;
  if (end >= 0) {
    length = end - start + (m_includeLineEnd != 0 ? 2 : 0);
    m_next = end + 2;
    m_lineComplete = 1;
    m_endOfFile = 0;
  } else if (m_held == m_capacity) {
    // No line end in a full buffer: a piece, keeping the last bytes for the next call.
    length = m_held - start - kHeldBack;
    // A refill has just run, so start is 0. With capacity 16 the piece has 12 bytes and the last 4
    // come again, so a CR in the final byte can still meet its LF.
    m_next = m_held - kHeldBack;
    m_lineComplete = 0;
    m_endOfFile = 0;
  } else {
    // The end of the file: the last line without a line end, or the empty piece behind it.
    length = m_held - start;
    m_next = m_held;
    m_lineComplete = 1;
    m_endOfFile = length == 0 ? 1 : 0;
  }
  m_lineOffset = m_bufferOffset + start;
  m_previousFurthest = m_furthest;
  if (m_bufferOffset + m_next > m_furthest) m_furthest = m_bufferOffset + m_next;

  const char* bytes = reinterpret_cast<const char*>(m_buffer + start);
  const auto n = static_cast<std::uint32_t>(length);
  if (m_descramble == 0 || n == 0) {
    line.setView(bytes, n);
    return NxSuccess;
  }
  // decrypt works in place, so it gets a copy: the buffer keeps the scrambled bytes for a repeat
  // after ungetLine.
  m_work.m_length = 0;
  if (m_work.concat(bytes, n) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  decrypt(reinterpret_cast<unsigned char*>(m_work.m_text), n, m_descramble, nullptr);
  line.setView(m_work.m_text, n);
  return NxSuccess;
}

NxStatus NxFileByLine::getNextNonBlankLine(NxSubString& line) {
  for (;;) {
    if (getNextLine(line) != NxSuccess) return NxFailure;
    // The flag is tested first because the final piece is empty, counts as blank and would keep
    // the loop running.
    if (m_endOfFile != 0 || holdsNonBlank(line)) return NxSuccess;
  }
}

void NxFileByLine::ungetLine() {
  m_reposition = m_lineOffset;
  if (m_furthest > m_previousFurthest) {
    m_furthest = m_lineOffset;
    m_previousFurthest = m_lineOffset;
  }
}
