#include "drvutil_init.h"

#include "threads/mds.h"

NxStatus drvutilInit() { return mdsProcessAttach(); }

void drvutilTerm() { mdsProcessDetach(); }

namespace {

// The library's load and unload. The highest priority runs the attach before any dynamic
// initialiser of the library, so per-thread data is there for them. A load cannot be refused
// from here: a failed attach leaves the library detached.
__attribute__((constructor(101))) void drvutilLoad() { (void)drvutilInit(); }

__attribute__((destructor(101))) void drvutilUnload() { drvutilTerm(); }

}  // namespace
