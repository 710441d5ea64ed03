// The descriptor field operations: SQLGetDescField, SQLSetDescField, SQLGetDescRec and
// SQLSetDescRec, by a table of the fields and the descriptor kinds they are allowed on.
#include <cstring>
#include <limits>

#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "descriptor/basedesc.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"

namespace {

// Reads and writes descriptor fields and records for the four ODBC entry points. Each public call
// enters through standardEntrance and leaves through standardExit; the field calls hand the work
// to getField or setField, which look the field up in kFields, test the descriptor's kind and the
// record number, and then switch on the field id. Reads on an IRD first enter the owning
// statement's call lock and run the describe, so the records are filled before they are looked at.
// Writes create missing records first, pass type changes through applyType so that the type,
// interval code and concise type stay in step, and finish with recheckBindings where a binding may
// be affected.
constexpr std::uint16_t kStateTruncated = 4;
constexpr std::uint16_t kStateBadIndex = 19;
constexpr std::uint16_t kStateImplementationRow = 73;
constexpr std::uint16_t kStateInconsistent = 78;
constexpr std::uint16_t kStateNegativeCount = 80;
constexpr std::uint16_t kStateBadLength = 82;
constexpr std::uint16_t kStateBadField = 83;

// The driver's field of an IRD record: the key-column mark.
constexpr SQLSMALLINT kFieldKeyColumn = 1902;

// Descriptor kinds a field is allowed on.
constexpr std::uint8_t kApp = 0x1;
constexpr std::uint8_t kIrd = 0x2;
constexpr std::uint8_t kIpd = 0x4;
// Masks for the table: a field passes when its mask shares a bit with the value of kindOf, which
// has exactly one bit set.
constexpr std::uint8_t kImpl = kIrd | kIpd;
constexpr std::uint8_t kAny = kApp | kIrd | kIpd;

// One row of the permission table. A header field belongs to the descriptor as a whole and is
// accepted with record number 0 only; the others belong to the numbered record.
struct Field {
  SQLSMALLINT id;
  std::uint8_t get;  // kinds it is read on
  std::uint8_t set;  // kinds it is set on; 0: never
  bool header;
};

// The masks also protect the switches below. getField uses its column, parameter and application
// pointers without a null test in the cases whose get mask admits just the matching kind, so
// widening a mask here means adding a test there.
constexpr Field kFields[] = {
    {SQL_DESC_CONCISE_TYPE, kAny, kAny, false},
    {SQL_DESC_DISPLAY_SIZE, kIrd, 0, false},
    {SQL_DESC_UNSIGNED, kImpl, 0, false},
    {SQL_DESC_FIXED_PREC_SCALE, kImpl, 0, false},
    {SQL_DESC_UPDATABLE, kIrd, 0, false},
    {SQL_DESC_AUTO_UNIQUE_VALUE, kIrd, 0, false},
    {SQL_DESC_CASE_SENSITIVE, kImpl, 0, false},
    {SQL_DESC_SEARCHABLE, kIrd, 0, false},
    {SQL_DESC_TYPE_NAME, kImpl, 0, false},
    {SQL_DESC_TABLE_NAME, kIrd, 0, false},
    {SQL_DESC_SCHEMA_NAME, kIrd, 0, false},
    {SQL_DESC_CATALOG_NAME, kIrd, 0, false},
    {SQL_DESC_LABEL, kIrd, 0, false},
    {SQL_DESC_ARRAY_SIZE, kApp, kApp, true},
    {SQL_DESC_ARRAY_STATUS_PTR, kAny, kAny, true},
    {SQL_DESC_BASE_COLUMN_NAME, kIrd, 0, false},
    {SQL_DESC_BASE_TABLE_NAME, kIrd, 0, false},
    {SQL_DESC_BIND_OFFSET_PTR, kApp, kApp, true},
    {SQL_DESC_BIND_TYPE, kApp, kApp, true},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, kAny, kAny, false},
    {SQL_DESC_LITERAL_PREFIX, kIrd, 0, false},
    {SQL_DESC_LITERAL_SUFFIX, kIrd, 0, false},
    {SQL_DESC_LOCAL_TYPE_NAME, kImpl, 0, false},
    {SQL_DESC_MAXIMUM_SCALE, kIrd, 0, false},
    {SQL_DESC_MINIMUM_SCALE, kIrd, 0, false},
    {SQL_DESC_NUM_PREC_RADIX, kAny, 0, false},
    {SQL_DESC_PARAMETER_TYPE, kIpd, kImpl, false},
    {SQL_DESC_ROWS_PROCESSED_PTR, kImpl, kImpl, true},
    {SQL_DESC_ROWVER, kImpl, 0, false},
    {SQL_DESC_COUNT, kAny, kAny, true},
    {SQL_DESC_TYPE, kAny, kAny, false},
    {SQL_DESC_LENGTH, kAny, kAny, false},
    {SQL_DESC_OCTET_LENGTH_PTR, kApp, kApp, false},
    {SQL_DESC_PRECISION, kAny, kAny, false},
    {SQL_DESC_SCALE, kAny, kAny, false},
    {SQL_DESC_DATETIME_INTERVAL_CODE, kAny, kAny, false},
    {SQL_DESC_NULLABLE, kAny, kAny, false},
    {SQL_DESC_INDICATOR_PTR, kApp, kAny, false},
    {SQL_DESC_DATA_PTR, kApp, kAny, false},
    {SQL_DESC_NAME, kAny, kImpl, false},
    {SQL_DESC_UNNAMED, kImpl, kImpl, false},
    {SQL_DESC_OCTET_LENGTH, kAny, kAny, false},
    {SQL_DESC_ALLOC_TYPE, kAny, 0, false},
    {kFieldKeyColumn, kIrd, 0, false},
};

