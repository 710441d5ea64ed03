/*
 * Provides locks that one thread at a time can hold, built on a kernel semaphore or on a spin
 * word, and created on first entry through a caller's slot. A process-wide registry reads the
 * settings from the environment, decides which kind a new lock gets, and lists the live locks so
 * that it can delete them when it goes. Three guards are kept apart: slotLock() for creating and
 * destroying through slots, registryLock() for making the registry, and the list's own word for
 * the list and the kernel budget. They are taken in that order.
 */
#include "extras/nxsemaphore.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <new>

#include "platform/bosenv.h"
#include "platform/bosres.h"
#include "platform/bostime.h"
#include "errors/err.h"
#include "threads/mds.h"

namespace {

// Resource strings of the diagnostics.
enum SemaphoreText : std::uint16_t {
  SEM_TXT_SETTINGS = 1525,   // caption of the settings report
  SEM_TXT_CREATED = 1526,    // caption of a creation report
  SEM_TXT_SPIN_ONLY = 1527,  // label
  SEM_TXT_KERNEL = 1528,     // label
  SEM_TXT_YES = 1529,
  SEM_TXT_NO = 1530,
  SEM_TXT_LIMIT = 1531,       // label
  SEM_TXT_SPIN_COUNT = 1532,  // label
  SEM_TXT_SPIN_SLEEP = 1533,  // label
  SEM_TXT_DESTROYED = 1538    // caption of a destruction report
};

// A slot holds null, one of these two markers or a lock's address. 1 means a thread is building
// the lock; 2 means there is none now, and that the next one must put 2 back when it is destroyed.
NxSemaphore* const kMaking = reinterpret_cast<NxSemaphore*>(1);
NxSemaphore* const kRenewable = reinterpret_cast<NxSemaphore*>(2);

bool isLock(const NxSemaphore* value) {
  return value != nullptr && value != kMaking && value != kRenewable;
}

// Mutexes in storage of their own, built on first use and never destroyed: the registry's
// destruction at process exit runs after the static destructors.
template <int Tag>
std::mutex& staticMutex() {
  alignas(std::mutex) static unsigned char storage[sizeof(std::mutex)];
  // The static is a pointer, so no mutex destructor is registered for process exit, and the
  // language makes its first initialisation safe between threads.
  static std::mutex* const mutex = new (storage) std::mutex();
  return *mutex;
}
std::mutex& slotLock() { return staticMutex<0>(); }      // first entries of lock slots
std::mutex& registryLock() { return staticMutex<1>(); }  // making the registry

std::atomic<NxSemaphoreReport> reportHook{nullptr};

// Thread ids are positive, which leaves 0 free to mean "no owner" in m_ownerThread.
std::uint32_t currentThread() { return static_cast<std::uint32_t>(gettid()); }

// Slots are plain pointers in the caller's memory; this gives them atomic access without changing
// their type.
std::atomic_ref<NxSemaphore*> slotRef(NxSemaphore** slot) {
  return std::atomic_ref<NxSemaphore*>(*slot);
}

void report(std::uint16_t captionId, const char* text) {
  char caption[ERR_MESSAGE_BUFFER];
  winGetString(caption, sizeof caption, captionId);
  NxSemaphoreReport hook = reportHook.load(std::memory_order_acquire);
  if (hook != nullptr) {
    hook(caption, text);
  } else {
    std::fprintf(stderr, "%s: %s", caption, text);
  }
}

// Used as a temporary inside a snprintf call: the buffer lives until that full expression ends, so
// its value may be passed as an argument.
struct Text {
  char value[ERR_MESSAGE_BUFFER];
  explicit Text(std::uint16_t id) { winGetString(value, sizeof value, id); }
};

std::uint32_t readSetting(const char* name, std::int64_t fallback, std::int64_t low,
                          std::int64_t high) {
  // The string is freed here after parsing; an unset variable gives null, which nxSemaphoreSetting
  // turns into the fallback.
  char* value = bosGetEnv(name);
  std::int64_t n = nxSemaphoreSetting(value, fallback, low, high);
  ramFree(value);
  return static_cast<std::uint32_t>(n);
}

// A kernel semaphore closed (or never made) gives its place in a limited budget back.
void returnKernelBudget(NxSemaphoreInfo* info) {
  if (info == nullptr || (info->m_control & NxSemaphoreInfo::kLimitMask) == 0) return;
  // The budget has no lock of its own: the list's word guards it, here as in bosSemaphoreAlloc.
  info->m_live.GetSemaphore();
  ++info->m_kernelBudget;
  info->m_live.FreeSemaphore();
}

// "Kernel semaphore: Yes" (or No) under the caption, when the registry asks for reports.
void reportKind(const NxSemaphoreInfo* info, std::uint16_t captionId, bool kernel,
                const char* lineEnd) {
  if (info == nullptr || (info->m_control & NxSemaphoreInfo::kReport) == 0) return;
  // Room for two strings plus ": ", a line end of up to two characters and the NUL, 5 bytes of the
  // 8 added.
  char text[2 * ERR_MESSAGE_BUFFER + 8];
  std::snprintf(text, sizeof text, "%s: %s%s", Text(SEM_TXT_KERNEL).value,
                Text(kernel ? SEM_TXT_YES : SEM_TXT_NO).value, lineEnd);
  report(captionId, text);
}

}  // namespace

