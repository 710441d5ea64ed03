// The lock class of all four libraries, and the utility library's own static locks.
//
// An NxCriticalSection is a recursive lock: the thread that holds it may enter it again and must
// leave it as often as it entered. A section can be created disabled, or switched off later;
// entering and leaving a disabled section do nothing, so an application that calls the drivers
// from one thread only pays one flag test per lock. A section is never switched on again.
//
// The lock is a word of its own (free, held, held with threads waiting) with the owner thread
// and the nesting depth beside it: entering and leaving a free section are a few inline
// instructions and no call; only a thread that has to wait, and the leave that must wake one,
// go to the kernel.
//
// A lock that one thread takes and another releases cannot be an NxCriticalSection (the owner
// thread must leave it); use a semaphore for that.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "export.h"
#include "containers/nxobject.h"

// Clang's thread-safety analysis sees through these; other compilers ignore them.
#if defined(__clang__)
#define NX_CAPABILITY(x) __attribute__((capability(x)))
#define NX_SCOPED_CAPABILITY __attribute__((scoped_lockable))
#define NX_ACQUIRE(...) __attribute__((acquire_capability(__VA_ARGS__)))
#define NX_RELEASE(...) __attribute__((release_capability(__VA_ARGS__)))
#define NX_TRY_ACQUIRE(...) __attribute__((try_acquire_capability(__VA_ARGS__)))
#define NX_NO_THREAD_SAFETY_ANALYSIS __attribute__((no_thread_safety_analysis))
#else
#define NX_CAPABILITY(x)
#define NX_SCOPED_CAPABILITY
#define NX_ACQUIRE(...)
#define NX_RELEASE(...)
#define NX_TRY_ACQUIRE(...)
#define NX_NO_THREAD_SAFETY_ANALYSIS
#endif

class DRVUTIL_API NX_CAPABILITY("mutex") NxCriticalSection : public NxObject {
 public:
  // Flag bits, as flags() reports them.
  static constexpr std::uint32_t kInitialised = 0x1;  // made enabled: the lock word is in use
  static constexpr std::uint32_t kDisabled = 0x2;     // enter and leave do nothing

  explicit NxCriticalSection(bool disabled = false);
  ~NxCriticalSection() override;

  NxCriticalSection(const NxCriticalSection&) = delete;
  NxCriticalSection& operator=(const NxCriticalSection&) = delete;

  // Take and release the lock; both do nothing while the section is disabled. Calls come in
  // pairs on the same thread; nesting on the owning thread is allowed.
  // The analysis cannot follow the disabled test; the pairing is the caller's contract.
  void enter() NX_ACQUIRE() NX_NO_THREAD_SAFETY_ANALYSIS {
    if ((flags() & kDisabled) != 0) return;
    const std::uintptr_t self = currentThread();
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    std::uint32_t seen = kFree;
    if (!word_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
      waitFor(seen);
    }
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }
  void leave() NX_RELEASE() NX_NO_THREAD_SAFETY_ANALYSIS {
    if ((flags() & kDisabled) != 0) return;
    if (--depth_ != 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (word_.exchange(kFree, std::memory_order_release) == kWaited) wakeOne();
  }
  // Takes the lock only when that needs no wait: true when taken (the owner may take it again),
  // false while another thread holds it. Always true on a disabled section, which takes nothing.
  bool tryEnter() NX_TRY_ACQUIRE(true);

  // Switches the section off for good. The owner must have left it first; the lock word stays
  // as it is. Not synchronised with other users: callers disable a lock only when no other
  // thread uses it.
  void disable();

  bool isDisabled() const { return (flags() & kDisabled) != 0; }
  std::uint32_t flags() const { return flags_.load(std::memory_order_relaxed); }

 private:
  // The lock word's values.
  static constexpr std::uint32_t kFree = 0;
  static constexpr std::uint32_t kHeld = 1;
  static constexpr std::uint32_t kWaited = 2;  // held, and a thread may be waiting for it

  static std::uintptr_t currentThread() { return static_cast<std::uintptr_t>(pthread_self()); }
  // The contended halves of enter and leave: waits until the word is free and takes it (`seen`
  // the value the first attempt found); wakes one waiting thread.
  void waitFor(std::uint32_t seen);
  void wakeOne();

  std::atomic<std::uint32_t> word_{kFree};
  // The holder (0: none). Written only by the holder, so a thread reads its own id here exactly
  // while it holds the section.
  std::atomic<std::uintptr_t> owner_{0};
  // How often the holder has entered; touched only by the holder.
  std::uint32_t depth_ = 0;
  // Read by every thread that enters; relaxed is enough because disabling happens only at a
  // point where the application has promised that no other thread uses the libraries.
  std::atomic<std::uint32_t> flags_;
};

// Holds a section for the lifetime of a scope.
class NX_SCOPED_CAPABILITY NxLockGuard {
 public:
  explicit NxLockGuard(NxCriticalSection& section) NX_ACQUIRE(section) : section_(section) {
    section_.enter();
  }
  ~NxLockGuard() NX_RELEASE() { section_.leave(); }
  NxLockGuard(const NxLockGuard&) = delete;
  NxLockGuard& operator=(const NxLockGuard&) = delete;

 private:
  NxCriticalSection& section_;
};

// The utility library's static locks. Each is made, enabled, on its first use (so it exists
// before anything of the library runs, the process attach included) and is never destroyed: the
// library stays mapped for the life of the process, and threads still running at exit may hold
// one while the exit handlers run.
DRVUTIL_API NxCriticalSection& nxThreadListLock();    // list of per-thread records
DRVUTIL_API NxCriticalSection& nxPageCacheLock();     // paged-memory manager of the extras
DRVUTIL_API NxCriticalSection& nxLibInitCountLock();  // database-library initialisation count
DRVUTIL_API NxCriticalSection& nxInstallerLock();     // loading of the ODBC installer library

// Switches off the per-thread record list lock and the paged-memory manager's lock (the other
// static locks stay on). Called when a connection is made by an application that declares it
// uses no threads; nothing switches them on again.
DRVUTIL_API void nxDisableStaticCriticalSections();
