/*
 * Makes, fills, reads and closes the nameless file that temporary data spills to. tmpDiskCreate
 * hands out the handle, the transfers take it by value, and tmpDiskClose resets it to 0, which
 * stands for no file. Both transfers pass checkTransfer first, so they share one offset limit and
 * one test countdown, which creation also consults.
 */
#include "tempstore/tmp_disk.h"

#include <climits>

#include "platform/boserror.h"
#include "platform/bosfile.h"
#include "platform/bosfname.h"
#include "errors/err.h"

namespace {

#if DRV_TEST_HOOKS
thread_local std::uint32_t failCountdown = 0;

bool injectFailure() {
  if (failCountdown == 0) return false;
  // Armed with 3, two operations pass, the third brings the count to 0 and fails, and that 0
  // leaves the hook disarmed.
  return --failCountdown == 0;
}
#else
bool injectFailure() { return false; }
#endif

}  // namespace

void tmpTestFailFileNth(std::uint32_t n) {
#if DRV_TEST_HOOKS
  failCountdown = n;
#else
  (void)n;
#endif
}

NxStatus tmpDiskCreate(std::int32_t* handle) {
  *handle = 0;
  if (injectFailure()) {
    errPostMessage(BOS_MSG_CREATE_FAILED) << "";
    return NxFailure;
  }
  char name[PATH_MAX] = {};
  BosFileHandle made = 0;
  if (bosFileOpen(name, sizeof name, BOS_OPEN_TEMPORARY | BOS_OPEN_READWRITE, &made) != NxSuccess) {
    return NxFailure;
  }
  // The descriptor keeps the data; the name goes at once.
  if (bosFileDelete(name) != NxSuccess) {
    bosFileClose(made);
    return NxFailure;
  }
  *handle = made;
  return NxSuccess;
}

namespace {

// An injected fault, or a range beyond what a file offset can hold: an input/output error.
NxStatus checkTransfer(std::uint64_t offset, std::uint32_t n) {
  // The injection test stands first so that a transfer with a refused range is counted too.
  // Subtracting n from the limit avoids the wrap that offset + n could have.
  if (!injectFailure() && offset <= std::uint64_t{INT64_MAX} - n) return NxSuccess;
  errPostMessage(BOS_MSG_IO_ERROR) << "";
  return NxFailure;
}

}  // namespace

NxStatus tmpDiskWrite(std::int32_t handle, std::uint64_t offset, const void* data,
                      std::uint32_t n) {
  if (checkTransfer(offset, n) != NxSuccess) return NxFailure;
  return bosFileWrite(handle, static_cast<std::int64_t>(offset), data, n);
}

NxStatus tmpDiskRead(std::int32_t handle, std::uint64_t offset, void* into, std::uint32_t n) {
  if (checkTransfer(offset, n) != NxSuccess) return NxFailure;
  std::uint32_t got = 0;
  if (bosFileRead(handle, static_cast<std::int64_t>(offset), into, n, &got) != NxSuccess) {
    return NxFailure;
  }
  if (got != n) {
    errPostMessage(BOS_MSG_IO_ERROR) << "";
    return NxFailure;
  }
  return NxSuccess;
}

void tmpDiskClose(std::int32_t* handle) {
  if (*handle == 0) return;
  bosFileClose(*handle);
  *handle = 0;
}
