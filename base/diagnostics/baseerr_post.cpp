// Posting records on the calling thread's current error list by ODBC state index.
#include <cstring>

#include "diagnostics/baseerr.h"
#include "diagnostics/baseres.h"

namespace {

NxErrorList* currentList() { return NxErrorKeeper::currentList(); }

// The connection of the current list; null for the environment's list, for a list of the
// utility library and without a list.
BaseDiagConnection* currentConnection() {
  auto* list = dynamic_cast<BaseErrorList*>(currentList());
  return list != nullptr ? list->m_connection : nullptr;
}

// The driver's text for `id`, "" without a connection.
void driverText(std::uint16_t id, char* text, std::size_t size) {
  text[0] = '\0';
  BaseDiagConnection* connection = currentConnection();
  if (connection != nullptr) connection->getDriverResourceStr(id, text, size);
  text[size - 1] = '\0';  // whatever the connection wrote, the text ends inside the buffer
}

// Makes the record with the current list's allocError, marks it, and adds it.
NxError& post(std::uint16_t number, const char* text, ErrorType type, std::uint16_t index,
              std::int32_t nativeCode, std::uint32_t extraFlags) {
  NxErrorList* list = currentList();
  if (list == nullptr) return errDummyError();
  NxError* record = list->allocError(number, text, type, index, nativeCode);
  if (record != nullptr) record->m_flags |= extraFlags;
  return NxErrorKeeper::addError(record);
}

NxError& postOdbc(std::uint16_t index, std::uint16_t messageId, ErrorType type) {
  char text[BASE_TEXT_BUFFER];
  if (baseIsDriverMessage(messageId)) {
    driverText(messageId, text, sizeof text);
  } else {
    std::uint16_t id =
        messageId != 0 ? messageId : static_cast<std::uint16_t>(index + BASE_STATE_TEXT_OFFSET);
    baseGetString(id, text, sizeof text);
  }
  return post(messageId, text, type, index, 0, 0);
}

NxError& postNativeResource(std::uint16_t index, std::uint16_t messageId, ErrorType type) {
  char text[BASE_TEXT_BUFFER];
  driverText(messageId, text, sizeof text);
  return post(0, text, type, index, messageId, BaseError::DriverText);
}

// A server text that says nothing: none, empty, or only white space (a server's error may come
// as a lone line feed).
bool isBlank(const char* text) {
  if (text == nullptr) return true;
  for (; *text != '\0'; ++text) {
    const char c = *text;
    if (c != ' ' && (c < '\t' || c > '\r')) return false;
  }
  return true;
}

// A server record. One whose text says nothing would reach the application as an empty message
// (which some Driver Managers mistake for no record at all): it takes the driver's text for a
// server error without text, else the framework's, filled with the native code.
NxError& postNative(std::uint16_t index, std::int32_t nativeCode, const char* text, ErrorType type,
                    std::uint32_t flags = 0) {
  if (!isBlank(text)) return post(0, text, type, index, nativeCode, flags);
  char fallback[BASE_TEXT_BUFFER];
  driverText(BASE_MSG_NO_SERVER_TEXT, fallback, sizeof fallback);
  if (fallback[0] == '\0') baseGetString(BASE_MSG_NO_SERVER_TEXT_BASE, fallback, sizeof fallback);
  return post(0, fallback, type, index, nativeCode, flags) << nativeCode;
}

}  // namespace

NxError& addOdbcError(std::uint16_t index, std::uint16_t messageId) {
  return postOdbc(index, messageId, ErrorTypeError);
}

NxError& addOdbcWarning(std::uint16_t index, std::uint16_t messageId) {
  return postOdbc(index, messageId, ErrorTypeWarning);
}

NxError& addNativeError(std::uint16_t index, std::int32_t nativeCode, const char* text) {
  return postNative(index, nativeCode, text, ErrorTypeError);
}

NxError& addNativeWarning(std::uint16_t index, std::int32_t nativeCode, const char* text) {
  return postNative(index, nativeCode, text, ErrorTypeWarning);
}

NxError& addDriverNativeError(std::uint16_t index, std::int32_t nativeCode, const char* text) {
  return postNative(index, nativeCode, text, ErrorTypeError, BaseError::DriverText);
}

NxError& addDriverNativeWarning(std::uint16_t index, std::int32_t nativeCode, const char* text) {
  return postNative(index, nativeCode, text, ErrorTypeWarning, BaseError::DriverText);
}

NxError& addNativeResourceError(std::uint16_t index, std::uint16_t messageId) {
  return postNativeResource(index, messageId, ErrorTypeError);
}

NxError& addNativeResourceError(std::uint16_t messageId) {
  return postNativeResource(60, messageId, ErrorTypeError);
}

NxError& addNativeResourceWarning(std::uint16_t index, std::uint16_t messageId) {
  return postNativeResource(index, messageId, ErrorTypeWarning);
}

NxError& addNativeResourceWarning(std::uint16_t messageId) {
  return postNativeResource(2, messageId, ErrorTypeWarning);
}

void resetLastErrorSqlState(std::uint16_t resourceId) {
  NxError* last = NxErrorKeeper::getLastError();
  if (last == nullptr || last->isStatic()) return;
  char state[sizeof last->m_state];
  baseGetString(resourceId, state, sizeof state);
  std::memcpy(last->m_state, state, sizeof state);
}

NxError& errAppendMessageAt(std::uint16_t messageId, std::uint32_t position) {
  NxErrorList* list = currentList();
  if (list == nullptr) return errDummyError();
  NxError* record = list->getNodeAtPos(position);
  if (record == nullptr) return list->getDummyError();
  if (record->isStatic()) return *record;
  char text[BASE_TEXT_BUFFER];
  baseGetString(messageId, text, sizeof text);
  record->appendText(text);
  record->resetParamCount();
  return *record;
}

void baseNameConnectionAttribute(const char* key) {
  char text[BASE_TEXT_BUFFER];
  baseGetString(BASE_MSG_CONNECTION_ATTRIBUTE, text, sizeof text);
  NxErrorKeeper::appendTextToLastError(text) << key;
}
