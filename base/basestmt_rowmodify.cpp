// Row modifications of SQLSetPos and SQLBulkOperations: the driver-side column loop, and the
// framework's emulation by an INSERT, or an UPDATE or DELETE ... WHERE CURRENT OF, executed on
// a child statement of the same connection.
//
// The emulated statements splice only names: the table as the cursor's own SELECT wrote it and
// the result columns' names, each enclosed in the identifier quote with its quotes doubled. Every
// value goes to the server as a parameter bound to the application's own buffer.
#include <cstring>
#include <cwchar>
#include <limits>

#include "baseconn.h"
#include "basectype.h"
#include "baseidentifier.h"
#include "basestmt.h"
#include "err.h"
#include "nxscanne.h"
#include "ram.h"
#include "sqlword.h"

namespace {

constexpr std::uint16_t kStateNoColumn = 31;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateBadLength = 82;
constexpr std::uint16_t kStateNotCapable = 102;

// The longest table text taken from the cursor's SELECT.
constexpr std::uint32_t kMaxTableText = 255;
// The least conversion buffer of a driver-side value.
constexpr SQLLEN kSmallValue = 256;

bool endsTable(const NxToken& token) {
  static const char* const kWords[] = {"WHERE", "ORDER", "FOR", "GROUP", "INTERSECT", "MINUS",
                                       "HAVING"};
  if (!sqlIsName(token.type())) return false;
  for (const char* word : kWords) {
    if (sqlWordIs(token, word)) return true;
  }
  return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The table of the cursor's SELECT: the tokens after its first FROM outside parentheses, up to
// the first one followed by white space, or up to a clause keyword. NxFailure (general error)
// when there is none or it is longer than kMaxTableText bytes.
NxStatus findTable(const char* text, SQLINTEGER length, NxSubString* table) {
  if (text == nullptr || length <= 0) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  NxScanner scanner(text, static_cast<std::uint32_t>(length));
  scanner.m_grouping |= NxScanner::GroupParens;
  scanner.setCommentMode(true);
  NxToken token;
  bool from = false;
  std::uint32_t start = 0;
  std::uint32_t stop = 0;
  for (;;) {
    const std::uint32_t type = scanner.getToken(token, NxScanner::SearchNames);
    if (type == TOKEN_END) break;
    if (type == TOKEN_COMMENT) continue;
    if (!from) {
      from = sqlIsName(type) && sqlWordIs(token, "FROM");
      continue;
    }
    if (endsTable(token)) break;
    if (stop == 0) start = token.position();
    stop = token.position() + token.length();
    if (stop >= static_cast<std::uint32_t>(length) || isBlank(text[stop])) break;
  }
  if (stop == 0 || stop - start > kMaxTableText) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  *table = NxSubString(text + start, stop - start);
  return NxSuccess;
}

// The length a bound value announces: its octet-length location, else the bound length; the
// NUL-terminated length for SQL_NTS.
SQLLEN announcedLength(const BaseAXDRecord& record, const BaseRowAddresses& at, SQLSMALLINT cType) {
  if (at.indicator != nullptr && *at.indicator == SQL_NULL_DATA) return SQL_NULL_DATA;
  SQLLEN length = at.octetLength != nullptr ? *at.octetLength : record.m_octetLength;
  if (length == SQL_NTS && at.data != nullptr) {
    if (cType == SQL_C_WCHAR) {
      const auto* wide = static_cast<const SQLWCHAR*>(at.data);
      SQLLEN units = 0;
      while (wide[units] != 0) ++units;
      length = units * static_cast<SQLLEN>(sizeof(SQLWCHAR));
    } else {
      length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(at.data)));
    }
  }
  return length;
}

// Whether the announced length asks for data at execution.
bool atExecution(SQLLEN length) {
  return length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}

// The records of column c when it is bound and its result column can be written.
bool writableColumn(const BaseAXD& ard, const BaseIRD& ird, std::uint16_t c,
                    const BaseAXDRecord** record, const BaseIRDRecord** column) {
  *record = static_cast<const BaseAXDRecord*>(ard.record(static_cast<SQLSMALLINT>(c)));
  *column = static_cast<const BaseIRDRecord*>(ird.record(static_cast<SQLSMALLINT>(c)));
  return *record != nullptr && (*record)->m_dataPtr != nullptr && *column != nullptr &&
         (*column)->m_updatable != SQL_ATTR_READONLY;
}

}  // namespace

