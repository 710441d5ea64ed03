// The names of this process, machine and user that a session tells the server: in the connect
// descriptor and again at logon.
//
// They stand in for the operating-system layer's module-path, machine-name and user-name
// queries and may move there. Each fills `buffer` of `size` bytes with a NUL-terminated text cut
// to size - 1 bytes; none posts anything.
#pragma once

#include <sys/types.h>

#include <cstddef>

// The file name of the running executable (the part behind the last "/" of /proc/self/exe's
// target). 0, or 1 (and an empty text) when the link cannot be read or the buffer is empty.
int ttcGetProgramName(char* buffer, std::size_t size);

// The machine's host name as the system gives it. 0, or 1 when it cannot be obtained or the
// buffer is empty.
int ttcGetMachineName(char* buffer, std::size_t size);

// The effective user's login name from the user database; without an entry (a container's
// uid), $USER when it is set and not empty; else the numeric uid. 0, or 1 for an empty buffer.
int ttcGetHostUser(char* buffer, std::size_t size);

// The choice ttcGetHostUser makes, given what it found: the user database's name (null when
// there is no entry), the value of $USER (null when unset) and the uid.
int ttcChooseHostUser(const char* databaseName, const char* environmentName, uid_t uid,
                      char* buffer, std::size_t size);
