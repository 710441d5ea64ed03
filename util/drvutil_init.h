// Process attach and detach of the utility library.
//
// The library's load runs drvutilInit and its unload (or the process's exit) runs drvutilTerm,
// from an ELF constructor and destructor. Tests call them directly to simulate a detach and a
// new attach; both may be repeated, in pairs, any number of times.
#pragma once

#include "export.h"
#include "memory/ram.h"

// Clears the per-task slots and makes the calling thread's record. NxFailure when no memory is
// left for that record; the library then stays detached (per-thread data is not to be had).
// Does nothing on an attached library.
DRVUTIL_API NxStatus drvutilInit();

// Releases, in order: the ODBC installer library, the object of per-task slot
// PTD_SEMAPHORE_INFO, the texts of the static error records, and the per-thread records. Does
// nothing on a detached library.
DRVUTIL_API void drvutilTerm();
