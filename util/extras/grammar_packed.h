// The packed block in which keyword lists and grammars are handed to the grammar-driven parser.
//
// A packed block is a sequence of entries, each an 8-bit text, its NUL byte, and a 16-bit number
// in little-endian order directly behind the NUL (no alignment); an empty text (a single NUL byte
// where the next entry's text would start) ends the block. For a keyword list the number is the
// keyword's token code, for a grammar the production number.
//
// A block carries no length of its own. Blocks that the program itself holds may be walked
// without one (NxPackedUnbounded); a block that comes from outside must be given with its size,
// and is then never read past it. The array form (resourceElement) is packed into a fresh block
// by packResourceElements; such a block is limited to 65535 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// The size to give for a block that is known to be well formed and ended.
constexpr std::size_t NxPackedUnbounded = static_cast<std::size_t>(-1);

// The largest block packResourceElements makes.
constexpr std::size_t NxPackedMaxSize = 65535;

// One entry of the array form: a NUL-terminated text and its number.
struct resourceElement {
  const char* text;
  unsigned short number;
};

// Checks the block: every entry's text ends with a NUL inside the block and has both number bytes
// behind it, and the block ends with an empty text. On success stores the block's size (up to and
// including the final NUL) and returns NxSuccess. On failure returns NxFailure and stores the
// offset at which the block breaks off; nothing is posted. A null block fails at offset 0.
DRVUTIL_API NxStatus packedBlockSize(const void* block, std::size_t limit, std::size_t* size);

// One step through a block that packedBlockSize accepted: reads the entry at `at` into `text` and
// `number` and returns the address of the next entry, or returns null at the final empty text.
DRVUTIL_API const unsigned char* packedNextEntry(const unsigned char* at, const char** text,
                                                 std::uint16_t* number);

// Packs `count` entries into a new block from ramAlloc (3 bytes per entry, the text lengths and a
// final NUL) and stores it in *block and its size in *size; the caller frees it with ramFree.
// NxFailure, with *block null, when an entry has no text, when the block would exceed
// NxPackedMaxSize, or when memory runs out. Nothing is posted.
DRVUTIL_API NxStatus packResourceElements(const resourceElement* elements, unsigned short count,
                                          unsigned char** block, std::size_t* size);
