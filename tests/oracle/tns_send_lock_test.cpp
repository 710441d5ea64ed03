#include "tns_send_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Threads that take the lock in turn never overlap: a plain counter updated inside it in two
// steps loses no update, and nobody finds another thread inside.
TEST(TnsSendLock, ExcludesUnderContention) {
  constexpr int THREADS = 4;
  constexpr int ROUNDS = 20000;
  TNSSendLock lock;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < ROUNDS; ++i) {
        std::lock_guard<TNSSendLock> guard(lock);
        if (inside.fetch_add(1) != 0) overlapped = true;
        const long seen = counter;
        if (i % 64 == 0) std::this_thread::yield();  // widen the window for a broken lock
        counter = seen + 1;
        inside.fetch_sub(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped.load());
  EXPECT_EQ(counter, static_cast<long>(THREADS) * ROUNDS);
}

// A thread that finds the lock held waits until the holder lets it go, and then gets it; the
// lock is free again afterwards.
TEST(TnsSendLock, WaiterGetsTheLockOnlyAfterUnlock) {
  TNSSendLock lock;
  lock.lock();
  std::atomic<bool> entered{false};
  std::thread waiter([&] {
    lock.lock();
    entered = true;
    lock.unlock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  lock.unlock();
  waiter.join();
  EXPECT_TRUE(entered.load());
  // Free: this thread takes it at once (a lock left held would hang here, and the test time out).
  lock.lock();
  lock.unlock();
}
