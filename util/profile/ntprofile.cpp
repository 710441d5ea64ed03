#include "profile/ntprofile.h"

#include <dlfcn.h>

#include <atomic>
#include <cstring>

#include "platform/boslib.h"
#include "platform/bosres.h"
#include "profile/inistore.h"
#include "threads/mds.h"
#include "threads/nxcriticalsection.h"

namespace {

using GetProfileFn = int (*)(const char* section, const char* key, const char* defaultValue,
                             char* out, int outLen, const char* fileName);
using WriteProfileFn = int (*)(const char* section, const char* key, const char* value,
                               const char* fileName);

constexpr const char* kInstallerLibrary = "libodbcinst.so.2";

// The installer library, guarded by nxInstallerLock(). Plain data with constant initialisation:
// the process detach releases it after the library's static objects are gone.
struct Installer {
  void* library;
  GetProfileFn get;
  WriteProfileFn write;
  char name[256];  // empty: kInstallerLibrary
};
Installer installer = {nullptr, nullptr, nullptr, {}};

// Loads the library when no handle is held; a failed load is tried again at the next access.
// Called with the lock held. The library is opened with RTLD_NODELETE: releasing it drops our
// reference but never unmaps it, because the installer keeps state of its own (allocated
// configuration records) that would otherwise be orphaned by every release and load, and the
// Driver Manager, which links it too, usually has it mapped anyway.
void loadInstaller() {
  if (installer.library != nullptr) return;
  installer.library = dlopen(installer.name[0] != '\0' ? installer.name : kInstallerLibrary,
                             RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (installer.library == nullptr) return;
  installer.get = reinterpret_cast<GetProfileFn>(
      bosGetProcAddress(installer.library, "SQLGetPrivateProfileString"));
  installer.write = reinterpret_cast<WriteProfileFn>(
      bosGetProcAddress(installer.library, "SQLWritePrivateProfileString"));
}

[[maybe_unused]] const bool detachRegistered =
    (mdsSetDetachHook(MDS_DETACH_INSTALLER, unloadOdbcInst), true);

enum class Via { Installer, Store, Plain };

struct Row {
  const char* name;
  IniRoot root;
  const char* prefix;
  bool installer;
};

const Row kRows[] = {
    {"ODBC.INI", INI_ROOT_USER, "SOFTWARE\\ODBC\\ODBC.INI\\", true},
    {"ODBCINST.INI", INI_ROOT_MACHINE, "SOFTWARE\\ODBC\\ODBCINST.INI\\", true},
    {"CONTROL.INI", INI_ROOT_USER, "Control Panel\\", false},
    {"PORTLINK.INI", INI_ROOT_USER, "SOFTWARE\\Quillbark\\PORTLINK.INI\\", false},
    {"PORTINST.INI", INI_ROOT_MACHINE, "SOFTWARE\\Quillbark\\PORTINST.INI\\", false},
    {"RLXPL15.INI", INI_ROOT_USER, "SOFTWARE\\Quillbark\\RLXPL15.INI\\", false},
    {"NXLIB.INI", INI_ROOT_USER, "SOFTWARE\\Quillbark\\NXLIB.INI\\", false},
    {"Quillbark.INI", INI_ROOT_MACHINE, "SOFTWARE\\Quillbark\\", false},
};
constexpr const char* kRowList =
    "ODBC.INI ODBCINST.INI CONTROL.INI PORTLINK.INI PORTINST.INI RLXPL15.INI NXLIB.INI "
    "Quillbark.INI";

// The row a file name selects, or null.
const Row* findRow(const char* fileName) {
  // The name a connect reads its settings from, first.
  if (std::strcmp(fileName, kRows[0].name) == 0) return &kRows[0];
  const char* slash = std::strrchr(fileName, '/');
  const char* base = slash != nullptr ? slash + 1 : fileName;
  if (base[0] == '\0') return nullptr;
  const char* hit = std::strstr(kRowList, base);
  if (hit == nullptr) return nullptr;
  std::size_t at = 0;
  for (const Row& row : kRows) {
    if (static_cast<std::size_t>(hit - kRowList) == at) return &row;
    at += std::strlen(row.name) + 1;
  }
  return nullptr;
}

// Where one call goes.
struct Target {
  // The file's name is written before it is read (only a usable target reads it): a connect
  // reads settings through here, and clearing the whole buffer each time was most of a read's
  // own cost.
  Target() { file[0] = '\0'; }

  Via via = Via::Plain;
  const Row* row = nullptr;      // Installer: the row (its name is handed to the library)
  IniRoot root = INI_ROOT_USER;  // Store: the root
  char file[BOS_MAX_PATH];       // Store and Plain: the INI file
  bool usable = false;           // false: the file could not be named
};

void useStore(Target& t, IniRoot root, const char* keyPath) {
  t.via = Via::Store;
  t.root = root;
  t.usable = iniKeyFile(root, keyPath, t.file, sizeof t.file) == NxSuccess;
}

void resolve(const char* fileName, int flag, Target& t) {
  if (fileName == nullptr || fileName[0] == '\0') fileName = "WIN.INI";
  if (const Row* row = findRow(fileName)) {
    t.row = row;
    if (row->installer) {
      t.via = Via::Installer;
      t.usable = true;
    } else {
      useStore(t, row->root, row->prefix);
    }
    return;
  }
  if (flag != 0 && std::strchr(fileName, '\\') != nullptr) {
    static constexpr const char kMachine[] = "HKEY_LOCAL_MACHINE";
    static constexpr const char kUser[] = "HKEY_CURRENT_USER";
    const bool machine = std::strncmp(fileName, kMachine, sizeof kMachine - 1) == 0;
    if (machine || std::strncmp(fileName, kUser, sizeof kUser - 1) == 0) {
      useStore(t, machine ? INI_ROOT_MACHINE : INI_ROOT_USER, std::strchr(fileName, '\\') + 1);
      return;
    }
  }
  t.via = Via::Plain;
  t.usable = iniPlainFile(fileName, t.file, sizeof t.file) == NxSuccess;
}

IniCreate createFor(IniRoot root) {
  return root == INI_ROOT_MACHINE ? IniCreate{0644, true, 0755} : IniCreate{0600, true, 0700};
}

// Calls the installer's read function; false when it is missing.
bool installerGet(const Row& row, const char* section, const char* key, const char* defaultValue,
                  char* out, std::int32_t outLen, std::int32_t* result) {
  NxLockGuard guard(nxInstallerLock());
  loadInstaller();
  if (installer.get == nullptr) return false;
  const int n = installer.get(section, key, defaultValue != nullptr ? defaultValue : "", out,
                              outLen, row.name);
  if (n < 0 && outLen > 0) out[0] = '\0';
  *result = n < 0 ? 0 : n;
  return true;
}

// Calls the installer's write function; false when it is missing. The installer writes names
// and values into its INI files as they are, so a line break or a misplaced bracket or "=" would
// add entries or sections of the writer's choosing: such a write is refused.
bool installerWrite(const Row& row, const char* section, const char* key, const char* value,
                    NxStatus* result) {
  NxLockGuard guard(nxInstallerLock());
  loadInstaller();
  if (installer.write == nullptr) return false;
  if (!iniCanHold(section, key, value)) {
    *result = NxFailure;
    return true;
  }
  *result = installer.write(section, key, value, row.name) != 0 ? NxSuccess : NxFailure;
  return true;
}

bool isEmpty(const char* s) { return s == nullptr || s[0] == '\0'; }

#if DRV_TEST_HOOKS
// The writes still to pass before the injected failure; 0: none injected.
std::atomic<int> writesBeforeFailure{0};

bool injectedWriteFailure() {
  int n = writesBeforeFailure.load();
  while (n > 0 && !writesBeforeFailure.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}
#endif

// The most bytes of a key's earlier value that a group write keeps to put back.
constexpr std::int32_t EARLIER_VALUE_SIZE = 4096;

}  // namespace

std::int32_t ntGetProfileString(const char* section, const char* key, const char* defaultValue,
                                char* out, std::int32_t outLen, const char* fileName, int flag) {
  if (out == nullptr || outLen < 0) return 0;
  Target t;
  resolve(fileName, flag, t);
  if (t.via == Via::Installer) {
    std::int32_t result = 0;
    if (installerGet(*t.row, section, key, defaultValue, out, outLen, &result)) return result;
    useStore(t, t.row->root, t.row->prefix);
  }
  if (!t.usable) return iniCopyCut(defaultValue, out, outLen);
  return iniGetString(t.file, section, key, defaultValue, out, outLen, t.via == Via::Store);
}

NxStatus ntWriteProfileString(const char* section, const char* key, const char* value,
                              const char* fileName, int flag) {
#if DRV_TEST_HOOKS
  if (injectedWriteFailure()) return NxFailure;
#endif
  Target t;
  resolve(fileName, flag, t);
  if (t.via == Via::Installer) {
    NxStatus result = NxFailure;
    if (installerWrite(*t.row, section, key, value, &result)) return result;
    useStore(t, t.row->root, t.row->prefix);
  }
  if (!t.usable || isEmpty(section)) return NxFailure;
  if (t.via == Via::Store) {
    if (isEmpty(key)) return iniDeleteSection(t.file, section, true);
    if (isEmpty(value)) {
      const IniDeleteResult r = iniDeleteValue(t.file, section, key);
      return r == INI_DELETED || r == INI_NO_SECTION ? NxSuccess : NxFailure;
    }
    return iniSetValue(t.file, section, key, value, createFor(t.root));
  }
  if (key == nullptr) return iniDeleteSection(t.file, section, false);
  if (value == nullptr) {
    return iniDeleteValue(t.file, section, key) == INI_WRITE_FAILED ? NxFailure : NxSuccess;
  }
  // A bare name lives in the user's configuration directory, which may not exist yet.
  const bool inUserRoot = fileName != nullptr && fileName[0] != '/';
  const IniCreate create = inUserRoot ? IniCreate{0600, true, 0700} : IniCreate{0666, false, 0};
  return iniSetValue(t.file, section, key, value, create);
}

NxStatus ntWriteProfileStrings(const char* section, const char* const* keys,
                               const char* const* values, int count, const char* fileName, int flag,
                               int* failed) {
  if (failed != nullptr) *failed = -1;
  if (isEmpty(section) || count < 0 || (count > 0 && (keys == nullptr || values == nullptr))) {
    return NxFailure;
  }
  for (int i = 0; i < count; ++i) {
    if (isEmpty(keys[i]) || !iniCanHold(section, keys[i], values[i])) {
      if (failed != nullptr) *failed = i;
      return NxFailure;
    }
  }
  NxLockGuard guard(nxInstallerLock());
  // The earlier value of each key, read just before it is written: count blocks, kept until the
  // group is written or put back. A line break is no value a file can hold: read back as the
  // default, it tells that the key was absent.
  static constexpr char ABSENT[] = "\n";
  char** earlier = static_cast<char**>(ramAllocZ(static_cast<std::size_t>(count) * sizeof(char*)));
  if (earlier == nullptr && count > 0) return NxFailure;
  NxStatus status = NxSuccess;
  int written = 0;
  for (; written < count; ++written) {
    char*& kept = earlier[written];
    kept = static_cast<char*>(ramAlloc(EARLIER_VALUE_SIZE));
    if (kept == nullptr) {
      status = NxFailure;
      break;
    }
    ntGetProfileString(section, keys[written], ABSENT, kept, EARLIER_VALUE_SIZE, fileName, flag);
    if (ntWriteProfileString(section, keys[written], values[written], fileName, flag) !=
        NxSuccess) {
      status = NxFailure;
      break;
    }
  }
  if (status != NxSuccess) {
    if (failed != nullptr) *failed = written;
    for (int j = written - 1; j >= 0; --j) {
      const bool absent = std::strcmp(earlier[j], ABSENT) == 0;
      ntWriteProfileString(section, keys[j], absent ? nullptr : earlier[j], fileName, flag);
    }
  }
  for (int j = 0; j < count; ++j) ramFree(earlier[j]);
  ramFree(earlier);
  return status;
}

void unloadOdbcInst() {
  NxLockGuard guard(nxInstallerLock());
  bosFreeLibrary(installer.library);
  installer.library = nullptr;
  installer.get = nullptr;
  installer.write = nullptr;
}

#if DRV_TEST_HOOKS
void ntTestSetInstallerLibrary(const char* name) {
  NxLockGuard guard(nxInstallerLock());
  unloadOdbcInst();
  installer.name[0] = '\0';
  if (name != nullptr && std::strlen(name) < sizeof installer.name) {
    std::strcpy(installer.name, name);
  }
}

void ntTestFailWrite(int n) { writesBeforeFailure.store(n > 0 ? n : 0); }

bool ntTestInstallerLoaded() {
  NxLockGuard guard(nxInstallerLock());
  return installer.library != nullptr;
}
#endif
