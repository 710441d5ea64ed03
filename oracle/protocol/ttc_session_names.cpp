#include "ttc_session_names.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Copies `text` cut to the buffer.
void copyCut(const char* text, char* buffer, std::size_t size) {
  std::size_t n = std::strlen(text);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
}

}  // namespace

int ttcGetProgramName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  buffer[0] = '\0';
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return 1;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  copyCut(slash != nullptr ? slash + 1 : path, buffer, size);
  return 0;
}

int ttcGetMachineName(char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  char name[256];
  // POSIX leaves the terminator open when the name is cut: terminate it ourselves.
  if (gethostname(name, sizeof name - 1) != 0) return 1;
  name[sizeof name - 1] = '\0';
  copyCut(name, buffer, size);
  return 0;
}

int ttcChooseHostUser(const char* databaseName, const char* environmentName, uid_t uid,
                      char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  if (databaseName != nullptr && *databaseName != '\0') {
    copyCut(databaseName, buffer, size);
  } else if (environmentName != nullptr && *environmentName != '\0') {
    copyCut(environmentName, buffer, size);
  } else {
    char number[24];
    std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(uid));
    copyCut(number, buffer, size);
  }
  return 0;
}

int ttcGetHostUser(char* buffer, std::size_t size) {
  const uid_t uid = geteuid();
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> work(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  const char* name = nullptr;
  if (getpwuid_r(uid, &entry, work.data(), work.size(), &found) == 0 && found != nullptr) {
    name = found->pw_name;
  }
  return ttcChooseHostUser(name, std::getenv("USER"), uid, buffer, size);
}
