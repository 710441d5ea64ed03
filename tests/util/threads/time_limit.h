// A time limit for tests that use threads: a deadlock ends the test with a failure instead of
// hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

// Runs `body` on a thread of its own and waits at most `limit` for it. A body that is still
// running then cannot be stopped safely, so the process ends with a failure.
inline void withTimeLimit(std::function<void()> body,
                          std::chrono::seconds limit = std::chrono::seconds(30)) {
  auto task = std::make_shared<std::packaged_task<void()>>(std::move(body));
  std::future<void> done = task->get_future();
  std::thread runner([task] { (*task)(); });
  if (done.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "time limit of " << limit.count() << " s passed: deadlock";
    std::fprintf(stderr, "time limit passed; ending the test process\n");
    std::fflush(nullptr);
    std::_Exit(3);
  }
  runner.join();
  done.get();
}

// Waits at most `limit` for `ready` to become true; false when the time passed.
inline bool waitUntil(const std::function<bool()>& ready,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
