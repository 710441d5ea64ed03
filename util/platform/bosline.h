// Reading a text buffer line by line, keeping quoted line feeds inside their line.
#pragma once

#include <cstdint>

#include "export.h"

// Results of bosgetbl besides a line's length.
constexpr std::int32_t BOS_LINE_END_OF_TEXT = -1;
constexpr std::int32_t BOS_LINE_TOO_LONG = -2;

// Reads the line that starts at text + *pos into lineOut, which holds maxLen bytes and a NUL.
// - A NUL or Ctrl-Z (0x1A) at *pos: *lenOut = -1 and nothing else changes.
// - Otherwise bytes are copied up to a line feed outside quotes. A double quote or apostrophe
//   opens a quoted stretch that the same character closes; inside it the other of the two opens
//   a nested stretch, in which only that other character counts (it closes it). A quoted line feed
//   is copied and the line goes on. The ending line feed is not copied, nor a carriage return just
//   before it. A NUL or Ctrl-Z also ends the line (and stays for the next call).
// - A line whose first character is ";" is a comment: the line is the ";" alone.
// - Double-byte characters (lead-byte test) are copied whole.
// - A line longer than maxLen: *lenOut = -2, the part that fitted stays in lineOut.
// lineOut is always NUL-terminated; *pos moves behind the line (also behind one that was too
// long); *lenOut receives the length.
DRVUTIL_API void bosgetbl(const char* text, std::uint32_t* pos, char* lineOut, std::uint32_t maxLen,
                          std::int32_t* lenOut);
