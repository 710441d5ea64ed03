// SQLGetFunctions: which ODBC functions the driver supports, asked of isFunctionSupported;
// SQLNativeSql: a statement text as the driver would send it.
#include "baseconn.h"
#include "basestr.h"

namespace {

// Both operations run between standardEntrance and standardExit, and every return goes through the
// exit, even after a failed entrance. SQLGetFunctions puts each id through one lambda, so a single
// query and both array forms agree. SQLNativeSql expands the escapes in its own text object and
// then copies that text to the caller.
constexpr std::uint16_t kStateNullPointer = 66;

// WorkArounds: SQLExtendedFetch counts as unsupported.
constexpr std::uint32_t kWaNoExtendedFetch = 0x400;
constexpr std::uint16_t kApiExtendedFetch = 59;

}  // namespace

SQLRETURN BaseConnection::SQLGetFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
  if (standardEntrance(BASE_API_SQLGETFUNCTIONS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // The answer is cleared first, so an id masked by the workaround comes back as unsupported with
  // success, not as an error.
  auto ask = [&](std::uint16_t id, std::uint16_t* answer) {
    *answer = 0;
    if (id == kApiExtendedFetch && (m_workArounds & kWaNoExtendedFetch) != 0) return NxSuccess;
    return isFunctionSupported(id, answer);
  };

  NxStatus status = NxSuccess;
  std::uint16_t answer = 0;
  if (functionId == SQL_API_ALL_FUNCTIONS) {
    // The caller's array needs 100 elements, one for each id. A failure ends the loop and leaves
    // the later elements as they were.
    for (std::uint16_t id = 0; id < 100 && status == NxSuccess; ++id) {
      status = ask(id, &answer);
      if (supported != nullptr) supported[id] = answer != 0 ? SQL_TRUE : SQL_FALSE;
    }
  } else if (functionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
    // The loop below only sets bits, so old contents of the bitmap would otherwise show as
    // supported functions.
    if (supported != nullptr) {
      for (int word = 0; word < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE; ++word) supported[word] = 0;
    }
    for (std::uint16_t id = 0; id < 16 * SQL_API_ODBC3_ALL_FUNCTIONS_SIZE && status == NxSuccess;
         ++id) {
      status = ask(id, &answer);
      if (supported != nullptr && answer != 0) {
        // The high bits of the id choose the word and the low four the bit: id 1012 is bit 4 of
        // word 63.
        supported[id >> 4] = static_cast<SQLUSMALLINT>(supported[id >> 4] | (1u << (id & 0xF)));
      }
    }
  } else {
    status = ask(functionId, &answer);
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
  // Text that is not valid is never expanded. callKind only receives a result that is not used
  // here.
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
