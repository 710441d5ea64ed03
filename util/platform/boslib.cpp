#include "platform/boslib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "platform/boserror.h"
#include "platform/bosres.h"
#include "errors/err.h"

// The dl functions are called directly (not through BosLibraryLoader::system(), a static object):
// bosFreeLibrary also runs from the library's process detach, after static objects are gone.
namespace {

void* openLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

}  // namespace

void* bosLoadLibrary(const char* name, int versioned) {
  if (name == nullptr) return nullptr;
  if (versioned == 0) return openLibrary(name);
  char dir[BOS_MAX_PATH];
  if (getDllFileNameAndDirectory(bosUtilModule(), dir, sizeof dir, nullptr, 0) != NxSuccess) {
    return nullptr;
  }
  char path[BOS_MAX_PATH];
  const int n = std::snprintf(path, sizeof path, "%s/lib%s10.so", dir, name);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) return nullptr;
  return openLibrary(path);
}

void* bosGetProcAddress(void* library, const char* symbol) {
  if (library == nullptr) return nullptr;
  return dlsym(library, symbol);
}

void bosFreeLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

NxStatus bosdllname(char* name, std::size_t nameSize) {
  const std::size_t n = std::strlen(name);
  if (n + 2 >= nameSize) {
    errPostMessage(BOS_MSG_NAME_TOO_LONG) << name;
    return NxFailure;
  }
  std::memcpy(name + n, "10", 3);
  return NxSuccess;
}
