// butxpand: grows a buffer that is being filled through a cursor, in steps of 512 bytes.
#pragma once

#include <cstdint>

#include "export.h"
#include "memory/ram.h"

enum ButXpandMessage : std::uint16_t {
  BUT_MSG_BUFFER_LIMIT = 2664  // "%n1": the bytes asked for
};

// Makes sure that `need` bytes are free behind *cursor in *buffer of *capacity bytes. The step
// is need rounded down to a multiple of 512, plus 512. Without a buffer, one of a step's size is
// allocated and buffer, cursor and capacity set to it. With a buffer that has room, nothing
// changes; otherwise the capacity grows by the step (ramResize) and the cursor keeps its offset
// in the moved buffer. Sizes are 16-bit: growth beyond 65535 bytes posts 2664 and fails with
// nothing changed; so does a cursor outside the buffer that one step cannot cover. No memory:
// the memory error, nothing changed.
DRVUTIL_API NxStatus butxpand(unsigned char** buffer, unsigned char** cursor,
                              unsigned short* capacity, unsigned short need);
