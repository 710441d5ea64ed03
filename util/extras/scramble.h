// Byte scrambling in place. This is obfuscation, not encryption.
//
// None of the modes protects anything. Modes 1 and 2 have no key: every byte is complemented,
// and anyone undoes that. Mode 3 is a small cipher on byte pairs whose effective key is 32 bits
// (the first four key bytes), with a built-in default key; with 65536 possible blocks it is
// broken by tabulating it. The modes keep a casual reader from text that is not secret (query
// files written scrambled keep their line structure through mode 2). Never store a password or
// any other secret with them, and never rely on them to hide one.
//
// The functions change nothing but the buffer, have no failure and may be called from any thread.
#pragma once

#include <cstdint>

#include "export.h"

enum ScrambleMode : std::uint16_t {
  SCRAMBLE_NONE = 0,
  SCRAMBLE_COMPLEMENT = 1,  // every byte complemented
  SCRAMBLE_TEXT = 2,        // every byte but CR and LF complemented
  SCRAMBLE_BLOCK = 3        // pairs of bytes through 32 rounds under the key
};

// Scrambles `length` bytes of buffer in place by mode; any other mode leaves them alone.
// - Mode 1 and mode 2 are their own inverse. In mode 2 the bytes CR (13) and LF (10) stay, so a
//   text keeps its lines; the bytes 242 and 245, whose complements are CR and LF, therefore come
//   back as CR and LF, and a caller that must keep them does not use mode 2 for them.
// - Mode 3: the key is a 16-byte buffer filled with the default key (the built-in value, or the
//   32 hexadecimal digits of the environment variable NX_SCRAMBLE_KEY when it holds exactly
//   that); a caller's `key` (a
//   NUL-terminated text, null for none) is copied over its start, at most 14 bytes of it and a
//   NUL behind them. Only the first four bytes of the buffer take part: with the key "ab" they
//   are 'a', 'b', 0 and the default's fourth byte. A buffer of one byte is combined with the
//   first key byte; longer buffers go in pairs (0,1), (2,3), ..., and an odd last byte is paired
//   with byte 0 once more.
DRVUTIL_API void encrypt(unsigned char* buffer, unsigned long length, unsigned short mode,
                         const unsigned char* key);

// Undoes encrypt with the same mode and key.
DRVUTIL_API void decrypt(unsigned char* buffer, unsigned long length, unsigned short mode,
                         const unsigned char* key);