int bosMemLock(std::atomic<std::uint32_t>* word) {
  // One attempt without waiting: 1 when the word was 0 and is now the caller's, 0 when it was
  // taken already.
  return word->exchange(1, std::memory_order_acq_rel) == 0 ? 1 : 0;
}

void bosMemUnLock(std::atomic<std::uint32_t>* word) {
  word->exchange(0, std::memory_order_acq_rel);
}

std::int64_t nxSemaphoreSetting(const char* text, std::int64_t fallback, std::int64_t low,
                                std::int64_t high) {
  // Leading blanks and one sign are accepted, and reading stops at the first non-digit: with
  // limits 0 to 100, "12x" gives 12, "-5" gives 0 and "x" gives the fallback, which is not
  // clamped.
  if (text == nullptr) return fallback;
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p < '0' || *p > '9') return fallback;
  constexpr std::int64_t kCeiling = std::int64_t{1} << 40;  // far beyond every limit
  std::int64_t n = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits past the ceiling are read but not added. The last step starts below 2^40 and so stays
    // below 2^44, and any number of digits fits.
    if (n < kCeiling) n = n * 10 + (*p - '0');
  }
  if (negative) n = -n;
  return n < low ? low : (n > high ? high : n);
}

void nxSemaphoreSetReportHook(NxSemaphoreReport hook) {
  reportHook.store(hook, std::memory_order_release);
}

// ---- SemArray ----

SemArray::~SemArray() = default;

// The word is not recursive: a thread that holds it and asks again waits forever. That is why the
// methods below call the NxArray versions explicitly while they hold it, and never each other.
void SemArray::GetSemaphore() {
  while (bosMemLock(&m_word) == 0) sched_yield();
}

void SemArray::FreeSemaphore() { bosMemUnLock(&m_word); }

NxStatus SemArray::addAtIndex(const NxObject* object, std::uint32_t index) {
  GetSemaphore();
  NxStatus status = NxArray::addAtIndex(object, index);
  FreeSemaphore();
  return status;
}

NxStatus SemArray::append(const NxObject* object) {
  GetSemaphore();
  // m_count is read under the word, so two threads appending at once get different places.
  NxStatus status = NxArray::addAtIndex(object, m_count);
  FreeSemaphore();
  return status;
}

void SemArray::removeAtIndex(std::uint32_t index) {
  GetSemaphore();
  if (index < m_count) NxArray::removeAtIndex(index);
  FreeSemaphore();
}

void SemArray::deleteAtIndex(std::uint32_t index) {
  GetSemaphore();
  // Fetched and removed under one hold, so two threads cannot both take the same object and delete
  // it twice.
  NxObject* object = index < m_count ? at(index) : nullptr;
  if (index < m_count) NxArray::removeAtIndex(index);
  FreeSemaphore();
  delete object;  // outside the word: a lock's destructor takes itself off this list
}

void SemArray::deleteContents() {
  while (true) {
    // One object per round, with the word released before the delete, because a lock's destructor
    // calls removeObject() on this list.
    GetSemaphore();
    NxObject* object = nullptr;
    if (m_count > 0) {
      object = at(m_count - 1);
      NxArray::removeAtIndex(m_count - 1);
    }
    std::uint32_t left = m_count;
    FreeSemaphore();
    delete object;
    if (left == 0) return;
  }
}

bool SemArray::removeObject(const NxObject* object) {
  GetSemaphore();
  bool found = false;
  // Compares addresses, from the end; the object is taken off the list but not deleted.
  for (std::uint32_t i = m_count; i-- > 0;) {
    if (at(i) == object) {
      NxArray::removeAtIndex(i);
      found = true;
      break;
    }
  }
  FreeSemaphore();
  return found;
}

std::uint32_t SemArray::lockedCount() {
  GetSemaphore();
  std::uint32_t n = m_count;
  FreeSemaphore();
  return n;
}

NxObject* SemArray::elementAt(std::uint32_t index) {
  GetSemaphore();
  // The word covers the lookup only; the caller has to know that the object stays alive
  // afterwards.
  NxObject* object = index < m_count ? at(index) : nullptr;
  FreeSemaphore();
  return object;
}

// ---- NxSemaphoreInfo ----

