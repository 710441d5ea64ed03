// Directories: the current directory, searching a directory for names, listing subdirectories.
//
// Search cursors: the caller starts with a null cursor and calls again with the same cursor for
// each next entry; at the end the function frees its state and sets the cursor back to null. A
// caller that stops early releases the state with bosFindEnd. Entries come in the order the
// directory lists them. Names are never changed in case.
#pragma once

#include <cstddef>

#include "export.h"
#include "memory/ram.h"

struct BosFind;  // the state of one search (opaque)

// The next name (without directory) matching a pattern such as "/dir/*.txt" or "*.ini" (a
// pattern without "/" searches the current directory; "*" and "?" and "[...]" as in fnmatch,
// a leading "." matched by wildcards as well; "*.*" matches every name). The first call reads
// the pattern from nameInOut; each call writes the next name over it. At the end the cursor is
// null and the buffer unchanged. NxFailure when memory runs out, or when a name does not fit in
// nameSize bytes (1524; the search is ended). A directory that cannot be opened simply ends the
// search.
DRVUTIL_API NxStatus bosFindFiles(BosFind** cursor, char* nameInOut, std::size_t nameSize);

// The next subdirectory name of the current directory ("." skipped, ".." returned); an empty
// out at the end. Errors as for bosFindFiles.
DRVUTIL_API NxStatus bosGetDirectoryNames(BosFind** cursor, char* out, std::size_t outSize);

// Drive letters do not exist here: the listing is empty at once (out becomes "", the cursor
// stays null).
DRVUTIL_API NxStatus bosGetFileSystems(BosFind** cursor, char* out, std::size_t outSize);

// Ends a search early and frees its state; a null cursor is left alone.
DRVUTIL_API void bosFindEnd(BosFind** cursor);

// The current directory in buf[bufSize], with a trailing "/" when withSlash is non-zero and it
// has none. A directory that does not fit posts 1524 (with as much of it as a message holds).
DRVUTIL_API NxStatus bosgtcwd(char* buf, std::size_t bufSize, int withSlash);

// Changes the current directory (of the whole process); failure posts 1504 with the path.
DRVUTIL_API NxStatus bosstcwd(const char* path);
