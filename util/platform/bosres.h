// Module paths and companion resource libraries.
//
// A module is one of the system's shared libraries, named by any address inside it (Linux has no
// module handles; dladdr finds the file the address belongs to). Each library libX.so keeps its
// message texts in a companion libXR.so (see bosrestab.h), looked up first in the library's own
// directory, then by bare name through the system's library search. Several environments share
// one loaded copy through a reference count that the owner keeps beside the handle.
//
// Texts are found by 16-bit id; a missing library or id yields an empty text, never an error.
// Nothing here locks: each owner takes and releases its reference on one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// An address inside the module: a function or object of the library.
using BosModule = const void*;

// Room for a path, its terminator included. Longer paths are refused, never cut.
constexpr std::size_t BOS_MAX_PATH = 4096;

// Splits `path` at its last '/': the part before it (without the slash) goes to `directory`,
// the part behind it to `fileName`, each only when its pointer is not null and NUL-terminated in
// its buffer of the given size. A path without '/', with nothing behind the last one, or with a
// part longer than its buffer gives NxFailure; the buffers are then unspecified.
DRVUTIL_API NxStatus bosSplitModulePath(const char* path, char* directory,
                                        std::size_t directorySize, char* fileName,
                                        std::size_t fileNameSize);

// The full path of the file the module was loaded from (the file dladdr reports for it, made
// absolute) into `path` of `size` bytes. NxFailure when the address lies in no loaded file, the
// file cannot be resolved, or the path does not fit.
DRVUTIL_API NxStatus bosModuleFileName(BosModule module, char* path, std::size_t size);

// The module's file name and directory (bosSplitModulePath of the file dladdr reports for it).
// NxFailure when the address lies in no loaded file or the path does not split.
DRVUTIL_API NxStatus getDllFileNameAndDirectory(BosModule module, char* directory,
                                                std::size_t directorySize, char* fileName,
                                                std::size_t fileNameSize);

// The companion's file name for a module file name: the name up to its ".so" suffix (which may
// carry a version, "libX.so.1.2"), else up to its last dot (not the first character), followed by
// "R.so": "libdrvutil.so" and "libdrvutil.so.1.0" give "libdrvutilR.so", "a.b.dll" gives
// "a.bR.so". With `shorten` non-zero the last character before the suffix is dropped as well.
// NxFailure when the name has no such dot, nothing would be left, or `out` is too small.
DRVUTIL_API NxStatus bosResourceLibraryName(const char* fileName, int shorten, char* out,
                                            std::size_t outSize);

// Opens libraries for bosLoadResourceDLL. The default opens files with dlopen (RTLD_NOW,
// RTLD_LOCAL); tests supply their own to watch the search order. An instance used to load a
// resource library must outlive that library's last bosFreeResourceDLL.
class DRVUTIL_API BosLibraryLoader {
 public:
  virtual ~BosLibraryLoader();
  // The library at `path` (a full path, or a bare name for the system's search); null when it
  // cannot be opened.
  virtual void* open(const char* path);
  // The address of an exported symbol, null when absent.
  virtual const void* symbol(void* library, const char* name);
  virtual void close(void* library);

  // The dlopen loader.
  static BosLibraryLoader& system();
};

// A loaded resource library (opaque).
struct BosResource;

// Takes a reference to the module's companion resource library.
// - The module's path is found first; when it cannot be, NxFailure and nothing changes.
// - When *refCount is above 0, it is raised and NxSuccess returned; *handle stays.
// - Otherwise *handle becomes null and the companion is opened by full path (the module's
//   directory), then by bare name; a file that opens but carries no valid string table is
//   closed again and counts as not found. When one is found, *handle takes it, *refCount becomes
//   1 and the result is NxSuccess; else (also when memory runs out) NxFailure with *handle null.
// Nothing is posted: a missing resource library only means empty texts.
DRVUTIL_API NxStatus bosLoadResourceDLL(BosModule module, int shorten, BosResource** handle,
                                        std::uint32_t* refCount,
                                        BosLibraryLoader* loader = nullptr);

// Drops one reference: with a null *handle nothing happens; otherwise *refCount goes down and,
// when it reaches 0, the library is closed and *handle set to null. Always NxSuccess.
DRVUTIL_API NxStatus bosFreeResourceDLL(BosResource** handle, std::uint32_t* refCount);

// The text of string `id` of a resource library: its address (NUL-terminated, valid while the
// library stays loaded) and its length in bytes. A null library or an absent id gives "" and 0.
DRVUTIL_API std::size_t bosResourceText(const BosResource* library, std::uint16_t id,
                                        const char** text);

// Copies the text of string `id` into `buffer` of `bufferSize` bytes, cut to bufferSize - 1
// bytes and NUL-terminated; returns the bytes copied. An absent library or id stores an empty
// text and returns 0; a zero-sized buffer is left alone.
DRVUTIL_API std::size_t bosGetString(const BosResource* library, std::uint16_t id, char* buffer,
                                     std::size_t bufferSize);

// The utility library's own resource library, taken by mdsPerTaskInit and released by
// mdsPerTaskTerm (the first reference loads it, the last frees it).
DRVUTIL_API NxStatus bosLoadUtilResources();
DRVUTIL_API void bosFreeUtilResources();
// The utility library's resource library, null while it is not loaded.
DRVUTIL_API const BosResource* bosUtilResources();
// An address inside drvutil, for the functions that want the utility library's module.
DRVUTIL_API BosModule bosUtilModule();

// The text of string `id` of the utility library's resource library, as bosGetString.
DRVUTIL_API std::size_t winGetString(char* buffer, std::size_t bufferSize, std::uint16_t id);
