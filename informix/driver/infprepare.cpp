// The Informix statement's preparation: the text prepared on the server, the statement's kind,
// and the result columns described into the implementation row descriptor.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include <string>

#include "connection/baseconn.h"
#include "errors/err.h"
#include "infconn.h"
#include "infkeyset_text.h"
#include "inftypeinfo.h"
#include "infstmt.h"
#include "infvalues.h"
#include "codepage/nxdbcs.h"
#include "memory/ram.h"
#include "parse/nxscanner.h"
#include "sqli_column.h"
#include "sqli_error.h"
#include "sqli_session.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t MSG_TYPE_NOT_SUPPORTED = 1207;
// Option value changed: a keyset cursor became a static one.
constexpr std::uint16_t STATE_VALUE_CHANGED = 9;

// Flags of a described type code beside the distinct-type flag.
constexpr std::uint16_t TYPE_NOT_NULL = 0x100;
constexpr std::uint16_t TYPE_BOOLEAN_FLAG = 0x4000;
constexpr std::uint16_t TYPE_LVARCHAR_FLAG = 0x2000;

constexpr SQLULEN LONG_SIZE = 0x7FFFFFFF;
constexpr std::uint16_t LVARCHAR_SIZE = 2048;
constexpr std::uint8_t FLOATING_SCALE = 255;

// Local type name ids (the driver's strings) of the described types.
enum TypeName : std::uint16_t {
  NAME_CHAR = 20115,
  NAME_VARCHAR,
  NAME_LVARCHAR,
  NAME_BYTE,
  NAME_BLOB,
  NAME_TEXT,
  NAME_CLOB,
  NAME_DECIMAL,
  NAME_MONEY,
  NAME_INTEGER,
  NAME_SERIAL,
  NAME_INT8,
  NAME_SERIAL8,
  NAME_BOOLEAN,
  NAME_SMALLINT,
  NAME_SMALLFLOAT,
  NAME_FLOAT,
  NAME_DATE,
  NAME_DATETIME_YEAR_FRACTION,
  NAME_DATETIME_YEAR_SECOND,
  NAME_DATETIME_YEAR_DAY,
  NAME_DATETIME_HOUR_SECOND,
  NAME_DATETIME_HOUR_FRACTION,
  NAME_FIRST_INTERVAL,  // 20138 to 20155 in the order of INTERVALS below
  NAME_NCHAR = 20156,
  NAME_NVARCHAR = 20157,
};

// Qualifier field numbers.
constexpr std::uint8_t FIELD_YEAR = 0;
constexpr std::uint8_t FIELD_MONTH = 2;
constexpr std::uint8_t FIELD_DAY = 4;
constexpr std::uint8_t FIELD_HOUR = 6;
constexpr std::uint8_t FIELD_MINUTE = 8;
constexpr std::uint8_t FIELD_SECOND = 10;
constexpr std::uint8_t FIELD_FRACTION = 11;  // 11 to 15: FRACTION(1) to FRACTION(5)

// One INTERVAL qualifier class: its first and last field (any fraction counts as
// FIELD_FRACTION). Its SQL type is infIntervalSqlType's.
struct IntervalForm {
  std::uint8_t first;
  std::uint8_t last;
};

// In the order of the local type names from NAME_FIRST_INTERVAL.
constexpr IntervalForm INTERVALS[] = {
    {FIELD_YEAR, FIELD_YEAR},     {FIELD_YEAR, FIELD_MONTH},      {FIELD_MONTH, FIELD_MONTH},
    {FIELD_DAY, FIELD_DAY},       {FIELD_DAY, FIELD_HOUR},        {FIELD_DAY, FIELD_MINUTE},
    {FIELD_DAY, FIELD_SECOND},    {FIELD_DAY, FIELD_FRACTION},    {FIELD_HOUR, FIELD_HOUR},
    {FIELD_HOUR, FIELD_MINUTE},   {FIELD_HOUR, FIELD_SECOND},     {FIELD_HOUR, FIELD_FRACTION},
    {FIELD_MINUTE, FIELD_MINUTE}, {FIELD_MINUTE, FIELD_SECOND},   {FIELD_MINUTE, FIELD_FRACTION},
    {FIELD_SECOND, FIELD_SECOND}, {FIELD_SECOND, FIELD_FRACTION}, {FIELD_FRACTION, FIELD_FRACTION},
};

bool isExpressionName(const char* name) { return name != nullptr && name[0] == '('; }

bool isRowIdName(const char* name) {
  return name != nullptr && (name[0] == 'r' || name[0] == 'R') && strcasecmp(name, "rowid") == 0;
}

