// Translation libraries: the data source's library that converts character data between the
// data source's and the driver's forms (SQLDataSourceToDriver, SQLDriverToDataSource).
#include <cstring>

#include "connection/baseconn.h"
#include "platform/boslib.h"

namespace {

// Loads a translation library for a connection and passes character data through it in either
// direction. loadTranslationLibrary fills two entry pointers together and freeTranslationLibrary
// clears them together. The toDriver and toDataSource overloads differ only in which pointer and
// which in-place flag they hand to translate, which does the work. With no library loaded the
// pointers are null and translate lets the data through unchanged.
constexpr std::uint16_t kStateTruncated = 4;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateCannotLoad = 112;
constexpr std::uint16_t kMsgTranslationFailed = 6024;
constexpr std::uint16_t kMsgLengthChanged = 6025;

// Room the library has for its message.
constexpr std::int16_t kMessageRoom = 512;

}  // namespace

void BaseConnection::freeTranslationLibrary() {
  if (m_translationLibrary != nullptr) bosFreeLibrary(m_translationLibrary);
  m_translationLibrary = nullptr;
  m_dataSourceToDriver = nullptr;
  m_driverToDataSource = nullptr;
}

NxStatus BaseConnection::loadTranslationLibrary(const char* name) {
  // The old library goes first, so after a failed load the connection translates nothing instead
  // of keeping the earlier library. An empty or null name is the way to unload.
  freeTranslationLibrary();
  if (name == nullptr || name[0] == '\0') return NxSuccess;
  void* library = bosLoadLibrary(name, 0);
  if (library != nullptr) {
    auto toDriverEntry = reinterpret_cast<BaseTranslateFunction>(
        bosGetProcAddress(library, "SQLDataSourceToDriver"));
    auto toDataSourceEntry = reinterpret_cast<BaseTranslateFunction>(
        bosGetProcAddress(library, "SQLDriverToDataSource"));
    // Both entries are required: a library with one of them is unloaded again and reported as not
    // loadable, so data is not translated in one direction only.
    if (toDriverEntry != nullptr && toDataSourceEntry != nullptr) {
      m_translationLibrary = library;
      m_dataSourceToDriver = toDriverEntry;
      m_driverToDataSource = toDataSourceEntry;
      return NxSuccess;
    }
    bosFreeLibrary(library);
  }
  addOdbcError(kStateCannotLoad);
  return NxFailure;
}

NxStatus BaseConnection::translate(BaseTranslateFunction function, SQLSMALLINT sqlType,
                                   const void* in, SQLINTEGER inLength, void* out,
                                   SQLINTEGER outMax, SQLINTEGER* outLength, bool inPlace) {
  if (function == nullptr) {
    if (inPlace) return NxSuccess;
    // Without a library this is a bounded copy, and negative lengths count as zero. With inLength
    // 10 and outMax 6, six bytes are copied, *outLength becomes 6, not 10, and the truncation
    // warning is posted.
    SQLINTEGER length = inLength < 0 ? 0 : inLength;
    SQLINTEGER room = outMax < 0 ? 0 : outMax;
    SQLINTEGER n = length < room ? length : room;
    if (n > 0) std::memmove(out, in, static_cast<std::size_t>(n));
    if (outLength != nullptr) *outLength = n;
    if (n < length) addOdbcWarning(kStateTruncated);
    return NxSuccess;
  }

  // The message is bounded by the room we declare, and terminated whatever the library did.
  unsigned char message[kMessageRoom + 1] = {};
  std::int16_t messageLength = 0;
  std::int32_t written = 0;
  function(m_translationOption, sqlType, const_cast<void*>(in), inLength, out, outMax, &written,
           message, kMessageRoom, &messageLength);
  message[kMessageRoom] = '\0';
  // The function's return value is not looked at; a message length other than zero is what marks a
  // failure.
  if (messageLength != 0) {
    addOdbcError(kStateGeneralError, kMsgTranslationFailed) << reinterpret_cast<char*>(message);
    return NxFailure;
  }
  // The in-place overloads pass no outLength, so their callers could not learn of a new length; a
  // changed one is therefore an error.
  if (inPlace && written != inLength) {
    addOdbcError(kStateGeneralError, kMsgLengthChanged);
    return NxFailure;
  }
  if (outLength != nullptr) *outLength = written;
  return NxSuccess;
}

NxStatus BaseConnection::toDriver(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length) {
  return translate(m_dataSourceToDriver, sqlType, buffer, length, buffer, length, nullptr, true);
}

NxStatus BaseConnection::toDataSource(SQLSMALLINT sqlType, void* buffer, SQLINTEGER length) {
  return translate(m_driverToDataSource, sqlType, buffer, length, buffer, length, nullptr, true);
}

NxStatus BaseConnection::toDriver(SQLSMALLINT sqlType, const void* in, SQLINTEGER inLength,
                                  void* out, SQLINTEGER outMax, SQLINTEGER* outLength) {
  return translate(m_dataSourceToDriver, sqlType, in, inLength, out, outMax, outLength, false);
}

NxStatus BaseConnection::toDataSource(SQLSMALLINT sqlType, const void* in, SQLINTEGER inLength,
                                      void* out, SQLINTEGER outMax, SQLINTEGER* outLength) {
  return translate(m_driverToDataSource, sqlType, in, inLength, out, outMax, outLength, false);
}
