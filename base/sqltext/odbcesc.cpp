// The escape expansion: finding clauses, recognising them, checking literals, and handing each
// to the driver's hook.
#include "sqltext/odbcesc.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "connection/baseconn.h"
#include "diagnostics/baseerr.h"
#include "convert/basestr.h"
#include "text/but.h"
#include "codepage/nxdbcs.h"
#include "parse/nxscanner.h"
#include "sqltext/sqlword.h"

namespace {

constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kMsgSyntax = 6005;
constexpr std::uint16_t kMsgNotClosed = 6021;
constexpr std::uint16_t kMsgNotSupported = 6022;
constexpr std::uint16_t kMsgUnknownFunction = 6027;
constexpr std::uint16_t kMsgNoVendorPrefix = 6028;
constexpr std::uint16_t kMsgBadDate = 6029;
constexpr std::uint16_t kMsgBadTime = 6030;
constexpr std::uint16_t kMsgBadTimestamp = 6031;
constexpr std::uint16_t kMsgNoFunctionName = 6049;
constexpr std::uint16_t kMsgNestedTooDeep = 6057;

// The deepest nesting of clauses, the outermost counted. Each clause is expanded and its interior
// searched again, so the work grows with the depth times the text's length; no real statement
// comes near this.
constexpr std::uint32_t kMaxNesting = 256;

constexpr std::uint16_t kKindNone = 0;
constexpr std::uint16_t kKindLong = 1;   // "--(*" ... "*)--"
constexpr std::uint16_t kKindShort = 2;  // "{" ... "}"

bool isLongOpener(const char* p, std::uint32_t left) {
  return left >= 4 && std::memcmp(p, "--(*", 4) == 0;
}
bool isLongCloser(const char* p, std::uint32_t left) {
  return left >= 4 && std::memcmp(p, "*)--", 4) == 0;
}

// Byte length of the character at p (cut to the end of the text), by the stepping rule of the
// thread's connection; `utf8` is that rule, read once per scan.
std::uint32_t characterAt(const char* p, const char* end, bool utf8) {
  const auto byte = static_cast<unsigned char>(*p);
  std::uint32_t n = 1;
  if (utf8) {
    n = byte >= 0xC0 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 : 1;
  } else if (cpIsLeadByte(byte)) {
    n = 2;
  }
  const auto left = static_cast<std::uint32_t>(end - p);
  return n < left ? n : left;
}

// The kinds of the clauses open during an end search, innermost last: one bit each, the first
// 256 in place, deeper nesting on the heap (a text of many openers never exhausts the stack).
class KindStack {
 public:
  KindStack() = default;
  KindStack(const KindStack&) = delete;
  KindStack& operator=(const KindStack&) = delete;
  ~KindStack() {
    if (m_words != m_inline) ramFree(m_words);
  }
  bool push(std::uint16_t kind) {
    if (m_depth == 64 * m_wordCount && !grow()) return false;
    std::uint64_t bit = std::uint64_t{1} << (m_depth % 64);
    if (kind == kKindLong) {
      m_words[m_depth / 64] |= bit;
    } else {
      m_words[m_depth / 64] &= ~bit;
    }
    ++m_depth;
    return true;
  }
  void pop() { --m_depth; }
  bool empty() const { return m_depth == 0; }
  std::uint32_t depth() const { return m_depth; }
  std::uint16_t top() const {
    std::uint32_t i = m_depth - 1;
    return (m_words[i / 64] >> (i % 64)) & 1 ? kKindLong : kKindShort;
  }

