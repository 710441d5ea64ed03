/*
 * Lists directory entries one per call with readdir, and gets or sets the process's current
 * directory. The name searches differ only in how they fill a BosFind on the first call; after
 * that deliverNext takes the next accepted entry and frees the state at the end or when a name
 * does not fit. A null cursor therefore means "start anew": a further call after the end begins
 * another search, with whatever the buffer then holds as its pattern.
 */
#include "platform/bosdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/boserror.h"
#include "platform/bosres.h"
#include "errors/err.h"

struct BosFind {
  DIR* dir = nullptr;
  bool directoriesOnly = false;
  char pattern[BOS_MAX_PATH] = {};  // empty for the directory listing
};

namespace {

// Starts a search of `directory`. Null with the memory error posted when no state can be had;
// a state with no DIR when the directory cannot be opened (the search ends at once).
BosFind* startSearch(const char* directory, std::size_t dirLen, const char* pattern,
                     bool directoriesOnly) {
  // The state is raw memory plus placement new, so freeSearch has to undo it with an explicit
  // destructor call and ramFree, not delete.
  void* block = ramAllocZ(sizeof(BosFind));
  if (block == nullptr) {
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  auto* state = new (block) BosFind();
  state->directoriesOnly = directoriesOnly;
  std::strncpy(state->pattern, pattern, sizeof state->pattern - 1);
  char dir[BOS_MAX_PATH];
  // A directory name too long for the local buffer leaves dir null, so the search ends at once.
  if (dirLen < sizeof dir) {
    std::memcpy(dir, directory, dirLen);
    dir[dirLen] = '\0';
    state->dir = opendir(dir);
  }
  return state;
}

void freeSearch(BosFind** cursor) {
  if (*cursor == nullptr) return;
  if ((*cursor)->dir != nullptr) closedir((*cursor)->dir);
  (*cursor)->~BosFind();
  ramFree(*cursor);
  *cursor = nullptr;
}

bool isDirectory(DIR* dir, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  // DT_UNKNOWN comes from file systems that do not report types, and a link's type says nothing of
  // its target. Both need the stat below, which follows links: a link to a directory counts, a
  // dangling one does not.
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
  struct stat st;
  return fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// The next entry that the search accepts, or null at the end.
const dirent* nextEntry(BosFind* state) {
  if (state->dir == nullptr) return nullptr;
  while (const dirent* entry = readdir(state->dir)) {
    if (state->directoriesOnly) {
      if (std::strcmp(entry->d_name, ".") == 0) continue;
      if (isDirectory(state->dir, entry)) return entry;
      continue;
    }
    // fnmatch would demand a dot for "*.*" and so miss a name like "Makefile".
    if (std::strcmp(state->pattern, "*.*") == 0 || fnmatch(state->pattern, entry->d_name, 0) == 0) {
      return entry;
    }
  }
  return nullptr;
}

// Writes the cursor's next entry into out, or ends the search (writing `atEnd` when not null).
NxStatus deliverNext(BosFind** cursor, char* out, std::size_t outSize, const char* atEnd) {
  const dirent* entry = nextEntry(*cursor);
  if (entry == nullptr) {
    freeSearch(cursor);
    if (atEnd != nullptr && outSize > 0) out[0] = '\0';
    return NxSuccess;
  }
  const std::size_t n = std::strlen(entry->d_name);
  if (n >= outSize) {
    // Posted before freeSearch because the entry's name lives in the directory stream, which
    // closedir releases.
    errPostMessage(BOS_MSG_NAME_TOO_LONG) << entry->d_name;
    freeSearch(cursor);
    return NxFailure;
  }
  std::memcpy(out, entry->d_name, n + 1);
  return NxSuccess;
}

}  // namespace

NxStatus bosFindFiles(BosFind** cursor, char* nameInOut, std::size_t nameSize) {
  if (*cursor == nullptr) {
    const char* slash = std::strrchr(nameInOut, '/');
    const char* pattern = slash != nullptr ? slash + 1 : nameInOut;
    const char* dir = slash == nullptr ? "." : (slash == nameInOut ? "/" : nameInOut);
    const std::size_t dirLen =
        slash == nullptr ? 1
                         : (slash == nameInOut ? 1 : static_cast<std::size_t>(slash - nameInOut));
    *cursor = startSearch(dir, dirLen, pattern, false);
    if (*cursor == nullptr) return NxFailure;
  }
  return deliverNext(cursor, nameInOut, nameSize, nullptr);
}

NxStatus bosGetDirectoryNames(BosFind** cursor, char* out, std::size_t outSize) {
  if (*cursor == nullptr) {
    *cursor = startSearch(".", 1, "", true);
    if (*cursor == nullptr) return NxFailure;
  }
  return deliverNext(cursor, out, outSize, "");
}

NxStatus bosGetFileSystems(BosFind** cursor, char* out, std::size_t outSize) {
  freeSearch(cursor);
  if (outSize > 0) out[0] = '\0';
  return NxSuccess;
}

void bosFindEnd(BosFind** cursor) { freeSearch(cursor); }

NxStatus bosgtcwd(char* buf, std::size_t bufSize, int withSlash) {
  // The extra byte leaves room for the slash: getcwd fills at most BOS_MAX_PATH bytes including
  // the NUL, and appending "/" moves the NUL one further.
  char cwd[BOS_MAX_PATH + 1];
  if (getcwd(cwd, BOS_MAX_PATH) == nullptr) {
    // ERANGE has no entry in the errno mapping and would otherwise be reported as an I/O error.
    if (errno == ERANGE) {
      errPostMessage(BOS_MSG_NAME_TOO_LONG) << ".";
      return NxFailure;
    }
    return bosPostErrno(errno, ".");
  }
  std::size_t n = std::strlen(cwd);
  if (withSlash != 0 && cwd[n - 1] != '/') {
    cwd[n++] = '/';
    cwd[n] = '\0';
  }
  if (n >= bufSize) {
    errPostMessage(BOS_MSG_NAME_TOO_LONG) << cwd;
    return NxFailure;
  }
  std::memcpy(buf, cwd, n + 1);
  return NxSuccess;
}

NxStatus bosstcwd(const char* path) {
  if (chdir(path) == 0) return NxSuccess;
  errPostMessage(BOS_MSG_CHDIR_FAILED) << path;
  return NxFailure;
}
