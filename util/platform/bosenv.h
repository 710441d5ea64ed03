// The environment, the machine and user names, the process id.
//
// All functions may be called from any thread; none keeps a shared buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "export.h"
#include "memory/ram.h"

// A copy of the value of environment variable `name`, owned by the caller (free it with
// ramFree); null when the variable is unset or empty, or when no memory is left (the memory
// error is then posted).
DRVUTIL_API char* bosGetEnv(const char* name);

// The machine's host name (gethostname) in buf, which holds len + 1 bytes: a longer name is cut
// to its first len bytes, and a NUL is written behind what was copied. 0, with nothing written,
// for a null buf or a len of 0; 1 when the system call fails (nothing posted).
DRVUTIL_API int bosGetMachineName(char* buf, std::size_t len);

// The name of the process's effective user, the same way: the user's password-database entry;
// when the user has none (as in containers that run an id without an entry), the value of $USER
// when it is set and not empty, else the numeric user id as decimal text. 1 when the entry
// cannot be read for another reason (nothing posted).
DRVUTIL_API int bosGetHostUser(char* buf, std::size_t len);

// The current process id.
DRVUTIL_API void bostskid(std::uint32_t* out);

// There is no message queue to ask for an Escape key: always 0.
DRVUTIL_API int bosabort();

// Internal to the utility library: the home directory of the effective user from the password
// database, in out[outSize]. NxFailure (nothing posted) when there is none or it does not fit.
NxStatus bosUserHomeDirectory(char* out, std::size_t outSize);
