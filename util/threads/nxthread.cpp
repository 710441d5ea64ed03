#include "threads/nxthread.h"

#include <unistd.h>

NxThread::~NxThread() { terminateThread(); }

NxStatus NxThread::createThread(NxThreadFunction function, void* argument) {
  if (running_) return NxFailure;
  stopRequest_.store(0, std::memory_order_release);
  // The new thread reports its kernel id before it runs the function; the caller waits for it
  // so that the id is there when createThread returns. The id lives in the object, which
  // outlives the thread (it is joined before the object goes).
  threadId_.store(0, std::memory_order_release);
  try {
    thread_ = std::thread([this, function, argument] {
      threadId_.store(static_cast<std::uint32_t>(gettid()), std::memory_order_release);
      threadId_.notify_all();
      function(argument);
    });
  } catch (...) {  // std::system_error when no thread can be made, or no memory
    return NxFailure;
  }
  threadId_.wait(0, std::memory_order_acquire);
  running_ = true;
  return NxSuccess;
}

NxStatus NxThread::waitForExit() {
  // A normal thread's priority cannot be raised without privileges, so the wait simply joins.
  if (!running_) return NxSuccess;
  if (thread_.joinable()) thread_.join();
  running_ = false;
  stopRequest_.store(0, std::memory_order_release);
  return NxSuccess;
}

NxStatus NxThread::terminateThread() {
  if (!running_) return NxSuccess;
  requestStop();
  return waitForExit();
}
