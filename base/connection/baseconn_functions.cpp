// SQLGetFunctions: which ODBC functions the driver supports, from its bit map of them
// (functionBitmap) or asked of isFunctionSupported one at a time;
// SQLNativeSql: a statement text as the driver would send it.
#include "connection/baseconn.h"
#include "convert/basestr.h"

namespace {

constexpr std::uint16_t kStateNullPointer = 66;

// WorkArounds: SQLExtendedFetch counts as unsupported.
constexpr std::uint32_t kWaNoExtendedFetch = 0x400;
constexpr std::uint16_t kApiExtendedFetch = 59;

}  // namespace

NxStatus BaseConnection::functionBitmap(std::uint16_t* words) {
  for (int word = 0; word < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++word) words[word] = 0;
  for (std::uint16_t id = 0; id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++id) {
    std::uint16_t answer = 0;
    if (isFunctionSupported(id, &answer) != NxSuccess) return NxFailure;
    if (answer != 0)
      words[id >> 4] = static_cast<std::uint16_t>(words[id >> 4] | (1u << (id & 0xF)));
  }
  return NxSuccess;
}

SQLRETURN BaseConnection::SQLGetFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  if (standardEntrance(BASE_API_SQLGETFUNCTIONS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  const bool noExtendedFetch = (m_workArounds & kWaNoExtendedFetch) != 0;
  NxStatus status = NxSuccess;
  if (functionId == SQL_API_ALL_FUNCTIONS || functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::uint16_t words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    status = functionBitmap(words);
    if (noExtendedFetch) {
      words[kApiExtendedFetch >> 4] = static_cast<std::uint16_t>(
          words[kApiExtendedFetch >> 4] & ~(1u << (kApiExtendedFetch & 0xF)));
    }
    if (status == NxSuccess && supported != nullptr) {
      if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
        for (int word = 0; word < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++word)
          supported[word] = words[word];
      } else {
        for (std::uint16_t id = 0; id < 100; ++id) {
          supported[id] = ((words[id >> 4] >> (id & 0xF)) & 1) != 0 ? SQL_TRUE : SQL_FALSE;
        }
      }
    }
  } else {
    std::uint16_t answer = 0;
    if (functionId != kApiExtendedFetch || !noExtendedFetch) {
      status = isFunctionSupported(functionId, &answer);
    }
    if (supported != nullptr) *supported = answer != 0 ? SQL_TRUE : SQL_FALSE;
  }
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseConnection::SQLNativeSql(SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out,
                                       SQLINTEGER outMax, SQLINTEGER* outLength) {
  if (standardEntrance(BASE_API_SQLNATIVESQL, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (in == nullptr) {
    addOdbcError(kStateNullPointer);
    return standardExit(SQL_ERROR, 0);
  }
  BaseInString text(in, inLength);
  std::uint32_t callKind = 0;
  if (!text.valid() || expandEscapes(&text, 1, nullptr, nullptr, 0, &callKind) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  BaseOutString result(out, outMax);
  result.m_length32 = outLength;
  if (result.setValue(text.text(), text.length(), 1, 1) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_SUCCESS, 0);
}