// Linear search; null means the field is not in the table, which getField may still answer through
// the statement and setField refuses.
const Field* findField(SQLSMALLINT id) {
  for (const Field& field : kFields) {
    if (field.id == id) return &field;
  }
  return nullptr;
}

// Application is tested first, then IRD; whatever remains counts as an IPD.
std::uint8_t kindOf(const BaseDescriptor& descriptor) {
  if (descriptor.isApplication()) return kApp;
  return descriptor.isIRD() ? kIrd : kIpd;
}

// Writes exactly sizeof(T) bytes, so the T named at each call fixes how much of the caller's
// memory is overwritten. The bytes are copied with memcpy because the caller's pointer need not be
// aligned for T. A null pointer writes nothing and is no error.
template <typename T>
void putNumber(SQLPOINTER value, T number) {
  if (value != nullptr) std::memcpy(value, &number, sizeof number);
}

// Stores the pointer itself, not what it points to; the caller passes the address of a pointer
// variable.
void putPointer(SQLPOINTER value, const void* pointer) {
  putNumber<SQLPOINTER>(value, const_cast<void*>(pointer));
}

// A text answer: copied only into a buffer of at least one byte, cut and terminated there; the
// full length goes to *stringLength. A text that a given buffer cannot hold whole is reported
// with the warning 01004.
template <typename Length>
void putText(const char* text, SQLPOINTER value, SQLINTEGER bufferLength, Length* stringLength) {
  // A null text is answered as an empty one, with length 0.
  if (text == nullptr) text = "";
  const std::size_t length = std::strlen(text);
  if (value != nullptr && bufferLength > 0) {
    strCopy(static_cast<char*>(value), static_cast<std::uint32_t>(bufferLength), text);
  }
  // The terminator needs a byte too, so a length equal to the buffer size already counts as cut:
  // "abcde" in 5 bytes warns, in 6 it does not. An empty text never warns, and neither does a null
  // buffer, which is a plain question for the length.
  if (value != nullptr && length > 0 &&
      (bufferLength <= 0 || length >= static_cast<std::size_t>(bufferLength))) {
    addOdbcWarning(kStateTruncated);
  }
  if (stringLength != nullptr) {
    // The length is capped at what Length can hold: SQLGetDescRec passes a SQLSMALLINT, so a text
    // of 40000 bytes is reported there as 32767 and not as a negative number.
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<Length>::max());
    *stringLength = static_cast<Length>(length > most ? most : length);
  }
}

// ODBC passes integer attributes inside the pointer argument. The value goes through intptr_t, so
// negative numbers such as SQL_NTS (-3) survive, and only the low 16 bits are kept.
SQLSMALLINT as16(SQLPOINTER value) {
  return static_cast<SQLSMALLINT>(reinterpret_cast<std::intptr_t>(value));
}
SQLLEN asLen(SQLPOINTER value) {
  return static_cast<SQLLEN>(reinterpret_cast<std::intptr_t>(value));
}

