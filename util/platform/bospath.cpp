/*
 * Turns names into absolute, tidied paths and takes paths apart. bospath joins directory, name and
 * extension in a heap buffer and hands that to makeAbsolute, which bosfpath calls directly.
 * makeAbsolute puts the current directory in front, resolves the components and copies the result
 * out last, so a failure leaves the caller's buffer as it was. bosParseName and bosmpath instead
 * edit the caller's path in place.
 */
#include "platform/bospath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/boserror.h"
#include "platform/bosres.h"
#include "text/but.h"
#include "errors/err.h"
#include "codepage/nxdbcs.h"

namespace {

NxStatus nameTooLong(const char* name) {
  errPostMessage(BOS_MSG_NAME_TOO_LONG) << name;
  return NxFailure;
}

// The current directory into cwd[BOS_MAX_PATH]; on failure the reason is posted with `name`.
NxStatus currentDirectory(char* cwd, const char* name) {
  if (getcwd(cwd, BOS_MAX_PATH) != nullptr) return NxSuccess;
  // ERANGE means the current directory needs more than BOS_MAX_PATH bytes, so it is posted as a
  // name too long.
  return errno == ERANGE ? nameTooLong(name) : bosPostErrno(errno, name);
}

// Writes the absolute, normalised form of `input` into out[outSize]; `name` is what a message
// names. The work is done in a buffer of its own, so input may be out.
NxStatus makeAbsolute(const char* input, char* out, std::size_t outSize, const char* name) {
  char cwd[BOS_MAX_PATH];
  const bool relative = input[0] != '/';
  // An absolute input skips this and so works even when the current directory cannot be read.
  if (relative && currentDirectory(cwd, name) != NxSuccess) return NxFailure;
  const std::size_t prefixLen = relative ? std::strlen(cwd) : 0;
  const std::size_t inputLen = std::strlen(input);
  // The whole text as one path: current directory, "/", input.
  char* whole = static_cast<char*>(ramAlloc(prefixLen + inputLen + 2));
  char* result = static_cast<char*>(ramAlloc(prefixLen + inputLen + 3));
  if (whole == nullptr || result == nullptr) {
    ramFree(whole);
    ramFree(result);
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (relative) std::memcpy(whole, cwd, prefixLen);
  // An absolute input gets a second leading slash here; the loop below skips runs of slashes.
  whole[prefixLen] = '/';
  std::memcpy(whole + prefixLen + 1, input, inputLen + 1);

  std::size_t n = 0;  // result always starts with "/" and has no trailing "/" unless it is "/"
  result[n++] = '/';
  const char* p = whole;
  while (*p != '\0') {
    while (*p == '/') ++p;
    const char* end = p;
    while (*end != '\0' && *end != '/') ++end;
    const std::size_t len = static_cast<std::size_t>(end - p);
    if (len == 0 || (len == 1 && p[0] == '.')) {
      // nothing
    } else if (len == 2 && p[0] == '.' && p[1] == '.') {
      while (n > 1 && result[n - 1] != '/') --n;
      // The slash before the dropped component goes too: "/a/b" shrinks from n = 4 to 3, then to
      // 2, leaving "/a". At n = 1 the root stays.
      if (n > 1) --n;
    } else {
      if (n > 1) result[n++] = '/';
      std::memcpy(result + n, p, len);
      n += len;
    }
    p = end;
  }
  // The loop loses a trailing slash, so it is put back, except behind the root, which would become
  // "//".
  if (n > 1 && inputLen > 0 && input[inputLen - 1] == '/') result[n++] = '/';
  result[n] = '\0';
  ramFree(whole);
  NxStatus status = NxSuccess;
  if (n >= outSize) {
    status = nameTooLong(name);
  } else {
    std::memcpy(out, result, n + 1);
  }
  ramFree(result);
  return status;
}

// Bytes of the longest run of whole characters of text[0..len) that fits in `room` bytes.
std::size_t fitCharacters(const char* text, std::size_t len, std::size_t room,
                          std::size_t maxChars) {
  // A character that does not fit whole is left out: three 2-byte characters with room for 5 give
  // 4.
  std::size_t used = 0;
  std::size_t chars = 0;
  while (used < len && chars < maxChars) {
    const std::size_t step = strCharLength(text + used, text + len);
    if (used + step > room) break;
    used += step;
    ++chars;
  }
  return used;
}

}  // namespace

NxStatus applyOEMConvert(const char* name, char* out, std::size_t outSize, int) {
  if (name == nullptr || out == nullptr) return NxFailure;
  const std::size_t n = std::strlen(name);
  if (n >= outSize) return NxFailure;
  std::memcpy(out, name, n + 1);
  return NxSuccess;
}

NxStatus bosfpath(char* path, std::size_t pathSize, int) {
  return makeAbsolute(path, path, pathSize, path);
}

NxStatus bospath(char* out, std::size_t outSize, const char* defaultDir, const char* name,
                 const char* defaultExt) {
  const bool useDir = name[0] != '/' && defaultDir != nullptr && defaultDir[0] != '\0';
  const std::size_t dirLen = useDir ? std::strlen(defaultDir) : 0;
  const std::size_t nameLen = std::strlen(name);
  const std::size_t extLen = defaultExt != nullptr ? std::strlen(defaultExt) : 0;
  // The 3 spare bytes hold the joining slash, the extension's dot and the NUL.
  char* work = static_cast<char*>(ramAlloc(dirLen + nameLen + extLen + 3));
  if (work == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::size_t n = 0;
  if (useDir) {
    std::memcpy(work, defaultDir, dirLen);
    n = dirLen;
    if (defaultDir[dirLen - 1] != '/') work[n++] = '/';
  }
  std::memcpy(work + n, name, nameLen + 1);
  n = strRightTrim(work);
  // A single dot goes but ".." stays, since it names the parent directory. "c." loses its dot
  // here, so with the extension "txt" it becomes "c.txt" below.
  if (n > 0 && work[n - 1] == '.' && (n == 1 || work[n - 2] != '.')) work[--n] = '\0';
  if (extLen > 0) {
    // Only the last component counts, so the dot in "/a.b/c" does not stop the extension.
    const char* slash = std::strrchr(work, '/');
    const char* last = slash != nullptr ? slash + 1 : work;
    if (std::strchr(last, '.') == nullptr) {
      work[n++] = '.';
      std::memcpy(work + n, defaultExt, extLen + 1);
    }
  }
  const NxStatus status = makeAbsolute(work, out, outSize, work);
  ramFree(work);
  return status;
}

// The first dot decides, not the last: "/d/a.b.txt" gives the name "a", the extension "b.t" and
// the path "/d/"; "/d/.abcd" gives an empty name and "abc".
NxStatus bosParseName(char* path, char* nameOut, std::size_t nameSize, char* extOut,
                      std::size_t extSize, int postLong) {
  extOut[0] = '\0';
  char* slash = std::strrchr(path, '/');
  char* start = slash != nullptr ? slash + 1 : path;
  char* dot = start;
  while (*dot != '\0' && *dot != '.') dot += strCharLengthZ(dot);
  const std::size_t nameLen = static_cast<std::size_t>(dot - start);
  const std::size_t limit = nameSize - 1 < BOS_NAME_MAX ? nameSize - 1 : BOS_NAME_MAX;
  NxStatus status = NxSuccess;
  if (nameLen > limit && postLong != 0) status = nameTooLong(start);
  const std::size_t keep = fitCharacters(start, nameLen, limit, static_cast<std::size_t>(-1));
  if (*dot == '.') {
    const char* ext = dot + 1;
    const std::size_t extKeep = fitCharacters(ext, std::strlen(ext), extSize - 1, BOS_EXT_CHARS);
    std::memcpy(extOut, ext, extKeep);
    extOut[extKeep] = '\0';
  }
  // Must come before *start is cleared, as that byte is the name's first.
  std::memmove(nameOut, start, keep);
  nameOut[keep] = '\0';
  *start = '\0';
  return status;
}

void bosmpath(char* path) {
  char cwd[BOS_MAX_PATH];
  if (getcwd(cwd, sizeof cwd) == nullptr) return;
  std::size_t n = std::strlen(cwd);
  // At the root the path stays absolute, as a path on another volume would.
  if (n <= 1) return;
  if (cwd[n - 1] == '/') --n;
  // path[n] is read only after n bytes match, so it lies within the text; a path equal to the
  // current directory has its NUL there and stays whole.
  if (std::strncmp(path, cwd, n) == 0 && path[n] == '/') {
    std::memmove(path, path + n + 1, std::strlen(path + n + 1) + 1);
  }
}