NxStatus BaseStatement::modifyRowByColumns(SQLULEN i, bool insert) {
  BaseAXD* ard = m_ard.load();
  const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  std::uint16_t handed = 0;
  auto abort = [this]() {
    (void)abortRowModification();
    return NxFailure;
  };
  for (std::uint16_t c = 1; c <= m_highestBoundColumn; ++c) {
    const BaseAXDRecord* record = nullptr;
    const BaseIRDRecord* column = nullptr;
    if (!writableColumn(*ard, *m_ird, c, &record, &column)) continue;
    const BaseRowAddresses at = record->rowAddresses(ard->m_bindType, i);
    SQLSMALLINT cType = record->m_conciseType;
    if (cType == SQL_C_DEFAULT) cType = BaseMapSqlTypeToCType(column->m_type, ansi);
    const SQLLEN length = announcedLength(*record, at, cType);
    if (length == SQL_COLUMN_IGNORE) continue;
    BaseDataValue value;
    void* buffer = nullptr;
    if (length == SQL_NULL_DATA) {
      value.m_null = true;
      value.m_length = -1;
    } else if (atExecution(length)) {
      // Data at execution for a row modification is not taken by this framework.
      addOdbcError(kStateNotCapable);
      return abort();
    } else if (length < 0) {
      addOdbcError(kStateBadLength);
      return abort();
    } else {
      // Room for the longest form of the value: binary data as hexadecimal text, 8-bit or
      // UCS-2 text as UTF-8 take up to three bytes for each byte of the application's.
      const SQLLEN basis = length > record->m_octetLength ? length : record->m_octetLength;
      const SQLLEN limit = (std::numeric_limits<SQLLEN>::max() - kSmallValue) / 3;
      if (basis > limit) {
        addOdbcError(kStateBadLength);
        return abort();
      }
      const SQLLEN size = kSmallValue + 3 * basis;
      buffer = ramAlloc(static_cast<std::size_t>(size));
      if (buffer == nullptr) {
        NxErrorKeeper::addMemoryError();
        return abort();
      }
      SQLLEN converted = 0;
      BaseInternalTarget target;
      target.buffer = buffer;
      target.size = size;
      target.length = &converted;
      if (convertCToInternal(c, cType, at.data, length, target, nullptr, true) != NxSuccess) {
        ramFree(buffer);
        return abort();
      }
      value.m_value = buffer;
      value.m_length = converted;
    }
    const NxStatus updated = updateColumn(c, &value);
    ramFree(buffer);
    if (updated != NxSuccess) return abort();
    ++handed;
  }
  if (handed == 0) {
    (void)abortRowModification();
    addOdbcError(kStateNoColumn);
    return NxFailure;
  }
  return insert ? insertRow() : updateRow();
}

