/*
 * Wraps the C heap so that each request for memory first passes injectFailure, which in test
 * builds can refuse one chosen request of a thread. Freeing bypasses that check.
 */
#include "memory/ram.h"

#include <cstdlib>
#include <cstring>

namespace {

#if DRV_TEST_HOOKS
// Per thread, so that a test's injected failure never lands in another thread's allocation.
thread_local std::uint32_t failCountdown = 0;
thread_local std::uint32_t failuresInjected = 0;

// With the countdown at 3, two requests lower it to 2 and 1 and go ahead; the third reaches 0 and
// fails. At 0 it is disarmed, so later requests succeed again.
bool injectFailure() {
  if (failCountdown == 0) return false;
  if (--failCountdown != 0) return false;
  ++failuresInjected;
  return true;
}
#else
bool injectFailure() { return false; }
#endif

}  // namespace

void* ramAlloc(std::size_t size) {
  if (injectFailure()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

void* ramAllocZ(std::size_t size) {
  if (injectFailure()) return nullptr;
  return std::calloc(1, size == 0 ? 1 : size);
}

NxStatus ramResize(void** block, std::size_t size) {
  if (injectFailure()) return NxFailure;
  // realloc(p, 0) frees on glibc; a block is only ever released by ramFree.
  void* moved = std::realloc(*block, size == 0 ? 1 : size);
  // *block is not yet overwritten here, so the caller keeps its old block.
  if (moved == nullptr) return NxFailure;
  *block = moved;
  return NxSuccess;
}

void ramFree(const void* block) { std::free(const_cast<void*>(block)); }

char* ramAllocStr(const char* text, std::size_t length) {
  if (length == SIZE_MAX) return nullptr;  // length + 1 would wrap
  char* copy = static_cast<char*>(ramAlloc(length + 1));
  if (copy == nullptr) return nullptr;
  // With length 0 the text is not read and may be null.
  if (length != 0) std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// Here text must not be null, since strlen reads it.
char* ramAllocStr(const char* text) { return ramAllocStr(text, std::strlen(text)); }

void ramTestFailNth(std::uint32_t n) {
#if DRV_TEST_HOOKS
  failCountdown = n;
#else
  (void)n;
#endif
}

std::uint32_t ramTestFailures() {
#if DRV_TEST_HOOKS
  return failuresInjected;
#else
  return 0;
#endif
}
