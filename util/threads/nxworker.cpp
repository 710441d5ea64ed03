/*
 * Runs calls one at a time on a dedicated thread, with two semaphores as the handshake.
 * callWorkerThread fills the shared call fields, posts request_ and sleeps on done_; threadMain
 * wakes, runs executeTask, stores the result and posts done_. lock_ is held for the whole round
 * trip, so start, stop and exit wait until a call in progress has returned.
 */
#include "threads/nxworker.h"

#include <cerrno>

namespace {

#if DRV_TEST_HOOKS
thread_local std::uint32_t semaphoreFailCountdown = 0;

bool injectSemaphoreFailure() {
  // Zero is disarmed and stays zero. Armed with 2, the first creation counts down to 1 and goes
  // ahead, the second reaches 0 and fails.
  if (semaphoreFailCountdown == 0) return false;
  return --semaphoreFailCountdown == 0;
}
#else
bool injectSemaphoreFailure() { return false; }
#endif

}  // namespace

void nxSemaphoreTestFailNth(std::uint32_t n) {
#if DRV_TEST_HOOKS
  semaphoreFailCountdown = n;
#else
  (void)n;
#endif
}

NxPosixSemaphore::NxPosixSemaphore() {
  if (injectSemaphoreFailure()) return;
  valid_ = sem_init(&semaphore_, 0, 0) == 0;
}

NxPosixSemaphore::~NxPosixSemaphore() { close(); }

void NxPosixSemaphore::release() { sem_post(&semaphore_); }

void NxPosixSemaphore::wait() {
  while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
  }
}

void NxPosixSemaphore::close() {
  if (!valid_) return;
  sem_destroy(&semaphore_);
  valid_ = false;
}

NxWorkerThread::NxWorkerThread() : lock_(false) {
  if (!request_.isValid() || !done_.isValid()) {
    request_.close();
    done_.close();
    state_.store(Broken, std::memory_order_release);
  }
}

NxWorkerThread::~NxWorkerThread() {
  NxLockGuard guard(lock_);
  if (state() == Broken) return;
  // The base destructor only sets the stop request and joins; without the post to request_ made
  // here, a sleeping worker would never wake and the join would hang.
  endThreadLocked();
}

NxStatus NxWorkerThread::start() {
  NxLockGuard guard(lock_);
  switch (state()) {
    case Broken:
      return NxFailure;
    case Idle:
      if (createThread(&NxWorkerThread::threadMain, this) != NxSuccess) return NxFailure;
      break;
    case Running:
    case Stopped:
      break;
  }
  state_.store(Running, std::memory_order_release);
  return NxSuccess;
}

void NxWorkerThread::stop() {
  NxLockGuard guard(lock_);
  State s = state();
  if (s == Running || s == Stopped) state_.store(Stopped, std::memory_order_release);
}

void NxWorkerThread::exit() {
  NxLockGuard guard(lock_);
  endThreadLocked();
}

// Wakes the worker with the stop request set and waits for its thread to end. Called with the
// lock held, so no call is in flight.
void NxWorkerThread::endThreadLocked() {
  State s = state();
  if (s != Running && s != Stopped) return;
  state_.store(Idle, std::memory_order_release);
  // Set before the post, because threadMain tests it on waking and would otherwise run executeTask
  // for a call nobody made.
  requestStop();
  request_.release();
  waitForExit();
}

std::int32_t NxWorkerThread::callWorkerThread(std::uint32_t code, std::size_t count,
                                              const std::intptr_t* args) {
  if (count > kMaxArguments) return -1;
  NxLockGuard guard(lock_);
  State s = state();
  if (s != Running && s != Stopped) return -1;  // no thread would ever answer
  for (std::size_t i = 0; i < count; ++i) args_[i] = args[i];
  result_ = 0;
  code_ = code;
  request_.release();
  done_.wait();
  return result_;
}

std::uint32_t NxWorkerThread::threadMain(void* self) {
  auto* worker = static_cast<NxWorkerThread*>(self);
  for (;;) {
    worker->request_.wait();
    // Leaves done_ unposted: a leftover count would let the first call after a restart return
    // before its task had run.
    if (worker->stopRequested()) return 0;
    worker->result_ = worker->executeTask();
    worker->done_.release();
  }
}
