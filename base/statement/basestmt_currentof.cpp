// WHERE CURRENT OF: finding the cursor a positioned UPDATE or DELETE names, handing the driver
// its own positioned statement, or emulating it by the key columns of the cursor's row.
#include <cstring>

#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"
#include "sqltext/baseidentifier.h"
#include "statement/basestmt.h"
#include "text/but.h"
#include "codepage/nxdbcs.h"

namespace {

constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateInvalidCursorName = 47;
constexpr std::uint16_t kMsgNoSuchCursor = 6036;
constexpr std::uint16_t kMsgNotForUpdate = 6037;
constexpr std::uint16_t kMsgNoKeyColumn = 6039;
constexpr std::uint16_t kMsgUnsafeKey = 6093;

// The static-cursor capability word: the framework keeps the static cursor's rows itself.
constexpr std::uint32_t kFrameworkStaticCursor = 0x800000;

// Longer key columns are not used: their values are too large to bind as keys.
constexpr SQLLEN kMaxKeyPrecision = 4096;
// The most bytes one character takes in 8-bit text (UTF-8, GB18030).
constexpr SQLLEN kMaxCharBytes = 4;

// A key condition after its operator position: the comparison with its marker, of the same
// width as «IS NULL» padded with blanks, so that execution can switch between them in place.
constexpr char kEqualsForm[] = "=     ?";
constexpr char kLikeForm[] = "LIKE  ?";
constexpr char kIsNullForm[] = "IS NULL";
constexpr std::uint32_t kFormWidth = 7;
// Behind a LIKE comparison: « ESCAPE 'e'».
constexpr std::uint32_t kEscapeWidth = 11;
constexpr std::uint32_t kMarkerOffset = 6;  // the marker's place in the comparison

// How a key value is read from the cursor's row and handed to the driver.
struct KeyBinding {
  SQLSMALLINT cType;
  SQLLEN bufferLength;  // bytes; characters for SQL_C_WCHAR
};

// The C type and buffer of a key column's value; false for a type no key can take. Character
// buffers hold the longest text of the column's length in any code page (and, for a column
// compared with LIKE, its escaped form, which is never longer); numbers and BIGINT in text
// hold every digit with sign, point and leading zero.
bool keyBinding(const BaseIRDRecord& column, KeyBinding* binding) {
  const auto length = static_cast<SQLLEN>(column.m_length);
  switch (column.m_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
      *binding = {SQL_C_CHAR, kMaxCharBytes * length + 1};
      return true;
    case SQL_BIGINT:
    case SQL_GUID:
      *binding = {SQL_C_CHAR, baseDisplaySize(column) + 1};
      return true;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      *binding = {SQL_C_CHAR, column.m_precision + 4};
      return true;
    case SQL_INTEGER:
      *binding = {SQL_C_LONG, 4};
      return true;
    case SQL_SMALLINT:
      *binding = {SQL_C_SHORT, 2};
      return true;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      *binding = {SQL_C_DOUBLE, 8};
      return true;
    case SQL_REAL:
      *binding = {SQL_C_FLOAT, 4};
      return true;
    case SQL_DATE:
    case SQL_TYPE_DATE:
      *binding = {SQL_C_TYPE_DATE, 6};
      return true;
    case SQL_TIME:
    case SQL_TYPE_TIME:
      *binding = {SQL_C_TYPE_TIME, 6};
      return true;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      *binding = {SQL_C_TYPE_TIMESTAMP, 16};
      return true;
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      *binding = {SQL_C_WCHAR, 2 * length + 1};  // surrogate pairs take two units
      return true;
    case SQL_TINYINT:
    case SQL_BIT:
      *binding = {SQL_C_TINYINT, 1};
      return true;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      *binding = {SQL_C_BINARY, 2 * length + 1};
      return true;
    default:
      if (column.m_type >= SQL_INTERVAL_YEAR && column.m_type <= SQL_INTERVAL_MINUTE_TO_SECOND) {
        *binding = {SQL_C_CHAR, baseDisplaySize(column) + 1};
        return true;
      }
      return false;
  }
}

// The text of a key condition from its operator position on: the comparison (with the escape
// clause of a LIKE key) or «IS NULL» blank-padded to the same width. Returns the width.
std::uint32_t keyCondition(bool like, bool null, char escape, char* out) {
  const std::uint32_t width = like ? kFormWidth + kEscapeWidth : kFormWidth;
  std::memset(out, ' ', width);
  if (null) {
    std::memcpy(out, kIsNullForm, kFormWidth);
  } else if (like) {
    std::memcpy(out, kLikeForm, kFormWidth);
    std::memcpy(out + kFormWidth, " ESCAPE 'e'", kEscapeWidth);
    out[kFormWidth + 9] = escape;
  } else {
    std::memcpy(out, kEqualsForm, kFormWidth);
  }
  return width;
}

// The cursor name as WHERE CURRENT OF wrote it: a name in identifier quotes loses them (a
// doubled quote inside counts once).
NxStatus writtenCursorName(const BaseSqlString& text, NxString* unquoted, NxSubString* name) {
  const NxSubString& view = text.m_cursorName;
  *name = NxSubString(view.text(), view.length());
  if (view.length() < 2) return NxSuccess;
  const char first = view.text()[0];
  const bool quoted = first != '\'' && first == view.text()[view.length() - 1] &&
                      (first == text.m_quoteChars[0] || first == text.m_quoteChars[1] ||
                       first == text.m_quoteChars[2]);
  if (!quoted) return NxSuccess;
  if (unquoted->initialize(view.length(), 0) != NxSuccess ||
      view.copyQuotedStr(unquoted) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  *name = NxSubString(unquoted->text(), unquoted->length());
  return NxSuccess;
}

}  // namespace

NxStatus BaseStatement::likeEscape(char* escape) {
  *escape = '\0';
  char* text = nullptr;
  if (m_connection->infoText(SQL_SEARCH_PATTERN_ESCAPE, &text) != NxSuccess) return NxFailure;
  // One printable character that cannot end the literal it stands in or be a pattern itself.
  const char c = text[0];
  if (c > ' ' && c < 0x7F && text[1] == '\0' && c != '\'' && c != '%' && c != '_') *escape = c;
  ramFree(text);
  return NxSuccess;
}

NxStatus BaseStatement::resolveCurrentOf(BaseSqlString* text) {
  BaseConnection& c = *m_connection;
  NxString unquoted;
  NxSubString name;
  if (writtenCursorName(*text, &unquoted, &name) != NxSuccess) return NxFailure;
  BaseStatement* cursor = c.findStmtByCursorName(name);
  if (cursor == nullptr) {
    addOdbcError(kStateInvalidCursorName, kMsgNoSuchCursor);
    return NxFailure;
  }
  if ((cursor->m_flags2 & BaseStmtFlags2::ForUpdate) == 0) {
    addOdbcError(kStateInvalidCursorName, kMsgNotForUpdate);
    return NxFailure;
  }
  m_cursorStatement = cursor;
  // The cursor was still describing its result: the emulation goes on.
  if (isOperationPending()) {
    setOperationPending(false);
    return replaceCOfCClause(cursor, text);
  }
  if (text->makeCopy() != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }

  const bool autocommitRefuses =
      c.m_autocommit != 0 && (c.m_flags1 & BaseConnFlags1::NoForUpdateUnderAutocommit) != 0;
  const bool driverPositions =
      (text->m_verb == NxVerbUpdate && (c.m_flags1 & BaseConnFlags1::PositionedUpdate) != 0) ||
      (text->m_verb == NxVerbDelete && (c.m_flags1 & BaseConnFlags1::PositionedDelete) != 0);
  const bool frameworkStatic = cursor->m_stmtOptions.cursorType == SQL_CURSOR_STATIC &&
                               (c.m_staticCursorMask & kFrameworkStaticCursor) != 0;
  if (!autocommitRefuses && driverPositions && !frameworkStatic) {
    // The driver executes the positioned statement itself, under the name its server knows.
    // A name that cannot be written in this SQL is emulated instead.
    const char* driverName = cursor->getDriverCursorName();
    const auto length =
        static_cast<std::uint32_t>(driverName != nullptr ? std::strlen(driverName) : 0);
    const char quote = c.getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
    if (baseCanWriteIdentifier(driverName, length, quote)) {
      NxString written;
      if (baseAppendIdentifier(&written, driverName, length, quote, BaseQuoteWhenNeeded) !=
              NxSuccess ||
          text->replaceSubString(&text->m_cursorName, written.text(), written.length()) !=
              NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      return NxSuccess;
    }
  }
  return replaceCOfCClause(cursor, text);
}

NxStatus BaseStatement::replaceCurrentOfWithCondition(BaseSqlString* text, const char* condition,
                                                      std::uint32_t length) {
  const NxSubString part(text->text() + text->m_currentOfPosition, text->m_currentOfLength);
  if (text->replaceSubString(&part, condition, length) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  m_flags2 |= BaseStmtFlags2::PositionedByRowId;
  return NxSuccess;
}

NxStatus BaseStatement::replaceCOfCClause(BaseStatement* cursorStatement, BaseSqlString* text) {
  SQLSMALLINT columns = 0;
  if (cursorStatement->getNumResultCols(&columns) != NxSuccess) return NxFailure;
  if (cursorStatement->isOperationPending()) {
    setOperationPending(true);
    return NxSuccess;
  }
  const char quote = m_connection->getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
  char escape = '\0';
  if (likeEscape(&escape) != NxSuccess) return NxFailure;

  BaseCofC* keys = nullptr;
  if (allocCofC(&keys) != NxSuccess) return NxFailure;
  auto fail = [&] {
    delete keys;
    return NxFailure;
  };
  auto outOfMemory = [&] {
    NxErrorKeeper::addMemoryError();
    return fail();
  };
  if (columns > 0 && keys->setTrueCount(columns) != NxSuccess) return fail();

  // The conditions that replace «CURRENT OF <cursor>», and the places of their markers.
  const std::uint32_t start = text->m_currentOfPosition;
  NxString conditions;
  NxArrayU32 markers;
  SQLSMALLINT count = 0;
  for (SQLSMALLINT number = 1; number <= columns; ++number) {
    const auto* column = dynamic_cast<const BaseIRDRecord*>(cursorStatement->m_ird->record(number));
    if (column == nullptr || (column->m_irdFlags & BaseIRDRecord::KeyColumn) == 0) continue;
    const char* name = BaseIRDRecord::text(column->m_baseColumnName);
    if (name[0] == '\0') name = column->name();
    const auto nameLength = static_cast<std::uint32_t>(std::strlen(name));
    const bool like = column->m_searchable == SQL_PRED_CHAR;
    KeyBinding binding{};
    if (nameLength == 0 || column->m_precision > kMaxKeyPrecision ||
        (baseIsLengthType(column->m_type) &&
         column->m_length > static_cast<SQLULEN>(kMaxKeyPrecision)) ||
        !keyBinding(*column, &binding)) {
      continue;
    }
    // A key that cannot be written as one quoted name, or compared with LIKE without matching
    // other values, would leave the conditions looser than the key: the positioned statement
    // could reach other rows, so it is refused.
    if (!baseCanWriteIdentifier(name, nameLength, quote) || (like && escape == '\0')) {
      addOdbcError(kStateInvalidCursorName, kMsgUnsafeKey);
      return fail();
    }
    char form[kFormWidth + kEscapeWidth];
    const std::uint32_t width = keyCondition(like, false, escape, form);
    if ((count > 0 && conditions.concat(" AND ") != NxSuccess) ||
        conditions.concat('(') != NxSuccess ||
        baseAppendIdentifier(&conditions, name, nameLength, quote, BaseQuoteAlways) != NxSuccess ||
        conditions.concat(' ') != NxSuccess) {
      return outOfMemory();
    }
    const std::uint32_t operatorPosition = start + conditions.length();
    if (conditions.concat(form, width) != NxSuccess || conditions.concat(')') != NxSuccess ||
        markers.addAtIndex(operatorPosition + kMarkerOffset, markers.count()) != NxSuccess) {
      return outOfMemory();
    }

    auto* key = static_cast<BaseCofCRecord*>(keys->record(count));
    key->m_sourceColumn = static_cast<std::uint16_t>(number);
    key->m_paramType = SQL_PARAM_INPUT;
    key->m_effectiveParamType = SQL_PARAM_INPUT;
    key->m_type = column->m_type;
    key->m_length = column->m_length;
    key->m_octetLength = column->m_octetLength;
    key->m_precision = column->m_precision;
    key->m_scale = column->m_scale;
    key->m_paramPrecision = column->m_precision;
    key->m_paramScale = column->m_scale;
    key->m_intervalCode = column->m_intervalCode;
    key->m_intervalPrecision = column->m_intervalPrecision;
    key->m_nullable = column->m_nullable;
    key->m_cType = binding.cType;
    key->m_bufferSize = binding.bufferLength;
    key->m_operatorPosition = operatorPosition;
    key->m_cofcFlags = like ? BaseCofCRecord::Like : 0;
    ++count;
  }
  if (count == 0) {
    addOdbcError(kStateInvalidCursorName, kMsgNoKeyColumn);
    return fail();
  }

  const NxSubString part(text->text() + start, text->m_currentOfLength);
  if (text->replaceSubString(&part, conditions.text(), conditions.length()) != NxSuccess) {
    return outOfMemory();
  }
  for (std::uint32_t i = 0; i < markers.count(); ++i) {
    if (text->m_markers.addAtIndex(markers.at(i), text->m_markers.count()) != NxSuccess) {
      return outOfMemory();
    }
  }
  if (keys->setTrueCount(count) != NxSuccess) return fail();
  if (m_extraParams[1] != m_extraParams[0]) delete m_extraParams[1];
  delete m_extraParams[0];
  m_extraParams[0] = keys;
  m_extraParams[1] = keys;
  m_flags1.fetch_or(BaseStmtFlags1::PositionedEmulation);
  m_flags2 |= BaseStmtFlags2::PositionedEmulation2;
  return NxSuccess;
}

NxStatus BaseStatement::writeKeyCondition(BaseSqlString* text, const BaseCofCRecord& key,
                                          bool null) {
  const bool like = (key.m_cofcFlags & BaseCofCRecord::Like) != 0;
  char escape = '\0';
  if (like && likeEscape(&escape) != NxSuccess) return NxFailure;
  char form[kFormWidth + kEscapeWidth];
  const std::uint32_t width = keyCondition(like, null, escape, form);
  if ((like && escape == '\0') || key.m_operatorPosition > text->length() ||
      width > text->length() - key.m_operatorPosition) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  if (text->makeCopy() != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::memcpy(text->text() + key.m_operatorPosition, form, width);
  return NxSuccess;
}

NxStatus BaseStatement::escapeLikeKey(BaseCofCRecord& key) {
  const bool wide = key.m_cType == SQL_C_WCHAR;
  if ((key.m_cofcFlags & BaseCofCRecord::Like) == 0 || key.m_value == nullptr ||
      key.m_valueLength <= 0 ||
      (key.m_cType != SQL_C_CHAR && key.m_cType != SQL_C_BINARY && !wide)) {
    return NxSuccess;
  }
  char escape = '\0';
  if (likeEscape(&escape) != NxSuccess) return NxFailure;
  const auto special = [escape](std::uint32_t unit) {
    return unit == '%' || unit == '_' || unit == static_cast<unsigned char>(escape);
  };
  const SQLLEN capacity = wide ? 2 * key.m_bufferSize : key.m_bufferSize;
  const SQLLEN terminator = key.m_cType == SQL_C_BINARY ? 0 : (wide ? 2 : 1);
  const SQLLEN length = key.m_valueLength < capacity ? key.m_valueLength : capacity;
  auto* escaped = static_cast<char*>(ramAlloc(static_cast<std::size_t>(2 * length + 2)));
  if (escaped == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const char* value = static_cast<const char*>(key.m_value);
  SQLLEN out = 0;
  if (wide) {
    for (SQLLEN i = 0; i + 1 < length; i += 2) {
      char16_t unit;
      std::memcpy(&unit, value + i, 2);
      if (special(unit)) {
        const char16_t mark = static_cast<unsigned char>(escape);
        std::memcpy(escaped + out, &mark, 2);
        out += 2;
      }
      std::memcpy(escaped + out, &unit, 2);
      out += 2;
    }
  } else {
    const char* end = value + length;
    for (const char* p = value; p < end;) {
      // A trail byte of a longer character is never a pattern character.
      const std::uint32_t n = key.m_cType == SQL_C_CHAR ? strCharLength(p, end) : 1;
      if (n == 1 && special(static_cast<unsigned char>(*p))) escaped[out++] = escape;
      std::memcpy(escaped + out, p, n);
      out += n;
      p += n;
    }
  }
  if (out + terminator > capacity) {
    ramFree(escaped);
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  std::memcpy(key.m_value, escaped, static_cast<std::size_t>(out));
  if (terminator != 0) std::memset(static_cast<char*>(key.m_value) + out, 0, terminator);
  key.m_valueLength = out;
  ramFree(escaped);
  return NxSuccess;
}
