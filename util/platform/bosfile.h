// Files addressed by a bos file handle: open (also under a unique temporary name, or found along
// PATH), read, write, seek, change size, flush, byte-range locks, close.
//
// A bos file handle is the system's file descriptor plus 1; 0 means no file. Offsets and sizes
// are 64-bit, so files beyond 2 GiB work. Descriptors are opened close-on-exec. Failures post a
// message of boserror.h on the calling thread's error list and return NxFailure; system errors
// of handle operations are mapped by bosPostErrno (the handle's file name is not known there,
// so those messages carry an empty name). Nothing here locks: a handle is used by one thread at
// a time, or its users serialise themselves.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

using BosFileHandle = std::int32_t;

// Flag bits of bosFileOpen.
enum BosOpenFlags : std::uint32_t {
  BOS_OPEN_CREATE = 0x01,       // create or truncate, read-write
  BOS_OPEN_READWRITE = 0x02,    // open read-write (else read-only)
  BOS_OPEN_SEARCH_PATH = 0x10,  // when the open fails, try the directories of PATH
  BOS_OPEN_EXCLUSIVE = 0x20,    // no other exclusive opener at the same time (see bosFileOpen)
  BOS_OPEN_TEMPORARY = 0x40,    // first make a unique temporary file, its name written back
  BOS_OPEN_TEMPORARY_ELSEWHERE = 0x80,  // the same (there are no other drives to move it to)
  BOS_OPEN_NEW = 0x100                  // create a file that does not exist yet (see bosFileOpen)
};

// Opens or creates a file; *handleOut is the new handle, or 0 on failure.
// - BOS_OPEN_TEMPORARY / _ELSEWHERE: a new empty file "nxXXXXXX" (mode 0600, made by mkstemp)
//   in $TMPDIR (an absolute path) or /tmp, whose absolute name replaces `name`; it must fit in
//   nameSize bytes with its NUL, else 1524 and no file is left behind. The file is open
//   read-write whatever the other bits say, unless neither CREATE nor READWRITE is given (then
//   read-only).
// - NEW: read-write, created with mode 0666 less the umask; fails when the name exists in any
//   form (a file, a directory, a link, also a dangling one), so that nothing existing is opened
//   or truncated. Takes precedence over CREATE.
// - CREATE: read-write, created with mode 0666 less the umask, truncated when it exists.
//   Otherwise read-write with READWRITE, else read-only; the file must exist.
// - EXCLUSIVE: the open also takes an exclusive advisory lock (flock) on the file, so a second
//   exclusive open of it fails while the first is open (before any truncation); opens without
//   the bit are not affected by it. Linux has no mandatory share modes.
// - SEARCH_PATH (without CREATE; a create never searches): when the open fails and the name is
//   relative, each non-empty directory of PATH
//   (split at ':') is tried in order with "/" and the name behind it; a combination longer than
//   a path may be is skipped.
// Failure posts 1501 (CREATE or a temporary file) or 30040 with the name, and returns NxFailure.
DRVUTIL_API NxStatus bosFileOpen(char* name, std::size_t nameSize, std::uint32_t flags,
                                 BosFileHandle* handleOut);
// The same for a name that is only read: the temporary bits are refused (1501).
DRVUTIL_API NxStatus bosFileOpen(const char* name, std::uint32_t flags, BosFileHandle* handleOut);

// Closes the file; a handle of 0 does nothing. An invalid handle posts 1507.
DRVUTIL_API NxStatus bosFileClose(BosFileHandle handle);

// Told of every bosFileClose of a non-zero handle, before the descriptor is closed (so its
// number cannot yet belong to another file): a cache keyed by handles forgets the file there.
// Process-wide; null (the default) tells nobody. The hook may run on any thread.
using BosFileCloseHook = void (*)(BosFileHandle handle);
DRVUTIL_API void bosSetFileCloseHook(BosFileCloseHook hook);

// Reads up to n bytes at `offset` from the start, or at the current position when offset is -1,
// retrying interrupted and partial reads until n bytes are read or the file ends; *readOut
// receives the count (fewer than n only at the end of the file). On failure *readOut is 0.
DRVUTIL_API NxStatus bosFileRead(BosFileHandle handle, std::int64_t offset, void* buffer,
                                 std::uint32_t n, std::uint32_t* readOut);

// Writes n bytes at `offset` (or the current position for -1) in pieces of at most 65534 bytes.
// A piece the system takes only in part is continued, and interrupted writes are retried.
// A system error maps through bosPostErrno; a write that makes no progress posts 1506 when
// nothing of the call was written, else 30041.
DRVUTIL_API NxStatus bosFileWrite(BosFileHandle handle, std::int64_t offset, const void* data,
                                  std::uint32_t n);

// lseek with origin 0 (start), 1 (current) or 2 (end): the new position, or -1 (nothing posted).
DRVUTIL_API std::int64_t bosFileSeek(BosFileHandle handle, std::int64_t offset, int origin);

// Sets the file's length: truncates, or extends it with zero bytes.
DRVUTIL_API NxStatus bosFileSize(BosFileHandle handle, std::int64_t size);

// Flushes the file's data and metadata to the device (fsync).
DRVUTIL_API NxStatus bosflush(BosFileHandle handle);

// unlock 0: locks `length` bytes at `offset` for writing without waiting; non-zero: unlocks
// them. The locks are open-file-description locks: they belong to this handle (another handle of
// the same file in the same process conflicts with it) and go away when it is closed. The file
// position moves to `offset`. A region held by another handle gives 1512; a length of 0 locks
// nothing and succeeds; other system errors map through bosPostErrno (a read-only handle cannot
// take the write lock: 1507).
DRVUTIL_API NxStatus bosRegionLock(BosFileHandle handle, int unlock, std::int64_t offset,
                                   std::int64_t length);

#if DRV_TEST_HOOKS
// Tests: replaces the system's write() under bosFileWrite for the whole process (null restores
// it), so that piece sizes, partial writes and interruptions can be observed and simulated.
using BosWriteFunction = ssize_t (*)(int fd, const void* data, std::size_t n);
DRVUTIL_API void bosTestSetWriteFunction(BosWriteFunction function);
#endif
