// The lock that keeps every packet a connection sends whole.
//
// The session's thread takes it for each packet it sends and a thread that sends a break takes
// it for the marker, so the two mostly never meet: taking and leaving the lock is then one
// atomic instruction each, with no call. A thread that finds it held sleeps until it is free (no spinning), as with
// std::mutex. Not recursive; unlock only from the thread that holds it. Meets BasicLockable,
// for std::lock_guard.
#pragma once

#include <atomic>

class TNSSendLock {
 public:
  void lock() {
    int free = FREE;
    if (m_state.compare_exchange_strong(free, HELD, std::memory_order_acquire)) return;
    lockContended();
  }
  void unlock() {
    if (m_state.exchange(FREE, std::memory_order_release) == CONTENDED) m_state.notify_one();
  }

 private:
  static constexpr int FREE = 0;
  static constexpr int HELD = 1;       // held, nobody waits
  static constexpr int CONTENDED = 2;  // held, and a thread may be waiting for it

  // Marks the lock contended and sleeps until it is free; the thread that takes it then keeps
  // it marked, so that its unlock wakes the next waiter in turn.
  void lockContended() {
    while (m_state.exchange(CONTENDED, std::memory_order_acquire) != FREE) {
      m_state.wait(CONTENDED, std::memory_order_relaxed);
    }
  }

  std::atomic<int> m_state{FREE};
};