// An owned copy (ramAlloc) of `text`; null, with the memory error posted, when memory runs out.
char* copyText(const char* text) {
  const std::size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(ramAlloc(size));
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    return nullptr;
  }
  std::memcpy(copy, text, size);
  return copy;
}

NxStatus typeNotSupported() {
  addOdbcError(STATE_GENERAL_ERROR, MSG_TYPE_NOT_SUPPORTED);
  return NxFailure;
}

// In an EXECUTE PROCEDURE call: a return value's "? =" removed (*removedMarkers 1 then), and
// "()" appended when no argument list follows. NxFailure when memory runs out.
NxStatus rewriteProcedureCall(NxString* sql, std::uint16_t* removedMarkers) {
  *removedMarkers = 0;
  NxScanner scanner(sql);
  NxToken token;
  scanner.getToken(token);  // EXECUTE
  if (scanner.getToken(token) != TOKEN_IDENTIFIER ||
      !(token.length() == 9 && strncasecmp(token.text(), "PROCEDURE", 9) == 0)) {
    return NxSuccess;
  }
  NxToken marker;
  scanner.getToken(marker);
  if (marker.length() == 1 && marker.text()[0] == '?') {
    NxToken equals;
    scanner.getToken(equals);
    if (equals.length() == 1 && equals.text()[0] == '=') {
      const std::uint32_t start = marker.position();
      const std::uint32_t end = equals.position() + equals.length();
      if (sql->changeBytes(start, end - start, "", 0) != NxSuccess) return NxFailure;
      *removedMarkers = 1;
    }
  }
  NxScanner rest(sql);
  while (rest.getToken(token) != TOKEN_END) {
    if (token.length() > 0 && token.text()[0] == '(') return NxSuccess;
  }
  return sql->concat("()");
}

bool wordIn(const NxToken& token, const char* const* words) {
  for (; *words != nullptr; ++words) {
    const std::size_t n = std::strlen(*words);
    if (token.length() == n && strncasecmp(token.text(), *words, n) == 0) return true;
  }
  return false;
}

bool isBackQuoted(const NxToken& token) {
  return token.type() == TOKEN_QUOTED && token.length() >= 2 && token.text()[0] == '`';
}

// Whether the text at `offset` is a name part (a word or a quoted name) directly followed by '.'.
bool namePartThenDot(const NxString& sql, std::uint32_t offset) {
  if (offset >= sql.length()) return false;
  NxScanner scanner(sql.text() + offset, sql.length() - offset);
  NxToken part;
  const std::uint32_t type = scanner.getToken(part);
  if ((type != TOKEN_IDENTIFIER && type != TOKEN_QUOTED) || part.position() != 0) return false;
  const std::uint32_t after = offset + part.length();
  return after < sql.length() && sql.text()[after] == '.';
}

