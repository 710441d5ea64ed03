#include "threads/mds.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "threads/nxcriticalsection.h"
#include "containers/nxobject.h"

std::atomic<std::uint64_t> mdsRecordGeneration{0};

namespace {

// The record of one thread. The list of records only grows while the library is attached; a
// record whose thread has ended is marked free and serves the next thread that needs one.
//
// Other threads walk the list without a lock, so the link, the owner's id and the free flag are
// atomics: a record is filled before it is linked (release), and a reused record gets its new
// owner's id before its free flag is cleared (release), so a walker that reads the flag with
// acquire sees the matching id. The slots are touched only by the owning thread.
class NxThreadInfo : public NxObject {
 public:
  std::atomic<NxThreadInfo*> next{nullptr};
  std::atomic<std::uint32_t> threadId{0};
  void* slots[PTH_SLOT_COUNT] = {};
  std::atomic<std::uint32_t> free{0};
};

// The per-task table. Slot PTD_THREAD_LIST holds the head of the record list; only this file
// touches it, always atomically.
void* perTaskTable[PTD_SLOT_COUNT];

// The thread key whose destructor retires a thread's record when the thread ends. Valid while
// the library is attached.
pthread_key_t threadKey;

// Hooks of the other parts of the library; constant-initialised, so they may be set before the
// library's own initialisation has run.
std::atomic<MdsHook> resourceTake{nullptr};
std::atomic<MdsHook> resourceRelease{nullptr};
std::atomic<MdsHook> detachHooks[MDS_DETACH_STEP_COUNT] = {};

// A record's end (or the library's attach or detach): every kept slots array is out of date.
void endRecordUse() { mdsRecordGeneration.fetch_add(1, std::memory_order_acq_rel); }

std::atomic_ref<void*> listHeadSlot() {
  return std::atomic_ref<void*>(perTaskTable[PTD_THREAD_LIST]);
}

NxThreadInfo* listHead() {
  return static_cast<NxThreadInfo*>(listHeadSlot().load(std::memory_order_acquire));
}

std::uint32_t currentThreadId() { return static_cast<std::uint32_t>(gettid()); }

// Runs at the end of every thread that got a record: the record becomes free for the next thread.
// Its slots keep their values until it is reused.
extern "C" void retireThreadRecord(void* record) {
  endRecordUse();
  static_cast<NxThreadInfo*>(record)->free.store(1, std::memory_order_release);
}

void runHook(const std::atomic<MdsHook>& hook) {
  MdsHook fn = hook.load(std::memory_order_acquire);
  if (fn != nullptr) fn();
}

// Fills a record that is not (or no longer) visible as anybody's for the calling thread.
// The key is set first: a thread whose key cannot be set gets no record, since nothing would
// retire the record when the thread ends.
bool claimRecord(NxThreadInfo* record, std::uint32_t id) {
  if (pthread_setspecific(threadKey, record) != 0) return false;
  for (void*& slot : record->slots) slot = nullptr;
  record->threadId.store(id, std::memory_order_relaxed);
  record->free.store(0, std::memory_order_release);
  return true;
}

// The calling thread's record when its key does not hold it: found in the list by the thread's
// id, or made. Out of line, so that the common case costs no more than the key's lookup.
__attribute__((noinline)) NxThreadInfo* findThreadInfoInList(NxThreadInfo* head) {
  const std::uint32_t id = currentThreadId();
  for (NxThreadInfo* r = head; r != nullptr; r = r->next.load(std::memory_order_acquire)) {
    if (r->free.load(std::memory_order_acquire) == 0 &&
        r->threadId.load(std::memory_order_relaxed) == id)
      return r;
  }

  NxCriticalSection& lock = nxThreadListLock();
  NxLockGuard guard(lock);
  NxThreadInfo* last = head;
  while (last->free.load(std::memory_order_acquire) == 0) {
    NxThreadInfo* next = last->next.load(std::memory_order_acquire);
    if (next == nullptr) break;
    last = next;
  }
  if (last->free.load(std::memory_order_acquire) != 0)
    return claimRecord(last, id) ? last : nullptr;

  NxThreadInfo* record = new NxThreadInfo;
  if (record == nullptr) return nullptr;
  record->free.store(1, std::memory_order_relaxed);  // not anybody's until claimed
  if (!claimRecord(record, id)) {
    delete record;
    return nullptr;
  }
  last->next.store(record, std::memory_order_release);
  return record;
}

// The calling thread's record, found or made; null before attach, after detach, or when no
// memory is left for a new record (the list is then left as it was).
NxThreadInfo* mdsFindThreadInfo() {
  NxThreadInfo* head = listHead();
  if (head == nullptr) return nullptr;
  // The thread key holds the record the calling thread claimed, until the thread ends (a key
  // made again after a detach reads as null): found without asking the system for the thread's
  // id, which every per-thread slot access would otherwise cost.
  auto* own = static_cast<NxThreadInfo*>(pthread_getspecific(threadKey));
  if (own != nullptr && own->free.load(std::memory_order_acquire) == 0) return own;
  return findThreadInfoInList(head);
}

}  // namespace