// Application records keep the concise type in a field of their own; for the other records m_type
// is already the concise one.
SQLSMALLINT conciseTypeOf(const BaseRecord& record) {
  const auto* application = dynamic_cast<const BaseAXDRecord*>(&record);
  return application != nullptr ? application->m_conciseType : record.m_type;
}

// Covers the concise codes 91 to 93. The verbose SQL_DATETIME (9) lies outside and is handled
// separately in applyType.
bool isDatetime(SQLSMALLINT type) { return type >= SQL_TYPE_DATE && type <= SQL_TYPE_TIMESTAMP; }
// Covers the concise codes 101 to 113; the verbose SQL_INTERVAL (10) lies outside.
bool isInterval(SQLSMALLINT type) {
  return type >= SQL_INTERVAL_YEAR && type <= SQL_INTERVAL_MINUTE_TO_SECOND;
}

// Code 1 gives 91 and code 2 gives 92; every other code, 0 included, gives the timestamp type 93.
SQLSMALLINT datetimeTypeOf(SQLSMALLINT code) {
  return code == 1 ? SQL_TYPE_DATE : code == 2 ? SQL_TYPE_TIME : SQL_TYPE_TIMESTAMP;
}
// Codes 2 to 13 map to 102 to 113, so 7 gives 107. Code 1 and anything out of range end at
// SQL_INTERVAL_YEAR (101).
SQLSMALLINT intervalTypeOf(SQLSMALLINT code) {
  return code >= 2 && code <= 13 ? static_cast<SQLSMALLINT>(100 + code) : SQL_INTERVAL_YEAR;
}

// Sets the type and what depends on it: the concise type from a verbose type and the interval
// code, the interval code from a concise type, and (characterDefaults) length 1 and precision 0
// for the character types.
void applyType(BaseRecord& record, SQLSMALLINT type, bool characterDefaults) {
  record.m_type = type;
  if (type == SQL_DATETIME) {
    // Uses the interval code already in the record, so a caller that supplies a new code must
    // store it before calling applyType.
    record.m_type = datetimeTypeOf(record.m_intervalCode);
  } else if (type == SQL_INTERVAL) {
    record.m_type = intervalTypeOf(record.m_intervalCode);
  } else if (isDatetime(type)) {
    // The reverse direction: SQL_TYPE_TIMESTAMP (93) leaves code 3, replacing whatever code was
    // there.
    record.m_intervalCode = static_cast<SQLSMALLINT>(type - 90);
  } else if (isInterval(type)) {
    // SQL_INTERVAL_MONTH (102) leaves code 2.
    record.m_intervalCode = static_cast<SQLSMALLINT>(type - 100);
  }
  if (characterDefaults &&
      (type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR)) {
    record.m_length = 1;
    record.m_precision = 0;
    // What SQL_DESC_PRECISION answers on a parameter record.
    if (auto* parameter = dynamic_cast<BaseIPDRecord*>(&record)) parameter->m_paramPrecision = 0;
  }
  // Comes last because a verbose type has been turned into a concise one by now; both fields of an
  // application record end up equal.
  if (auto* application = dynamic_cast<BaseAXDRecord*>(&record)) {
    application->m_conciseType = record.m_type;
  }
}

bool flag(const BaseRecord& record, std::uint16_t bit) { return (record.m_flags & bit) != 0; }

}  // namespace

// The lock is entered before the describe and left after the answer is copied out, so the records
// cannot be changed by a call on the statement in between. getField has many early returns;
// keeping it a separate method leaves a single place where the lock is released. When the describe
// fails, rc is still SQL_ERROR.
SQLRETURN BaseDescriptor::SQLGetDescField(SQLSMALLINT number, SQLSMALLINT field, SQLPOINTER value,
                                          SQLINTEGER bufferLength,
                                          SQLINTEGER* stringLength) NX_NO_THREAD_SAFETY_ANALYSIS {
  standardEntrance(BASE_API_SQLGETDESCFIELD, 0);
  // An IRD is read while its statement makes no call (the describe may run now).
  BaseStatement* owner = isIRD() ? statement() : nullptr;
  if (owner != nullptr) owner->callLock().enter();
  SQLRETURN rc = SQL_ERROR;
  if (describeIfIRD() == NxSuccess) rc = getField(number, field, value, bufferLength, stringLength);
  if (owner != nullptr) owner->callLock().leave();
  return standardExit(rc, 0);
}

