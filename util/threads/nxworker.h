// NxWorkerThread: an object that runs numbered calls on a thread of its own.
//
// A caller hands one call at a time to the worker: it writes the call code and up to 32
// argument words, wakes the worker through the request semaphore and waits on the done
// semaphore until the worker has stored executeTask()'s result. A derived class supplies
// executeTask, which reads code() and argument(i) and returns the call's result.
//
// Argument words are pointer-sized (intptr_t), so a caller may hand pointers through them.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "export.h"
#include "threads/nxcriticalsection.h"
#include "containers/nxobject.h"
#include "threads/nxthread.h"
#include "memory/ram.h"

// A counting semaphore that starts at 0. Releases are only made where at most one is
// outstanding, so the count never passes 1. isValid() is false when it could not be created;
// such a semaphore must not be used.
class DRVUTIL_API NxPosixSemaphore : public NxObject {
 public:
  NxPosixSemaphore();
  ~NxPosixSemaphore() override;
  NxPosixSemaphore(const NxPosixSemaphore&) = delete;
  NxPosixSemaphore& operator=(const NxPosixSemaphore&) = delete;

  bool isValid() const { return valid_; }
  void release();
  // Waits without time limit (a signal does not end the wait).
  void wait();
  // Destroys the semaphore early; the object is then invalid.
  void close();

 private:
  sem_t semaphore_;
  bool valid_ = false;
};

// Fault injection for tests: makes the n-th semaphore creation of the calling thread from now on
// (counting from 1) fail once; 0 disarms. Builds without DRV_TEST_HOOKS never fail.
DRVUTIL_API void nxSemaphoreTestFailNth(std::uint32_t n);

class DRVUTIL_API NxWorkerThread : public NxThread {
 public:
  static constexpr std::size_t kMaxArguments = 32;

  enum State : std::uint32_t { Idle = 0, Running = 1, Stopped = 2, Broken = 3 };

  // Both semaphores are made here; when either cannot be made the worker is Broken and every
  // operation does nothing or fails.
  NxWorkerThread();
  // Ends a thread that is still running the way exit() does (stop request, wake-up, join): the
  // thread is never killed or detached. Owners call exit() first; the destructor must not race
  // with calls from other threads.
  ~NxWorkerThread() override;

  // Idle: makes the worker thread (NxFailure when it cannot be made). Stopped: only marks the
  // worker Running again (the thread kept waiting). Broken: NxFailure.
  NxStatus start();
  // Running or Stopped: marks it Stopped. Calls still run; only start() looks at the mark.
  void stop();
  // Running or Stopped: ends the thread and returns after it has ended; the worker is Idle.
  // Idle or Broken: nothing.
  void exit();

  // Runs call `code` with `count` argument words on the worker thread and returns its result.
  // -1 at once, without touching the worker, for more than 32 arguments, or when no worker
  // thread is there to run it (Idle or Broken). Calls from several threads run one after the
  // other.
  std::int32_t callWorkerThread(std::uint32_t code, std::size_t count, const std::intptr_t* args);
  std::int32_t callWorkerThread(std::uint32_t code, std::initializer_list<std::intptr_t> args) {
    return callWorkerThread(code, args.size(), args.begin());
  }

  State state() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }

 protected:
  // The body of the calls, run on the worker thread: reads code() and argument(i).
  virtual std::int32_t executeTask() = 0;

  std::uint32_t code() const { return code_; }
  std::intptr_t argument(std::size_t i) const { return i < kMaxArguments ? args_[i] : 0; }

 private:
  static std::uint32_t threadMain(void* self);
  void endThreadLocked();

  // Written by the caller before the request release, read by the worker after its wait (and
  // the result the other way round); the semaphores order them.
  std::intptr_t args_[kMaxArguments] = {};
  std::uint32_t code_ = 0;
  std::int32_t result_ = 0;
  std::atomic<std::uint32_t> state_{Idle};
  NxCriticalSection lock_;  // serialises callers
  NxPosixSemaphore request_;
  NxPosixSemaphore done_;
};
