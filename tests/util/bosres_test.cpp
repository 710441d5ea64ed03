// Module paths, the companion naming rule and search order, the reference count and texts by id.
#include "platform/bosres.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/bosrestab.h"

namespace {

TEST(ModulePath, SplitsAtTheLastSlash) {
  struct Case {
    const char* path;
    bool ok;
    const char* directory;
    const char* file;
  } cases[] = {
      {"/opt/drv/lib/libdrvutil.so", true, "/opt/drv/lib", "libdrvutil.so"},
      {"/libx.so", true, "", "libx.so"},
      {"rel/dir/a.b.so", true, "rel/dir", "a.b.so"},
      {"libx.so", false, "", ""},    // no directory
      {"/opt/lib/", false, "", ""},  // no file name
      {"", false, "", ""},
  };
  for (const Case& c : cases) {
    char dir[64];
    char file[64];
    NxStatus status = bosSplitModulePath(c.path, dir, sizeof dir, file, sizeof file);
    ASSERT_EQ(status == NxSuccess, c.ok) << c.path;
    if (!c.ok) continue;
    EXPECT_STREQ(dir, c.directory) << c.path;
    EXPECT_STREQ(file, c.file) << c.path;
  }
  // Either output may be left out; a part longer than its buffer fails rather than being cut.
  char file[8];
  EXPECT_EQ(bosSplitModulePath("/a/libx.so", nullptr, 0, file, sizeof file), NxSuccess);
  EXPECT_STREQ(file, "libx.so");
  EXPECT_EQ(bosSplitModulePath("/a/libxy.so", nullptr, 0, file, sizeof file), NxFailure);
  std::string longDir = "/" + std::string(BOS_MAX_PATH, 'd');
  char dir[BOS_MAX_PATH];
  EXPECT_EQ(bosSplitModulePath((longDir + "/libx.so").c_str(), dir, sizeof dir, nullptr, 0),
            NxFailure);
}

TEST(ModulePath, CompanionNames) {
  struct Case {
    const char* file;
    int shorten;
    const char* expected;  // null: no companion name
  } cases[] = {
      {"libdrvutil.so", 0, "libdrvutilR.so"},
      {"libdrvora.so", 0, "libdrvoraR.so"},
      {"libdrvutil.so.1", 0, "libdrvutilR.so"},
      {"libdrvutil.so.1.0", 0, "libdrvutilR.so"},
      {"libx.sox.so", 0, "libx.soxR.so"},  // ".so" only as a suffix
      {"a.b.dll", 0, "a.bR.so"},           // the last dot of any other extension
      {"drvutil.dll", 0, "drvutilR.so"},
      {"drvutil.dll", 1, "drvutiR.so"},  // shorten drops the character before the dot
      {"libdrvutil.so", 1, "libdrvutiR.so"},
      {"nodot", 0, nullptr},
      {".hidden", 0, nullptr},  // the first character is not taken for the dot
      {".so", 0, nullptr},
      {"a.so", 1, nullptr},  // nothing left of the base name
  };
  for (const Case& c : cases) {
    char out[64];
    NxStatus status = bosResourceLibraryName(c.file, c.shorten, out, sizeof out);
    if (c.expected == nullptr) {
      EXPECT_EQ(status, NxFailure) << c.file;
    } else {
      ASSERT_EQ(status, NxSuccess) << c.file;
      EXPECT_STREQ(out, c.expected) << c.file;
    }
  }
  char small[14];  // "libdrvutilR.so" needs 15 bytes
  EXPECT_EQ(bosResourceLibraryName("libdrvutil.so", 0, small, sizeof small), NxFailure);
}

// A loader that records what it is asked to open and serves one fake library by exact path.
class RecordingLoader : public BosLibraryLoader {
 public:
  explicit RecordingLoader(std::string serves, const DrvResourceTable* table = nullptr)
      : m_serves(std::move(serves)), m_table(table) {}
  void* open(const char* path) override {
    opened.emplace_back(path);
    return opened.back() == m_serves ? static_cast<void*>(this) : nullptr;
  }
  const void* symbol(void*, const char* name) override {
    return std::string(name) == DRV_RESOURCE_TABLE_SYMBOL ? m_table : nullptr;
  }
  void close(void*) override { ++closed; }
  std::vector<std::string> opened;
  int closed = 0;

