// Profile strings: sections, keys and values of the profile files every library reads, with the
// semantics of the Windows private-profile functions.
//
// Where a profile lives is decided by its file name (the part behind the last "/"):
// - ODBC.INI and ODBCINST.INI: unixODBC's installer library (libodbcinst.so.2, loaded on first
//   use), which finds the user's and the system's odbc.ini and odbcinst.ini the way the Driver
//   Manager does (ODBCINI, ODBCSYSINI, ODBCINSTINI). When the library or its functions are
//   missing, the registry store below takes over with the row's key.
// - The other names of the redirection table (CONTROL.INI, PORTLINK.INI, PORTINST.INI,
//   RLXPL15.INI, NXLIB.INI, Quillbark.INI): registry keys kept by the INI-file store of
//   inistore.h, each name under its root and key prefix. A name selects a row when it occurs in
//   the list of these names (case-sensitive) exactly where a listed name begins, so "ODBC"
//   selects ODBC.INI, while "INI" or "INST.INI" select nothing.
// - With flag non-zero, a name beginning "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER" that holds
//   a "\" names a registry key: the root, then the key path behind the first "\" (the sections
//   are its subkeys).
// - Any other name is a plain INI file, read and written directly: an absolute path as it is,
//   any other name (WIN.INI for a null or empty one) in the user's configuration directory (the
//   user root of inistore.h), where Windows would have used its own directory.
//
// Neither function posts an error. Loading and releasing the installer library, and the calls
// into it, are serialised by nxInstallerLock(); the files are serialised by inistore.h.
#pragma once

#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// The profile value of key in section, else defaultValue (null counts as ""), cut to outLen - 1
// bytes and NUL-terminated; with key null or empty the section's key names, with section null
// or empty the section names, as NUL-separated lists ended by a second NUL (a list that does not
// fit is cut to outLen - 2 bytes, and the result is outLen - 2). Returns the number of bytes
// placed in out without the terminating NUL. Through the installer library the result is the
// library's own (never below 0).
DRVUTIL_API std::int32_t ntGetProfileString(const char* section, const char* key,
                                            const char* defaultValue, char* out,
                                            std::int32_t outLen, const char* fileName, int flag);

// Writes value for key in section. For registry keys (the table's rows and HKEY_ names), a null
// or empty value deletes the key (1 when the section exists without it), and a null or empty key
// deletes the section with all sections below it ("<section>\..."). For plain INI files a null
// value deletes the key and a null key the section; an empty value is stored as empty. NxFailure
// when the write fails, for an empty section, and for names or values an INI file cannot hold
// (line breaks, see iniSetValue), through the installer library as well.
DRVUTIL_API NxStatus ntWriteProfileString(const char* section, const char* key, const char* value,
                                          const char* fileName, int flag);

// Writes values[i] under keys[i] in section for each of the `count` pairs, as ntWriteProfileString
// does, all of them or none: every name and value is checked first, so that one the file cannot
// hold writes nothing; the writes run under the installer library's lock, so that no other write
// through this library comes between them; and when a write fails, the keys written before it
// get back their earlier values (or their absence). Earlier values are kept up to 4095 bytes.
// NxFailure when the group was not written; `failed` (when given) is then set to the index of
// the pair that could not be written, else -1.
DRVUTIL_API NxStatus ntWriteProfileStrings(const char* section, const char* const* keys,
                                           const char* const* values, int count,
                                           const char* fileName, int flag, int* failed = nullptr);

// Releases the installer library; the next access loads it again. Registered as the library's
// process-detach step for the installer.
DRVUTIL_API void unloadOdbcInst();

#if DRV_TEST_HOOKS
// Tests: releases the installer library and makes later loads use `name` (null: the standard
// libodbcinst.so.2), so that a missing library can be simulated.
DRVUTIL_API void ntTestSetInstallerLibrary(const char* name);
// True while the installer library is loaded.
DRVUTIL_API bool ntTestInstallerLoaded();
// Makes the n-th following call of ntWriteProfileString (counting from 1, on any thread) fail
// without writing; 0 clears it.
DRVUTIL_API void ntTestFailWrite(int n);
#endif
