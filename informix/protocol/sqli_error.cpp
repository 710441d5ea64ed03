#include "sqli_error.h"

#include <cstdio>
#include <cstring>

#include "text/nxparams.h"
#include "memory/ram.h"

namespace {

constexpr std::uint32_t kFirstNativeMessage = 10601;
constexpr std::uint32_t kLastNativeMessage = 32099;

// Copies at most TEXT_SIZE - 1 bytes of `length` bytes at `text` into `out`, NUL-terminated.
void copyBounded(char* out, const char* text, std::size_t length) {
  if (length > SQLIErrorRecord::TEXT_SIZE - 1) length = SQLIErrorRecord::TEXT_SIZE - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

SQLIErrorRecord::SQLIErrorRecord(std::uint32_t messageId, std::uint16_t errorPosition,
                                 const BosResource* module, std::uint32_t warning)
    : m_module(module),
      m_messageId(messageId),
      m_warning(warning),
      m_nativeCode(messageId >= kFirstNativeMessage && messageId <= kLastNativeMessage
                       ? static_cast<std::int16_t>(static_cast<std::int32_t>(SQLI_MSG_SERVER_BASE) -
                                                   static_cast<std::int32_t>(messageId))
                       : 0),
      m_errorPosition(errorPosition) {}

SQLIErrorRecord::~SQLIErrorRecord() { clearTexts(); }

void SQLIErrorRecord::clearTexts() {
  ramFree(m_parameter);
  ramFree(m_text);
  m_parameter = nullptr;
  m_text = nullptr;
}

SQLIStatus SQLIErrorRecord::setParameter(const char* text) {
  clearTexts();
  if (text == nullptr) return SQLI_SUCCESS;
  m_parameter = ramAllocStr(text);
  return m_parameter != nullptr ? SQLI_SUCCESS : SQLI_NO_MEMORY;
}

const char* SQLIErrorRecord::getMessageText() {
  if (m_text != nullptr) return m_text;
  m_text = static_cast<char*>(ramAlloc(TEXT_SIZE));
  if (m_text == nullptr) return nullptr;

  const char* resource = "";
  std::size_t length = 0;
  if (m_messageId <= UINT16_MAX) {
    length = bosResourceText(m_module, static_cast<std::uint16_t>(m_messageId), &resource);
  }
  if (length > 0) {
    // The parameter is a value filled into the text, never read as a format.
    NxParamString message;
    if (message.initialize(resource, static_cast<std::uint32_t>(length)) == NxSuccess &&
        message.setParam(m_parameter != nullptr ? m_parameter : "") == NxSuccess) {
      copyBounded(m_text, message.cText(), message.length());
    } else {
      copyBounded(m_text, resource, length);
    }
  } else if (m_parameter != nullptr) {
    // Server errors have no text of their own in the library: the server's text is the message.
    copyBounded(m_text, m_parameter, std::strlen(m_parameter));
  } else {
    std::snprintf(m_text, TEXT_SIZE, "%i", static_cast<int>(m_nativeCode));
  }
  return m_text;
}

SQLIErrorHandler::SQLIErrorHandler(const BosResource* module)
    : m_module(module), m_outOfMemory(SQLI_MSG_NO_MEMORY, 0, module, 0) {}

SQLIErrorHandler::~SQLIErrorHandler() { clear(); }

SQLIErrorRecord* SQLIErrorHandler::allocRecord(std::uint32_t messageId, std::uint16_t errorPosition,
                                               const BosResource* module, std::uint32_t warning) {
  return new SQLIErrorRecord(messageId, errorPosition, module, warning);
}

SQLIErrorRecord* SQLIErrorHandler::add(std::uint32_t messageId, std::uint16_t errorPosition,
                                       std::uint32_t warning, SQLICMDStatement* statement) {
  SQLIErrorRecord* record = allocRecord(messageId, errorPosition, m_module, warning != 0 ? 1 : 0);
  if (record == nullptr) {
    if (!m_outOfMemoryLinked) {
      m_outOfMemory.m_next = m_errors;
      m_errors = &m_outOfMemory;
      m_outOfMemoryLinked = true;
    }
    return &m_outOfMemory;
  }
  if (statement != nullptr) record->m_statement = statement;
  SQLIErrorRecord** chain = head(warning);
  record->m_next = *chain;
  *chain = record;
  return record;
}

SQLIErrorRecord* SQLIErrorHandler::first(std::uint32_t warning) const {
  return warning != 0 ? m_warnings : m_errors;
}

SQLIErrorRecord* SQLIErrorHandler::last(std::uint32_t warning) const {
  SQLIErrorRecord* record = first(warning);
  while (record != nullptr && record->m_next != nullptr) record = record->m_next;
  return record;
}

void SQLIErrorHandler::destroy(SQLIErrorRecord* record) {
  if (record == &m_outOfMemory) {
    // The handler's own record is unlinked and emptied, never freed.
    m_outOfMemory.clearTexts();
    m_outOfMemory.m_next = nullptr;
    m_outOfMemory.m_statement = nullptr;
    m_outOfMemoryLinked = false;
    return;
  }
  delete record;
}

int SQLIErrorHandler::removeFirst(std::uint32_t warning) {
  SQLIErrorRecord** chain = head(warning);
  SQLIErrorRecord* newest = *chain;
  if (newest == nullptr) return 0;
  *chain = newest->m_next;
  destroy(newest);
  return 1;
}

int SQLIErrorHandler::removeLast(std::uint32_t warning) {
  SQLIErrorRecord** link = head(warning);
  if (*link == nullptr) return 0;
  while ((*link)->m_next != nullptr) link = &(*link)->m_next;
  SQLIErrorRecord* oldest = *link;
  *link = nullptr;
  destroy(oldest);
  return 1;
}

void SQLIErrorHandler::removeAll(std::uint32_t warning) {
  while (removeFirst(warning) != 0) {
  }
}

void SQLIErrorHandler::clear() {
  removeAll(0);
  removeAll(1);
}

SQLIErrorRecord* SQLIErrorHandler::outOfMemoryRecord() {
  static thread_local SQLIErrorRecord record(SQLI_MSG_NO_MEMORY, 0, nullptr, 0);
  return &record;
}

SQLIErrorRecord* SQLIErrorHandler::noHandlerRecord() {
  static thread_local SQLIErrorRecord record(SQLI_MSG_NO_HANDLER, 0, nullptr, 0);
  return &record;
}