 private:
  std::string m_serves;
  const DrvResourceTable* m_table;
};

const DrvResourceEntry kFakeEntries[] = {{3, 5, "three"}, {40, 0, ""}, {500, 4, "five"}};
const DrvResourceTable kFakeTable = {DRV_RESOURCE_MAGIC, DRV_RESOURCE_VERSION, 3, kFakeEntries};

std::string utilDirectory() {
  char dir[BOS_MAX_PATH];
  EXPECT_EQ(getDllFileNameAndDirectory(bosUtilModule(), dir, sizeof dir, nullptr, 0), NxSuccess);
  return dir;
}

TEST(ResourceLibrary, SearchesOwnDirectoryThenBareName) {
  std::string own = utilDirectory() + "/libdrvutilR.so";
  {
    // Found beside the module: the bare name is never tried.
    RecordingLoader loader(own, &kFakeTable);
    BosResource* handle = nullptr;
    std::uint32_t refs = 0;
    ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxSuccess);
    EXPECT_EQ(loader.opened, std::vector<std::string>{own});
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(refs, 1u);
    bosFreeResourceDLL(&handle, &refs);
    EXPECT_EQ(loader.closed, 1);
  }
  {
    // Missing beside the module: found by bare name through the system's search.
    RecordingLoader loader("libdrvutilR.so", &kFakeTable);
    BosResource* handle = nullptr;
    std::uint32_t refs = 0;
    ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxSuccess);
    EXPECT_EQ(loader.opened, (std::vector<std::string>{own, "libdrvutilR.so"}));
    EXPECT_EQ(refs, 1u);
    bosFreeResourceDLL(&handle, &refs);
  }
  {
    // A file of that name without a valid string table is closed again and not used.
    DrvResourceTable foreign = kFakeTable;
    foreign.magic = 0;
    RecordingLoader loader(own, &foreign);
    BosResource* handle = reinterpret_cast<BosResource*>(&loader);  // must be reset
    std::uint32_t refs = 0;
    EXPECT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxFailure);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(refs, 0u);
    EXPECT_EQ(loader.closed, 1);
  }
}

TEST(ResourceLibrary, ModuleWithoutPathChangesNothing) {
  int local = 0;  // on the stack: in no loaded file
  RecordingLoader loader("");
  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  EXPECT_EQ(bosLoadResourceDLL(&local, 0, &handle, &refs, &loader), NxFailure);
  EXPECT_TRUE(loader.opened.empty());
  EXPECT_EQ(refs, 0u);
}

TEST(ResourceLibrary, ReferenceCountSharesOneCopy) {
  RecordingLoader loader(utilDirectory() + "/libdrvutilR.so", &kFakeTable);
  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxSuccess);
  BosResource* first = handle;
  ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxSuccess);
  EXPECT_EQ(handle, first);
  EXPECT_EQ(refs, 2u);
  EXPECT_EQ(loader.opened.size(), 1u);

  EXPECT_EQ(bosFreeResourceDLL(&handle, &refs), NxSuccess);
  EXPECT_EQ(handle, first);
  EXPECT_EQ(loader.closed, 0);
  EXPECT_EQ(bosFreeResourceDLL(&handle, &refs), NxSuccess);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(refs, 0u);
  EXPECT_EQ(loader.closed, 1);
  // Freeing a null handle is a no-op.
  EXPECT_EQ(bosFreeResourceDLL(&handle, &refs), NxSuccess);
  EXPECT_EQ(loader.closed, 1);
}

TEST(ResourceLibrary, MemoryExhaustionLeavesNoHandle) {
  RecordingLoader loader(utilDirectory() + "/libdrvutilR.so", &kFakeTable);
  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  ramTestFailNth(1);
  EXPECT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxFailure);
  ramTestFailNth(0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(refs, 0u);
  EXPECT_EQ(loader.closed, 1);  // opened, then closed again for want of memory
  EXPECT_EQ(loader.opened.size(), 2u);
}

