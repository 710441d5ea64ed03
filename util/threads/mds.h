// Per-task and per-thread data: numbered process-wide slots and numbered slots of the calling
// thread's record, through which the libraries share the current error list, the character-set
// record of the connection a thread works for, the per-driver locks and the environment count.
#pragma once

#include <atomic>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// Process-wide slots (17 in all; the numbers not listed are unused).
enum PerTaskData : int {
  PTD_LIB_INIT_COUNT = 1,
  PTD_PAGE_CACHE = 4,
  PTD_SHARED_CONNECTION = 6,
  PTD_SHARED_CONNECTION_DRIVER = 7,
  PTD_ENV_COUNT = 9,
  PTD_DRIVER_LOCKS = 10,
  PTD_SEMAPHORE_INFO = 11,
  PTD_THREAD_LIST = 12,
  PTD_SLOT_COUNT = 17
};

// Slots of a thread's record (7 in all).
enum PerThreadData : int {
  PTH_ERROR_LIST = 0,
  PTH_DRIVER_RESERVED = 2,
  PTH_UNICODE_INFO = 6,
  PTH_SLOT_COUNT = 7
};

// Process-wide slots: read and written without a lock; each writer serialises its own slot.
DRVUTIL_API void* mdsGetPerTaskData(PerTaskData slot);
DRVUTIL_API void mdsSetPerTaskData(PerTaskData slot, const void* value);
DRVUTIL_API void** mdsGetPerTaskDataAddress(PerTaskData slot);

// The calling thread's slots; its record is made on first use. When no record can be had (no
// memory), the getters return null and the setter does nothing.
DRVUTIL_API void* mdsGetPerThreadData(PerThreadData slot);
DRVUTIL_API void mdsSetPerThreadData(PerThreadData slot, const void* value);
DRVUTIL_API void** mdsGetPerThreadDataAddress(PerThreadData slot);
// All of the calling thread's slots at once (PTH_SLOT_COUNT of them, indexed by PerThreadData),
// for a caller that reaches several in one go; null when no record can be had. The array stays
// the thread's until the thread ends.
DRVUTIL_API void** mdsGetPerThreadSlots();

// Counts every end of a thread record's use: a thread's end (its record retired), the library's
// attach and detach. A slots array found while it held a value stays the finding thread's for as
// long as it holds the same value.
DRVUTIL_API extern std::atomic<std::uint64_t> mdsRecordGeneration;

// mdsGetPerThreadSlots remembered by an object that threads use one after another (a handle):
// the array found by the thread that used the object last, kept while that thread is the caller
// and no record has ended since. The object's users are serialised, so the memory needs no lock.
struct MdsSlotsMemory {
  std::uintptr_t thread = 0;  // pthread_self of the finder; 0: nothing kept
  std::uint64_t generation = 0;
  void** slots = nullptr;
};
// The calling thread's slots through `memory` (`self` its pthread_self), found again and kept
// when the memory is another thread's or out of date; null as mdsGetPerThreadSlots.
inline void** mdsGetPerThreadSlotsFor(MdsSlotsMemory& memory, std::uintptr_t self) {
  if (memory.thread == self &&
      memory.generation == mdsRecordGeneration.load(std::memory_order_acquire)) {
    return memory.slots;
  }
  const std::uint64_t generation = mdsRecordGeneration.load(std::memory_order_acquire);
  void** slots = mdsGetPerThreadSlots();
  memory = slots != nullptr ? MdsSlotsMemory{self, generation, slots} : MdsSlotsMemory{};
  return slots;
}

// Takes and releases a reference to the utility library's resource library (loaded with the
// first reference, freed with the last). mdsPerTaskInit returns 1 whether or not the library
// could be loaded: without it message texts are empty.
DRVUTIL_API std::uint16_t mdsPerTaskInit();
DRVUTIL_API void mdsPerTaskTerm();

// Per-task slot PTD_SEMAPHORE_INFO holds an NxObject* (store the object converted to NxObject*
// before it becomes a void*): the process detach deletes it through its virtual destructor. The
// values 0 and 1 (1 marks "being made") are never deleted.

// Registration points filled by the parts of the library that own the resources in question.
// Each hook is a plain function pointer that may be set at any time, also from a static
// initialiser of another source file (the storage is initialised before any code runs); null
// means nothing to do. Setting a hook replaces the previous one.
//
// The detach hooks also run from the library's ELF destructor at process exit. That happens
// after the C++ exit handlers have destroyed the library's static objects (function-local
// statics included), and while other threads may still run: a hook touches only plain data or
// objects that are never destroyed (built once in storage of their own, like the static locks
// of nxcriticalsection.h).
using MdsHook = void (*)();

// Takes and releases the utility library's resource-library reference (mdsPerTaskInit and
// mdsPerTaskTerm go through them). Without hooks both calls do nothing beyond their result.
DRVUTIL_API void mdsSetResourceLibraryHooks(MdsHook take, MdsHook release);
DRVUTIL_API void mdsGetResourceLibraryHooks(MdsHook* take, MdsHook* release);

// Steps of the process detach that belong to other parts of the library. The detach runs, in
// this order: the installer-library release, the deletion of the slot-11 object, the release of
// the static error records' texts, the deletion of the per-thread records.
enum MdsDetachStep : int {
  MDS_DETACH_INSTALLER = 0,      // release the ODBC installer library
  MDS_DETACH_STATIC_ERRORS = 1,  // release the texts of the two static error records
  MDS_DETACH_STEP_COUNT = 2
};
DRVUTIL_API void mdsSetDetachHook(MdsDetachStep step, MdsHook hook);
DRVUTIL_API MdsHook mdsGetDetachHook(MdsDetachStep step);

// The library's process attach and detach, called by drvutilInit and drvutilTerm (the library's
// load and unload run those). Attach clears the 17 per-task slots and makes the calling
// thread's record; it returns NxFailure when that record cannot be made (no memory) or no thread
// key is to be had, and then leaves the library detached. Attach of an attached library and detach
// of a detached one do nothing. Internal to the utility library (not exported).
NxStatus mdsProcessAttach();
void mdsProcessDetach();