NxSemaphoreInfo::~NxSemaphoreInfo() {
  // Last to first; each lock is off the list before it goes, so its destructor leaves the list
  // and the budget of a registry that is being destroyed alone.
  while (true) {
    m_live.GetSemaphore();
    NxSemaphore* lock = nullptr;
    if (m_live.count() > 0) {
      lock = static_cast<NxSemaphore*>(m_live.at(m_live.count() - 1));
      m_live.NxArray::removeAtIndex(m_live.count() - 1);
    }
    m_live.FreeSemaphore();
    if (lock == nullptr) break;
    lock->forgetInfo();
    delete lock;
  }
}

void NxSemaphoreInfo::readSettings() {
  if (m_readFlag != 0) return;
  m_spinCount = readSetting("NX_SPIN_COUNT", kDefaultSpinCount, 0, kMaxSpinCount);
  m_spinSleep = readSetting("NX_SPIN_SLEEP", 0, 0, kMaxSpinSleep);
  m_control = readSetting("NX_SEMCONTROL", 0, 0, 0x7FFFFFFF);
  // The limit bits double as the starting budget; 0 there means no limit, not that no kernel
  // semaphore may be made.
  m_kernelBudget = m_control & kLimitMask;
  m_readFlag = 1;
  if ((m_control & kReport) == 0) return;
  char text[8 * ERR_MESSAGE_BUFFER + 64];
  // A spin count of 0 is reported as 1, the value bosSpinLock() works with.
  std::snprintf(
      text, sizeof text, "%s: %s\r\n%s: %d\r\n%s: %d\r\n%s: %d\r\n", Text(SEM_TXT_SPIN_ONLY).value,
      Text((m_control & kSpinOnly) != 0 ? SEM_TXT_YES : SEM_TXT_NO).value,
      Text(SEM_TXT_LIMIT).value, static_cast<int>(m_control & kLimitMask),
      Text(SEM_TXT_SPIN_COUNT).value, static_cast<int>(m_spinCount == 0 ? 1 : m_spinCount),
      Text(SEM_TXT_SPIN_SLEEP).value, static_cast<int>(m_spinSleep));
  report(SEM_TXT_SETTINGS, text);
}

NxSemaphoreInfo* nxSemaphoreInfo() {
  // Held until the settings are read, so nothing called from here may create an NxSemaphore: its
  // constructor comes back to this function and would wait for this same mutex.
  std::lock_guard<std::mutex> guard(registryLock());
  void** slot = mdsGetPerTaskDataAddress(PTD_SEMAPHORE_INFO);
  void* value = *slot;
  // The slot was filled from an NxObject*, so the void* goes back to that type before the
  // downcast.
  if (value != nullptr) return static_cast<NxSemaphoreInfo*>(static_cast<NxObject*>(value));
  *slot = reinterpret_cast<void*>(1);
  auto* info = new NxSemaphoreInfo;
  if (info == nullptr) {
    *slot = nullptr;
    return nullptr;
  }
  info->readSettings();
  // Stored as an NxObject*: the process detach deletes it through that type.
  *slot = static_cast<NxObject*>(info);
  return info;
}

// ---- NxSemaphore ----

NxSemaphore::NxSemaphore(NxSemaphore** slot, NxSemaphore* previousSlotValue) {
  // The slot is remembered only if it held 2. The destructor then writes 2 into it, so such a slot
  // must outlive its lock.
  if (previousSlotValue == kRenewable) m_slot = slot;
  bosSemaphoreAlloc();
}

NxSemaphore::~NxSemaphore() {
  bosSemaphoreFree();
  if (m_slot != nullptr) slotRef(m_slot).store(kRenewable, std::memory_order_release);
}

void NxSemaphore::bosSemaphoreAlloc() {
  NxSemaphoreInfo* info = nxSemaphoreInfo();
  bool kernel = false;
  if (info != nullptr) {
    // Test and decrement happen under one hold, so two threads cannot take the last place. With a
    // limit of 2 the budget goes 2, 1, 0 and a third lock made while both live spins.
    info->m_live.GetSemaphore();
    if ((info->m_control & NxSemaphoreInfo::kSpinOnly) == 0) {
      if ((info->m_control & NxSemaphoreInfo::kLimitMask) == 0) {
        kernel = true;
      } else if (info->m_kernelBudget > 0) {
        --info->m_kernelBudget;
        kernel = true;
      }
    }
    info->m_live.FreeSemaphore();
  } else {
    kernel = true;  // without settings, the default: no limit
  }
  if (kernel) {
    m_kernel = new NxPosixSemaphore;
    if (m_kernel != nullptr && m_kernel->isValid()) {
      m_kernel->release();  // one holder at a time: the count starts at 1
      m_kind = KernelSemaphore;
    } else {
      // A kernel semaphore that cannot be made gives a spin lock; its budget place goes back.
      delete m_kernel;
      m_kernel = nullptr;
      returnKernelBudget(info);
    }
  }
  if (m_kind == SpinLock) m_spinWord.store(0, std::memory_order_relaxed);
  if (info == nullptr) return;
  reportKind(info, SEM_TXT_CREATED, m_kind == KernelSemaphore, "\r\n");
  // m_info is set only for a lock that is on the list, so bosSemaphoreFree() takes off only what
  // was put on.
  if (info->m_live.append(this) == NxSuccess) m_info = info;
}

