// The calling thread's current error list, and posting errors by message number.
//
// Failures are reported by posting a record on the calling thread's current error list (the
// per-thread slot PTH_ERROR_LIST) and returning NxFailure. During an ODBC call the framework
// installs the handle's list; code that runs outside a call (library load, worker threads, tests)
// may find no list installed, and then every function here is a safe no-op: getters answer null
// or 0, and posting functions return the static dummy record, on which a chain of << does
// nothing. Posting never fails outward and the memory error needs no allocation.
//
// The first-error rule: a list made with keep-all off keeps warnings freely but at most one
// error; a later error (with its parameters) vanishes into the dummy record.
//
// Each thread uses only its own current list; the lists themselves are not locked.
#pragma once

#include <cstdint>

#include "platform/bosres.h"
#include "errors/nxerror.h"

class DRVUTIL_API NxErrorKeeper {
 public:
  // Installs `list` as the calling thread's current list; the list remembers the one it
  // replaces. Nothing happens when the thread has no record (no memory).
  static void setErrorList(NxErrorList* list);
  // The same with the calling thread's PTH_ERROR_LIST slot already at hand (null: nothing done).
  static void setErrorListAt(NxErrorList* list, void** slot) {
    if (slot == nullptr || list == nullptr) return;
    list->m_previous = static_cast<NxErrorList*>(*slot);
    list->m_slotAddress = slot;
    *slot = list;
  }
  // Makes the previous list current again and returns the list that was current (null if none).
  static NxErrorList* giveUpErrorList();
  // The current list, null when none is installed.
  static NxErrorList* currentList();
  // The owner of the current list (null without a list).
  static void* getOwnerOfList();

  // The current list's getLastError; null without a list.
  static NxError* getLastError();
  // Message number and native code of the last error; 0 when there is none.
  static std::uint16_t getLastErrorNumber();
  static std::int32_t getLastNativeError();
  // Type 1 makes the last error a warning, any other an error; nothing without a last error.
  static void setLastErrorType(ErrorType type);

  // Adds a record made by the current list's allocError and returns the record to continue
  // with: the dummy error when the list already holds an error and keeps only the first (the
  // record is deleted), when the record is null (its allocation failed; the out-of-memory flag
  // is then set, so the failure still shows), or when there is no current list (the record is
  // deleted); otherwise the record itself.
  static NxError& addError(NxError* error);
  // Appends the text to the last error and sets its parameter counter back to 0, so that the
  // markers of the appended text are filled, from the first, by the following <<. Returns the
  // last error (the dummy error when there is none).
  static NxError& appendTextToLastError(const char* text);
  // Removes the last record and deletes it unless it is static.
  static void clearLastError();
  // Lets the memory error stand in for the last error, allocating nothing. With keep-all off a
  // list that holds an error loses its last record first.
  static void addMemoryError();
  // The current list's dummy error, or the static one without a list.
  static NxError& getDummyError();
};

// Posts a record with the server's or the system's own text, kept verbatim.
DRVUTIL_API NxError& addDatabaseError(std::uint16_t number, std::int32_t nativeError,
                                      const char* text, ErrorType type);

// Room of the buffer a message text is loaded into: 255 bytes and a NUL.
constexpr std::size_t ERR_MESSAGE_BUFFER = 256;

// Posts message `id` of the given resource library (an error; empty text when the library or the
// id is missing); chain << to fill the text's parameters. Each library posts through these with
// its own resource library.
DRVUTIL_API NxError& errPostMessageFrom(const BosResource* library, std::uint16_t id);
// Appends message `id` of the library to the last error (appendTextToLastError).
DRVUTIL_API NxError& errAppendMessageFrom(const BosResource* library, std::uint16_t id);

// The same with the utility library's own resource library.
DRVUTIL_API NxError& errPostMessage(std::uint16_t id);
DRVUTIL_API NxError& errAppendMessage(std::uint16_t id);
