#include "threads/nxcriticalsection.h"

#include <new>

NxCriticalSection::NxCriticalSection(bool disabled) : flags_(disabled ? kDisabled : kInitialised) {}

NxCriticalSection::~NxCriticalSection() = default;

void NxCriticalSection::waitFor(std::uint32_t seen) {
  // Marked as waited for before sleeping, so that the holder's leave wakes a sleeper; a thread
  // that takes the word this way keeps the mark, at the price of one wake-up too many.
  if (seen != kWaited) seen = word_.exchange(kWaited, std::memory_order_acquire);
  while (seen != kFree) {
    word_.wait(kWaited, std::memory_order_relaxed);
    seen = word_.exchange(kWaited, std::memory_order_acquire);
  }
}

void NxCriticalSection::wakeOne() { word_.notify_one(); }

// The analysis cannot follow the disabled test; the pairing is the caller's contract.
bool NxCriticalSection::tryEnter() NX_NO_THREAD_SAFETY_ANALYSIS {
  if ((flags() & kDisabled) != 0) return true;
  const std::uintptr_t self = currentThread();
  if (owner_.load(std::memory_order_relaxed) == self) {
    ++depth_;
    return true;
  }
  std::uint32_t seen = kFree;
  if (!word_.compare_exchange_strong(seen, kHeld, std::memory_order_acquire,
                                     std::memory_order_relaxed)) {
    return false;
  }
  owner_.store(self, std::memory_order_relaxed);
  depth_ = 1;
  return true;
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
