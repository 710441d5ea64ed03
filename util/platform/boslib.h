// Loading shared libraries by name and finding their functions.
#pragma once

#include <cstddef>

#include "export.h"
#include "memory/ram.h"

// Opens a library (dlopen, symbols bound now and kept local) and returns its handle, or null.
// versioned 0: `name` as given (a path, or a bare name for the system's library search).
// versioned non-zero: "lib" + name + "10.so" in the utility library's own directory, the Linux
// form of the versioned library name; null when that path cannot be formed.
// Nothing is posted.
DRVUTIL_API void* bosLoadLibrary(const char* name, int versioned);

// The address of an exported symbol of a loaded library; null when it is absent.
DRVUTIL_API void* bosGetProcAddress(void* library, const char* symbol);

// Releases a handle of bosLoadLibrary; null is ignored.
DRVUTIL_API void bosFreeLibrary(void* library);

// Appends "10" to a library base name in name[nameSize]; 1524 when it does not fit.
DRVUTIL_API NxStatus bosdllname(char* name, std::size_t nameSize);