NxStatus BaseStatement::buildRowStatement(SQLULEN i, std::uint16_t operation,
                                          BaseStatement* child, NxString* text) {
  NxSubString table;
  if (findTable(m_savedText, m_savedTextLength, &table) != NxSuccess) return NxFailure;
  const char quote = m_connection->getInfoChar(SQL_IDENTIFIER_QUOTE_CHAR);
  const char* head = operation == SQL_ADD      ? " INSERT INTO "
                     : operation == SQL_UPDATE ? " UPDATE "
                                               : " DELETE FROM ";
  if (text->initialize(head) != NxSuccess ||
      text->concat(table.text(), table.length()) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::uint16_t count = 0;
  if (operation != SQL_DELETE) {
    if (text->concat(operation == SQL_ADD ? "(" : " SET ") != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    BaseAXD* ard = m_ard.load();
    BaseAXD* apd = child->m_apd.load();
    for (std::uint16_t c = 1; c <= m_highestBoundColumn; ++c) {
      const BaseAXDRecord* record = nullptr;
      const BaseIRDRecord* column = nullptr;
      if (!writableColumn(*ard, *m_ird, c, &record, &column)) continue;
      const char* name = column->m_baseColumnName != nullptr && column->m_baseColumnName[0] != '\0'
                             ? column->m_baseColumnName
                             : column->name();
      const auto nameLength = static_cast<std::uint32_t>(std::strlen(name));
      if (nameLength == 0) continue;
      const BaseRowAddresses at = record->rowAddresses(ard->m_bindType, i);
      const SQLLEN length = announcedLength(*record, at, record->m_conciseType);
      if (length == SQL_COLUMN_IGNORE) continue;
      if (length < 0 && length != SQL_NULL_DATA && !atExecution(length)) {
        addOdbcError(kStateBadLength);
        return NxFailure;
      }
      if (!baseCanWriteIdentifier(name, nameLength, quote)) {
        addOdbcError(kStateGeneralError);
        return NxFailure;
      }
      ++count;
      if (child->allocArrays(count, 0x4) != NxSuccess) return NxFailure;
      auto* parameter = static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(count)));
      BaseRecord* described = child->m_ipd->record(static_cast<SQLSMALLINT>(count));
      if (parameter->copy(*record) != NxSuccess || described->copy(*column) != NxSuccess) {
        return NxFailure;
      }
      parameter->m_dataPtr = at.data;
      parameter->m_indicatorPtr = at.indicator;
      parameter->m_octetLengthPtr = at.octetLength;
      if ((count > 1 && text->concat(',') != NxSuccess) ||
          baseAppendIdentifier(text, name, nameLength, quote, BaseQuoteAlways) != NxSuccess ||
          (operation == SQL_UPDATE && text->concat("=?") != NxSuccess)) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
    }
    if (count == 0) {
      addOdbcError(kStateNoColumn);
      return NxFailure;
    }
    if (apd->setCount(static_cast<SQLSMALLINT>(count)) != NxSuccess ||
        child->m_ipd->setCount(static_cast<SQLSMALLINT>(count)) != NxSuccess) {
      return NxFailure;
    }
    if (operation == SQL_ADD) {
      if (text->concat(")values(?") != NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      for (std::uint16_t k = 1; k < count; ++k) {
        if (text->concat(",?") != NxSuccess) {
          NxErrorKeeper::addMemoryError();
          return NxFailure;
        }
      }
      if (text->concat(')') != NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      return NxSuccess;
    }
  }
  // The cursor's ODBC name, which the child's current-of resolution looks up.
  const char* cursor = m_cursorName != nullptr ? m_cursorName : "";
  const auto cursorLength = static_cast<std::uint32_t>(std::strlen(cursor));
  if (!baseCanWriteIdentifier(cursor, cursorLength, quote)) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  if (text->concat(" WHERE CURRENT OF ") != NxSuccess ||
      baseAppendIdentifier(text, cursor, cursorLength, quote, BaseQuoteWhenNeeded) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseStatement::emulateRowStatement(SQLULEN i, std::uint16_t operation, bool* touched) {
  *touched = false;
  if (operation != SQL_ADD && generateCursorName() != NxSuccess) return NxFailure;
  if (m_childStatement == nullptr) {
    BaseStatement* child = nullptr;
    if (m_connection->allocStatement(&child) != NxSuccess) return NxFailure;
    m_childStatement = child;
  }
  BaseStatement* child = m_childStatement;
  NxString text;
  auto fail = [this]() {
    dropChild();
    return NxFailure;
  };
  if (buildRowStatement(i, operation, child, &text) != NxSuccess) return fail();
  BaseSqlString statement(reinterpret_cast<const unsigned char*>(text.text()),
                          static_cast<long>(text.length()));
  if (!statement.valid()) return fail();
  child->m_preparedKind = BaseExecDirectText;
  // The cursor counts as one FOR UPDATE while its positioned statement is prepared.
  const std::uint32_t hadForUpdate = m_flags2 & BaseStmtFlags2::ForUpdate;
  if (operation != SQL_ADD) m_flags2 |= BaseStmtFlags2::ForUpdate;
  const NxStatus prepared = child->prepareCore(&statement);
  m_flags2 = (m_flags2 & ~BaseStmtFlags2::ForUpdate) | hadForUpdate;
  if (prepared != NxSuccess) return fail();
  if (child->isOperationPending()) {
    // A driver that prepares asynchronously is not taken on this path.
    child->setOperationPending(false);
    addOdbcError(kStateNotCapable);
    return fail();
  }
  std::uint16_t needData = 0;
  std::uint16_t rowsAffected = 0;
  if (child->execute(0, &needData, &rowsAffected) != NxSuccess) return fail();
  if (child->isOperationPending() || needData != 0) {
    // Neither an asynchronous execution nor data at execution is taken on this path.
    child->setOperationPending(false);
    addOdbcError(kStateNotCapable);
    return fail();
  }
  *touched = operation == SQL_ADD || rowsAffected != 0;
  dropChild();
  return NxSuccess;
}
