/*
 * Wraps Linux descriptors in file handles for opening, reading, writing, seeking, resizing,
 * flushing and locking. bosFileOpen chooses between making a temporary file, a plain open and a
 * search along PATH, and the other calls turn the handle back into its descriptor. Read, write and
 * region lock first go through seekTo, so they move the descriptor's one shared file position;
 * threads that use the same handle must therefore take turns. Most failures are posted as
 * messages, with NxFailure returned.
 */
#include "platform/bosfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/boserror.h"
#include "platform/bosres.h"
#include "errors/err.h"

namespace {

// Upper limit of one write call: 70000 bytes go out as a piece of 65534 and one of 4466.
constexpr std::uint32_t kWritePiece = 65534;

#if DRV_TEST_HOOKS
std::atomic<BosWriteFunction> writeFunction{nullptr};
#endif

ssize_t systemWrite(int fd, const void* data, std::size_t n) {
#if DRV_TEST_HOOKS
  BosWriteFunction hook = writeFunction.load(std::memory_order_acquire);
  if (hook != nullptr) return hook(fd, data, n);
#endif
  return ::write(fd, data, n);
}

// Handles are the descriptor plus one, so that 0 can mean "no file" although descriptor 0 is
// valid; descriptor 3 is handle 4.
int descriptorOf(BosFileHandle handle) { return handle - 1; }

// Copies `text` into out[size], refusing a text that does not fit.
bool copyBounded(char* out, std::size_t size, const char* text) {
  const std::size_t n = std::strlen(text);
  if (n >= size) return false;
  std::memcpy(out, text, n + 1);
  return true;
}

// The directory for temporary files: $TMPDIR when it is an absolute path, else /tmp, without
// trailing slashes (the root stays "/"). secure_getenv: a set-user-id host ignores TMPDIR.
void tempDirectory(char* out, std::size_t size) {
  // A TMPDIR too long for the buffer is passed over in favour of /tmp, not cut, since a cut path
  // would name another directory.
  const char* dir = secure_getenv("TMPDIR");
  if (dir == nullptr || dir[0] != '/' || !copyBounded(out, size, dir))
    copyBounded(out, size, "/tmp");
  std::size_t n = std::strlen(out);
  while (n > 1 && out[n - 1] == '/') out[--n] = '\0';
}

// Makes a unique file "nxXXXXXX" in the temporary directory and writes its name to out[size].
// Returns the open read-write descriptor, or -1 with errno set (ENAMETOOLONG when the name does
// not fit in out).
int makeTempFile(char* out, std::size_t size) {
  char path[BOS_MAX_PATH];
  tempDirectory(path, sizeof path);
  const std::size_t dirLen = std::strlen(path);
  // After trimming, a length of 1 can only be the root, which already ends in a slash.
  const char* suffix = dirLen == 1 ? "nxXXXXXX" : "/nxXXXXXX";
  if (dirLen + std::strlen(suffix) >= sizeof path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::strcpy(path + dirLen, suffix);
  // Checked before the file is made, so that no file is left behind whose name the caller cannot
  // receive. mkostemp replaces the X's in place, so the length stays the same.
  if (std::strlen(path) >= size) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = mkostemp(path, O_CLOEXEC);  // mode 0600
  if (fd < 0) return -1;
  std::strcpy(out, path);
  return fd;
}

// Opens `name` with the access the flags ask for; -1 with errno on failure.
int openOnce(const char* name, std::uint32_t flags) {
  // When several access flags are set, BOS_OPEN_NEW wins over BOS_OPEN_CREATE, and that over
  // BOS_OPEN_READWRITE; with none of them the file is opened read-only.
  const bool exclusive = (flags & BOS_OPEN_EXCLUSIVE) != 0;
  int mode = O_RDONLY;
  if ((flags & BOS_OPEN_NEW) != 0) {
    mode = O_RDWR | O_CREAT | O_EXCL;
  } else if ((flags & BOS_OPEN_CREATE) != 0) {
    // An exclusive create truncates only once it holds the lock.
    mode = O_RDWR | O_CREAT | (exclusive ? 0 : O_TRUNC);
  } else if ((flags & BOS_OPEN_READWRITE) != 0) {
    mode = O_RDWR;
  }
  int fd;
  do {
    fd = ::open(name, mode | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || !exclusive) return fd;
  // LOCK_NB makes a file locked elsewhere fail at once instead of waiting. The truncation comes
  // second, so a failed lock leaves the holder's data untouched.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 ||
      ((flags & BOS_OPEN_CREATE) != 0 && ftruncate(fd, 0) != 0)) {
    // close may overwrite errno, and the caller needs the reason of the first failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// Tries name in each non-empty directory of PATH, in order.
int openAlongPath(const char* name, std::uint32_t flags) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name[0] == '/' || name[0] == '\0') return -1;
  const std::size_t nameLen = std::strlen(name);
  // Empty elements are skipped, not taken as the current directory: "/bin::/usr/bin" tries two
  // directories.
  for (const char* dir = path; *dir != '\0';) {
    const char* end = std::strchr(dir, ':');
    const std::size_t dirLen =
        end != nullptr ? static_cast<std::size_t>(end - dir) : std::strlen(dir);
    const bool slash = dirLen > 0 && dir[dirLen - 1] == '/';
    char candidate[BOS_MAX_PATH];
    // Counts the joining slash, and the strict comparison leaves room for the NUL. A candidate
    // that does not fit is skipped and the search goes on.
    if (dirLen > 0 && dirLen + 1 + nameLen < sizeof candidate) {
      std::memcpy(candidate, dir, dirLen);
      std::size_t n = dirLen;
      if (!slash) candidate[n++] = '/';
      std::memcpy(candidate + n, name, nameLen + 1);
      const int fd = openOnce(candidate, flags);
      if (fd >= 0) return fd;
    }
    if (end == nullptr) break;
    dir = end + 1;
  }
  return -1;
}

NxStatus seekTo(int fd, std::int64_t offset) {
  // An offset of -1 means "continue at the current position"; other negative offsets are refused
  // with EINVAL, which is posted as an I/O error.
  if (offset == -1) return NxSuccess;
  if (offset < 0) return bosPostErrno(EINVAL, nullptr);
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0) return bosPostErrno(errno, nullptr);
  return NxSuccess;
}

}  // namespace

