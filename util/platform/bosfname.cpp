/*
 * Deletes, renames and queries a file by name, each call complete in itself. Delete and rename
 * post a message when they fail; the queries answer only through their results.
 */
#include "platform/bosfname.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/boserror.h"
#include "errors/err.h"

NxStatus bosFileDelete(const char* name) {
  if (::unlink(name) == 0 || errno == ENOENT) {
    // The name must really be gone: lstat does not follow links, so a dangling link still counts
    // as present.
    struct stat st;
    if (lstat(name, &st) != 0 && errno == ENOENT) return NxSuccess;
  }
  errPostMessage(BOS_MSG_DELETE_FAILED) << name;
  return NxFailure;
}

NxStatus bosrname(const char* oldName, const char* newName) {
  if (std::rename(oldName, newName) == 0) return NxSuccess;
  errPostMessage(BOS_MSG_RENAME_FAILED) << oldName << newName;
  return NxFailure;
}

int bosexist(const char* name) {
  struct stat st;
  // stat follows links, so a dangling link gives 0.
  return stat(name, &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int bosfattr(const char* name) {
  struct stat st;
  if (stat(name, &st) != 0) return 0;
  int bits = S_ISDIR(st.st_mode) ? BOS_ATTR_DIRECTORY : BOS_ATTR_FILE;
  // One write bit of any class leaves the flag out; a directory of mode 0555 gives 2 + 4 = 6.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) bits |= BOS_ATTR_READ_ONLY;
  return bits;
}

int bosftest(const char*) { return 1; }

NxStatus bosFileDateSize(const char* name, char* dateOut, std::uint64_t* sizeOut) {
  struct stat st;
  if (stat(name, &st) != 0) return NxFailure;
  struct tm utc;
  if (gmtime_r(&st.st_mtime, &utc) == nullptr) return NxFailure;
  const int year = utc.tm_year + 1900;
  // Checked before either output is written; other years would not fit the 10 characters.
  if (year < 0 || year > 9999) return NxFailure;
  char text[32];  // room for any int fields; the checked ranges give exactly 10 characters
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", utc.tm_mon + 1, utc.tm_mday, year);
  std::memcpy(dateOut, text, BOS_DATE_SIZE - 1);
  dateOut[BOS_DATE_SIZE - 1] = '\0';
  *sizeOut = static_cast<std::uint64_t>(st.st_size);
  return NxSuccess;
}
