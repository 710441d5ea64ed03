// Column description: SQLNumResultCols, SQLDescribeCol and SQLColAttribute, answered from the
// implementation row descriptor that the driver fills when a result is first asked about.
#include <limits>

#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"

namespace {

// SQLDescribeCol and SQLColAttribute tell two failures apart: a statement without result columns,
// and a column number above the visible count.
constexpr std::uint16_t kStateNoResultColumns = 16;
constexpr std::uint16_t kStateBadIndex = 19;

// The driver's field of an IRD record: the key-column mark.
constexpr SQLUSMALLINT kFieldKeyColumn = 1902;

// The ODBC 2 codes of the date, time and timestamp types.
SQLSMALLINT odbc2Type(SQLSMALLINT type) {
  // The ODBC 3 codes 91, 92 and 93 become 9, 10 and 11; other types keep one code in both
  // versions.
  switch (type) {
    case SQL_TYPE_DATE:
      return SQL_DATE;
    case SQL_TYPE_TIME:
      return SQL_TIME;
    case SQL_TYPE_TIMESTAMP:
      return SQL_TIMESTAMP;
    default:
      return type;
  }
}

bool isExactOrApproximate(SQLSMALLINT type) {
  // SQL_NUMERIC to SQL_DOUBLE is the unbroken range 2 to 8; SQL_TINYINT and SQL_BIGINT have
  // negative codes outside it and need their own tests.
  return type == SQL_TINYINT || type == SQL_BIGINT || (type >= SQL_NUMERIC && type <= SQL_DOUBLE);
}

// Clamps instead of casting, because an unsigned length above the signed maximum would otherwise
// reach the application as a negative number.
SQLLEN asLen(SQLULEN length) {
  return length > static_cast<SQLULEN>(std::numeric_limits<SQLLEN>::max())
             ? std::numeric_limits<SQLLEN>::max()
             : static_cast<SQLLEN>(length);
}

// The decimal digits of a column: its scale, except that a timestamp of negative scale (a
// precision coarser than seconds) has none.
SQLSMALLINT decimalDigitsOf(const BaseRecord& record) {
  // Only timestamps are corrected: a timestamp of scale -1 reports 0, while a numeric column of
  // scale -2 still reports -2.
  return record.m_type == SQL_TYPE_TIMESTAMP && record.m_scale < 0 ? 0 : record.m_scale;
}

// The resume stack holds plain integers, so output pointers are stored with word() and turned back
// by pointerOf() when a call that was still executing is repeated.
std::uintptr_t word(const void* pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

template <typename T>
T* pointerOf(std::uintptr_t value) {
  return reinterpret_cast<T*>(value);
}

}  // namespace

SQLRETURN BaseStatement::SQLNumResultCols(SQLSMALLINT* count) {
  if (standardEntrance(BASE_API_SQLNUMRESULTCOLS, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // A repeated call takes the pointer saved by the first one, so the count goes where the
  // application originally asked for it.
  if (isOperationPending() && resumeDepth() > 0) count = pointerOf<SQLSMALLINT>(resumePop());
  // With nowhere to put the count, the call succeeds without asking for it.
  if (count == nullptr) return standardExit(SQL_SUCCESS, 0);
  SQLSMALLINT visible = 0;
  if (getNumResultCols(&visible) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // getNumResultCols can return NxSuccess while the operation is still running, so visible means
  // nothing until this test has passed.
  if (isOperationPending()) {
    if (resumePush(word(count)) != NxSuccess) return standardExit(SQL_ERROR, 0);
    return standardExit(SQL_STILL_EXECUTING, 0);
  }
  *count = visible;
  return standardExit(SQL_SUCCESS, 0);
}

SQLRETURN BaseStatement::SQLDescribeCol(SQLUSMALLINT column, SQLCHAR* name,
                                        SQLSMALLINT bufferLength, SQLSMALLINT* nameLength,
                                        SQLSMALLINT* dataType, SQLULEN* columnSize,
                                        SQLSMALLINT* decimalDigits, SQLSMALLINT* nullable) {
  if (standardEntrance(BASE_API_SQLDESCRIBECOL, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  // The depth matches the five values pushed below, and they are popped in reverse order. Adding
  // an argument means changing the pushes, the pops and this number together.
  if (isOperationPending() && resumeDepth() >= 5) {
    nullable = pointerOf<SQLSMALLINT>(resumePop());
    decimalDigits = pointerOf<SQLSMALLINT>(resumePop());
    columnSize = pointerOf<SQLULEN>(resumePop());
    dataType = pointerOf<SQLSMALLINT>(resumePop());
    column = static_cast<SQLUSMALLINT>(resumePop());
  }
  SQLSMALLINT visible = 0;
  if (getNumResultCols(&visible) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (isOperationPending()) {
    // The && chain stops at the first failed push, and the call then reports an error instead of
    // asking to be repeated.
    const bool saved = resumePush(column) == NxSuccess && resumePush(word(dataType)) == NxSuccess &&
                       resumePush(word(columnSize)) == NxSuccess &&
                       resumePush(word(decimalDigits)) == NxSuccess &&
                       resumePush(word(nullable)) == NxSuccess;
    return standardExit(saved ? SQL_STILL_EXECUTING : SQL_ERROR, 0);
  }
  if (visible == 0) {
    addOdbcError(kStateNoResultColumns);
    return standardExit(SQL_ERROR, 0);
  }
  // The number must be checked before it is used to fetch the record below.
  if (column > visible) {
    addOdbcError(kStateBadIndex);
    return standardExit(SQL_ERROR, 0);
  }
  const auto number = static_cast<SQLSMALLINT>(column);
  const auto& record = *static_cast<const BaseIRDRecord*>(m_ird->record(number));

  // The name as the driver gave it; an unnamed column may be named after its number.
  const char* text = record.name();
  // The buffer is declared outside the condition because text may point into it until setStrValue
  // has run.
  char generated[BASE_GENERATED_NAME];
  if (!baseColumnIsNamed(record)) text = baseColumnName(record, number, *m_connection, generated);
  BaseOutString out(name, bufferLength);
  out.m_length16 = nameLength;
  // The name is written first; if that fails, the type, size, digits and nullability outputs are
  // left untouched.
  if (out.setStrValue(text) != NxSuccess) return standardExit(SQL_ERROR, 0);

  if (dataType != nullptr) *dataType = isOdbc2() ? odbc2Type(record.m_type) : record.m_type;
  if (columnSize != nullptr) {
    // A precision of zero or below is reported as size 0. For a length type a nonzero length
    // replaces it, so a length of 40 gives 40 whatever the precision; a length of 0 leaves the
    // precision in place.
    SQLULEN size = record.m_precision > 0 ? static_cast<SQLULEN>(record.m_precision) : 0;
    if (baseIsLengthType(record.m_type) && record.m_length != 0) size = record.m_length;
    *columnSize = size;
  }
  if (decimalDigits != nullptr) *decimalDigits = decimalDigitsOf(record);
  if (nullable != nullptr) *nullable = record.m_nullable;
  return standardExit(SQL_SUCCESS, 0);
}

SQLRETURN BaseStatement::SQLColAttribute(SQLUSMALLINT column, SQLUSMALLINT field,
                                         SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                         SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  if (standardEntrance(BASE_API_SQLCOLATTRIBUTE, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  // All six arguments are restored, in the reverse of the order in which they are pushed below.
  if (isOperationPending() && resumeDepth() >= 6) {
    numericAttribute = pointerOf<SQLLEN>(resumePop());
    stringLength = pointerOf<SQLSMALLINT>(resumePop());
    bufferLength = static_cast<SQLSMALLINT>(resumePop());
    characterAttribute = pointerOf<void>(resumePop());
    field = static_cast<SQLUSMALLINT>(resumePop());
    column = static_cast<SQLUSMALLINT>(resumePop());
  }
  SQLSMALLINT visible = 0;
  if (getNumResultCols(&visible) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (isOperationPending()) {
    // The length goes through an unsigned 16-bit value so that it is not sign-extended in the
    // stack's word: -3 is saved as 65533, and the cast on the way back gives -3 again.
    const bool saved = resumePush(column) == NxSuccess && resumePush(field) == NxSuccess &&
                       resumePush(word(characterAttribute)) == NxSuccess &&
                       resumePush(static_cast<std::uint16_t>(bufferLength)) == NxSuccess &&
                       resumePush(word(stringLength)) == NxSuccess &&
                       resumePush(word(numericAttribute)) == NxSuccess;
    return standardExit(saved ? SQL_STILL_EXECUTING : SQL_ERROR, 0);
  }
  if (visible == 0) {
    addOdbcError(kStateNoResultColumns);
    return standardExit(SQL_ERROR, 0);
  }
  // Numeric answers go through this helper, so an application may pass a null pointer for an
  // attribute it does not want.
  auto number = [numericAttribute](SQLLEN value) {
    if (numericAttribute != nullptr) *numericAttribute = value;
  };
  // The count belongs to the whole result, so it is answered before the column number is checked,
  // and any column number will do.
  if (field == SQL_DESC_COUNT) {
    number(visible);
    return standardExit(SQL_SUCCESS, 0);
  }
  // An ODBC 2 application asking for field 1002 is given the key-column mark.
  if (isOdbc2() && field == SQL_DESC_TYPE) field = kFieldKeyColumn;
  if (column > visible) {
    addOdbcError(kStateBadIndex);
    return standardExit(SQL_ERROR, 0);
  }

  const auto columnNumber = static_cast<SQLSMALLINT>(column);
  // The record is not const here because the SQL_DESC_UPDATABLE case writes to it.
  auto& record = *static_cast<BaseIRDRecord*>(m_ird->record(columnNumber));
  const SQLSMALLINT type = record.m_type;
  const bool lengthType = baseIsLengthType(type);
  const BaseTypeInfoRow* row = record.m_typeInfo;
  // Given several bits, the answer is 1 when at least one of them is set.
  auto flag = [&record](std::uint16_t bit) { return (record.m_flags & bit) != 0 ? 1 : 0; };
  BaseOutString out(characterAttribute, bufferLength);
  out.m_length16 = stringLength;
  // Numeric cases leave this at success; only text() and the driver's own fields can turn the call
  // into an error.
  NxStatus status = NxSuccess;
  auto text = [&out, &status](const char* value) { status = out.setStrValue(value); };

  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      number(isOdbc2() ? odbc2Type(type) : type);
      break;
    case SQL_COLUMN_LENGTH: {
      if (lengthType) {
        number(asLen(record.m_length));
        break;
      }
      // For types without a length of their own, the length is worked out from type, precision and
      // scale. An unsigned or signless numeric then gives up one place, so a worked-out length of
      // 12 is reported as 11.
      SQLLEN length = deduceLength(type, record.m_precision, record.m_scale, 0);
      if ((type == SQL_NUMERIC || type == SQL_DECIMAL) &&
          flag(BaseRecFlags::Unsigned | BaseRecFlags::NoSign) != 0) {
        --length;  // no place for a sign
      }
      number(length);
      break;
    }
    case SQL_COLUMN_PRECISION:
      number(lengthType ? asLen(record.m_length) : record.m_precision);
      break;
    case SQL_COLUMN_SCALE:
    case SQL_DESC_SCALE:
      number(decimalDigitsOf(record));
      break;
    case SQL_DESC_DISPLAY_SIZE:
      number(baseDisplaySize(record));
      break;
    case SQL_DESC_UNSIGNED:
      // Types that are not numeric answer SQL_TRUE; numeric ones answer from their flag.
      number(!isExactOrApproximate(type) ? SQL_TRUE : flag(BaseRecFlags::Unsigned));
      break;
    case SQL_DESC_FIXED_PREC_SCALE:
      number(flag(BaseRecFlags::FixedPrecScale));
      break;
    case SQL_DESC_UPDATABLE:
      // A column without any name cannot be named in an update.
      if (!baseColumnIsNamed(record)) record.m_updatable = SQL_ATTR_READONLY;
      number(record.m_updatable);
      break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
      number(flag(BaseRecFlags::AutoUnique));
      break;
    case SQL_DESC_CASE_SENSITIVE:
      number(flag(BaseRecFlags::CaseSensitive));
      break;
    case SQL_DESC_SEARCHABLE:
      number(record.m_searchable);
      break;
    case SQL_DESC_TYPE_NAME:
      // A record may have no type information row, in which case the type name, prefix and suffix
      // are empty text.
      text(row != nullptr ? row->typeName : "");
      break;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME:
      text(record.m_tableName);
      break;
    case SQL_DESC_SCHEMA_NAME:
      text(record.m_schemaName);
      break;
    case SQL_DESC_CATALOG_NAME:
      text(record.m_catalogName);
      break;
    case SQL_DESC_LABEL:
      // A column without a label falls back to its name.
      text(record.m_label != nullptr ? record.m_label : record.name());
      break;
    case SQL_DESC_BASE_COLUMN_NAME:
      text(record.m_baseColumnName);
      break;
    case SQL_DESC_LITERAL_PREFIX:
      text(row != nullptr ? row->literalPrefix : "");
      break;
    case SQL_DESC_LITERAL_SUFFIX:
      text(row != nullptr ? row->literalSuffix : "");
      break;
    case SQL_DESC_LOCAL_TYPE_NAME: {
      // The buffer ends with this case, so text() has to use it inside the braces; the same holds
      // for the generated name below.
      char local[BASE_TEXT_BUFFER];
      text(baseLocalTypeName(*m_connection, row, local, sizeof local));
      break;
    }
    case SQL_DESC_NUM_PREC_RADIX:
      number(baseDescriptorRadix(type));
      break;
    case SQL_DESC_TYPE:
      number(baseVerboseType(type));
      break;
    case SQL_DESC_LENGTH:
      // A record whose type is 0 reports length 0 without consulting baseDescLength.
      number(type == 0 ? 0 : asLen(baseDescLength(record)));
      break;
    case SQL_DESC_PRECISION:
      number(record.m_precision);
      break;
    case SQL_DESC_NULLABLE:
      number(record.m_nullable);
      break;
    case SQL_DESC_NAME: {
      char generated[BASE_GENERATED_NAME];
      text(baseColumnName(record, columnNumber, *m_connection, generated));
      break;
    }
    case SQL_DESC_UNNAMED:
      // SQL_NAMED is 0 and SQL_UNNAMED is 1, so the test's result cannot be returned directly as a
      // number.
      number(baseColumnIsNamed(record) ? SQL_NAMED : SQL_UNNAMED);
      break;
    case SQL_DESC_OCTET_LENGTH:
      number(record.m_octetLength);
      break;
    case kFieldKeyColumn:
      // This mark is in m_irdFlags, not in the m_flags that flag() reads.
      number((record.m_irdFlags & BaseIRDRecord::KeyColumn) != 0 ? 1 : 0);
      break;
    default:
      // Any other field goes to nonStdColAttributes, which gets both the text output and the raw
      // numeric pointer, and its status decides the return code.
      status = nonStdColAttributes(column, field, &out, numericAttribute);
      break;
  }
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseStatement::SQLColAttributes(SQLUSMALLINT column, SQLUSMALLINT field,
                                          SQLPOINTER characterAttribute, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* stringLength, SQLLEN* numericAttribute) {
  // Only three ODBC 2 numbers need translating: count 0 to 1001, name 1 to 1011 and nullable 7 to
  // 1008.
  switch (field) {
    case SQL_COLUMN_COUNT:
      field = SQL_DESC_COUNT;
      break;
    case SQL_COLUMN_NAME:
      field = SQL_DESC_NAME;
      break;
    case SQL_COLUMN_NULLABLE:
      field = SQL_DESC_NULLABLE;
      break;
    default:
      break;  // the other ODBC 2 fields have the numbers of their ODBC 3 forms
  }
  // SQLColAttribute does the standardEntrance and standardExit calls, so this wrapper makes none.
  // If the operation is still pending, the field saved there is the translated one.
  return SQLColAttribute(column, field, characterAttribute, bufferLength, stringLength,
                         numericAttribute);
}
