/*
 * Finds the resource library that belongs to a module and reads texts from its sorted table. The
 * module's file name is turned into one ending in "R.so", which is opened beside the module or
 * else by its bare name. The caller keeps a handle and a count as a pair: the first load opens,
 * later ones only count, and the free that reaches 0 closes. The utility library has such a pair
 * of its own, driven by hooks registered with mds.
 */
#include "platform/bosres.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/bosrestab.h"
#include "threads/mds.h"

// Built by placement new in a ramAlloc block and given back with ramFree. table points into the
// opened library, so it and the texts it leads to are valid only until the library is closed.
struct BosResource {
  void* library;
  const DrvResourceTable* table;
  BosLibraryLoader* loader;  // closes the library again
};

namespace {

// Copies `length` bytes of `text` into out with a NUL; false when they do not fit.
bool copyPart(const char* text, std::size_t length, char* out, std::size_t outSize) {
  // A null out means the caller does not want this part.
  if (out == nullptr) return true;
  if (length >= outSize) return false;
  std::memcpy(out, text, length);
  out[length] = '\0';
  return true;
}

// A table is used only when it is one of ours, in the layout this library reads.
bool tableIsValid(const DrvResourceTable* table) {
  if (table == nullptr) return false;
  if (table->magic != DRV_RESOURCE_MAGIC || table->version != DRV_RESOURCE_VERSION) return false;
  // Texts are looked up by 16-bit ids, so at most 65536 entries can be told apart.
  if (table->count > 65536) return false;
  // An empty table may lack entries, as the search then never reads them.
  return table->count == 0 || table->entries != nullptr;
}

// Opens `path` and takes its string table; null when either is missing.
BosResource* openResource(BosLibraryLoader& loader, const char* path) {
  void* library = loader.open(path);
  if (library == nullptr) return nullptr;
  auto* table =
      static_cast<const DrvResourceTable*>(loader.symbol(library, DRV_RESOURCE_TABLE_SYMBOL));
  // A missing symbol, a rejected table and a failed allocation all end in the close below, so no
  // library stays open without an owner.
  void* block = tableIsValid(table) ? ramAlloc(sizeof(BosResource)) : nullptr;
  if (block == nullptr) {
    loader.close(library);
    return nullptr;
  }
  return new (block) BosResource{library, table, &loader};
}

}  // namespace

NxStatus bosSplitModulePath(const char* path, char* directory, std::size_t directorySize,
                            char* fileName, std::size_t fileNameSize) {
  if (path == nullptr) return NxFailure;
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash[1] == '\0') return NxFailure;
  if (!copyPart(slash + 1, std::strlen(slash + 1), fileName, fileNameSize)) return NxFailure;
  if (!copyPart(path, static_cast<std::size_t>(slash - path), directory, directorySize)) {
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus bosModuleFileName(BosModule module, char* path, std::size_t size) {
  Dl_info info{};
  if (module == nullptr || path == nullptr || dladdr(module, &info) == 0 ||
      info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
    return NxFailure;
  }
  char resolved[PATH_MAX];
  // Links are resolved here, whereas getDllFileNameAndDirectory keeps the path as dladdr reports
  // it.
  if (realpath(info.dli_fname, resolved) == nullptr) return NxFailure;
  return copyPart(resolved, std::strlen(resolved), path, size) ? NxSuccess : NxFailure;
}

NxStatus getDllFileNameAndDirectory(BosModule module, char* directory, std::size_t directorySize,
                                    char* fileName, std::size_t fileNameSize) {
  Dl_info info{};
  if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fname == nullptr) {
    return NxFailure;
  }
  return bosSplitModulePath(info.dli_fname, directory, directorySize, fileName, fileNameSize);
}

// "libabc10.so" and "libabc10.so.2" both give "libabc10R.so", or "libabc1R.so" with shorten;
// "prog.bin" gives "progR.so".
NxStatus bosResourceLibraryName(const char* fileName, int shorten, char* out, std::size_t outSize) {
  static constexpr char kSuffix[] = "R.so";
  if (fileName == nullptr) return NxFailure;
  std::size_t length = std::strlen(fileName);

  // The base name ends at the first ".so" that ends the name or is followed by a version.
  std::size_t base = length;
  for (const char* at = std::strstr(fileName, ".so"); at != nullptr;
       at = std::strstr(at + 1, ".so")) {
    if (at[3] == '\0' || at[3] == '.') {
      base = static_cast<std::size_t>(at - fileName);
      break;
    }
  }
  if (base == length) {
    // Any other extension: the last dot, the first character not examined.
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr || dot == fileName) return NxFailure;
    base = static_cast<std::size_t>(dot - fileName);
  }
  if (shorten != 0 && base > 0) --base;
  if (base == 0) return NxFailure;
  if (base + sizeof kSuffix > outSize) return NxFailure;
  std::memcpy(out, fileName, base);
  std::memcpy(out + base, kSuffix, sizeof kSuffix);
  return NxSuccess;
}

BosLibraryLoader::~BosLibraryLoader() = default;

// Local binding keeps resource libraries apart, as each exports its table under the same symbol
// name.
void* BosLibraryLoader::open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

