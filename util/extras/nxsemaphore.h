// Locks made on first use through a pointer slot: kernel semaphores, or spin locks on a word.
//
// A caller owns a lock slot, an `NxSemaphore*` variable, and enters and leaves the lock through
// it (nxSemaphoreEnter, nxSemaphoreExit). The slot's values:
//   0   no lock yet: the first entry makes one;
//   2   the same, and the lock writes 2 back into the slot when it is destroyed, so the next
//       entry makes a new one;
//   1   a lock is being made (seen only by callers that are about to wait for it);
//   any other value: the lock itself.
// The first entries of several threads are serialised by a static lock: one thread makes the
// lock, the others wait for it and then enter it; nobody ever runs unlocked because of a race.
//
// Each lock is a kernel semaphore (NxPosixSemaphore) or, when the process is told to avoid them
// or has used up its budget of them, a spin lock on a 32-bit word that retries a number of times
// and then sleeps or gives up the time slice. The settings are read once per registry from the
// environment, each as a decimal integer:
//   NX_SPIN_COUNT   attempts per round of a spin lock (default 25; 0 counts as 1; clamped to
//                   0..1000000, negative values give 0)
//   NX_SPIN_SLEEP   milliseconds slept after an unsuccessful round (default 0, which gives up
//                   the time slice; clamped to 0..1000)
//   NX_SEMCONTROL   bits 0-7: the most kernel semaphores the process makes (0: no limit);
//                   0x10000 (65536): report each setting, creation and destruction through the
//                   report hook (stderr by default); 0x80000 (524288): spin locks only; other
//                   bits are kept without effect; a negative value counts as 0.
// The settings and the list of live locks form the registry, an NxSemaphoreInfo kept in
// per-task slot PTD_SEMAPHORE_INFO; the library's process detach destroys it, and with it every
// lock still listed (a lock made from a slot holding 2 then writes 2 into that slot, so a slot's
// owner must destroy its lock before the slot's memory goes: see nxSemaphoreDestroy).
//
// A lock is not re-entrant: entering a lock one holds is refused, and so is leaving a lock that
// another thread holds. Enter and exit may come from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "containers/nxarray.h"
#include "threads/nxworker.h"

class NxSemaphoreInfo;

// Takes the word lock: atomically exchanges 1 into the word (a full barrier). 1 when the word
// held 0 (the lock is now the caller's), else 0.
DRVUTIL_API int bosMemLock(std::atomic<std::uint32_t>* word);
// Releases it: atomically exchanges 0 into the word.
DRVUTIL_API void bosMemUnLock(std::atomic<std::uint32_t>* word);

class DRVUTIL_API NxSemaphore : public NxObject {
 public:
  // Kinds.
  static constexpr std::uint32_t SpinLock = 0;
  static constexpr std::uint32_t KernelSemaphore = 1;

  // Sets the lock up (bosSemaphoreAlloc) and lists it in the process's registry. `slot` is
  // remembered when `previousSlotValue` is 2, so the destructor can write 2 back. When the
  // registry cannot be had (no memory) the lock still works but is not listed; isListed() tells.
  NxSemaphore(NxSemaphore** slot, NxSemaphore* previousSlotValue);
  // bosSemaphoreFree, then 2 into the remembered slot. The lock must not be held or waited for.
  ~NxSemaphore() override;
  NxSemaphore(const NxSemaphore&) = delete;
  NxSemaphore& operator=(const NxSemaphore&) = delete;

  // Waits for the lock (a kernel semaphore without time limit, a spin lock by spinning) and
  // records the calling thread as its owner. NxFailure, without waiting, when the calling thread
  // holds it already (nothing is posted).
  NxStatus enter();
  // Releases the lock. NxFailure, changing nothing, when the calling thread does not hold it.
  NxStatus exit();

  std::uint32_t kind() const { return m_kind; }
  // Kernel thread id of the holder, 0 while free.
  std::uint32_t ownerThread() const { return m_ownerThread.load(std::memory_order_relaxed); }
  bool isListed() const { return m_info != nullptr; }

  // The registry's destructor takes each lock out of the list before destroying it.
  void forgetInfo() { m_info = nullptr; }