// On an ANSI database names are quoted with back quotes, which the server does not take: an
// owner becomes a name in double quotes, every other part loses its back quotes. In a table
// position (after UPDATE, FROM ...) a back-quoted name directly followed by '.' is the owner;
// elsewhere the owner is the first part of owner.table.column. NxFailure when memory runs out.
NxStatus rewriteBackQuotes(NxString* sql) {
  static const char* const starters[] = {"UPDATE", "CREATE", "DROP",  "ON",   "INSERT",
                                         "FROM",   "ALTER",  "OUTER", nullptr};
  static const char* const enders[] = {"UNION",  "AS",  "TO",    "SELECT", "OF",    "WHERE",
                                       "HAVING", "FOR", "GROUP", "ADD",    "ORDER", nullptr};
  NxScanner scanner(sql);
  NxToken token;
  bool tableNames = false;
  bool afterOuter = false;
  for (std::uint32_t type = scanner.getToken(token); type != TOKEN_END;
       type = scanner.getToken(token)) {
    const bool outerBefore = afterOuter;
    afterOuter = false;
    if (type == TOKEN_IDENTIFIER) {
      if (wordIn(token, starters)) {
        tableNames = true;
        afterOuter = token.length() == 5 && strncasecmp(token.text(), "OUTER", 5) == 0;
      } else if (wordIn(token, enders)) {
        tableNames = false;
      }
      continue;
    }
    if (token.length() > 0 && (token.text()[0] == '(' || token.text()[0] == ')')) {
      // After OUTER an opening parenthesis keeps the table names.
      if (!(outerBefore && token.text()[0] == '(')) tableNames = false;
      continue;
    }
    if (!isBackQuoted(token)) continue;
    const std::uint32_t after = token.position() + token.length();
    const bool dotFollows = after < sql->length() && sql->text()[after] == '.';
    const bool owner = dotFollows && (tableNames || namePartThenDot(*sql, after + 1));
    NxString replacement;
    if (replacement.initialize(token.text() + 1, token.length() - 2) != NxSuccess ||
        (owner && replacement.addQuotes('"') != NxSuccess) ||
        scanner.changeToken(token, replacement) != NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}

// The SQLCODEs after which a literal moves into a parameter.
bool isLiteralRefused(std::int32_t code) {
  return code == -617 || code == -282 || code == -280 || code == -202;
}

bool isQuote(char c) { return c == '\'' || c == '"'; }

// The start of the character that holds byte `offset` (below `length`), stepping from the
// start of the text by the thread's character rules.
std::uint32_t charStart(const char* text, std::uint32_t length, std::uint32_t offset) {
  const bool utf8 = strUtf8Mode();
  std::uint32_t at = 0;
  while (at < length) {
    const std::uint32_t n = strCharLength(utf8, text + at, text + length);
    if (offset < at + n) return at;
    at += n;
  }
  return length;
}

bool isOneByteAt(const char* text, std::uint32_t length, std::uint32_t at) {
  return charStart(text, length, at) == at &&
         (at + 1 == length || charStart(text, length, at + 1) == at + 1);
}

// The opening quote of the literal that the server's 1-based error position `e` names, or
// false when the position names none (0, past the end, inside a character, no quote there).
bool findLiteralStart(const char* t, std::uint32_t length, std::int32_t code, std::uint32_t e,
                      bool insert, std::uint32_t* start) {
  if (e == 0 || e > length) return false;
  if (code != -617) {
    *start = e - 1;
    return isOneByteAt(t, length, e - 1) && isQuote(t[e - 1]);
  }
  // The position points at the end of the literal.
  std::int64_t at = 0;
  if (insert) {
    at = isQuote(t[e - 1]) ? e - 1 : static_cast<std::int64_t>(e) - 2;
  } else {
    at = e < length && isQuote(t[e]) ? e : static_cast<std::int64_t>(e) - 2;
  }
  if (at < 0) return false;
  auto pos = charStart(t, length, static_cast<std::uint32_t>(at));
  while (!isOneByteAt(t, length, pos) || t[pos] == ' ' || t[pos] == '\t' || t[pos] == '\r' ||
         t[pos] == '\n') {
    if (pos == 0) return false;
    pos = charStart(t, length, pos - 1);
  }
  if (!isQuote(t[pos])) return false;
  const char quote = t[pos];
  while (pos > 0) {
    pos = charStart(t, length, pos - 1);
    if (t[pos] != quote || !isOneByteAt(t, length, pos)) continue;
    if (pos > 0 && t[pos - 1] == quote) {
      --pos;  // a doubled quote inside the literal
      continue;
    }
    *start = pos;
    return true;
  }
  return false;
}

bool firstWordIs(const char* text, const char* word) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n' || *text == '(') ++text;
  const std::size_t n = std::strlen(word);
  return strncasecmp(text, word, n) == 0 && (text[n] == '\0' || text[n] == ' ' || text[n] == '\t' ||
                                             text[n] == '\r' || text[n] == '\n');
}

}  // namespace

NxStatus InfStatement::prepareCompile(BaseSqlString* text) {
  if (text->makeCopy() != NxSuccess) return NxFailure;
  const char* original = text->getText(0);
  if (original == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  ramFree(sqlText);
  sqlText = copyText(original);
  if (sqlText == nullptr) return NxFailure;

  // A FOR UPDATE clause, when locks outlive the statement, becomes the plain clause at the end.
  const std::uint32_t forUpdateRules = BaseConnFlags1::ForUpdate | BaseConnFlags1::ModifySql;
  if (m_connection->m_autocommit == 0 &&
      (m_connection->m_flags1 & forUpdateRules) == forUpdateRules &&
      text->m_forUpdatePosition != 0) {
    text->stripForUpdate();
    text->addForUpdate();
  }

  const NxSqlVerb verb = text->getVerb();
  isSelect = verb == NxVerbSelect ? 1 : 0;
  isInsert = verb == NxVerbInsert ? 1 : 0;
  const char* current = text->getText(0);
  if (current == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  isExecuteProcedure = verb == NxVerbOther && firstWordIs(current, "EXECUTE") ? 1 : 0;
  hasLongColumns = 0;
  scrollMode = 0;
  keysetMode = 0;
  literalParams.deleteContents();
  if (isSelect != 0 && m_stmtOptions.cursorType == SQL_CURSOR_KEYSET_DRIVEN) {
    if (keysetFilled != 0) {
      keysetRowIds.deleteContents();
      keysetFilled = 0;
    }
    keysetMode = 1;
  } else if (isSelect != 0 && m_stmtOptions.cursorType == SQL_CURSOR_STATIC) {
    scrollMode = 1;
  }

  const std::uint32_t markers = text->markerCount();
  ramFree(paramNumbers);
  paramNumbers = nullptr;
  applicationParams = static_cast<std::uint16_t>(markers);
  if (markers > 0) {
    paramNumbers = static_cast<std::uint16_t*>(ramAlloc(markers * sizeof(std::uint16_t)));
    if (paramNumbers == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    for (std::uint32_t i = 0; i < markers; ++i) paramNumbers[i] = static_cast<std::uint16_t>(i);
  }

  NxString sql;
  if (sql.initialize(current) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::uint16_t returnMarker = 0;
  if (isExecuteProcedure != 0 && rewriteProcedureCall(&sql, &returnMarker) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (returnMarker != 0 && applicationParams > 0) {
    // The text's own "? =": parameter 1 takes the value, as for the escape's, and the other
    // markers are the server's.
    m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);
    --applicationParams;
  }

  if ((m_connection->m_flags1 & BaseConnFlags1::ModifySql) != 0 && connection()->ansiDatabase() &&
      rewriteBackQuotes(&sql) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }

  if (keysetMode != 0) {
    bool possible = false;
    if (setUpKeyset(*text, sql, &possible) != NxSuccess) {
      (void)setToAllocatedState(0);
      return NxFailure;
    }
    if (!possible) {
      m_stmtOptions.cursorType = SQL_CURSOR_STATIC;
      addOdbcWarning(STATE_VALUE_CHANGED);
      keysetMode = 0;
      scrollMode = 1;
    }
  }

  for (;;) {
    std::int32_t sqlCode = 0;
    if (prepareOnServer(sql.text(), &sqlCode) != NxSuccess ||
        (isLiteralRefused(sqlCode) && moveLiteral(&sql, sqlCode) != NxSuccess)) {
      (void)setToAllocatedState(0);
      return NxFailure;
    }
    if (!isLiteralRefused(sqlCode)) break;
  }

  const bool noResult = verb == NxVerbInsert || verb == NxVerbDelete || verb == NxVerbUpdate;
  const std::int16_t described = describeInfo != nullptr ? describeInfo->count : 0;
  const std::uint16_t columns =
      noResult || described < 0 ? 0 : static_cast<std::uint16_t>(described);
  if (makeParamValues(columns) != NxSuccess || describeResult(columns) != NxSuccess) {
    (void)setToAllocatedState(0);
    return NxFailure;
  }
  // A function's value goes to parameter 1: the statement has no result set.
  if (returnsValue()) m_numResultCols = 0;
  return NxSuccess;
}

NxStatus InfStatement::makeParamValues(std::uint16_t resultColumns) {
  freeParamValues();
  const std::int16_t count = serverMarkers();
  if (count <= 0) return NxSuccess;
  // The server described the parameters of an INSERT, UPDATE or DELETE: their slots are its
  // entries. Every other statement gets slots of its own, of unknown type.
  if (isSelect == 0 && resultColumns == 0 && describeInfo != nullptr &&
      describeInfo->count >= count) {
    paramValues = describeInfo;
    return NxSuccess;
  }
  auto* own = static_cast<SQLIDescribeInfo*>(std::calloc(1, sizeof(SQLIDescribeInfo)));
  if (own == nullptr) return NxErrorKeeper::addMemoryError(), NxFailure;
  own->columns = static_cast<SQLIColumnInfo*>(
      std::calloc(static_cast<std::size_t>(count), sizeof(SQLIColumnInfo)));
  if (own->columns == nullptr) {
    std::free(own);
    return NxErrorKeeper::addMemoryError(), NxFailure;
  }
  own->count = count;
  for (std::int16_t i = 0; i < count; ++i) {
    own->columns[i].type = static_cast<std::uint16_t>(-1);
    own->columns[i].extendedId = -1;
    own->columns[i].sourceType = -1;
  }
  paramValues = own;
  return NxSuccess;
}

NxStatus InfStatement::setUpKeyset(const BaseSqlString& text, const NxString& sql, bool* possible) {
  *possible = false;
  NxString keyset;
  NxString row;
  bool keysetPossible = false;
  if (infKeysetTexts(sql, text.m_forUpdatePosition != 0 && m_connection->m_autocommit == 0,
                     &keysetPossible, &keyset, &row) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (!keysetPossible) return NxSuccess;
  ramFree(keysetQuery);
  ramFree(rowQuery);
  rowQuery = nullptr;
  keysetQuery = copyText(keyset.text());
  if (keysetQuery == nullptr) return NxFailure;
  rowQuery = copyText(row.text());
  if (rowQuery == nullptr) return NxFailure;

  // The server must take the keyset query: a trial prepare, released at once. Its refusal only
  // means that there is no keyset; its records are not the application's.
  if (beginRequest() != NxSuccess) return NxFailure;
  const auto markers = static_cast<std::int16_t>(literalParams.count() + applicationParams);
  const SQLIStatus trial = session()->prepare(&sqliStatement, keysetQuery, markers);
  if (trial >= 0) (void)session()->releaseStatement(&sqliStatement);
  dropSessionErrors();
  sqliStatement.reset();
  *possible = trial >= 0;
  return NxSuccess;
}

NxStatus InfStatement::prepareOnServer(const char* sql, std::int32_t* sqlCode) {
  *sqlCode = 0;
  std::int16_t paramCount = serverMarkers();
  if (keysetMode != 0) {
    sql = rowQuery;
    paramCount = 1;
  }
  if (beginRequest() != NxSuccess) return NxFailure;
  char* translated = nullptr;
  if (m_connection->m_translationLibrary != nullptr) {
    translated = copyText(sql);
    if (translated == nullptr) return NxFailure;
    if (m_connection->toDataSource(SQL_CHAR, translated,
                                   static_cast<SQLINTEGER>(std::strlen(translated))) != NxSuccess) {
      ramFree(translated);
      return NxFailure;
    }
    sql = translated;
  }
  const SQLIStatus status = session()->prepare(&sqliStatement, sql, paramCount);
  ramFree(translated);
  *sqlCode = status;
  // A refused literal: its error stays on the chain for the position.
  if (keysetMode == 0 && isLiteralRefused(status)) return NxSuccess;
  if (status < 0) return requestFailed(STATE_GENERAL_ERROR);
  isPrepared = 1;
  describeInfo = session()->getDescribeInfo(&sqliStatement);
  if (describeInfo == nullptr) return requestFailed(STATE_GENERAL_ERROR);
  if (isSelect != 0) {
    for (std::int16_t i = 0; i < describeInfo->count; ++i) {
      const std::uint8_t base = sqliBaseType(describeInfo->columns[i].type);
      if (base == SQLI_BYTE || base == SQLI_TEXT || sqliIsSmartLob(describeInfo->columns[i])) {
        hasLongColumns = 1;
      }
    }
  }
  if (keysetMode != 0) return NxSuccess;
  if (describeInfo->count > 0 && isInsert == 0) {
    const SQLIStatus named = isSelect != 0 && scrollMode != 0 && hasLongColumns == 0
                                 ? session()->setScrollHoldCursorName(&sqliStatement, cursorName)
                                 : session()->setHoldCursorName(&sqliStatement, cursorName);
    if (named < 0) return requestFailed(STATE_GENERAL_ERROR);
    cursorDeclared = 1;
  }
  return NxSuccess;
}

NxStatus InfStatement::moveLiteral(NxString* sql, std::int32_t code) {
  std::uint32_t position = 0;
  SQLIErrorHandler* handler = connection()->errorHandler();
  for (SQLIErrorRecord* r = handler != nullptr ? handler->first(0) : nullptr; r != nullptr;
       r = r->next()) {
    if (r->nativeCode() == code) position = r->errorPosition();
  }
  const char* t = sql->text();
  const std::uint32_t length = sql->length();
  std::uint32_t start = 0;
  if (!findLiteralStart(t, length, code, position, isInsert != 0, &start)) {
    return requestFailed(STATE_GENERAL_ERROR);
  }
  // The literal's characters up to its closing quote, doubled quotes made single.
  const char quote = t[start];
  const bool utf8 = strUtf8Mode();
  NxString value;
  if (value.initialize("") != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::uint32_t at = start + 1;
  bool closed = false;
  while (at < length) {
    if (t[at] == quote) {
      if (at + 1 < length && t[at + 1] == quote) {
        if (value.concat(quote) != NxSuccess) return NxErrorKeeper::addMemoryError(), NxFailure;
        at += 2;
        continue;
      }
      closed = true;
      break;
    }
    const std::uint32_t n = strCharLength(utf8, t + at, t + length);
    if (value.concat(t + at, n) != NxSuccess) return NxErrorKeeper::addMemoryError(), NxFailure;
    at += n;
  }
  if (!closed) return requestFailed(STATE_GENERAL_ERROR);
  dropSessionErrors();
  const std::uint32_t span = at - start + 1;  // quotes included

  auto* literal = new InfLiteralParam;
  if (literal == nullptr || (literal->text = copyText(value.text())) == nullptr) {
    delete literal;
    if (literal == nullptr) NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  literal->length = value.length();
  literal->offset = start;
  if (firstWordIs(t, "UPDATE") && probeLiteralColumn(t, start, &literal->type) != NxSuccess) {
    delete literal;
    return NxFailure;
  }
  if (literalParams.addAtIndex(literal, literalParams.count()) != NxSuccess) {
    delete literal;
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  if (sql->changeBytes(start, span, "?", 1) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  for (std::uint32_t i = 0; i + 1 < literalParams.count(); ++i) {
    auto* earlier = static_cast<InfLiteralParam*>(literalParams.at(i));
    if (earlier->offset > start) earlier->offset -= span - 1;
  }
  // Every marker takes its place in the text as its number: a moved literal's by its offset,
  // the application's in their order.
  NxScanner scanner(sql);
  NxToken token;
  std::uint16_t number = 0;
  std::uint16_t application = 0;
  while (scanner.getToken(token) != TOKEN_END) {
    if (token.length() != 1 || token.text()[0] != '?') continue;
    bool moved = false;
    for (std::uint32_t i = 0; i < literalParams.count(); ++i) {
      auto* each = static_cast<InfLiteralParam*>(literalParams.at(i));
      if (each->offset == token.position()) {
        each->number = number;
        moved = true;
      }
    }
    if (!moved && application < applicationParams) paramNumbers[application++] = number;
    ++number;
  }
  return NxSuccess;
}

NxStatus InfStatement::probeLiteralColumn(const char* text, std::uint32_t literalStart,
                                          std::uint16_t* type) {
  *type = 0;
  // The table: the second word of the text.
  const char* at = text;
  auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto isNamePart = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' || c == '"' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (isBlank(*at)) ++at;
  while (*at != '\0' && !isBlank(*at)) ++at;
  while (isBlank(*at)) ++at;
  const char* tableStart = at;
  while (isNamePart(*at)) ++at;
  std::string table(tableStart, static_cast<std::size_t>(at - tableStart));
  // The column: the word before the '=' that precedes the literal.
  std::int64_t p = static_cast<std::int64_t>(literalStart) - 1;
  while (p >= 0 && isBlank(text[p])) --p;
  if (p < 0 || text[p] != '=') return NxSuccess;
  --p;
  while (p >= 0 && isBlank(text[p])) --p;
  const std::int64_t columnEnd = p + 1;
  while (p >= 0 && isNamePart(text[p])) --p;
  std::string column(text + p + 1, static_cast<std::size_t>(columnEnd - (p + 1)));
  // A qualified column name keeps its last part.
  const std::size_t dot = column.rfind('.');
  if (dot != std::string::npos) column.erase(0, dot + 1);
  if (table.empty() || column.empty()) return NxSuccess;
  for (char& c : table) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : column) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::uint16_t described = 0;
  std::int32_t length = 0;
  if (beginRequest() != NxSuccess) return NxFailure;
  const SQLIStatus status =
      session()->describeColumn(&sqliStatement, table.c_str(), column.c_str(), &described, &length);
  if (status == SQLI_NO_DATA) return NxSuccess;
  if (status < 0) return requestFailed(STATE_GENERAL_ERROR);
  *type = described > 256 ? static_cast<std::uint16_t>(described - 256) : described;
  return NxSuccess;
}

NxStatus InfStatement::describeResult(std::uint16_t columns) {
  m_numResultCols = 0;
  if (columns > 0 && allocArrays(columns, 1) != NxSuccess) return NxFailure;
  for (std::uint16_t i = 0; i < columns; ++i) {
    if (describeColumn(*ird()->column(static_cast<SQLSMALLINT>(i + 1)), describeInfo->columns[i]) !=
        NxSuccess) {
      return NxFailure;
    }
  }
  m_numResultCols = static_cast<SQLSMALLINT>(columns);
  m_flags2 |= BaseStmtFlags2::ResultDescribed;
  return NxSuccess;
}

NxStatus InfStatement::describeColumn(InfIRDRecord& record, const SQLIColumnInfo& column) {
  InfConnection* conn = connection();
  record.m_nullable = (column.type & TYPE_NOT_NULL) != 0 ? SQL_NO_NULLS : SQL_NULLABLE;
  std::uint16_t type = column.type;
  std::uint8_t base = sqliBaseType(type);
  if ((type & TYPE_BOOLEAN_FLAG) != 0 && (base == SQLI_UDT_VARIABLE || base == SQLI_UDT_FIXED)) {
    base = SQLI_BOOLEAN;
  } else if ((type & TYPE_LVARCHAR_FLAG) != 0) {
    base = SQLI_LVARCHAR;
  }
  const bool smartLob = sqliIsSmartLob(column);
  record.infxType = type;
  record.describedLength = static_cast<std::uint16_t>(column.length);

  const char* name = column.name != nullptr ? column.name : "";
  const bool expression = isExpressionName(name);
  char* ownName = nullptr;
  if (!expression && name[0] != '\0' && m_connection->m_translationLibrary != nullptr) {
    ownName = copyText(name);
    if (ownName == nullptr) return NxFailure;
    if (m_connection->toDriver(SQL_CHAR, ownName, static_cast<SQLINTEGER>(std::strlen(ownName))) !=
        NxSuccess) {
      ramFree(ownName);
      return NxFailure;
    }
    name = ownName;
  }
  const NxStatus named =
      record.setName(expression ? nullptr : name, expression ? 0 : std::strlen(name));
  ramFree(ownName);
  if (named != NxSuccess) return NxFailure;
  record.m_updatable = SQL_ATTR_READWRITE_UNKNOWN;
  if (expression || isRowIdName(record.name())) record.m_updatable = SQL_ATTR_READONLY;

  record.m_irdFlags |= BaseIRDRecord::KeyColumn;
  record.m_flags &= static_cast<std::uint16_t>(
      ~(BaseRecFlags::CaseSensitive | BaseRecFlags::AutoUnique | BaseRecFlags::FixedPrecScale));
  record.m_searchable = SQL_SEARCHABLE;
  record.m_precision = 0;
  record.m_scale = 0;
  record.m_intervalCode = 0;
  record.m_intervalPrecision = 0;
  const auto length = static_cast<std::uint32_t>(column.length);
  SQLULEN size = 0;
  std::uint16_t row = 0;
  bool character = false;
  bool notKey = false;

  // A type this table does not know: a distinct type by its source type.
  if (!smartLob && (type & SQLI_TYPE_DISTINCT) != 0 && base > SQLI_BOOLEAN &&
      column.sourceType >= 0 && column.sourceType <= SQLI_SERIAL8) {
    base = static_cast<std::uint8_t>(column.sourceType);
  }
  if (smartLob) {
    const bool clob = sqliEffectiveExtendedId(column) == SQLI_XID_CLOB;
    record.m_type = clob ? SQL_LONGVARCHAR : SQL_LONGVARBINARY;
    size = LONG_SIZE;
    row = clob ? NAME_CLOB : NAME_BLOB;
    record.m_searchable = SQL_PRED_NONE;
    notKey = true;
  } else {
    switch (base) {
      case SQLI_CHAR:
      case SQLI_NCHAR:
        record.m_type = SQL_CHAR;
        size = length;
        row = base == SQLI_CHAR ? NAME_CHAR : NAME_NCHAR;
        character = true;
        break;
      case SQLI_VARCHAR:
      case SQLI_NVARCHAR:
        record.m_type = SQL_VARCHAR;
        // The low byte is the maximum length (the high byte a reserved minimum).
        size = (length & 0xFF) == 0 ? 1 : (length & 0xFF);
        row = base == SQLI_VARCHAR ? NAME_VARCHAR : NAME_NVARCHAR;
        character = true;
        break;
      case SQLI_LVARCHAR:
        // The describe's length is the declared maximum; a length of 0 has the type's default.
        record.m_type = SQL_VARCHAR;
        size = length > 0 ? length : LVARCHAR_SIZE;
        row = NAME_LVARCHAR;
        character = true;
        break;
      case SQLI_SMALLINT:
        record.m_type = SQL_SMALLINT;
        row = NAME_SMALLINT;
        record.m_searchable = SQL_PRED_BASIC;
        break;
      case SQLI_INTEGER:
      case SQLI_SERIAL:
        record.m_type = SQL_INTEGER;
        row = base == SQLI_INTEGER ? NAME_INTEGER : NAME_SERIAL;
        record.m_searchable = SQL_PRED_BASIC;
        break;
      case SQLI_INT8:
      case SQLI_SERIAL8:
        record.m_type = SQL_BIGINT;
        record.m_precision = 19;
        size = 20;
        row = base == SQLI_INT8 ? NAME_INT8 : NAME_SERIAL8;
        record.m_searchable = SQL_PRED_BASIC;
        break;
      case SQLI_FLOAT:
        record.m_type = SQL_DOUBLE;
        row = NAME_FLOAT;
        notKey = true;
        break;
      case SQLI_SMALLFLOAT:
        record.m_type = SQL_REAL;
        row = NAME_SMALLFLOAT;
        notKey = true;
        break;
      case SQLI_DECIMAL:
      case SQLI_MONEY: {
        const auto precision = static_cast<std::uint8_t>(length >> 8);
        const auto scale = static_cast<std::uint8_t>(length);
        if (scale == FLOATING_SCALE) {
          record.m_type = precision > 8 ? SQL_DOUBLE : SQL_REAL;
          row = precision > 8 ? NAME_FLOAT : NAME_SMALLFLOAT;
          notKey = true;
        } else {
          record.m_type = SQL_DECIMAL;
          record.m_precision = precision;
          record.m_scale = scale;
          row = base == SQLI_DECIMAL ? NAME_DECIMAL : NAME_MONEY;
        }
        if (base == SQLI_MONEY) record.m_flags |= BaseRecFlags::FixedPrecScale;
        break;
      }
      case SQLI_DATE:
        record.m_type = SQL_TYPE_DATE;
        record.m_intervalCode = SQL_CODE_DATE;
        row = NAME_DATE;
        break;
      case SQLI_DATETIME: {
        switch (length) {
          case 0x804:
            record.m_type = SQL_TYPE_DATE;
            record.m_intervalCode = SQL_CODE_DATE;
            row = NAME_DATETIME_YEAR_DAY;
            break;
          case 0xE0A:
            record.m_type = SQL_TYPE_TIMESTAMP;
            record.m_intervalCode = SQL_CODE_TIMESTAMP;
            row = NAME_DATETIME_YEAR_SECOND;
            break;
          case 0x66A:
          case 0xB6F:
            record.m_type = SQL_TYPE_TIME;
            record.m_intervalCode = SQL_CODE_TIME;
            row = length == 0x66A ? NAME_DATETIME_HOUR_SECOND : NAME_DATETIME_HOUR_FRACTION;
            break;
          default:
            record.m_type = SQL_TYPE_TIMESTAMP;
            record.m_intervalCode = SQL_CODE_TIMESTAMP;
            row = NAME_DATETIME_YEAR_FRACTION;
            break;
        }
        // The size is that of the value's text, its fields' part of the frame.
        const InfColumnSize shape = infDateTimeSize(static_cast<std::uint16_t>(length));
        record.m_precision = static_cast<SQLSMALLINT>(shape.size);
        record.m_scale = shape.digits;
        break;
      }
      case SQLI_INTERVAL: {
        const auto first = static_cast<std::uint8_t>((length >> 4) & 0xF);
        const auto last = static_cast<std::uint8_t>(length & 0xF);
        const std::uint8_t firstClass = first > FIELD_FRACTION ? FIELD_FRACTION : first;
        const std::uint8_t lastClass = last > FIELD_FRACTION ? FIELD_FRACTION : last;
        std::uint16_t form = 0;
        while (form < sizeof INTERVALS / sizeof INTERVALS[0] &&
               (INTERVALS[form].first != firstClass || INTERVALS[form].last != lastClass)) {
          ++form;
        }
        if (form == sizeof INTERVALS / sizeof INTERVALS[0]) return typeNotSupported();
        const InfColumnSize shape = infIntervalSize(static_cast<std::uint16_t>(length));
        record.m_type = infIntervalSqlType(static_cast<std::uint16_t>(length));
        record.m_intervalCode = static_cast<SQLSMALLINT>(record.m_type - 100);
        record.m_precision = static_cast<SQLSMALLINT>(shape.size);
        record.m_scale = shape.digits;
        record.m_intervalPrecision = shape.leading;
        row = static_cast<std::uint16_t>(NAME_FIRST_INTERVAL + form);
        record.m_searchable = SQL_PRED_BASIC;
        break;
      }
      case SQLI_BYTE:
      case SQLI_TEXT:
        record.m_type = base == SQLI_BYTE ? SQL_LONGVARBINARY : SQL_LONGVARCHAR;
        size = LONG_SIZE;
        row = base == SQLI_BYTE ? NAME_BYTE : NAME_TEXT;
        record.m_searchable = SQL_PRED_NONE;
        notKey = true;
        break;
      case SQLI_BOOLEAN:
        record.m_type = SQL_BIT;
        row = NAME_BOOLEAN;
        record.m_searchable = SQL_PRED_BASIC;
        break;
      default:
        return typeNotSupported();
    }
  }
  if (character) {
    record.m_flags |= BaseRecFlags::CaseSensitive;
    record.m_searchable = SQL_SEARCHABLE;
  }
  if (base == SQLI_SERIAL || base == SQLI_SERIAL8) {
    record.m_flags |= BaseRecFlags::AutoUnique;
    record.m_updatable = SQL_ATTR_READONLY;
  }
  if (notKey) record.m_irdFlags &= ~BaseIRDRecord::KeyColumn;
  record.m_length = size;
  record.m_octetLength = static_cast<SQLLEN>(size);
  const BaseTypeInfoRow* typeRow = nullptr;
  const std::uint16_t* index = conn->typeIndex();
  if (index != nullptr && row >= INF_FIRST_TYPE_NAME &&
      row < INF_FIRST_TYPE_NAME + INF_TYPE_NAME_COUNT &&
      index[row - INF_FIRST_TYPE_NAME] != INF_NO_TYPE_ROW) {
    typeRow = &m_connection->m_typeInfoTable[index[row - INF_FIRST_TYPE_NAME]];
  }
  record.setSharedTypeInfo(typeRow);
  return NxSuccess;
}
