// Messages of the operating-system layer, and the mapping of system error numbers onto them.
//
// The numbers are messages of the utility library (resources/drvutil.txt). System errors are
// mapped by their meaning (the errno names), never by their numeric values.
#pragma once

#include <cstdint>

#include "export.h"
#include "memory/ram.h"

enum BosMessage : std::uint16_t {
  BOS_MSG_CREATE_FAILED = 1501,  // "%s1": the file name
  BOS_MSG_DELETE_FAILED = 1502,  // "%s1"
  BOS_MSG_NO_MEMORY = 1503,
  BOS_MSG_CHDIR_FAILED = 1504,  // "%s1": the directory
  BOS_MSG_NOTHING_WRITTEN = 1506,
  BOS_MSG_BAD_HANDLE = 1507,
  BOS_MSG_ACCESS_DENIED = 1508,  // "%s1"
  BOS_MSG_NO_SUCH_FILE = 1509,   // "%s1"
  BOS_MSG_LOCK_CONFLICT = 1512,
  BOS_MSG_NAME_TOO_LONG = 1524,   // "%s1": the name
  BOS_MSG_OPEN_FAILED = 30040,    // "%s1"
  BOS_MSG_IO_ERROR = 30041,       // "%s1"
  BOS_MSG_RENAME_FAILED = 30042,  // "%s1" old name, "%s2" new name
  BOS_MSG_TOO_MANY_FILES = 30045
};

// The message for a system error number of a handle operation:
//   ENOENT 1509, EBADF 1507, ENOMEM 1503, EACCES and EPERM 1508, EMFILE and ENFILE 30045,
//   EDEADLK 1512, ENAMETOOLONG 1524, anything else 30041.
DRVUTIL_API std::uint16_t bosMessageForErrno(int error);

// Posts the message for `error` with `name` (null counts as "") as its parameter where the
// message has one, and returns NxFailure.
DRVUTIL_API NxStatus bosPostErrno(int error, const char* name);
