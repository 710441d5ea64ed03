// Per-task and per-thread data: numbered process-wide slots and numbered slots of the calling
// thread's record, through which the libraries share the current error list, the character-set
// record of the connection a thread works for, the per-driver locks and the environment count.
#pragma once

#include <cstdint>

#include "export.h"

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

// Takes and releases a reference to the utility library's resource library (loaded with the
// first reference, freed with the last). mdsPerTaskInit returns 1 whether or not the library
// could be loaded: without it message texts are empty.
DRVUTIL_API std::uint16_t mdsPerTaskInit();
DRVUTIL_API void mdsPerTaskTerm();