SQLRETURN BaseDescriptor::getField(SQLSMALLINT number, SQLSMALLINT id, SQLPOINTER value,
                                   SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
  // Looked up before the number is checked, because a number past the last record has two answers.
  // With 3 records, number 4 gives an error for SQL_DESC_COUNT, a header field, but SQL_NO_DATA
  // for SQL_DESC_NAME.
  const Field* field = findField(id);
  if (number < 0 || (number > highestRecord() && field != nullptr && field->header)) {
    addOdbcError(kStateBadIndex);
    return SQL_ERROR;
  }
  // Applications walk the records until this answer.
  if (number > highestRecord()) return SQL_NO_DATA;
  // The number lies between 0 and highestRecord() from here on.
  BaseRecord& record = *this->record(number);
  if (field == nullptr) {
    // A field outside the table may still be known to the statement, but only for a column, so
    // only an IRD that has a statement asks it.
    BaseStatement* owner = statement();
    if (!isIRD() || owner == nullptr) {
      addOdbcError(kStateBadField);
      return SQL_ERROR;
    }
    // The same caller buffer is handed over twice, as a text target and as a SQLLEN target, since
    // the kind of answer is not known here.
    BaseOutString out(value, bufferLength);
    out.m_length32 = stringLength;
    return owner->nonStdColAttributes(static_cast<std::uint16_t>(number),
                                      static_cast<std::uint16_t>(id), &out,
                                      static_cast<SQLLEN*>(value)) == NxSuccess
               ? SQL_SUCCESS
               : SQL_ERROR;
  }
  // For example SQL_DESC_ARRAY_SIZE on an IRD: 0x1 & 0x2 is 0, so the field is refused.
  if ((field->get & kindOf(*this)) == 0) {
    addOdbcError(kStateBadField);
    return SQL_ERROR;
  }
  // Numbers past the last record were refused above; this catches a header field asked with an
  // existing record, such as SQL_DESC_COUNT on record 2.
  if (field->header && number != 0) {
    addOdbcError(kStateBadIndex);
    return SQL_ERROR;
  }

  // Each of these pointers is null when the record or descriptor is of another class. The cases
  // that use one unchecked rely on the kind test above.
  auto* column = dynamic_cast<BaseIRDRecord*>(&record);
  auto* parameter = dynamic_cast<BaseIPDRecord*>(&record);
  auto* implementation = dynamic_cast<BaseIXDRecord*>(&record);
  // Null for an application record and for an implementation record without a type row; the cases
  // below then answer an empty text or 0.
  const BaseTypeInfoRow* row = implementation != nullptr ? implementation->m_typeInfo : nullptr;
  auto* application = static_cast<BaseAXD*>(isApplication() ? this : nullptr);
  auto* ixd = dynamic_cast<BaseIXD*>(this);
  const SQLSMALLINT concise = conciseTypeOf(record);
  auto text = [&](const char* answer) { putText(answer, value, bufferLength, stringLength); };

  switch (id) {
    case SQL_DESC_CONCISE_TYPE:
      putNumber<SQLSMALLINT>(value, concise);
      break;
    case SQL_DESC_DISPLAY_SIZE:
      putNumber<SQLLEN>(value, baseDisplaySize(record));
      break;
    case SQL_DESC_UNSIGNED: {
      const SQLSMALLINT t = record.m_type;
      // Types that are not numeric answer SQL_TRUE, so a character column counts as unsigned
      // whatever its flag; a numeric one goes by the flag.
      const bool numeric =
          t == SQL_TINYINT || t == SQL_BIGINT || (t >= SQL_NUMERIC && t <= SQL_DOUBLE);
      putNumber<SQLSMALLINT>(value, !numeric || flag(record, BaseRecFlags::Unsigned) ? SQL_TRUE
                                                                                     : SQL_FALSE);
      break;
    }
    case SQL_DESC_FIXED_PREC_SCALE:
      putNumber<SQLSMALLINT>(value,
                             flag(record, BaseRecFlags::FixedPrecScale) ? SQL_TRUE : SQL_FALSE);
      break;
    case SQL_DESC_UPDATABLE:
      putNumber<SQLSMALLINT>(value, column->m_updatable);
      break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
      putNumber<SQLINTEGER>(value, flag(record, BaseRecFlags::AutoUnique) ? SQL_TRUE : SQL_FALSE);
      break;
    case SQL_DESC_CASE_SENSITIVE:
      putNumber<SQLINTEGER>(value,
                            flag(record, BaseRecFlags::CaseSensitive) ? SQL_TRUE : SQL_FALSE);
      break;
    case SQL_DESC_SEARCHABLE:
      putNumber<SQLSMALLINT>(value, column->m_searchable);
      break;
    case SQL_DESC_TYPE_NAME:
      text(row != nullptr ? row->typeName : "");
      break;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
      text(column->m_tableName);
      break;
    case SQL_DESC_SCHEMA_NAME:
      text(column->m_schemaName);
      break;
    case SQL_DESC_CATALOG_NAME:
      text(column->m_catalogName);
      break;
    case SQL_DESC_LABEL:
      // The record's name steps in only when the label is null; an empty label is returned as it
      // is.
      text(column->m_label != nullptr ? column->m_label : record.name());
      break;
    case SQL_DESC_BASE_COLUMN_NAME:
      text(column->m_baseColumnName);
      break;
    case SQL_DESC_ARRAY_SIZE:
      putNumber<SQLULEN>(value, application->m_arraySize);
      break;
    case SQL_DESC_ARRAY_STATUS_PTR:
      putPointer(value, m_arrayStatusPtr);
      break;
    case SQL_DESC_BIND_OFFSET_PTR:
      putPointer(value, application->m_bindOffsetPtr);
      break;
    case SQL_DESC_BIND_TYPE:
      putNumber<SQLINTEGER>(value, static_cast<SQLINTEGER>(application->m_bindType));
      break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      putNumber<SQLINTEGER>(value, record.m_intervalPrecision);
      break;
    case SQL_DESC_LITERAL_PREFIX:
      text(row != nullptr ? row->literalPrefix : "");
      break;
    case SQL_DESC_LITERAL_SUFFIX:
      text(row != nullptr ? row->literalSuffix : "");
      break;
    case SQL_DESC_LOCAL_TYPE_NAME: {
      // Working space for the name. text() copies the answer to the caller before the block ends,
      // so no pointer to this buffer gets out.
      char local[BASE_TEXT_BUFFER];
      text(baseLocalTypeName(*m_connection, row, local, sizeof local));
      break;
    }
    case SQL_DESC_MAXIMUM_SCALE:
      putNumber<SQLSMALLINT>(value, row != nullptr ? row->maximumScale : 0);
      break;
    case SQL_DESC_MINIMUM_SCALE:
      putNumber<SQLSMALLINT>(value, row != nullptr ? row->minimumScale : 0);
      break;
    case SQL_DESC_NUM_PREC_RADIX:
      putNumber<SQLINTEGER>(value, baseDescriptorRadix(record.m_type));
      break;
    case SQL_DESC_PARAMETER_TYPE:
      putNumber<SQLSMALLINT>(value, parameter->m_paramType);
      break;
    case SQL_DESC_ROWS_PROCESSED_PTR:
      putPointer(value, ixd != nullptr ? ixd->m_rowsProcessedPtr : nullptr);
      break;
    case SQL_DESC_ROWVER:
      putNumber<SQLSMALLINT>(value, flag(record, BaseRecFlags::RowVersion) ? SQL_TRUE : SQL_FALSE);
      break;
    case SQL_DESC_COUNT:
      putNumber<SQLSMALLINT>(value, highestRecord());
      break;
    case SQL_DESC_TYPE:
      // The verbose type is worked out on each read, since applyType stores concise codes; a date
      // type is thus reported as SQL_DATETIME, with its code under
      // SQL_DESC_DATETIME_INTERVAL_CODE.
      putNumber<SQLSMALLINT>(value, baseVerboseType(concise));
      break;
    case SQL_DESC_LENGTH:
      putNumber<SQLULEN>(value, baseDescLength(record));
      break;
    case SQL_DESC_OCTET_LENGTH_PTR:
      putPointer(value, record.m_octetLengthPtr);
      break;
    case SQL_DESC_PRECISION:
      // A parameter record holds its own precision beside the general m_precision, and on an IPD
      // that one is the answer. The writers in this file set both.
      putNumber<SQLSMALLINT>(value, isIPD() && parameter != nullptr ? parameter->m_paramPrecision
                                                                    : record.m_precision);
      break;
    case SQL_DESC_SCALE:
      putNumber<SQLSMALLINT>(value, isIPD() && parameter != nullptr ? parameter->m_paramScale
                                                                    : record.m_scale);
      break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      putNumber<SQLSMALLINT>(value, record.m_intervalCode);
      break;
    case SQL_DESC_NULLABLE:
      putNumber<SQLSMALLINT>(value, record.m_nullable);
      break;
    case SQL_DESC_INDICATOR_PTR:
      putPointer(value, record.m_indicatorPtr);
      break;
    case SQL_DESC_DATA_PTR:
      putPointer(value, record.m_dataPtr);
      break;
    case SQL_DESC_NAME: {
      char generated[BASE_GENERATED_NAME];
      // A column's name is worked out from the column and its number, with room for a generated
      // one; other records return the stored name.
      text(column != nullptr ? baseColumnName(*column, number, *m_connection, generated)
                             : record.name());
      break;
    }
    case SQL_DESC_UNNAMED: {
      const bool named =
          column != nullptr ? baseColumnIsNamed(*column) : flag(record, BaseRecFlags::Named);
      putNumber<SQLSMALLINT>(value, named ? SQL_NAMED : SQL_UNNAMED);
      break;
    }
    case SQL_DESC_OCTET_LENGTH:
      putNumber<SQLLEN>(value, record.m_octetLength);
      break;
    case SQL_DESC_ALLOC_TYPE:
      // An implicit descriptor is one the driver allocated together with a statement, hence
      // SQL_DESC_ALLOC_AUTO.
      putNumber<SQLSMALLINT>(value, isImplicit() ? SQL_DESC_ALLOC_AUTO : SQL_DESC_ALLOC_USER);
      break;
    case kFieldKeyColumn:
      putNumber<SQLSMALLINT>(value, (column->m_irdFlags & BaseIRDRecord::KeyColumn) != 0 ? 1 : 0);
      break;
    default:
      addOdbcError(kStateBadField);
      return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Makes missing records, turns away what an IRD does not accept, then lets setField do the rest.
// Setting a field of record 5 on a descriptor with 2 records therefore raises the count to 5
// first.
SQLRETURN BaseDescriptor::SQLSetDescField(SQLSMALLINT number, SQLSMALLINT field, SQLPOINTER value,
                                          SQLINTEGER bufferLength) {
  standardEntrance(BASE_API_SQLSETDESCFIELD, 0);
  if (number < 0) {
    addOdbcError(kStateBadIndex);
    return standardExit(SQL_ERROR, 0);
  }
  // The records are made before any other check and stay when the call then fails.
  if (number > highestRecord() && setCount(number) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // An IRD describes the result, so an application may set only its two header pointers, where row
  // statuses and the row count are delivered.
  if (isIRD() && field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR) {
    addOdbcError(kStateImplementationRow);
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(
      setField(number, field, value, bufferLength) == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

NxStatus BaseDescriptor::setField(SQLSMALLINT number, SQLSMALLINT id, SQLPOINTER value,
                                  SQLINTEGER bufferLength) {
  // Unlike the read, an unknown field has no second chance here: it gets the same error as a field
  // not settable on this kind.
  const Field* field = findField(id);
  if (field == nullptr || (field->set & kindOf(*this)) == 0) {
    addOdbcError(kStateBadField);
    return NxFailure;
  }
  if (field->header && number != 0) {
    addOdbcError(kStateBadIndex);
    return NxFailure;
  }
  BaseRecord& record = *this->record(number);
  auto* parameter = dynamic_cast<BaseIPDRecord*>(&record);
  auto* application = static_cast<BaseAXD*>(isApplication() ? this : nullptr);
  // Stays true for fields that can change whether or how a record is bound; the cases that cannot
  // affect this clear it.
  bool recheck = true;
  switch (id) {
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_TYPE:
      // Both type fields take a concise or a verbose code, and both reset a character type to
      // length 1 and precision 0. A length or precision has to be set after the type, or it is
      // lost.
      applyType(record, as16(value), true);
      break;
    case SQL_DESC_ARRAY_SIZE:
      application->m_arraySize = static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
      recheck = false;
      break;
    case SQL_DESC_ARRAY_STATUS_PTR:
      m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(value);
      recheck = false;
      break;
    case SQL_DESC_BIND_OFFSET_PTR:
      application->m_bindOffsetPtr = static_cast<SQLLEN*>(value);
      recheck = false;
      break;
    case SQL_DESC_BIND_TYPE:
      application->m_bindType = static_cast<SQLUINTEGER>(reinterpret_cast<std::uintptr_t>(value));
      recheck = false;
      break;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
      record.m_intervalPrecision = static_cast<SQLINTEGER>(asLen(value));
      break;
    case SQL_DESC_PARAMETER_TYPE:
      if (parameter != nullptr) {
        // The declared and the effective type are set together, so that the new direction holds
        // for the next execution.
        parameter->m_paramType = as16(value);
        parameter->m_effectiveParamType = as16(value);
      }
      recheck = false;
      break;
    case SQL_DESC_ROWS_PROCESSED_PTR:
      if (auto* ixd = dynamic_cast<BaseIXD*>(this))
        ixd->m_rowsProcessedPtr = static_cast<SQLULEN*>(value);
      recheck = false;
      break;
    case SQL_DESC_COUNT:
      if (as16(value) < 0) {
        addOdbcError(kStateNegativeCount);
        return NxFailure;
      }
      // The reference to the record was taken before the count changes; nothing may use it after
      // this call.
      if (setCount(as16(value)) != NxSuccess) return NxFailure;
      break;
    case SQL_DESC_LENGTH:
      record.m_length = static_cast<SQLULEN>(reinterpret_cast<std::uintptr_t>(value));
      break;
    case SQL_DESC_OCTET_LENGTH_PTR:
      record.m_octetLengthPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_DESC_PRECISION:
      // Both copies are written, because getField reads the parameter's own value on an IPD while
      // other code may read m_precision.
      record.m_precision = as16(value);
      if (parameter != nullptr) parameter->m_paramPrecision = as16(value);
      break;
    case SQL_DESC_SCALE:
      record.m_scale = as16(value);
      if (parameter != nullptr) parameter->m_paramScale = as16(value);
      break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: {
      const SQLSMALLINT code = as16(value);
      record.m_intervalCode = code;
      // A new code re-derives the type only within its family: a record of SQL_TYPE_DATE given
      // code 2 becomes SQL_TYPE_TIME, while an integer record just keeps the code.
      if (isDatetime(record.m_type)) record.m_type = datetimeTypeOf(code);
      if (isInterval(record.m_type)) record.m_type = intervalTypeOf(code);
      if (auto* app = dynamic_cast<BaseAXDRecord*>(&record)) app->m_conciseType = record.m_type;
      break;
    }
    case SQL_DESC_NULLABLE:
      record.m_nullable = as16(value);
      recheck = false;
      break;
    case SQL_DESC_INDICATOR_PTR:
      record.m_indicatorPtr = static_cast<SQLLEN*>(value);
      break;
    case SQL_DESC_DATA_PTR:
      if (isImplementation()) {
        // Nothing is stored: the call is the record's consistency check.
        if (!record.hasType()) {
          addOdbcError(kStateInconsistent);
          return NxFailure;
        }
        return NxSuccess;
      }
      record.m_dataPtr = value;
      break;
    case SQL_DESC_NAME: {
      // SQL_NTS is the one negative length with a meaning; any other is refused before the text is
      // touched.
      if (bufferLength < 0 && bufferLength != SQL_NTS) {
        addOdbcError(kStateBadLength);
        return NxFailure;
      }
      const char* name = static_cast<const char*>(value);
      // A null name has length 0 and clears the stored one. With an explicit length the text ends
      // at its first null byte or at that length, so "id" passed with 20 is 2 characters long and
      // reading never passes the given length.
      const std::size_t length = name == nullptr ? 0
                                 : bufferLength == SQL_NTS
                                     ? std::strlen(name)
                                     : strnlen(name, static_cast<std::size_t>(bufferLength));
      // Returns directly, since a name has no bearing on the bindings.
      return record.setName(name, length);
    }
    case SQL_DESC_UNNAMED:
      if (as16(value) == SQL_NAMED) {
        record.m_flags |= BaseRecFlags::Named;
      } else {
        record.m_flags &= static_cast<std::uint16_t>(~BaseRecFlags::Named);
      }
      recheck = false;
      break;
    case SQL_DESC_OCTET_LENGTH:
      record.m_octetLength = asLen(value);
      break;
    default:
      addOdbcError(kStateBadField);
      return NxFailure;
  }
  // Runs after the new value is stored, so the check sees the record as it now stands.
  if (recheck) recheckBindings();
  return NxSuccess;
}

// Answers several fields of one record at once. Each output pointer may be null and is then
// skipped. The number checks follow the describe, because only then is the record count of an IRD
// known.
SQLRETURN BaseDescriptor::SQLGetDescRec(SQLSMALLINT number, SQLCHAR* name, SQLSMALLINT bufferLength,
                                        SQLSMALLINT* stringLength, SQLSMALLINT* type,
                                        SQLSMALLINT* subType, SQLLEN* length,
                                        SQLSMALLINT* precision, SQLSMALLINT* scale,
                                        SQLSMALLINT* nullable) NX_NO_THREAD_SAFETY_ANALYSIS {
  standardEntrance(BASE_API_SQLGETDESCREC, 0);
  BaseStatement* owner = isIRD() ? statement() : nullptr;
  if (owner != nullptr) owner->callLock().enter();
  SQLRETURN rc = SQL_ERROR;
  if (describeIfIRD() != NxSuccess) {
    // the describe posted the reason
  } else if (number < 0) {
    addOdbcError(kStateBadIndex);
  } else if (number > highestRecord()) {
    rc = SQL_NO_DATA;
  } else {
    const BaseRecord& record = *this->record(number);
    const auto* column = dynamic_cast<const BaseIRDRecord*>(&record);
    const auto* parameter = dynamic_cast<const BaseIPDRecord*>(&record);
    // For a column the base column name goes before the record's name, as long as it is not empty.
    const char* text = record.name();
    if (column != nullptr && BaseIRDRecord::text(column->m_baseColumnName)[0] != '\0') {
      text = column->m_baseColumnName;
    }
    putText(text, name, bufferLength, stringLength);
    const SQLSMALLINT concise = conciseTypeOf(record);
    if (type != nullptr) *type = baseVerboseType(concise);
    if (subType != nullptr) *subType = record.m_intervalCode;
    if (length != nullptr) {
      // Types without a length of their own answer 0 and not whatever m_length holds.
      const bool lengthType = baseIsLengthType(concise);
      *length = lengthType ? static_cast<SQLLEN>(record.m_length) : 0;
    }
    const bool ipd = isIPD() && parameter != nullptr;
    if (precision != nullptr) *precision = ipd ? parameter->m_paramPrecision : record.m_precision;
    if (scale != nullptr) *scale = ipd ? parameter->m_paramScale : record.m_scale;
    if (nullable != nullptr) *nullable = record.m_nullable;
    rc = SQL_SUCCESS;
  }
  if (owner != nullptr) owner->callLock().leave();
  return standardExit(rc, 0);
}

SQLRETURN BaseDescriptor::SQLSetDescRec(SQLSMALLINT number, SQLSMALLINT type, SQLSMALLINT subType,
                                        SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale,
                                        SQLPOINTER data, SQLLEN* stringLength, SQLLEN* indicator) {
  standardEntrance(BASE_API_SQLSETDESCREC, 0);
  // Posts the given error and ends the call; index 0 posts nothing and is used after setCount has
  // failed.
  auto fail = [this](std::uint16_t index) {
    if (index != 0) addOdbcError(index);
    return standardExit(SQL_ERROR, 0);
  };
  if (number < 0) return fail(kStateBadIndex);
  if (number > highestRecord() && setCount(number) != NxSuccess) return fail(0);
  if (isIRD()) return fail(kStateImplementationRow);
  // Record 0 is the bookmark record, which parameters do not have.
  if (number == 0 && (m_flags & BaseDescFlags::ImplicitApd) != 0) return fail(kStateBadIndex);

  BaseRecord& record = *this->record(number);
  // Must precede applyType, which reads the code for a verbose type: SQL_DATETIME with subType 2
  // becomes SQL_TYPE_TIME. With a concise type applyType then overwrites the code with the one
  // that fits.
  record.m_intervalCode = subType;
  // Without character defaults: the precision is given by the caller just below, and m_length
  // keeps its value.
  applyType(record, type, false);
  record.m_octetLength = length;
  record.m_precision = precision;
  record.m_scale = scale;
  if (auto* parameter = dynamic_cast<BaseIPDRecord*>(&record)) {
    parameter->m_paramPrecision = precision;
    parameter->m_paramScale = scale;
  }
  record.m_indicatorPtr = indicator;
  record.m_dataPtr = data;
  record.m_octetLengthPtr = stringLength;
  if (isApplication()) recheckBindings();
  // A data pointer given for an implementation record is its consistency check.
  if (isImplementation() && data != nullptr && !record.hasType()) return fail(kStateInconsistent);
  return standardExit(SQL_SUCCESS, 0);
}
