// The program name that a session tells the server, in the connect descriptor and again at
// logon. The machine and operating-system user names come from the operating-system layer
// (bosGetMachineName, bosGetHostUser); it has no query for the running executable's name.
#pragma once

#include <cstddef>

// The file name of the running executable (the part behind the last "/" of /proc/self/exe's
// target) in `buffer` of `size` bytes, NUL-terminated and cut to size - 1 bytes. 0, or 1 (and an
// empty text) when the link cannot be read; 1 with nothing written for a null or empty buffer.
// Posts nothing.
int ttcGetProgramName(char* buffer, std::size_t size);
