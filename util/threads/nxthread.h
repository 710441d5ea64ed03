// NxThread: the owner of one operating-system thread.
//
// A thread is started with createThread and ends when its function returns. Nothing ends a
// thread from outside: terminateThread and the destructor set the stop request and wait for the
// thread to end (they join it; a thread is never detached), so a thread function that runs for
// long must watch stopRequested().
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "export.h"
#include "containers/nxobject.h"
#include "memory/ram.h"

// The function a thread runs; its result is the thread's exit code (kept by no one).
using NxThreadFunction = std::uint32_t (*)(void* argument);

class DRVUTIL_API NxThread : public NxObject {
 public:
  NxThread() = default;
  // Requests a stop and waits for a thread that is still running (see the file comment).
  ~NxThread() override;

  NxThread(const NxThread&) = delete;
  NxThread& operator=(const NxThread&) = delete;

  // Starts a thread at function(argument). NxFailure when a thread is already running (not yet
  // waited for) or when no thread can be made; nothing is posted. On success the thread id is
  // known when the call returns, and the stop request is clear.
  NxStatus createThread(NxThreadFunction function, void* argument);

  // When a thread is running: waits without time limit for it to end, then clears running and
  // the stop request. Always NxSuccess.
  NxStatus waitForExit();

  // There is no forced termination: sets the stop request, then waits as waitForExit does.
  // Always NxSuccess.
  NxStatus terminateThread();

  // The kernel's id of the thread made by the last createThread (0 before the first one).
  std::uint32_t threadId() const { return threadId_.load(std::memory_order_acquire); }
  bool isRunning() const { return running_; }

  bool stopRequested() const { return stopRequest_.load(std::memory_order_acquire) != 0; }
  void requestStop() { stopRequest_.store(1, std::memory_order_release); }

 private:
  std::thread thread_;
  std::atomic<std::uint32_t> threadId_{0};
  bool running_ = false;  // touched only by the owner's side
  std::atomic<std::uint32_t> stopRequest_{0};
};
