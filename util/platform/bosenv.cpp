#include "platform/bosenv.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "errors/err.h"

namespace {

// Copies the first len bytes of text (fewer when it is shorter) and a NUL into buf[len + 1].
void copyCut(char* buf, std::size_t len, const char* text) {
  std::size_t n = std::strlen(text);
  if (n > len) n = len;
  std::memcpy(buf, text, n);
  buf[n] = '\0';
}

enum class Lookup { Found, NoEntry, Failed };

// Looks up the effective user's password entry and hands it to `use`.
template <typename Use>
Lookup withUserEntry(Use use) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 1024;
  for (;;) {
    char* scratch = static_cast<char*>(ramAlloc(size));
    if (scratch == nullptr) return Lookup::Failed;
    struct passwd entry;
    struct passwd* found = nullptr;
    const int rc = getpwuid_r(geteuid(), &entry, scratch, size, &found);
    if (rc == ERANGE && size < (1u << 20)) {
      ramFree(scratch);
      size *= 2;
      continue;
    }
    Lookup result = Lookup::Failed;
    if (rc == 0 && found != nullptr) {
      use(*found);
      result = Lookup::Found;
    } else if (rc == 0 || rc == ENOENT || rc == ESRCH) {
      result = Lookup::NoEntry;
    }
    ramFree(scratch);
    return result;
  }
}

}  // namespace

char* bosGetEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0') return nullptr;
  char* copy = ramAllocStr(value);
  if (copy == nullptr) NxErrorKeeper::addMemoryError();
  return copy;
}

int bosGetMachineName(char* buf, std::size_t len) {
  if (buf == nullptr || len == 0) return 0;
  char host[HOST_NAME_MAX + 1];
  if (gethostname(host, sizeof host) != 0) return 1;
  host[HOST_NAME_MAX] = '\0';
  copyCut(buf, len, host);
  return 0;
}

namespace {

// The name found in the password database for one effective user id: a connect sends it, and
// reading the database every time would be a large part of a connect's own work.
struct CachedUser {
  std::mutex lock;
  bool valid = false;
  uid_t uid = 0;
  char name[LOGIN_NAME_MAX + 1] = {};
};

CachedUser& cachedUser() {
  static CachedUser cache;
  return cache;
}

}  // namespace

int bosGetHostUser(char* buf, std::size_t len) {
  if (buf == nullptr || len == 0) return 0;
  CachedUser& cache = cachedUser();
  const uid_t uid = geteuid();
  {
    std::lock_guard<std::mutex> hold(cache.lock);
    if (cache.valid && cache.uid == uid) {
      copyCut(buf, len, cache.name);
      return 0;
    }
  }
  const Lookup found = withUserEntry([&](const passwd& entry) {
    copyCut(buf, len, entry.pw_name);
    const std::size_t n = std::strlen(entry.pw_name);
    if (n < sizeof cache.name) {
      std::lock_guard<std::mutex> hold(cache.lock);
      std::memcpy(cache.name, entry.pw_name, n + 1);
      cache.uid = uid;
      cache.valid = true;
    }
  });
  if (found == Lookup::Failed) return 1;
  if (found == Lookup::NoEntry) {
    // A container may run an id that has no entry: the login's $USER names it then, else the
    // number does.
    const char* login = std::getenv("USER");
    char id[24];
    if (login == nullptr || login[0] == '\0') {
      std::snprintf(id, sizeof id, "%lu", static_cast<unsigned long>(geteuid()));
      login = id;
    }
    copyCut(buf, len, login);
  }
  return 0;
}

void bostskid(std::uint32_t* out) { *out = static_cast<std::uint32_t>(getpid()); }

int bosabort() { return 0; }

NxStatus bosUserHomeDirectory(char* out, std::size_t outSize) {
  bool fits = false;
  const Lookup found = withUserEntry([&](const passwd& entry) {
    const std::size_t n = entry.pw_dir != nullptr ? std::strlen(entry.pw_dir) : 0;
    if (n == 0 || n >= outSize) return;
    std::memcpy(out, entry.pw_dir, n + 1);
    fits = true;
  });
  return found == Lookup::Found && fits ? NxSuccess : NxFailure;
}