void* mdsGetPerTaskData(PerTaskData slot) {
  if (slot < 0 || slot >= PTD_SLOT_COUNT) return nullptr;
  return perTaskTable[slot];
}

void mdsSetPerTaskData(PerTaskData slot, const void* value) {
  if (slot < 0 || slot >= PTD_SLOT_COUNT) return;
  perTaskTable[slot] = const_cast<void*>(value);
}

void** mdsGetPerTaskDataAddress(PerTaskData slot) {
  if (slot < 0 || slot >= PTD_SLOT_COUNT) return nullptr;
  return &perTaskTable[slot];
}

void* mdsGetPerThreadData(PerThreadData slot) {
  void** address = mdsGetPerThreadDataAddress(slot);
  return address == nullptr ? nullptr : *address;
}

void mdsSetPerThreadData(PerThreadData slot, const void* value) {
  void** address = mdsGetPerThreadDataAddress(slot);
  if (address != nullptr) *address = const_cast<void*>(value);
}

void** mdsGetPerThreadDataAddress(PerThreadData slot) {
  if (slot < 0 || slot >= PTH_SLOT_COUNT) return nullptr;
  void** slots = mdsGetPerThreadSlots();
  return slots == nullptr ? nullptr : &slots[slot];
}

void** mdsGetPerThreadSlots() {
  NxThreadInfo* record = mdsFindThreadInfo();
  return record == nullptr ? nullptr : record->slots;
}

std::uint16_t mdsPerTaskInit() {
  runHook(resourceTake);
  return 1;  // a missing resource library only leaves message texts empty
}

void mdsPerTaskTerm() { runHook(resourceRelease); }

void mdsSetResourceLibraryHooks(MdsHook take, MdsHook release) {
  resourceTake.store(take, std::memory_order_release);
  resourceRelease.store(release, std::memory_order_release);
}

void mdsGetResourceLibraryHooks(MdsHook* take, MdsHook* release) {
  *take = resourceTake.load(std::memory_order_acquire);
  *release = resourceRelease.load(std::memory_order_acquire);
}

MdsHook mdsGetDetachHook(MdsDetachStep step) {
  if (step < 0 || step >= MDS_DETACH_STEP_COUNT) return nullptr;
  return detachHooks[step].load(std::memory_order_acquire);
}

void mdsSetDetachHook(MdsDetachStep step, MdsHook hook) {
  if (step < 0 || step >= MDS_DETACH_STEP_COUNT) return;
  detachHooks[step].store(hook, std::memory_order_release);
}

NxStatus mdsProcessAttach() {
  if (listHead() != nullptr) return NxSuccess;
  for (void*& slot : perTaskTable) slot = nullptr;
  if (pthread_key_create(&threadKey, retireThreadRecord) != 0) return NxFailure;
  NxThreadInfo* first = new NxThreadInfo;
  if (first == nullptr || !claimRecord(first, currentThreadId())) {
    delete first;
    pthread_key_delete(threadKey);
    return NxFailure;
  }
  listHeadSlot().store(first, std::memory_order_release);
  endRecordUse();
  return NxSuccess;
}

void mdsProcessDetach() {
  NxThreadInfo* head = listHead();
  if (head == nullptr) return;

  runHook(detachHooks[MDS_DETACH_INSTALLER]);

  void* semaphores = perTaskTable[PTD_SEMAPHORE_INFO];
  perTaskTable[PTD_SEMAPHORE_INFO] = nullptr;
  // 1 marks a registry still being made: there is no object behind it.
  if (semaphores != nullptr && semaphores != reinterpret_cast<void*>(1))
    delete static_cast<NxObject*>(semaphores);

  runHook(detachHooks[MDS_DETACH_STATIC_ERRORS]);

  // The key goes first, so that threads still running never retire (touch) a deleted record.
  pthread_key_delete(threadKey);
  listHeadSlot().store(nullptr, std::memory_order_release);
  endRecordUse();
  for (NxThreadInfo* r = head; r != nullptr;) {
    NxThreadInfo* next = r->next.load(std::memory_order_acquire);
    delete r;
    r = next;
  }
}
