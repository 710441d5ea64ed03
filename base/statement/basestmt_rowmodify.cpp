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

#include "connection/baseconn.h"
#include "convert/basectype.h"
#include "sqltext/baseidentifier.h"
#include "statement/basestmt.h"
#include "errors/err.h"
#include "parse/nxscanner.h"
#include "memory/ram.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateNoColumn = 31;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateBadLength = 82;

// The longest table text taken from the cursor's SELECT.
constexpr std::uint32_t kMaxTableText = 255;
// The least conversion buffer of a driver-side value.
constexpr SQLLEN kSmallValue = 256;

// The steps of an emulated statement on its child: preparing, executing (both may be left
// pending), and going on with the execution once a value came at execution.
constexpr std::uintptr_t kStepPrepare = 0;
constexpr std::uintptr_t kStepExecute = 1;
constexpr std::uintptr_t kStepSupplied = 2;

bool endsTable(const NxToken& token) {
  static const char* const kWords[] = {"WHERE",     "ORDER", "FOR",   "GROUP",
                                       "INTERSECT", "MINUS", "HAVING"};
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

bool isLongType(SQLSMALLINT sqlType) {
  return sqlType == SQL_LONGVARCHAR || sqlType == SQL_LONGVARBINARY || sqlType == SQL_WLONGVARCHAR;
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

NxStatus BaseStatement::handColumnValue(std::uint16_t c, SQLSMALLINT cType, const void* data,
                                        SQLLEN length, SQLLEN bufferLength) {
  BaseDataValue value;
  void* buffer = nullptr;
  if (length == SQL_NULL_DATA) {
    value.m_null = true;
    value.m_length = -1;
  } else {
    // Room for the longest form of the value: binary data as hexadecimal text, 8-bit or UCS-2
    // text as UTF-8 take up to three bytes for each byte of the application's.
    const SQLLEN basis = length > bufferLength ? length : bufferLength;
    const SQLLEN limit = (std::numeric_limits<SQLLEN>::max() - kSmallValue) / 3;
    if (basis > limit) {
      addOdbcError(kStateBadLength);
      return NxFailure;
    }
    const SQLLEN size = kSmallValue + 3 * basis;
    buffer = ramAlloc(static_cast<std::size_t>(size));
    if (buffer == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    SQLLEN converted = 0;
    BaseInternalTarget target;
    target.buffer = buffer;
    target.size = size;
    target.length = &converted;
    if (convertCToInternal(c, cType, data, length, target, nullptr, true) != NxSuccess) {
      ramFree(buffer);
      return NxFailure;
    }
    value.m_value = buffer;
    value.m_length = converted;
  }
  const NxStatus updated = updateColumn(c, &value);
  ramFree(buffer);
  return updated;
}

NxStatus BaseStatement::modifyRowByColumns(SQLULEN i, bool insert, bool resume, bool* needData) {
  BaseAXD* ard = m_ard.load();
  const bool ansi = (m_connection->m_flags1 & BaseConnFlags1::AnsiApplication) != 0;
  std::uint16_t handed = 0;
  std::uint16_t from = 1;
  auto abort = [this]() {
    (void)abortRowModification();
    return NxFailure;
  };
  if (resume) {
    // The value SQLPutData brought for the column that needed data.
    const std::uint16_t c = m_needDataParam;
    const BaseAXDRecord* record = nullptr;
    const BaseIRDRecord* column = nullptr;
    if (!writableColumn(*ard, *m_ird, c, &record, &column)) {
      addOdbcError(kStateGeneralError);
      return abort();
    }
    SQLSMALLINT cType = record->m_conciseType;
    if (cType == SQL_C_DEFAULT) cType = BaseMapSqlTypeToCType(column->m_type, ansi);
    auto* collected = const_cast<BaseIRDRecord*>(column);
    const NxStatus handedOver =
        handColumnValue(c, cType, collected->m_collectionBuffer, collected->m_collectedLength,
                        collected->m_collectedLength);
    collected->freeCollection();
    if (handedOver != NxSuccess) return abort();
    handed = 1;
    from = static_cast<std::uint16_t>(c + 1);
  }
  for (std::uint16_t c = from; c <= m_highestBoundColumn; ++c) {
    const BaseAXDRecord* record = nullptr;
    const BaseIRDRecord* column = nullptr;
    if (!writableColumn(*ard, *m_ird, c, &record, &column)) continue;
    const BaseRowAddresses at = record->rowAddresses(ard->m_bindType, i);
    SQLSMALLINT cType = record->m_conciseType;
    if (cType == SQL_C_DEFAULT) cType = BaseMapSqlTypeToCType(column->m_type, ansi);
    const SQLLEN length = announcedLength(*record, at, cType);
    if (length == SQL_COLUMN_IGNORE) continue;
    if (atExecution(length)) {
      // The row waits here for the column's value: SQLParamData names the column, SQLPutData
      // brings the value into the column's collection buffer.
      auto* waiting = const_cast<BaseIRDRecord*>(column);
      waiting->freeCollection();
      if (isLongType(column->m_type)) {
        SQLLEN announced = -1;
        waiting->m_longDataLimit = longDataLimit(record->m_octetLength, length, &announced);
      }
      m_flags1.fetch_or(BaseStmtFlags1::RowModification);
      m_state = BaseStmtNeedData;
      m_needDataParam = c;
      *needData = true;
      return NxSuccess;
    }
    if (length < 0 && length != SQL_NULL_DATA) {
      addOdbcError(kStateBadLength);
      return abort();
    }
    if (handColumnValue(c, cType, at.data, length, record->m_octetLength) != NxSuccess) {
      return abort();
    }
    ++handed;
  }
  if (handed == 0) {
    (void)abortRowModification();
    addOdbcError(kStateNoColumn);
    return NxFailure;
  }
  return insert ? insertRow() : updateRow();
}

NxStatus BaseStatement::buildRowStatement(SQLULEN i, std::uint16_t operation, BaseStatement* child,
                                          NxString* text) {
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
      // A value that comes at execution is named by the column's own data pointer, as
      // SQLParamData hands it to the application.
      parameter->m_dataPtr = atExecution(length) ? record->m_dataPtr : at.data;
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

NxStatus BaseStatement::emulateRowStatement(SQLULEN i, std::uint16_t operation, bool resume,
                                            bool* touched, bool* needData) {
  *touched = false;
  auto fail = [this]() {
    dropChild();
    return NxFailure;
  };
  std::uintptr_t step = kStepPrepare;
  if (!resume) {
    if (operation != SQL_ADD && generateCursorName() != NxSuccess) return NxFailure;
    dropChild();
    BaseStatement* made = nullptr;
    if (m_connection->allocStatement(&made) != NxSuccess) return NxFailure;
    m_childStatement = made;
    NxString text;
    if (buildRowStatement(i, operation, made, &text) != NxSuccess) return fail();
    m_childText = new BaseSqlString(reinterpret_cast<const unsigned char*>(text.text()),
                                    static_cast<long>(text.length()));
    if (m_childText == nullptr) {
      NxErrorKeeper::addMemoryError();
      return fail();
    }
    // The child's text outlives this call when the preparation is left pending.
    if (!m_childText->valid()) return fail();
    if (m_childText->makeCopy() != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return fail();
    }
    made->m_preparedKind = BaseExecDirectText;
  } else if (isOperationPending()) {
    // The child is still preparing or executing: it goes on where it stopped.
    step = resumePop();
    setOperationPending(false);
  } else {
    step = kStepSupplied;
  }
  BaseStatement* child = m_childStatement;
  if (child == nullptr) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  auto suspend = [this](std::uintptr_t at) {
    if (resumePush(at) != NxSuccess) return NxFailure;
    setOperationPending(true);
    return NxSuccess;
  };

  if (step == kStepPrepare) {
    // The cursor counts as one FOR UPDATE while its positioned statement is prepared.
    const std::uint32_t hadForUpdate = m_flags2 & BaseStmtFlags2::ForUpdate;
    if (operation != SQL_ADD) m_flags2 |= BaseStmtFlags2::ForUpdate;
    const NxStatus prepared = child->prepareCore(m_childText);
    m_flags2 = (m_flags2 & ~BaseStmtFlags2::ForUpdate) | hadForUpdate;
    if (prepared != NxSuccess) return fail();
    if (child->isOperationPending()) return suspend(kStepPrepare) == NxSuccess ? NxSuccess : fail();
    step = kStepExecute;
  }
  std::uint16_t waiting = 0;
  std::uint16_t rowsAffected = 0;
  if (step == kStepSupplied && child->supplyCollectedValue() != NxSuccess) return fail();
  // A new execution starts from parameter 0, a continued one after the parameter that needed
  // data (the child's number stays 0 until a value is needed).
  if (child->execute(child->m_needDataParam, &waiting, &rowsAffected) != NxSuccess) return fail();
  if (child->isOperationPending()) return suspend(kStepExecute) == NxSuccess ? NxSuccess : fail();
  if (waiting != 0) {
    // The child waits for a value: the cursor's SQLParamData and SQLPutData serve it.
    m_flags1.fetch_or(BaseStmtFlags1::RowModification);
    m_state = BaseStmtNeedData;
    m_needDataParam = child->m_needDataParam;
    *needData = true;
    return NxSuccess;
  }
  *touched = operation == SQL_ADD || rowsAffected != 0;
  dropChild();
  return NxSuccess;
}