// For a temporary file the name buffer is output: it receives the generated path and nameSize
// bounds it. Otherwise name is only read, and nameSize is not looked at.
NxStatus bosFileOpen(char* name, std::size_t nameSize, std::uint32_t flags,
                     BosFileHandle* handleOut) {
  *handleOut = 0;
  const bool temporary = (flags & (BOS_OPEN_TEMPORARY | BOS_OPEN_TEMPORARY_ELSEWHERE)) != 0;
  const bool create = temporary || (flags & (BOS_OPEN_CREATE | BOS_OPEN_NEW)) != 0;
  if (name == nullptr) {
    errPostMessage(create ? BOS_MSG_CREATE_FAILED : BOS_MSG_OPEN_FAILED) << "";
    return NxFailure;
  }
  int fd = -1;
  if (temporary) {
    char made[BOS_MAX_PATH];
    fd = makeTempFile(made, nameSize < sizeof made ? nameSize : sizeof made);
    if (fd < 0) {
      if (errno == ENAMETOOLONG) {
        errPostMessage(BOS_MSG_NAME_TOO_LONG) << name;
      } else {
        errPostMessage(BOS_MSG_CREATE_FAILED) << name;
      }
      return NxFailure;
    }
    std::strcpy(name, made);
    // The descriptor at hand is read-write, so it can serve directly when the caller asked for
    // write access. Masking the flags for the reopen leaves at most the exclusive one, which
    // yields a read-only open.
    if ((flags & (BOS_OPEN_CREATE | BOS_OPEN_READWRITE)) == 0) {
      // Only a read-only handle needs a new open; mkstemp's descriptor is read-write.
      const int reopened = openOnce(name, flags & BOS_OPEN_EXCLUSIVE);
      ::close(fd);
      fd = reopened;
    } else if ((flags & BOS_OPEN_EXCLUSIVE) != 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      fd = -1;
    }
    // The file already exists at this point, so a failed reopen or lock has to remove it again.
    if (fd < 0) ::unlink(name);
  } else {
    fd = openOnce(name, flags);
    // The search only finds existing files: a create never makes files in PATH directories.
    if (fd < 0 &&
        (flags & (BOS_OPEN_SEARCH_PATH | BOS_OPEN_CREATE | BOS_OPEN_NEW)) == BOS_OPEN_SEARCH_PATH) {
      // The path that was found is not reported back: name keeps what the caller passed.
      fd = openAlongPath(name, flags);
    }
  }
  if (fd < 0) {
    errPostMessage(create ? BOS_MSG_CREATE_FAILED : BOS_MSG_OPEN_FAILED) << name;
    return NxFailure;
  }
  *handleOut = fd + 1;
  return NxSuccess;
}

// A temporary file needs a writable buffer for its name, so those flags are refused here. That is
// also what permits the const_cast: the other overload writes to name only for temporary files.
NxStatus bosFileOpen(const char* name, std::uint32_t flags, BosFileHandle* handleOut) {
  if ((flags & (BOS_OPEN_TEMPORARY | BOS_OPEN_TEMPORARY_ELSEWHERE)) != 0) {
    *handleOut = 0;
    errPostMessage(BOS_MSG_CREATE_FAILED) << (name != nullptr ? name : "");
    return NxFailure;
  }
  return bosFileOpen(const_cast<char*>(name), 0, flags, handleOut);
}

namespace {

std::atomic<BosFileCloseHook> closeHook{nullptr};

}  // namespace

void bosSetFileCloseHook(BosFileCloseHook hook) {
  closeHook.store(hook, std::memory_order_release);
}