const void* BosLibraryLoader::symbol(void* library, const char* name) {
  return dlsym(library, name);
}

void BosLibraryLoader::close(void* library) { dlclose(library); }

// Built at the first call, so the order of static initialisation does not matter. Each BosResource
// keeps a pointer to its loader, which must therefore outlive it.
BosLibraryLoader& BosLibraryLoader::system() {
  static BosLibraryLoader loader;
  return loader;
}

NxStatus bosLoadResourceDLL(BosModule module, int shorten, BosResource** handle,
                            std::uint32_t* refCount, BosLibraryLoader* loader) {
  char directory[BOS_MAX_PATH];
  char fileName[BOS_MAX_PATH];
  if (getDllFileNameAndDirectory(module, directory, sizeof directory, fileName, sizeof fileName) !=
      NxSuccess) {
    return NxFailure;
  }
  // With the library already open only the count grows; the loader argument is not looked at, and
  // the loader of the first call still does the closing.
  if (*refCount > 0) {
    ++*refCount;
    return NxSuccess;
  }
  *handle = nullptr;

  char name[BOS_MAX_PATH];
  if (bosResourceLibraryName(fileName, shorten, name, sizeof name) != NxSuccess) return NxFailure;
  char path[BOS_MAX_PATH];
  std::size_t dirLength = std::strlen(directory);
  std::size_t nameLength = std::strlen(name);
  if (dirLength + 1 + nameLength >= sizeof path) return NxFailure;
  std::memcpy(path, directory, dirLength);
  path[dirLength] = '/';
  std::memcpy(path + dirLength + 1, name, nameLength + 1);

  BosLibraryLoader& use = loader != nullptr ? *loader : BosLibraryLoader::system();
  BosResource* resource = openResource(use, path);
  // The bare name has no slash, so dlopen looks for it along the system's library search.
  if (resource == nullptr) resource = openResource(use, name);
  if (resource == nullptr) return NxFailure;
  *handle = resource;
  *refCount = 1;
  return NxSuccess;
}

NxStatus bosFreeResourceDLL(BosResource** handle, std::uint32_t* refCount) {
  BosResource* resource = *handle;
  if (resource == nullptr) return NxSuccess;
  // The test keeps an unsigned 0 from wrapping; a handle whose count is already 0 is closed.
  if (*refCount > 0) --*refCount;
  if (*refCount == 0) {
    resource->loader->close(resource->library);
    ramFree(resource);
    *handle = nullptr;
  }
  return NxSuccess;
}

std::size_t bosResourceText(const BosResource* library, std::uint16_t id, const char** text) {
  *text = "";
  if (library == nullptr) return 0;
  // The generator writes the entries sorted by id.
  const DrvResourceEntry* entries = library->table->entries;
  std::uint32_t low = 0;
  std::uint32_t high = library->table->count;
  // The id can only lie in [low, high). With ids 10, 20, 30, 40, a search for 25 tries 30, then
  // 20, and ends at low = high = 2.
  while (low < high) {
    std::uint32_t mid = low + (high - low) / 2;
    if (entries[mid].id == id) {
      // A null text counts as absent: the caller gets "" and length 0.
      if (entries[mid].text == nullptr) return 0;
      *text = entries[mid].text;
      return entries[mid].length;
    }
    if (entries[mid].id < id) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return 0;
}

std::size_t bosGetString(const BosResource* library, std::uint16_t id, char* buffer,
                         std::size_t bufferSize) {
  if (buffer == nullptr || bufferSize == 0) return 0;
  const char* text = nullptr;
  std::size_t length = bosResourceText(library, id, &text);
  // A text of 12 bytes in a buffer of 8 is cut to 7, and 7 is returned.
  if (length >= bufferSize) length = bufferSize - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

namespace {

// The utility library's resource library and its reference count.
BosResource* utilResource = nullptr;
std::uint32_t utilResourceRefs = 0;

}  // namespace

// dladdr finds a library by any address inside it, so the function's own address serves as the
// module.
BosModule bosUtilModule() { return reinterpret_cast<BosModule>(&bosUtilModule); }

NxStatus bosLoadUtilResources() {
  return bosLoadResourceDLL(bosUtilModule(), 0, &utilResource, &utilResourceRefs);
}

void bosFreeUtilResources() { bosFreeResourceDLL(&utilResource, &utilResourceRefs); }

const BosResource* bosUtilResources() { return utilResource; }

std::size_t winGetString(char* buffer, std::size_t bufferSize, std::uint16_t id) {
  return bosGetString(utilResource, id, buffer, bufferSize);
}

namespace {

// mdsPerTaskInit and mdsPerTaskTerm take and release the utility library's reference.
void takeUtilResources() { bosLoadUtilResources(); }
void releaseUtilResources() { bosFreeUtilResources(); }

// The comma expression gives the initialiser a value, so the hooks are registered while this
// file's statics are initialised. After a failed load the handle is null: texts read as empty and
// the release does nothing.
[[maybe_unused]] const bool resourceHooksSet =
    (mdsSetResourceLibraryHooks(&takeUtilResources, &releaseUtilResources), true);

}  // namespace
