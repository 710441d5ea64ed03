// The allocator shared by all four libraries.
//
// Every block the libraries allocate for themselves comes from these functions, so a block
// obtained in one library may be resized or freed in any other. They sit directly on the C
// library's heap: no statistics, no pools, no lock of their own, safe to call from any thread.
// They never post an error; a caller that sees null (or NxFailure from ramResize) reports it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"

// Result of nearly every internal operation: 0 success, 1 failure whose reason has already been
// posted on the calling thread's error list (the allocator is the one exception: it posts nothing).
enum NxStatus : int { NxSuccess = 0, NxFailure = 1 };

// A block of at least `size` bytes with undefined contents; 0 is treated as 1, so a distinct,
// freeable block comes back whenever memory is available. Null when memory is exhausted.
DRVUTIL_API void* ramAlloc(std::size_t size);

// As ramAlloc, with the block filled with zero bytes.
DRVUTIL_API void* ramAllocZ(std::size_t size);

// Resizes *block to `size` bytes (0 is treated as 1), keeping the contents up to the smaller
// size. On success stores the possibly moved block in *block and returns NxSuccess. On failure
// returns NxFailure and leaves *block and its contents as they were, still owned by the caller.
DRVUTIL_API NxStatus ramResize(void** block, std::size_t size);

// Typed convenience over ramResize for a pointer of any object type.
template <typename T>
inline NxStatus ramResize(T** block, std::size_t size) {
  void* raw = *block;
  NxStatus status = ramResize(&raw, size);
  *block = static_cast<T*>(raw);
  return status;
}

// Releases a block; null is ignored.
DRVUTIL_API void ramFree(const void* block);

// Copies `length` bytes of `text` (embedded NUL bytes included) into a new block of length + 1
// bytes and terminates it with a NUL byte. Null when memory is exhausted or the length cannot be
// represented.
DRVUTIL_API char* ramAllocStr(const char* text, std::size_t length);

// The same with the length of the NUL-terminated `text`.
DRVUTIL_API char* ramAllocStr(const char* text);

// Releases the block when the pointer is set; behaves exactly like ramFree.
inline void ramFreeIfSet(const void* block) {
  if (block != nullptr) ramFree(block);
}

// Fault injection for tests. ramTestFailNth(n) makes the n-th allocation request of the calling
// thread from now on (ramAlloc, ramAllocZ, ramResize, ramAllocStr; counting from 1) fail once;
// n = 0 disarms. ramTestFailures() counts the failures injected on this thread so far, so a test
// can step n upward until an operation completes without meeting one. Builds without
// DRV_TEST_HOOKS keep the functions but never fail.
DRVUTIL_API void ramTestFailNth(std::uint32_t n);
DRVUTIL_API std::uint32_t ramTestFailures();
