/*
 * Posts, changes and removes error records on the list found in the calling thread's slot. Lists
 * form a stack linked through m_previous: installing one pushes it, giving it up pops it. A post
 * asks the current list for a record and hands it to addError, which either stores it or disposes
 * of it and returns a dummy, so callers can chain << without checking.
 */
#include "errors/err.h"

#include "threads/mds.h"

namespace {

NxErrorList* current() { return static_cast<NxErrorList*>(mdsGetPerThreadData(PTH_ERROR_LIST)); }

// Deletes a record that the caller handed over, unless it is static.
void discard(NxError* error) {
  if (error != nullptr && !error->isStatic()) delete error;
}

bool holdsError(ErrorsMix mix) { return mix == ErrorsMixBoth || mix == ErrorsMixErrors; }

}  // namespace

void NxErrorKeeper::setErrorList(NxErrorList* list) {
  setErrorListAt(list, mdsGetPerThreadDataAddress(PTH_ERROR_LIST));
}

NxErrorList* NxErrorKeeper::giveUpErrorList() {
  // The slot address is null when the thread has no record; a null slot value means that no list
  // is installed.
  void** slot = mdsGetPerThreadDataAddress(PTH_ERROR_LIST);
  if (slot == nullptr || *slot == nullptr) return nullptr;
  auto* list = static_cast<NxErrorList*>(*slot);
  *slot = list->m_previous;
  list->m_previous = nullptr;
  return list;
}

NxErrorList* NxErrorKeeper::currentList() { return current(); }

void* NxErrorKeeper::getOwnerOfList() {
  NxErrorList* list = current();
  return list != nullptr ? list->owner() : nullptr;
}

NxError* NxErrorKeeper::getLastError() {
  NxErrorList* list = current();
  return list != nullptr ? list->getLastError() : nullptr;
}

std::uint16_t NxErrorKeeper::getLastErrorNumber() {
  NxError* error = getLastError();
  return error != nullptr ? error->messageNumber() : 0;
}

std::int32_t NxErrorKeeper::getLastNativeError() {
  NxError* error = getLastError();
  return error != nullptr ? error->nativeError() : 0;
}

void NxErrorKeeper::setLastErrorType(ErrorType type) {
  NxError* error = getLastError();
  if (error != nullptr) error->setType(type);  // the static records ignore it
}

NxError& NxErrorKeeper::addError(NxError* error) {
  NxErrorList* list = current();
  if (list == nullptr) {
    discard(error);
    return errDummyError();
  }
  // Only the records already held count, so a warning posted after an error is dropped too.
  // getErrorsMix moves the list's cursor, so posting during a getNextNode walk loses its place.
  if (holdsError(list->getErrorsMix()) && !list->keepAll()) {
    discard(error);
    return list->getDummyError();
  }
  // A null record comes from a failed allocError. This test follows the first-error check, so a
  // list that already keeps its one error does not get the out-of-memory flag.
  if (error == nullptr) {
    addMemoryError();
    return list->getDummyError();
  }
  // On failure the list has not taken the record, so it is still ours to delete.
  if (list->add(error) != NxSuccess) {
    discard(error);
    addMemoryError();
    return list->getDummyError();
  }
  return *error;
}

NxError& NxErrorKeeper::appendTextToLastError(const char* text) {
  NxError* error = getLastError();
  if (error == nullptr) return getDummyError();
  // While the out-of-memory flag is set, the last error is the static memory error, which takes no
  // text.
  if (error->isStatic()) return *error;
  error->appendText(text);
  error->resetParamCount();
  return *error;
}

void NxErrorKeeper::clearLastError() {
  NxErrorList* list = current();
  if (list != nullptr) discard(list->removeLastError());
}

void NxErrorKeeper::addMemoryError() {
  NxErrorList* list = current();
  if (list == nullptr) return;
  // The removal must come before the flag is set: with the flag on, removeLastError only clears it
  // and takes no record. For the same reason a repeated call costs the list no further record.
  if (!list->keepAll() && holdsError(list->getErrorsMix())) clearLastError();
  list->setOutOfMemory(true);
}

NxError& NxErrorKeeper::getDummyError() {
  NxErrorList* list = current();
  return list != nullptr ? list->getDummyError() : errDummyError();
}

NxError& addDatabaseError(std::uint16_t number, std::int32_t nativeError, const char* text,
                          ErrorType type) {
  // The record is made by the list's virtual allocError, so a derived list can supply its own
  // record class; without a list there is nothing to make one.
  NxErrorList* list = current();
  if (list == nullptr) return errDummyError();
  return NxErrorKeeper::addError(list->allocError(number, text, type, 0, nativeError));
}

NxError& errPostMessageFrom(const BosResource* library, std::uint16_t id) {
  NxErrorList* list = current();
  if (list == nullptr) return errDummyError();
  char text[ERR_MESSAGE_BUFFER];
  bosGetString(library, id, text, sizeof text);
  return NxErrorKeeper::addError(list->allocError(id, text, ErrorTypeError, 0, 0));
}

// The last error keeps its own number; only the text of message id is added.
NxError& errAppendMessageFrom(const BosResource* library, std::uint16_t id) {
  char text[ERR_MESSAGE_BUFFER];
  bosGetString(library, id, text, sizeof text);
  return NxErrorKeeper::appendTextToLastError(text);
}

NxError& errPostMessage(std::uint16_t id) { return errPostMessageFrom(bosUtilResources(), id); }

NxError& errAppendMessage(std::uint16_t id) { return errAppendMessageFrom(bosUtilResources(), id); }
