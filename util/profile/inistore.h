// INI files, and the store that keeps registry-style keys in INI files.
//
// An INI file holds sections ("[name]") of entries ("key=value"); lines whose first non-blank
// character is ";" or "#" are comments. Section and key names are matched without regard to
// case and to blanks around them; only the first section of a name is read or changed (deleting
// a section removes every section of the name). Values lose the blanks around them and one pair
// of enclosing quotes ("..." or '...'); a value written here that would lose anything that way
// is written enclosed in double quotes, so every value reads back exactly as written.
//
// Registry keys live in per-root directories:
// - the user root: $DRV_USER_CONFIG_DIR, else $XDG_CONFIG_HOME/pelmor, else ~/.config/pelmor
//   ($HOME, else the password database's home directory);
// - the machine root: $DRV_SYSTEM_CONFIG_DIR, else /etc/pelmor.
// (Each variable counts only when it holds an absolute path.) A key path "A\B\C" becomes the
// file <root>/registry/a/b/c/subkeys.ini (components folded to lower-case ASCII, since registry
// names ignore case); the subkeys of that key are the file's sections, their values its entries.
// A subkey "S\T" of the key is the section "S\T" of the same file. A plain INI file named without
// a directory lives in the user root.
//
// Access to one file is serialised between threads and processes with flock: readers share the
// file, a writer holds it alone while it reads and changes it. A writer never rewrites a file in
// place: the new text goes into a temporary file beside it with the old file's permission bits,
// is flushed to disk and renamed over the old one, so that a crash or a full disk at any moment
// leaves the old file whole (or the new one), and a symbolic link to the file stays one. Nothing
// here posts an error: failures show in the results only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

enum IniRoot : int { INI_ROOT_USER = 0, INI_ROOT_MACHINE = 1 };

// The root directory in out[outSize]; NxFailure when it cannot be found or does not fit.
DRVUTIL_API NxStatus iniRootDirectory(IniRoot root, char* out, std::size_t outSize);

// The file of a key path (components separated by "\", a trailing "\" allowed) in out[outSize].
// NxFailure for a component "." or "..", or one holding "/", and when the path does not fit.
DRVUTIL_API NxStatus iniKeyFile(IniRoot root, const char* keyPath, char* out, std::size_t outSize);

// The file of a plain INI file name: an absolute name as it is, any other name below the user
// root. NxFailure when the root cannot be found or the path does not fit.
DRVUTIL_API NxStatus iniPlainFile(const char* name, char* out, std::size_t outSize);

// How a file that a write creates is made: its permission bits, and whether missing parent
// directories are made too (with dirMode).
struct IniCreate {
  unsigned fileMode;
  bool makeDirectories;
  unsigned dirMode;
};

// Reads from the INI file at `path` (a missing or unreadable file reads as empty), in the form
// of the Windows profile functions; `defaultValue` null counts as "".
// - section and key given: the value, else the default; cut to outLen - 1 bytes and
//   NUL-terminated. The result is its length.
// - section given, key null or empty: the section's key names; section null or empty: the
//   section names (with topLevelSections, the part of each name before its first "\", each once).
//   Each name is followed by a NUL and the list by a second one; the result is the list's length
//   without the final NUL. A list that does not fit is cut to outLen - 2 bytes and ended with two
//   NULs, and the result is outLen - 2. An empty list gives the default as above.
// outLen 0 writes nothing and gives 0; outLen 1 gives an empty text.
DRVUTIL_API std::int32_t iniGetString(const char* path, const char* section, const char* key,
                                      const char* defaultValue, char* out, std::int32_t outLen,
                                      bool topLevelSections);

// Sets key to value (which may be empty) in the section, making the section when it is missing
// (at the end of the file) and the file when it is missing. NxFailure when the file cannot be
// written, or for names and values that an INI file cannot hold: an empty section or key, a
// line break anywhere, "]" in the section name, "=" in the key or a key beginning with "[",
// ";" or "#".
DRVUTIL_API NxStatus iniSetValue(const char* path, const char* section, const char* key,
                                 const char* value, const IniCreate& create);

enum IniDeleteResult : int {
  INI_DELETED = 0,
  INI_NO_SECTION = 1,  // the section (or the file) does not exist
  INI_NO_VALUE = 2,    // the section exists, the key does not
  INI_WRITE_FAILED = 3
};

// Removes the key from the section.
DRVUTIL_API IniDeleteResult iniDeleteValue(const char* path, const char* section, const char* key);

// True when an INI file can hold the names and the value as iniSetValue writes them (a null key
// or value, which deletes rather than writes, always can). Internal to the library: the writers
// of other INI files (the installer library's) are held to the same rules.
bool iniCanHold(const char* section, const char* key, const char* value);

// Copies text into out[outLen] cut to outLen - 1 bytes and NUL-terminated (nothing for an
// outLen of 0 or less); returns the bytes copied. Null text counts as "". Internal to the library.
std::int32_t iniCopyCut(const char* text, char* out, std::int32_t outLen);

// Removes every section of the name, with withSubsections also every section named
// "<section>\...". A section that does not exist is not an error; NxFailure only when the file
// cannot be rewritten.
DRVUTIL_API NxStatus iniDeleteSection(const char* path, const char* section, bool withSubsections);

#if DRV_TEST_HOOKS
// Tests: called by every rewrite once the new text is complete on disk in `tempPath`, just
// before it is renamed over `path`; null removes the hook. A hook that ends the process there
// shows what a crash between the write and the rename leaves.
using IniRenameHook = void (*)(const char* tempPath, const char* path);
DRVUTIL_API void iniTestSetRenameHook(IniRenameHook hook);
#endif
