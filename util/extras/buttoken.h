// buttoken: cuts the next token off a NUL-terminated 8-bit text and moves a cursor past it.
//
// The older, cursor-based sibling of NxScanner for programs that parse command or SQL text. It
// knows names, numbers, quoted strings, brace groups, parameter markers and operators of two and
// three characters; the mode (the low 12 bits of the flags) changes what a name is:
//   0  letters, digits, "_", double-byte and UTF-8 characters (bytes 192 to 239 too); not
//      beginning with a digit
//   1  words: everything up to white space, a control character, ",", "/", "(", ")" or "|";
//      a back-quote switches quoting on and off inside a word, and while it is on those
//      characters belong to the word ("ab`c d`e" is one word). In this mode every character but
//      ",/()|" starts a word, quotes included
//   2, 6  as 0, plus "#" and "$" anywhere (first character too) and a backslash followed by one
//      of "*+-/" inside a name (both characters taken)
//   3  as 0; a token may also begin with "." (".quit", ".."): it takes further dots, and the
//      characters of a name until one follows a dot when it is longer than one character
//      (".ab.c" gives ".AB." then "C"); a number followed by "." and a letter ends before the
//      "." ("1.e" gives "1" then ".E"; elsewhere "1." is a number)
//   4  as 0, plus ":" and "." inside; a name may begin with a digit or ":" ("12:30:00", ":v")
//   5  a token that begins like a name takes the rest of the text
// Other tokens: a quote character (" ' `) begins a quoted token up to the matching quote that is
// not doubled, kept with its quotes, a doubled quote inside given once; a digit begins a number
// (digits, ".", digits), and so does "." before a digit; "{" a brace group up to and including
// the next "}"; "?" a parameter marker ("?" alone, or "?" and a name of letters, digits and "_"
// when a letter follows); "(+)" one token; the pairs != !< !> ** *= <> <= >= =* || one token
// each ("=<" gives "=" then "<"); any other character a token of its own. White space before a
// token (the code page's, and the double-byte full-width space 0x81 0x40) is skipped.
// Characters are stepped whole by the calling thread's character rules (nxdbcs.h).
//
// Names (and one-character tokens) are upper-cased in the ANSI code page unless
// BUTTOKEN_KEEP_CASE is set; quoted tokens, numbers, groups, markers and operators keep their
// case.
//
// Every mode is bounded by the capacity: out holds `capacity` bytes, so a token of up to
// capacity - 1 bytes and its NUL. A longer token:
// - with BUTTOKEN_GROW continues in a new buffer of ramAlloc (the rest of the text + capacity +
//   1 bytes) that the caller owns and frees with ramFree: *grown receives it, and out is marked
//   the old way too (out[0] the token's first byte, out[1] 0, the buffer's address in the next
//   pointer-size bytes, unaligned), which needs a capacity of at least 2 + the size of a pointer
//   (else 2663);
// - else with BUTTOKEN_TRUNCATE is cut to what fits and the rest of it skipped;
// - else posts 2700 with the token so far and fails.
// An unterminated quoted token or brace group posts 2703 with the token so far and fails. On
// failure the cursor stays and out holds the token so far (NUL-terminated); a null out, cursor
// or text, or a capacity of 0, posts 2700. At the end of the text the token is empty and the
// cursor stays.
#pragma once

#include <cstdint>

#include "export.h"
#include "memory/ram.h"

enum ButTokenFlags : std::uint16_t {
  BUTTOKEN_MODE_MASK = 0x0FFF,
  BUTTOKEN_KEEP_CASE = 0x2000,
  BUTTOKEN_GROW = 0x4000,
  BUTTOKEN_TRUNCATE = 0x8000
};

enum ButTokenMessage : std::uint16_t {
  BUT_MSG_TOKEN_TOO_LONG = 2700,  // "%s1": the token so far
  BUT_MSG_UNTERMINATED = 2703,    // "%s1": the token so far
  BUT_MSG_NO_ROOM_TO_GROW = 2663  // "%n1": the capacity
};

DRVUTIL_API NxStatus buttoken(unsigned char* out, const unsigned char** cursor,
                              unsigned short flags, unsigned long capacity,
                              unsigned char** grown = nullptr);
