// NxFileByLine: reads a file line by line through a buffer of its own.
//
// Lines end with CR LF; a lone CR or LF is part of its line. Line ends are found by length, so
// a NUL byte (as scrambled text can hold) is an ordinary byte of its line. A line that does not
// fit in the buffer is handed out in pieces: the buffer's bytes less the last four, with the
// line-complete flag clear, and the next call continues the same line. The last line of a file
// may lack its CR LF; after it, one empty line with the end-of-file flag set is handed out.
//
// The reader can go back one line (ungetLine) or start the next line at any file offset (the
// repositioning request), and can descramble every line as it is read. The owner sets the
// repositioning request, the include-line-end flag and the descrambling mode directly.
//
// Failures post a message on the calling thread's error list and return NxFailure. No locking:
// one thread uses a reader at a time.
#pragma once

#include <cstdint>

#include "platform/bosfile.h"
#include "text/nxstring.h"

enum FileByLineMessage : std::uint16_t {
  FBL_MSG_BAD_CAPACITY = 2650  // "%n1": the capacity asked for
};

class DRVUTIL_API NxFileByLine : public NxObject {
 public:
  // The capacities openFile accepts: below the minimum a piece would hold no byte of progress.
  static constexpr std::uint32_t kMinCapacity = 16;
  static constexpr std::uint32_t kMaxCapacity = 16u * 1024 * 1024;
  // Bytes of a full buffer held back for the next piece of the same line.
  static constexpr std::uint32_t kHeldBack = 4;
  // No repositioning request / no pending line in the buffer.
  static constexpr std::int64_t kNone = -1;

  NxFileByLine() = default;
  NxFileByLine(const NxFileByLine&) = delete;
  NxFileByLine& operator=(const NxFileByLine&) = delete;
  // Closes an open file.
  ~NxFileByLine() override;

  // Opens `name` for reading with a buffer of `capacity` bytes (kMinCapacity to kMaxCapacity,
  // else 2650) and resets every position, so that the first line is read from offset 0: lines
  // with their CR LF, no descrambling, flags clear. A file already open is closed first. On
  // failure (the open's message, 2650, or the memory error) the reader is closed.
  NxStatus openFile(const char* name, std::uint32_t capacity);
  // Closes the file and frees the name and the buffer. A failed close reports NxFailure and
  // keeps everything as it was. Closing a closed reader succeeds.
  NxStatus closeFile();

  // The next line (or piece of a line) as a view into the buffer, or into the work string when
  // descrambling; valid until the next call. NxFailure when a read fails (the view is then empty).
  NxStatus getNextLine(NxSubString& line);
  // Reads lines until one holds a character that is not white space (single-byte white space of
  // the ANSI code page; characters stepped whole by the thread's character rules). At the end of
  // the file the status is 0, the view empty and the end-of-file flag set.
  NxStatus getNextNonBlankLine(NxSubString& line);
  // The next getNextLine hands out the last line again.
  void ungetLine();

  bool isOpen() const { return m_file != 0; }
  const char* fileName() const { return m_name; }
  std::int64_t lineOffset() const { return m_lineOffset; }
  std::int64_t furthestOffset() const { return m_furthest; }
  bool lineComplete() const { return m_lineComplete != 0; }
  bool endOfFile() const { return m_endOfFile != 0; }

  // The fields. Owners set m_reposition, m_includeLineEnd and m_descramble directly.
  BosFileHandle m_file = 0;
  char* m_name = nullptr;
  unsigned char* m_buffer = nullptr;  // m_capacity + 1 bytes
  std::uint32_t m_capacity = 0;
  std::uint32_t m_held = 0;             // bytes in the buffer
  std::int64_t m_next = kNone;          // buffer index where the next line starts
  std::int64_t m_bufferOffset = 0;      // file offset of the buffer's first byte
  std::int64_t m_readOffset = 0;        // file offset behind the bytes read so far
  std::int64_t m_lineOffset = 0;        // file offset of the line last handed out
  std::int64_t m_reposition = kNone;    // file offset where the next line is to start
  std::int64_t m_furthest = 0;          // largest file offset behind a line handed out
  std::int64_t m_previousFurthest = 0;  // its value before the last line
  std::uint32_t m_includeLineEnd = 1;   // 1: lines come with their CR LF
  std::uint32_t m_lineComplete = 0;     // 0: the piece filled the buffer without a line end
  std::uint32_t m_endOfFile = 0;        // the empty last piece of the file was handed out
  NxString m_work;                      // the descrambled copy of the line
  std::uint16_t m_descramble = 0;       // scrambler mode undone on every line; 0 none

 private:
  // Fills the buffer: from `offset` when nothing is pending, else moving the unread bytes from
  // `start` to the front and reading behind them.
  NxStatus refill(std::int64_t offset, std::int64_t start);
  void reset();
};
