/*
 * Translates errno values into the library's message numbers and posts them. Since bosPostErrno
 * returns NxFailure itself, a caller can report and fail in one return statement.
 */
#include "platform/boserror.h"

#include <cerrno>

#include "errors/err.h"

std::uint16_t bosMessageForErrno(int error) {
  switch (error) {
    case ENOENT:
      return BOS_MSG_NO_SUCH_FILE;
    case EBADF:
      return BOS_MSG_BAD_HANDLE;
    case ENOMEM:
      return BOS_MSG_NO_MEMORY;
    case EACCES:
    case EPERM:
      return BOS_MSG_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
      return BOS_MSG_TOO_MANY_FILES;
    case EDEADLK:
      return BOS_MSG_LOCK_CONFLICT;
    case ENAMETOOLONG:
      return BOS_MSG_NAME_TOO_LONG;
    default:
      return BOS_MSG_IO_ERROR;
  }
}

NxStatus bosPostErrno(int error, const char* name) {
  const std::uint16_t id = bosMessageForErrno(error);
  NxError& record = errPostMessage(id);
  // Of the messages the mapping can yield, these four take a name; for the others the name is
  // dropped.
  switch (id) {
    case BOS_MSG_NO_SUCH_FILE:
    case BOS_MSG_ACCESS_DENIED:
    case BOS_MSG_NAME_TOO_LONG:
    case BOS_MSG_IO_ERROR:
      record << (name != nullptr ? name : "");
      break;
    default:
      break;
  }
  return NxFailure;
}
