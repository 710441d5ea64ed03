// The wide-character readers of an error list: SQLGetDiagRecW and SQLGetDiagFieldW over the
// 8-bit readers, with the conversions of basewide.h.
#include "diagnostics/baseerr.h"
#include "wide/basewide.h"

namespace {

// The text fields: SQL_DIAG_SQLSTATE, MESSAGE_TEXT, DYNAMIC_FUNCTION, CLASS_ORIGIN,
// SUBCLASS_ORIGIN, CONNECTION_NAME, SERVER_NAME.
bool isTextDiagField(SQLSMALLINT identifier) {
  return identifier == SQL_DIAG_SQLSTATE ||
         (identifier >= SQL_DIAG_MESSAGE_TEXT && identifier <= SQL_DIAG_SERVER_NAME);
}

// The SQLSTATE's buffer: five characters and the terminator.
constexpr SQLSMALLINT kStateSize = 6;

}  // namespace

SQLRETURN BaseErrorList::SQLGetDiagRecW(const nxUnicodeInfo& modes, SQLSMALLINT record,
                                        SQLWCHAR* state, SQLINTEGER* native, SQLWCHAR* text,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
  BaseScratchErrors scratch;
  char narrowState[kStateSize] = {};
  const SQLRETURN rc = baseWideTextResult(
      modes, {text, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, textLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        return SQLGetDiagRec(record, reinterpret_cast<SQLCHAR*>(narrowState), native,
                             static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room), got);
      });
  if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && state != nullptr) {
    // A SQLSTATE is ASCII, the same in every form.
    for (SQLSMALLINT i = 0; i < kStateSize; ++i) {
      state[i] = static_cast<unsigned char>(narrowState[i]);
    }
  }
  return rc;
}

SQLRETURN BaseErrorList::SQLGetDiagFieldW(const nxUnicodeInfo& modes, SQLSMALLINT record,
                                          SQLSMALLINT identifier, SQLPOINTER value,
                                          SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
  BaseScratchErrors scratch;
  if (!isTextDiagField(identifier)) {
    return SQLGetDiagField(record, identifier, value, bufferLength, stringLength);
  }
  return baseWideTextResult(modes, {value, bufferLength, BaseWideBytes, true, BASE_WIDE_LIMIT16},
                            stringLength, [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
                              return SQLGetDiagField(record, identifier, work,
                                                     static_cast<SQLSMALLINT>(room), got);
                            });
}
