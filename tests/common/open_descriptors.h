// The number of file descriptors the test process holds open, for tests that check that a failure
// path leaves none behind.
#pragma once

#include <dirent.h>

namespace looptest {

// Entries of /proc/self/fd (the directory's own descriptor included, so compare counts only).
inline int openDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n;
}

}  // namespace looptest
