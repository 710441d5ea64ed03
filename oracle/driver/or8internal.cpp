// Server cursors of the driver's own: session settings, option changes, dictionary queries.
#include <chrono>
#include <cstring>
#include <thread>

#include "or8conn.h"
#include "ttc_server.h"
#include "ttc_statement.h"

NxStatus releaseInternalCursor(TTCStatement** slot) {
  TTCStatement* cursor = *slot;
  if (cursor == nullptr) return NxSuccess;
  if (cursor->cancelCursor() != 0 || cursor->closeCursor() != 0) return NxFailure;
  delete cursor;
  *slot = nullptr;
  return NxSuccess;
}

NxStatus Or8Connection::openInternalCursor(TTCStatement** slot) {
  NxLockGuard guard(m_internalCursorLock);
  *slot = new TTCStatement();
  if (*slot == nullptr) {
    addOdbcError(61);
    return NxFailure;
  }
  if ((*slot)->openCursor(m_session) != 0) {
    postErrors();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus Or8Connection::runInternalSql(TTCStatement* cursor, const char* text, std::uint32_t count,
                                       std::uint32_t mode) {
  // A would-block result pauses asyncSleepTime ms (checkStatus) and repeats the step.
  TTCStatus result = 0;
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  do {
    result = checkStatus(cursor->prepare(text, length));
  } while (result == OR8_WOULD_BLOCK);
  if (result == 0) {
    do {
      result = checkStatus(cursor->execute(count, mode));
    } while (result == OR8_WOULD_BLOCK);
  }
  return result == 0 ? NxSuccess : NxFailure;
}

NxStatus Or8Connection::executeInternalSql(TTCStatement** slot, const char* text, int execute,
                                           int keepOpen) {
  NxStatus status = openInternalCursor(slot);
  if (status == NxSuccess) {
    const std::uint32_t mode =
        execute != 0 ? TTCStatement::MODE_COMMIT : TTCStatement::MODE_DESCRIBE_ONLY;
    const std::uint32_t count = execute != 0 && keepOpen == 0 ? 1 : 0;
    status = runInternalSql(*slot, text, count, mode);
  }
  if (keepOpen == 0 || status != NxSuccess) {
    if (releaseInternalCursor(slot) != NxSuccess) {
      // The caller's slot is a temporary one: the object goes in any case.
      postErrors();
      delete *slot;
      *slot = nullptr;
      status = NxFailure;
    }
  }
  return status;
}
