// The lock that serialises a connection enlisted in a distributed transaction with the
// coordinator's requests.
//
// It is taken on one thread (the application's, or the coordinator's request thread) and
// released on another (the request's worker thread), so it has no owner: a binary semaphore.
// It does not nest: a holder that takes it again waits for ever. Like the other locks it can be
// switched off for good; taking and releasing a disabled lock do nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <semaphore>

class BaseDtcLock {
 public:
  BaseDtcLock() = default;
  BaseDtcLock(const BaseDtcLock&) = delete;
  BaseDtcLock& operator=(const BaseDtcLock&) = delete;

  // Waits until the lock is free and takes it.
  void take() {
    if (!isDisabled()) m_semaphore.acquire();
  }
  // Waits at most `milliseconds` (0: not at all) for the lock; true when it was taken.
  bool takeFor(std::uint32_t milliseconds) {
    return isDisabled() || m_semaphore.try_acquire_for(std::chrono::milliseconds(milliseconds));
  }
  // Frees the lock; only a taken lock may be released (by any thread).
  void release() {
    if (!isDisabled()) m_semaphore.release();
  }
  // Switches the lock off; it must not be held.
  void disable() { m_disabled.store(true, std::memory_order_relaxed); }
  bool isDisabled() const { return m_disabled.load(std::memory_order_relaxed); }

 private:
  std::binary_semaphore m_semaphore{1};
  std::atomic<bool> m_disabled{false};
};
