/*
 * Tops up a byte buffer that is filled through a cursor: the cursor is turned into an offset, the
 * free room is judged from it, and buffer, cursor and capacity are written back only once the
 * memory is there.
 */
#include "extras/butxpand.h"

#include "errors/err.h"

NxStatus butxpand(unsigned char** buffer, unsigned char** cursor, unsigned short* capacity,
                  unsigned short need) {
  constexpr std::uint32_t kStep = 512;
  constexpr std::uint32_t kLimit = 65535;
  // The step is larger than need even at an exact multiple: 100 gives 512, and 512 gives 1024.
  const std::uint32_t step = need / kStep * kStep + kStep;
  if (*buffer == nullptr) {
    if (step > kLimit) {
      errPostMessage(BUT_MSG_BUFFER_LIMIT) << std::uint32_t{need};
      return NxFailure;
    }
    auto* block = static_cast<unsigned char*>(ramAlloc(step));
    if (block == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    *buffer = block;
    *cursor = block;
    *capacity = static_cast<unsigned short>(step);
    return NxSuccess;
  }
  // Offsets in 64 bits: a cursor before the buffer counts as far beyond it.
  const auto used = static_cast<std::uint64_t>(*cursor - *buffer);
  if (used <= *capacity && *capacity - used >= need) return NxSuccess;
  const std::uint64_t grown = std::uint64_t{*capacity} + step;
  // Testing grown < used first keeps the subtraction from wrapping. Capacity 512, 500 used and
  // need 20 give 1024, which passes.
  if (grown > kLimit || grown < used || grown - used < need) {
    errPostMessage(BUT_MSG_BUFFER_LIMIT) << std::uint32_t{need};
    return NxFailure;
  }
  if (ramResize(buffer, static_cast<std::size_t>(grown)) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  *cursor = *buffer + used;
  *capacity = static_cast<unsigned short>(grown);
  return NxSuccess;
}
