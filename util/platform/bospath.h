// Building, completing and splitting POSIX paths.
//
// Paths use "/" only; there are no drive letters, and the letters of a name are never changed
// (file names are case-sensitive). Every function that writes a path is told the size of its
// buffer: a result that does not fit posts 1524 (name too long) with the name and returns
// NxFailure, leaving the buffer's previous text in place; nothing is ever cut or overrun.
// Characters are stepped by strCharLength where a position inside a name matters; "/" and "."
// are never trail bytes of the supported double-byte code pages.
#pragma once

#include <cstddef>

#include "export.h"
#include "memory/ram.h"

// Copies name into out[outSize] as the system will see it (on Linux: unchanged; `upcase` has no
// effect, since volumes keep and distinguish case). 1 when a pointer is null or the name does
// not fit (nothing posted).
DRVUTIL_API NxStatus applyOEMConvert(const char* name, char* out, std::size_t outSize, int upcase);

// Makes path[pathSize] absolute in place: a relative path is put behind the current directory;
// then "." components and repeated slashes are dropped and each ".." removes the component
// before it (the root's ".." is the root), by the text alone without following links. A
// trailing slash stays. `oem` has no effect.
DRVUTIL_API NxStatus bosfpath(char* path, std::size_t pathSize, int oem);

// Builds a full path in out[outSize]: name when it is absolute, else defaultDir (when given and
// not empty), a "/" unless it ends with one, and name. Trailing white space is removed, then a
// trailing "." unless another "." comes before it. When defaultExt is given and the last
// component has no ".", "." and defaultExt are appended. The result is made absolute with
// bosfpath.
DRVUTIL_API NxStatus bospath(char* out, std::size_t outSize, const char* defaultDir,
                             const char* name, const char* defaultExt);

// Longest name and extension that bosParseName delivers, in bytes.
constexpr std::size_t BOS_NAME_MAX = 128;
constexpr std::size_t BOS_EXT_CHARS = 3;

// Splits path in place: the name begins behind the last "/" and ends at its first "." (by
// characters); up to 3 characters behind that "." go to extOut, the rest is dropped; path keeps
// the directory with its trailing "/" (or becomes empty). A name longer than 128 bytes, or than
// nameSize - 1, is cut at a character boundary; with postLong non-zero 1524 is posted with the
// name and the result is NxFailure (the outputs are still written). extOut is cut the same way
// to extSize - 1 (10 bytes of room hold any 3 characters). Both sizes must be at least 1.
DRVUTIL_API NxStatus bosParseName(char* path, char* nameOut, std::size_t nameSize, char* extOut,
                                  std::size_t extSize, int postLong);

// Removes the current directory from the front of path when path lies below it: with the
// current directory "/a", "/a/b/c.txt" becomes "b/c.txt"; "/x/y" and "/a2/z" stay as they are.
// When the current directory cannot be read the path stays.
DRVUTIL_API void bosmpath(char* path);