 private:
  bool grow() {
    std::uint32_t count = 2 * m_wordCount;
    auto* words = static_cast<std::uint64_t*>(ramAlloc(count * sizeof(std::uint64_t)));
    if (words == nullptr) return false;
    std::memcpy(words, m_words, m_wordCount * sizeof(std::uint64_t));
    if (m_words != m_inline) ramFree(m_words);
    m_words = words;
    m_wordCount = count;
    return true;
  }
  std::uint64_t m_inline[4] = {};
  std::uint64_t* m_words = m_inline;
  std::uint32_t m_wordCount = 4;
  std::uint32_t m_depth = 0;
};

// True when the n bytes are digits everywhere but at the separator positions.
bool digitsBut(const char* s, std::uint32_t n, std::initializer_list<std::uint32_t> separators) {
  for (std::uint32_t i = 0; i < n; ++i) {
    if (std::find(separators.begin(), separators.end(), i) != separators.end()) continue;
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// The message of a malformed literal of the type, 0 when it is well formed.
std::uint16_t literalError(EscapeType type, const char* s, std::uint32_t n) {
  switch (type) {
    case EscapeTime:
      return n == 8 && digitsBut(s, n, {2, 5}) ? 0 : kMsgBadTime;
    case EscapeDate:
      return n == 10 && digitsBut(s, n, {4, 7}) ? 0 : kMsgBadDate;
    case EscapeTimestamp:
      return (n == 19 || (n >= 21 && n <= 29)) && digitsBut(s, n, {4, 7, 10, 13, 16, 19})
                 ? 0
                 : kMsgBadTimestamp;
    default:
      return 0;
  }
}

// The interval type by the qualifier words the clause holds; 0 when it holds none.
int intervalType(const char* s, std::uint32_t n) {
  auto has = [&](const char* word) { return strFindCi(s, n, word) != nullptr; };
  if (has("TO MONTH")) return EscapeIntervalYearToMonth;
  if (has("YEAR")) return EscapeIntervalYear;
  if (has("MONTH")) return EscapeIntervalMonth;
  if (has("TO HOUR")) return EscapeIntervalDayToHour;
  if (has("TO MIN")) {
    if (has("DAY")) return EscapeIntervalDayToMinute;
    if (has("HOUR")) return EscapeIntervalHourToMinute;
  }
  if (has("TO SEC")) {
    if (has("DAY")) return EscapeIntervalDayToSecond;
    if (has("HOUR")) return EscapeIntervalHourToSecond;
    if (has("MIN")) return EscapeIntervalMinuteToSecond;
  }
  if (has("DAY")) return EscapeIntervalDay;
  if (has("HOUR")) return EscapeIntervalHour;
  if (has("MIN")) return EscapeIntervalMinute;
  if (has("SEC")) return EscapeIntervalSecond;
  return 0;
}

// Length of the white space at s (the ANSI code page's, and the ideographic space 0x81 0x40
// where 0x81 is a lead byte); 0 when there is none.
std::uint32_t whiteSpaceAt(const char* s, std::uint32_t left) {
  if (left == 0) return 0;
  auto b = static_cast<unsigned char>(s[0]);
  if (cpIsSpace(b)) return 1;
  if (b == 0x81 && cpIsLeadByte(b) && left >= 2 && s[1] == 0x40) return 2;
  return 0;
}

// What the clause's keyword said.
struct Clause {
  EscapeType type = EscapeTime;
  EscapeFunctionType function = EscapeFnNone;
  bool literal = false;        // T, D, TS, B: apostrophes removed, forms checked
  bool unknown = false;        // no keyword of ours
  std::uint32_t argument = 0;  // where the argument begins in the interior
};

}  // namespace

NxStatus BaseConnection::scanForEscape(const NxSubString* text, std::uint32_t* markerCount,
                                       std::uint32_t* position, std::uint16_t* kind) {
  if (text->m_text == nullptr || text->m_length == 0) {
    *kind = kKindNone;
    *position = 0;
    return NxSuccess;
  }
  const char* p = text->m_text;
  const std::uint32_t n = text->m_length;
  const char* end = p + n;
  auto isQuote = [&](char c) {
    return c != '\0' && (c == m_quoteChars[0] || c == m_quoteChars[1] || c == m_quoteChars[2]);
  };
  const bool start = *kind == kKindNone;
  KindStack open;
  if (!start && !open.push(*kind)) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const bool utf8 = strUtf8Mode();
  std::uint32_t i = *position;
  char quote = '\0';
  while (i < n) {
    const char c = p[i];
    const bool opener = c == '{' || isLongOpener(p + i, n - i);
    if (quote != '\0') {
      if (c == quote) quote = '\0';
    } else if (isQuote(c)) {
      quote = c;
    } else if (!opener && (c == '-' || c == '/') && i + 1 < n &&
               p[i + 1] == (c == '-' ? '-' : '*')) {
      // A comment: "--" to the end of the line, "/*" through "*/".
      const char* close = c == '-'
                              ? static_cast<const char*>(std::memchr(p + i + 2, '\n', n - i - 2))
                              : strFind(p + i + 2, n - i - 2, "*/", 2);
      i = close != nullptr ? static_cast<std::uint32_t>(close - p) + (c == '-' ? 1 : 2) : n;
      continue;
    } else if (start) {
      if (c == '?' && markerCount != nullptr) ++*markerCount;
      if (opener) {
        *kind = c == '{' ? kKindShort : kKindLong;
        *position = i;
        return NxSuccess;
      }
    } else if (opener) {
      if (open.depth() >= kMaxNesting) {
        addOdbcError(kStateSyntaxError, kMsgNestedTooDeep) << kMaxNesting;
        return NxFailure;
      }
      if (!open.push(c == '{' ? kKindShort : kKindLong)) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      i += c == '{' ? 1 : 4;
      continue;
    } else if ((open.top() == kKindShort && c == '}') ||
               (open.top() == kKindLong && isLongCloser(p + i, n - i))) {
      open.pop();
      if (open.empty()) {
        *position = i;
        return NxSuccess;
      }
      i += c == '}' ? 1 : 4;
      continue;
    }
    i += characterAt(p + i, end, utf8);
  }
  *kind = kKindNone;
  *position = n;
  return NxSuccess;
}

namespace {

// One expansion over a statement text.
class EscapeExpansion {
 public:
  EscapeExpansion(BaseConnection* connection, NxReplaceString* writer, std::uint32_t native,
                  std::uint32_t* markerCount, std::uint32_t* returnMarker, std::uint32_t* callKind)
      : m_connection(connection),
        m_writer(writer),
        m_native(native),
        m_markerCount(markerCount),
        m_returnMarker(returnMarker),
        m_callKind(callKind) {}

  NxStatus run();

 private:
  NxStatus expandClause(std::uint16_t kind);
  // Reads the keyword of the interior (and the function name of FN); posts what is wrong.
  NxStatus readKeyword(NxScanner& scanner, std::uint16_t kind, Clause& clause);

  BaseConnection* m_connection;
  NxReplaceString* m_writer;
  std::uint32_t m_native;
  std::uint32_t* m_markerCount;
  std::uint32_t* m_returnMarker;
  std::uint32_t* m_callKind;
};

NxStatus EscapeExpansion::run() {
  // Every clause of the text is one expansion, and so is every clause a hook writes. A hook that
  // writes its own clause back would never end: the expansions are limited by the text's length.
  std::uint64_t budget = std::uint64_t{m_writer->m_length} + 64;
  for (;;) {
    std::uint32_t position = 0;
    std::uint16_t kind = kKindNone;
    if (m_connection->scanForEscape(m_writer, m_markerCount, &position, &kind) != NxSuccess) {
      return NxFailure;
    }
    if (kind == kKindNone) return NxSuccess;
    m_writer->passThrough(position);
    if (budget-- == 0) {
      addOdbcError(kStateGeneralError);
      return NxFailure;
    }
    if (expandClause(kind) != NxSuccess) return NxFailure;
  }
}

NxStatus EscapeExpansion::readKeyword(NxScanner& scanner, std::uint16_t kind, Clause& clause) {
  if (kind == kKindLong) {
    static const char* const kPrefix[] = {"VENDOR",  "(", "MICROSOFT", ")", ",",
                                          "PRODUCT", "(", "ODBC",      ")"};
    for (const char* word : kPrefix) {
      NxToken token;
      scanner.getToken(token);
      if (!sqlWordIs(token, word)) {
        addOdbcError(kStateSyntaxError, kMsgNoVendorPrefix);
        return NxFailure;
      }
    }
  }
  NxToken keyword;
  const std::uint32_t type = scanner.getToken(keyword);
  clause.argument = keyword.position() + keyword.length();
  if (type == '?') {
    NxToken equals;
    NxToken call;
    if (scanner.getToken(equals) != '=' || !sqlIsName(scanner.getToken(call)) ||
        !sqlWordIs(call, "CALL")) {
      addOdbcError(kStateSyntaxError, kMsgSyntax);
      return NxFailure;
    }
    *m_callKind = 3;
    const bool driverTakesIt =
        (m_connection->m_flags1 & BaseConnFlags1::DriverTakesReturnCall) != 0;
    if (driverTakesIt || m_native != 0) {
      clause.type = EscapeReturnCall;
    } else {
      clause.type = EscapeCall;
      if (m_returnMarker != nullptr) *m_returnMarker = 1;
    }
    clause.argument = call.position() + call.length();
    return NxSuccess;
  }
  if (!sqlIsName(type)) {
    clause.unknown = true;
  } else if (sqlWordIs(keyword, "D") || sqlWordIs(keyword, "T") || sqlWordIs(keyword, "TS") ||
             sqlWordIs(keyword, "B")) {
    clause.literal = true;
    clause.type = sqlWordIs(keyword, "D")    ? EscapeDate
                  : sqlWordIs(keyword, "T")  ? EscapeTime
                  : sqlWordIs(keyword, "TS") ? EscapeTimestamp
                                             : EscapeBinary;
  } else if (sqlWordIs(keyword, "FN")) {
    NxToken name;
    if (scanner.getToken(name) == TOKEN_END) {
      addOdbcError(kStateSyntaxError, kMsgNoFunctionName);
      return NxFailure;
    }
    clause.type = EscapeFunction;
    clause.function = escapeFunctionByName(name);
    if (clause.function == EscapeFnNone) {
      addOdbcError(kStateSyntaxError, kMsgUnknownFunction) << name;
      return NxFailure;
    }
    clause.argument = name.position() + name.length();
  } else if (sqlWordIs(keyword, "INTERVAL")) {
    int interval = intervalType(scanner.text(), scanner.length());
    if (interval == 0) {
      addOdbcError(kStateSyntaxError, kMsgSyntax);
      return NxFailure;
    }
    clause.type = static_cast<EscapeType>(interval);
  } else if (sqlWordIs(keyword, "OJ")) {
    clause.type = EscapeOuterJoin;
  } else if (sqlWordIs(keyword, "ESCAPE")) {
    clause.type = EscapeLikeEscape;
  } else if (sqlWordIs(keyword, "CALL")) {
    clause.type = EscapeCall;
    *m_callKind = 1;
  } else if (sqlWordIs(keyword, "L")) {
    clause.type = EscapeL;
  } else {
    clause.unknown = true;
  }
  if (clause.unknown && kind == kKindLong) {
    addOdbcError(kStateSyntaxError, kMsgSyntax);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus EscapeExpansion::expandClause(std::uint16_t kind) {
  NxReplaceString& writer = *m_writer;
  const std::uint32_t opener = kind == kKindShort ? 1 : 4;
  std::uint32_t closerAt = opener;
  std::uint16_t endKind = kind;
  if (m_connection->scanForEscape(&writer, nullptr, &closerAt, &endKind) != NxSuccess) {
    return NxFailure;
  }
  if (endKind == kKindNone) {
    addOdbcError(kStateSyntaxError, kMsgNotClosed);
    return NxFailure;
  }
  const std::uint32_t clauseEnd = closerAt + opener;  // the closer is as long as the opener
  const char* interior = writer.m_text + opener;
  NxScanner scanner(interior, closerAt - opener);
  sqlSetQuotes(scanner, m_connection->m_quoteChars);
  Clause clause;
  if (readKeyword(scanner, kind, clause) != NxSuccess) return NxFailure;
  if (clause.unknown) {
    // Not ours: the "{" stays as written and the search goes on behind it.
    writer.passThrough(1);
    return NxSuccess;
  }
  // The argument ends where the interior's trailing white space begins.
  const std::uint32_t interiorLength = strRightTrim(interior, closerAt - opener);
  std::uint32_t argument = clause.argument;
  while (std::uint32_t blank = whiteSpaceAt(interior + argument, interiorLength - argument)) {
    argument += blank;
  }
  if (argument > interiorLength) {
    addOdbcError(kStateSyntaxError, kMsgSyntax);
    return NxFailure;
  }
  std::uint32_t argumentLength = interiorLength - argument;
  if (clause.literal && argumentLength >= 2 && interior[argument] == '\'' &&
      interior[argument + argumentLength - 1] == '\'') {
    ++argument;
    argumentLength -= 2;
  }
  if (std::uint16_t message = literalError(clause.type, interior + argument, argumentLength)) {
    addOdbcError(kStateSyntaxError, message);
    return NxFailure;
  }

  // The opener and the keyword give way to one blank; the hook writes behind it.
  const std::uint32_t argumentStart = opener + argument;
  writer.skip(argumentStart);
  if (writer.concat(" ", 1) != NxSuccess) return NxFailure;
  const std::uint32_t hookStart = writer.m_writeOffset;
  const std::uint32_t unreadBefore = writer.m_length;
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t recordsBefore = list != nullptr ? list->count() : 0;
  if (m_connection->expandNativeEscape(&writer, argumentLength, clause.type, clause.function) !=
      NxSuccess) {
    if (list != nullptr && list->count() == recordsBefore && !list->outOfMemory()) {
      addOdbcError(kStateSyntaxError, kMsgNotSupported);  // the hook did not say why
    }
    return NxFailure;
  }

  // Skip what is left of the clause: for an outer join its closer (the rewrite has handed the
  // rest of the statement back behind it), for the others whatever the hook left unread.
  std::int64_t left;
  if (clause.type == EscapeOuterJoin) {
    left = static_cast<std::int64_t>(clauseEnd) - argumentStart - argumentLength;
  } else {
    const std::int64_t consumed = static_cast<std::int64_t>(unreadBefore) - writer.m_length;
    left = static_cast<std::int64_t>(clauseEnd) - argumentStart - consumed;
  }
  if (left > writer.m_length) left = writer.m_length;
  if (left > 0) writer.skip(static_cast<std::uint32_t>(left));

  switch (clause.type) {
    case EscapeTime:
    case EscapeDate:
    case EscapeTimestamp:
    case EscapeBinary:
    case EscapeL:
      break;  // the native text of a literal is final
    default:
      writer.rewindTo(hookStart);  // clauses inside the hook's text are expanded in turn
      break;
  }
  return NxSuccess;
}

}  // namespace

NxStatus BaseConnection::expandEscapes(BaseInString* text, std::uint32_t native,
                                       std::uint32_t* markerCount, std::uint32_t* returnMarker,
                                       long, std::uint32_t* callKind) {
  std::uint32_t ignoredCallKind = 0;
  if (callKind == nullptr) callKind = &ignoredCallKind;
  *callKind = 0;
  if (markerCount != nullptr) *markerCount = 0;
  if (!text->valid()) return NxFailure;
  if (text->isWide()) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  if (text->makeOwnedCopy() != NxSuccess) return NxFailure;
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t recordsBefore = list != nullptr ? list->count() : 0;
  NxStatus status;
  {
    NxReplaceString writer(text);  // completes the text as it goes out of scope
    EscapeExpansion expansion(this, &writer, native, markerCount, returnMarker, callKind);
    status = expansion.run();
  }
  // Every other failure has posted its reason: this one is exhausted memory.
  if (status != NxSuccess && list != nullptr && list->count() == recordsBefore) {
    NxErrorKeeper::addMemoryError();
  }
  return status;
}
