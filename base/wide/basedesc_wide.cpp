// The descriptor's wide-character operations: each converts its arguments, runs the 8-bit
// operation of its twin inside a wide call bracket and converts the text results back
// (basewide.h).
#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "wide/basewide.h"

SQLRETURN BaseDescriptor::SQLGetDescFieldW(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  standardEntrance(BASE_API_SQLGETDESCFIELD, 1);
  SQLRETURN rc;
  if (!baseIsTextDescField(field)) {
    rc = SQLGetDescField(record, field, value, bufferLength, stringLength);
  } else {
    rc = baseWideTextResult(
        baseWideModes(*m_connection), {value, bufferLength, BaseWideBytes, true, BASE_WIDE_LIMIT32},
        stringLength, [&](SQLPOINTER work, SQLLEN room, SQLINTEGER* got) {
          return SQLGetDescField(record, field, work, static_cast<SQLINTEGER>(room), got);
        });
  }
  return standardExit(rc, 1);
}

SQLRETURN BaseDescriptor::SQLGetDescRecW(SQLSMALLINT record, SQLWCHAR* name,
                                         SQLSMALLINT bufferLength, SQLSMALLINT* stringLength,
                                         SQLSMALLINT* type, SQLSMALLINT* subType, SQLLEN* length,
                                         SQLSMALLINT* precision, SQLSMALLINT* scale,
                                         SQLSMALLINT* nullable) {
  standardEntrance(BASE_API_SQLGETDESCREC, 1);
  const SQLRETURN rc = baseWideTextResult(
      baseWideModes(*m_connection),
      {name, bufferLength, BaseWideCharacters, true, BASE_WIDE_LIMIT16}, stringLength,
      [&](SQLPOINTER work, SQLLEN room, SQLSMALLINT* got) {
        return SQLGetDescRec(record, static_cast<SQLCHAR*>(work), static_cast<SQLSMALLINT>(room),
                             got, type, subType, length, precision, scale, nullable);
      });
  return standardExit(rc, 1);
}

SQLRETURN BaseDescriptor::SQLSetDescFieldW(SQLSMALLINT record, SQLSMALLINT field, SQLPOINTER value,
                                           SQLINTEGER bufferLength) {
  standardEntrance(BASE_API_SQLSETDESCFIELD, 1);
  SQLRETURN rc = SQL_ERROR;
  if (field != SQL_DESC_NAME || value == nullptr) {
    rc = SQLSetDescField(record, field, value, bufferLength);
  } else {
    BaseWideArgument text;
    if (text.convertBytes(value, bufferLength, *m_connection) == NxSuccess) {
      rc = SQLSetDescField(record, field, text.text(), text.length());
    }
  }
  return standardExit(rc, 1);
}