void NxSemaphore::bosSemaphoreFree() {
  NxSemaphoreInfo* info = m_info;
  reportKind(info, SEM_TXT_DESTROYED, m_kind == KernelSemaphore, "\n");
  if (m_kernel != nullptr) {
    delete m_kernel;
    m_kernel = nullptr;
    returnKernelBudget(info);
  }
  // Budget and list each take the word in a call of their own, since one hold around both would
  // block itself.
  if (info != nullptr) info->m_live.removeObject(this);
  m_info = nullptr;
}

void NxSemaphore::bosSpinLock() {
  std::uint32_t attempts = 1;
  std::uint32_t sleep = 0;
  if (m_info != nullptr) {
    // Without a registry a round is one attempt. After each failed round the thread yields or
    // sleeps, so the holder gets a chance to run.
    attempts = m_info->m_spinCount == 0 ? 1 : m_info->m_spinCount;
    sleep = m_info->m_spinSleep;
  }
  while (true) {
    for (std::uint32_t i = 0; i < attempts; ++i) {
      if (bosMemLock(&m_spinWord) != 0) return;
    }
    if (sleep == 0) {
      sched_yield();
    } else {
      bossleep(static_cast<std::uint16_t>(sleep));
    }
  }
}

NxStatus NxSemaphore::enter() {
  const std::uint32_t self = currentThread();
  // Not recursive: a second enter by the holder fails instead of waiting for itself. Relaxed order
  // is enough, because only this thread ever stores its own id here.
  if (m_ownerThread.load(std::memory_order_relaxed) == self) return NxFailure;
  if (m_kind == KernelSemaphore) {
    m_kernel->wait();
  } else {
    bosSpinLock();
  }
  m_ownerThread.store(self, std::memory_order_relaxed);
  return NxSuccess;
}

NxStatus NxSemaphore::exit() {
  if (m_ownerThread.load(std::memory_order_relaxed) != currentThread()) return NxFailure;
  // Cleared before the release; done afterwards, it could wipe out the id of the thread that
  // enters next.
  m_ownerThread.store(0, std::memory_order_relaxed);
  if (m_kind == KernelSemaphore) {
    m_kernel->release();
  } else {
    bosMemUnLock(&m_spinWord);
  }
  return NxSuccess;
}

// ---- Slots ----

NxStatus nxSemaphoreEnter(NxSemaphore** slot) {
  if (slot == nullptr) return NxFailure;
  NxSemaphore* lock = slotRef(slot).load(std::memory_order_acquire);
  if (!isLock(lock)) {
    std::lock_guard<std::mutex> guard(slotLock());
    // Read again under the mutex: another thread may have finished the lock while this one waited.
    lock = slotRef(slot).load(std::memory_order_acquire);
    if (!isLock(lock)) {
      NxSemaphore* previous = lock;
      slotRef(slot).store(kMaking, std::memory_order_relaxed);
      lock = new NxSemaphore(slot, previous);
      if (lock == nullptr) {
        // The earlier value comes back, so a later call can try again and a renewable slot stays
        // renewable.
        slotRef(slot).store(previous, std::memory_order_release);
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      // Release pairs with the acquire loads of the slot, so a thread that sees the address also
      // sees the finished lock.
      slotRef(slot).store(lock, std::memory_order_release);
    }
  }
  // Called with slotLock() already released, so waiting for this lock does not hold up first
  // entries through other slots.
  return lock->enter();
}

NxStatus nxSemaphoreExit(NxSemaphore** slot) {
  if (slot == nullptr) return NxFailure;
  NxSemaphore* lock = slotRef(slot).load(std::memory_order_acquire);
  return isLock(lock) ? lock->exit() : NxFailure;
}

void nxSemaphoreDestroy(NxSemaphore** slot) {
  if (slot == nullptr) return;
  // Held through the delete, so no thread can build a new lock in the slot between the null stored
  // here and the 2 the destructor may write. No thread may still hold the lock or wait for it.
  std::lock_guard<std::mutex> guard(slotLock());
  NxSemaphore* lock = slotRef(slot).load(std::memory_order_acquire);
  if (!isLock(lock)) return;
  slotRef(slot).store(nullptr, std::memory_order_release);
  delete lock;  // writes 2 back into a renewable slot
}