TEST(ResourceLibrary, TextsByIdAndEmptyTexts) {
  RecordingLoader loader(utilDirectory() + "/libdrvutilR.so", &kFakeTable);
  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs, &loader), NxSuccess);
  struct Case {
    std::uint16_t id;
    const char* text;
  } cases[] = {{3, "three"}, {500, "five"}, {40, ""}, {0, ""}, {4, ""}, {65535, ""}};
  for (const Case& c : cases) {
    char buffer[16] = "junk";
    EXPECT_EQ(bosGetString(handle, c.id, buffer, sizeof buffer), std::strlen(c.text)) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
  // A short buffer gets the text cut, terminated.
  char small[3];
  EXPECT_EQ(bosGetString(handle, 3, small, sizeof small), 2u);
  EXPECT_STREQ(small, "th");
  bosFreeResourceDLL(&handle, &refs);
  // No library: empty texts.
  char buffer[8] = "junk";
  EXPECT_EQ(bosGetString(nullptr, 3, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
}

#ifdef DRV_TEST_RESOURCE_DIR
// The real modules: libresprobe.so has its companion beside it, libresprobelone.so has none.
void* openProbe(const char* name, BosModule* module) {
  std::string path = std::string(DRV_TEST_RESOURCE_DIR) + "/" + name;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << path << ": " << dlerror();
  if (library == nullptr) return nullptr;
  auto address = reinterpret_cast<const void* (*)()>(dlsym(library, "resprobeAddress"));
  EXPECT_NE(address, nullptr);
  *module = address != nullptr ? address() : nullptr;
  return library;
}

TEST(ResourceLibrary, RealModuleWithAndWithoutCompanion) {
  BosModule module = nullptr;
  void* probe = openProbe("libresprobe.so", &module);
  ASSERT_NE(probe, nullptr);
  char dir[BOS_MAX_PATH];
  char file[BOS_MAX_PATH];
  ASSERT_EQ(getDllFileNameAndDirectory(module, dir, sizeof dir, file, sizeof file), NxSuccess);
  EXPECT_STREQ(file, "libresprobe.so");
  EXPECT_EQ(std::string(dir), DRV_TEST_RESOURCE_DIR);

  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  ASSERT_EQ(bosLoadResourceDLL(module, 0, &handle, &refs), NxSuccess);
  struct Case {
    std::uint16_t id;
    const char* text;
  } cases[] = {{1, "first text"},
               {7, "text with %s1 and a tab\there"},
               {65535, "highest id"},
               {2, ""},
               {0, ""}};
  for (const Case& c : cases) {
    char buffer[256];
    bosGetString(handle, c.id, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.text) << c.id;
  }
  bosFreeResourceDLL(&handle, &refs);
  EXPECT_EQ(handle, nullptr);
  dlclose(probe);

  probe = openProbe("libresprobelone.so", &module);
  ASSERT_NE(probe, nullptr);
  handle = nullptr;
  refs = 0;
  EXPECT_EQ(bosLoadResourceDLL(module, 0, &handle, &refs), NxFailure);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(refs, 0u);
  char buffer[8] = "junk";
  EXPECT_EQ(bosGetString(handle, 1, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  dlclose(probe);
}
#endif

TEST(ResourceLibrary, UtilityLibraryMessages) {
  // The built companion of drvutil sits beside it and carries the fixed texts.
  BosResource* handle = nullptr;
  std::uint32_t refs = 0;
  ASSERT_EQ(bosLoadResourceDLL(bosUtilModule(), 0, &handle, &refs), NxSuccess);
  char buffer[256];
  bosGetString(handle, 30190, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Out Of Memory");
  for (std::uint16_t id : {2701, 2702, 2708, 2716}) {
    EXPECT_GT(bosGetString(handle, id, buffer, sizeof buffer), 0u) << id;
  }
  bosFreeResourceDLL(&handle, &refs);
}

}  // namespace