 private:
  // Chooses the kind by the settings and the budget, makes the kernel semaphore, lists the lock.
  void bosSemaphoreAlloc();
  // Closes the kernel semaphore (giving one back to the budget) and takes the lock off the list.
  void bosSemaphoreFree();
  // Takes the spin lock: rounds of attempts, with a sleep (or a yield) after each failed round.
  void bosSpinLock();

  std::atomic<std::uint32_t> m_ownerThread{0};
  std::uint32_t m_kind = SpinLock;
  NxPosixSemaphore* m_kernel = nullptr;
  std::atomic<std::uint32_t> m_spinWord{0};
  NxSemaphore** m_slot = nullptr;
  NxSemaphoreInfo* m_info = nullptr;
};

// The list of live locks: an NxArray whose every operation holds a spin word of its own.
class DRVUTIL_API SemArray : public NxArray {
 public:
  SemArray() = default;
  ~SemArray() override;

  // Spins (yielding, never sleeping) until the word lock is taken; FreeSemaphore releases it.
  void GetSemaphore();
  void FreeSemaphore();

  // Each under the word lock; addAtIndex and append fail only when the array cannot grow.
  NxStatus addAtIndex(const NxObject* object, std::uint32_t index);
  NxStatus append(const NxObject* object);
  void removeAtIndex(std::uint32_t index);
  void deleteAtIndex(std::uint32_t index) override;
  void deleteContents() override;
  // Removes the slot that holds exactly `object`; false when none does.
  bool removeObject(const NxObject* object);
  std::uint32_t lockedCount();
  NxObject* elementAt(std::uint32_t index);

 private:
  std::atomic<std::uint32_t> m_word{0};
};

// The process's semaphore settings and its live locks (per-task slot PTD_SEMAPHORE_INFO).
class DRVUTIL_API NxSemaphoreInfo : public NxObject {
 public:
  static constexpr std::uint32_t kDefaultSpinCount = 25;
  static constexpr std::uint32_t kMaxSpinCount = 1000000;
  static constexpr std::uint32_t kMaxSpinSleep = 1000;
  static constexpr std::uint32_t kLimitMask = 0xFF;
  static constexpr std::uint32_t kReport = 0x10000;
  static constexpr std::uint32_t kSpinOnly = 0x80000;

  NxSemaphoreInfo() = default;
  // Destroys the listed locks from the last to the first.
  ~NxSemaphoreInfo() override;

  // Reads the three variables (once: later calls do nothing) and reports them when asked to.
  void readSettings();

  std::uint32_t m_spinSleep = 0;
  std::uint32_t m_spinCount = kDefaultSpinCount;
  std::uint32_t m_kernelBudget = 0;  // changed only under m_live's word lock
  std::uint32_t m_control = 0;
  std::uint32_t m_readFlag = 0;
  SemArray m_live;
};

// The process's registry, made on first use under a static lock; null when no memory is left.
DRVUTIL_API NxSemaphoreInfo* nxSemaphoreInfo();

// Enters the slot's lock, making it first when the slot holds 0 or 2 (see the file comment).
// NxFailure when no lock can be made (no memory: the memory error is posted, the slot keeps its
// value and nothing is locked) or the calling thread holds the lock already.
DRVUTIL_API NxStatus nxSemaphoreEnter(NxSemaphore** slot);
// Leaves the slot's lock. NxFailure, changing nothing, while the slot holds no lock (0, 1 or 2)
// or when the calling thread does not hold it.
DRVUTIL_API NxStatus nxSemaphoreExit(NxSemaphore** slot);
// Destroys the slot's lock, if it has one, and leaves 2 in a slot that held 2 before the lock
// was made, else 0. The lock must not be held; no other thread may use the slot meanwhile.
DRVUTIL_API void nxSemaphoreDestroy(NxSemaphore** slot);

// Where the diagnostics of NX_SEMCONTROL's report bit go: a caption and a text (lines ended by
// CR LF or LF). Null (the default) writes "caption: text" to stderr. Process-wide.
using NxSemaphoreReport = void (*)(const char* caption, const char* text);
DRVUTIL_API void nxSemaphoreSetReportHook(NxSemaphoreReport hook);

// Reads an NX_* setting the way "%d" would: leading white space, an optional sign, decimal
// digits; no digits gives `fallback`. The value is clamped to [low, high] (saturating, so a long
// run of digits never wraps).
DRVUTIL_API std::int64_t nxSemaphoreSetting(const char* text, std::int64_t fallback,
                                            std::int64_t low, std::int64_t high);
