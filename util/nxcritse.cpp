#include "nxcritse.h"

#include <new>

NxCriticalSection::NxCriticalSection(bool disabled) : flags_(0) {
  if (disabled) {
    flags_.store(kDisabled, std::memory_order_relaxed);
  } else {
    new (storage_) std::recursive_mutex();
    flags_.store(kInitialised, std::memory_order_relaxed);
  }
}

NxCriticalSection::~NxCriticalSection() {
  if ((flags() & kInitialised) != 0) mutex().~recursive_mutex();
}

// The analysis cannot follow the disabled test; the pairing is the caller's contract.
void NxCriticalSection::enter() NX_NO_THREAD_SAFETY_ANALYSIS {
  if ((flags() & kDisabled) == 0) mutex().lock();
}

void NxCriticalSection::leave() NX_NO_THREAD_SAFETY_ANALYSIS {
  if ((flags() & kDisabled) == 0) mutex().unlock();
}

bool NxCriticalSection::tryEnter() NX_NO_THREAD_SAFETY_ANALYSIS {
  return (flags() & kDisabled) != 0 || mutex().try_lock();
}

void NxCriticalSection::disable() { flags_.fetch_or(kDisabled, std::memory_order_relaxed); }

namespace {

// A static lock in storage of its own, built on first use and deliberately never destroyed.
template <int Tag>
NxCriticalSection& staticLock() {
  alignas(NxCriticalSection) static unsigned char storage[sizeof(NxCriticalSection)];
  static NxCriticalSection* const lock = new (storage) NxCriticalSection(false);
  return *lock;
}

}  // namespace

NxCriticalSection& nxThreadListLock() { return staticLock<0>(); }
NxCriticalSection& nxPageCacheLock() { return staticLock<1>(); }
NxCriticalSection& nxLibInitCountLock() { return staticLock<2>(); }
NxCriticalSection& nxInstallerLock() { return staticLock<3>(); }

void nxDisableStaticCriticalSections() {
  nxThreadListLock().disable();
  nxPageCacheLock().disable();
}