NxStatus bosFileClose(BosFileHandle handle) {
  if (handle == 0) return NxSuccess;
  // The hook runs while the descriptor is still open. After the close another thread's open could
  // get the same number, and the hook would then act on the wrong file.
  if (BosFileCloseHook hook = closeHook.load(std::memory_order_acquire)) hook(handle);
  // An interrupted close has closed the descriptor all the same on Linux.
  if (::close(descriptorOf(handle)) != 0 && errno != EINTR) return bosPostErrno(errno, nullptr);
  return NxSuccess;
}

NxStatus bosFileRead(BosFileHandle handle, std::int64_t offset, void* buffer, std::uint32_t n,
                     std::uint32_t* readOut) {
  *readOut = 0;
  const int fd = descriptorOf(handle);
  if (seekTo(fd, offset) != NxSuccess) return NxFailure;
  auto* at = static_cast<char*>(buffer);
  std::uint32_t done = 0;
  // read may return fewer bytes than asked, so the loop goes on until n bytes or the end of the
  // file. Reaching the end is a success with a smaller count; on an error the count stays 0 even
  // if some bytes have arrived.
  while (done < n) {
    const ssize_t got = ::read(fd, at + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return bosPostErrno(errno, nullptr);
    }
    if (got == 0) break;
    done += static_cast<std::uint32_t>(got);
  }
  *readOut = done;
  return NxSuccess;
}

NxStatus bosFileWrite(BosFileHandle handle, std::int64_t offset, const void* data,
                      std::uint32_t n) {
  const int fd = descriptorOf(handle);
  if (seekTo(fd, offset) != NxSuccess) return NxFailure;
  const auto* at = static_cast<const char*>(data);
  std::uint32_t done = 0;
  while (done < n) {
    const std::uint32_t piece = n - done < kWritePiece ? n - done : kWritePiece;
    std::uint32_t pieceDone = 0;
    while (pieceDone < piece) {
      // A short write is continued from where it stopped; bytes already written stay in the file
      // if a later call fails.
      const ssize_t put = systemWrite(fd, at + done + pieceDone, piece - pieceDone);
      if (put < 0) {
        if (errno == EINTR) continue;
        return bosPostErrno(errno, nullptr);
      }
      if (put == 0) {
        // A write that accepts nothing would loop forever, so it counts as a failure, with
        // separate messages for no progress at all and for stopping part way.
        if (done + pieceDone == 0) {
          errPostMessage(BOS_MSG_NOTHING_WRITTEN);
        } else {
          errPostMessage(BOS_MSG_IO_ERROR) << "";
        }
        return NxFailure;
      }
      pieceDone += static_cast<std::uint32_t>(put);
    }
    done += piece;
  }
  return NxSuccess;
}

// Returns the new position, or -1 for an unknown origin or a failed seek. Nothing is posted in
// either case, so the caller has to report it.
std::int64_t bosFileSeek(BosFileHandle handle, std::int64_t offset, int origin) {
  int whence;
  switch (origin) {
    case 0:
      whence = SEEK_SET;
      break;
    case 1:
      whence = SEEK_CUR;
      break;
    case 2:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  const off_t at = lseek(descriptorOf(handle), static_cast<off_t>(offset), whence);
  return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

// Cuts the file or extends it with zero bytes; the file position does not move, and may lie beyond
// the new end.
NxStatus bosFileSize(BosFileHandle handle, std::int64_t size) {
  if (size < 0) return bosPostErrno(EINVAL, nullptr);
  int rc;
  do {
    rc = ftruncate(descriptorOf(handle), static_cast<off_t>(size));
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? NxSuccess : bosPostErrno(errno, nullptr);
}

NxStatus bosflush(BosFileHandle handle) {
  return fsync(descriptorOf(handle)) == 0 ? NxSuccess : bosPostErrno(errno, nullptr);
}

// Takes or releases a write lock without waiting. The file position moves to offset, even for a
// length of 0.
NxStatus bosRegionLock(BosFileHandle handle, int unlock, std::int64_t offset, std::int64_t length) {
  const int fd = descriptorOf(handle);
  if (offset < 0 || length < 0) return bosPostErrno(EINVAL, nullptr);
  if (seekTo(fd, offset) != NxSuccess) return NxFailure;
  // A length of 0 would mean "to the end of the file and beyond" to fcntl.
  if (length == 0) return NxSuccess;
  // Zeroing matters: open file description locks require l_pid to be 0.
  struct flock region = {};
  region.l_type = unlock != 0 ? F_UNLCK : F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(offset);
  region.l_len = static_cast<off_t>(length);
  // These locks belong to the open file, not the process: two separate opens conflict even within
  // one process, and closing one does not drop the locks of the other.
  if (fcntl(fd, F_OFD_SETLK, &region) == 0) return NxSuccess;
  const int error = errno;
  // Handled before the general mapping, which would report EAGAIN as an I/O error and EACCES as
  // access denied.
  if (error == EAGAIN || error == EACCES || error == EDEADLK) {
    errPostMessage(BOS_MSG_LOCK_CONFLICT);
    return NxFailure;
  }
  return bosPostErrno(error, nullptr);
}

#if DRV_TEST_HOOKS
// A null function restores the system's write.
void bosTestSetWriteFunction(BosWriteFunction function) {
  writeFunction.store(function, std::memory_order_release);
}
#endif
