// Textual binding: parameter values written into the statement text as SQL literals, for a
// driver whose server takes no separate parameter values.
//
// Every value becomes exactly one literal, whatever it holds: the application's value is first
// converted into the text of the statement (wide text too, so that no byte of a 16-bit unit can
// pass for a quote), then written as a quoted string with each quote doubled, as a number the
// conversion wrote, or as the server's own form of a date, time, timestamp, bit or binary
// literal, which the driver's escape hook writes from a text the conversion checked. An
// application value is never taken as SQL: a date given as an escape clause is read as a date,
// anything else given for a date is a quoted string.
#include <cstring>

#include "connection/baseconn.h"
#include "convert/baseconvert_internal.h"
#include "codepage/codepage.h"
#include "statement/basestmt.h"
#include "convert/basetext.h"
#include "sqltext/odbcesc.h"

namespace {

constexpr std::uint16_t kStateNotBound = 15;
constexpr std::uint16_t kStateInvalidCharacter = 41;
constexpr std::uint16_t kStateSyntaxError = 51;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateNotCapable = 102;

constexpr std::uint16_t kMsgNotBound = 6012;
constexpr std::uint16_t kMsgNotSupported = 6022;

// The room for the text of a value that is not text itself: numbers, dates and bits.
constexpr std::size_t kOtherTextSize = 512;

// The rewrite of one execution's text, and the parameter it expects next.
class TextualBinding : public NxReplaceString {
 public:
  explicit TextualBinding(NxString* target) : NxReplaceString(target) {}
  std::uint16_t m_next = 1;
};

// How a value of an SQL type is written.
enum class LiteralKind { Quoted, Number, Escape, None };

LiteralKind literalKindOf(SQLSMALLINT sqlType, EscapeType* escape) {
  using baseconv::SqlClass;
  switch (baseconv::sqlClassOf(sqlType)) {
    case SqlClass::Char:
    case SqlClass::WideChar:
      return LiteralKind::Quoted;
    case SqlClass::Exact:
      if (sqlType == SQL_BIT) {
        *escape = EscapeL;
        return LiteralKind::Escape;
      }
      return LiteralKind::Number;
    case SqlClass::Approx:
      return LiteralKind::Number;
    case SqlClass::DateTime:
      *escape = baseconv::dateTypeOf(sqlType) == IT_DATE   ? EscapeDate
                : baseconv::dateTypeOf(sqlType) == IT_TIME ? EscapeTime
                                                           : EscapeTimestamp;
      return LiteralKind::Escape;
    case SqlClass::Binary:
      *escape = EscapeBinary;
      return LiteralKind::Escape;
    default:
      return LiteralKind::None;
  }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether the text is exactly one date, time or timestamp escape clause, «{d '...'}», «{t '...'}»
// or «{ts '...'}», blanks allowed around its parts and nothing else around it.
bool isDatetimeEscape(const char* text, std::size_t n) {
  std::size_t i = 0;
  auto blanks = [&] {
    while (i < n && isBlank(text[i])) ++i;
  };
  blanks();
  if (i >= n || text[i] != '{') return false;
  ++i;
  blanks();
  const std::size_t word = i;
  while (i < n && (text[i] == 'd' || text[i] == 'D' || text[i] == 't' || text[i] == 'T' ||
                   text[i] == 's' || text[i] == 'S')) {
    ++i;
  }
  const std::size_t wordLength = i - word;
  const auto lower = [&](std::size_t k) { return static_cast<char>(text[word + k] | 0x20); };
  const bool known = (wordLength == 1 && (lower(0) == 'd' || lower(0) == 't')) ||
                     (wordLength == 2 && lower(0) == 't' && lower(1) == 's');
  if (!known || i >= n || !isBlank(text[i])) return false;
  blanks();
  if (i >= n || text[i] != '\'') return false;
  const void* close = std::memchr(text + i + 1, '\'', n - i - 1);
  if (close == nullptr) return false;
  i = static_cast<std::size_t>(static_cast<const char*>(close) - text) + 1;
  blanks();
  if (i >= n || text[i] != '}') return false;
  ++i;
  blanks();
  return i == n;
}

// The bytes a lead byte claims by its value alone, as a server reading the text by lead bytes
// takes them: UTF-8 by the sequence length its lead byte announces, the code page by its
// lead-byte table.
std::size_t claimedBytes(BaseTextForm form, unsigned char byte) {
  if (form == BaseTextUtf8 || cpAnsiCodePage() == 65001) {
    return byte >= 0xF0 && byte <= 0xF7 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
  }
  return cpIsLeadByte(byte) ? 2 : 1;
}

// Writes `n` bytes of text in `form` enclosed in `quote`, each quote doubled. A quote byte
// within the bytes a lead byte claims is not a quote to a server that reads the text by lead
// bytes, and ends the literal for one that does not: text that is not well formed in this way
// is refused (22018).
NxStatus writeQuoted(NxReplaceString& out, const char* text, std::size_t n, char quote,
                     BaseTextForm form) {
  for (std::size_t i = 0; i < n;) {
    const std::size_t claimed = claimedBytes(form, static_cast<unsigned char>(text[i]));
    const std::size_t end = claimed < n - i ? i + claimed : n;
    if (end > i + 1 && std::memchr(text + i + 1, quote, end - i - 1) != nullptr) {
      addOdbcError(kStateInvalidCharacter);
      return NxFailure;
    }
    i = end;
  }
  if (out.concat(&quote, 1) != NxSuccess) return NxFailure;
  std::size_t from = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != quote) continue;
    // The stretch up to and with this quote, then the quote once more.
    if (out.concat(text + from, static_cast<std::uint32_t>(i + 1 - from)) != NxSuccess ||
        out.concat(&quote, 1) != NxSuccess) {
      return NxFailure;
    }
    from = i + 1;
  }
  if (out.concat(text + from, static_cast<std::uint32_t>(n - from)) != NxSuccess) {
    return NxFailure;
  }
  return out.concat(&quote, 1);
}

// Writes a number's text between blanks, so that it cannot join a neighbouring token; an
// approximate number written without an exponent gets "E0", so that the server reads it as one.
NxStatus writeNumber(NxReplaceString& out, const char* text, std::size_t n, SQLSMALLINT sqlType) {
  const bool approximate = sqlType == SQL_FLOAT || sqlType == SQL_REAL || sqlType == SQL_DOUBLE;
  const bool exponent =
      std::memchr(text, 'E', n) != nullptr || std::memchr(text, 'e', n) != nullptr;
  if (out.concat(" ", 1) != NxSuccess ||
      out.concat(text, static_cast<std::uint32_t>(n)) != NxSuccess) {
    return NxFailure;
  }
  if (approximate && n >= 10 && !exponent && out.concat("E0", 2) != NxSuccess) return NxFailure;
  return out.concat(" ", 1);
}

}  // namespace

NxStatus BaseStatement::textualBindParam(std::uint16_t parameter, const void* value,
                                         SQLLEN length) {
  BaseSqlString* prepared = m_preparedText;
  BaseIPDRecord* record = getParam(parameter);
  if (record == nullptr) {
    addOdbcError(kStateNotBound, kMsgNotBound) << std::uint32_t{parameter};
    return NxFailure;
  }
  // The n-th marker of the analysed text is the driver's parameter n.
  auto* binding = dynamic_cast<TextualBinding*>(m_textualBinding);
  const bool starts = parameter == 1;
  if (prepared == nullptr || parameter > prepared->markerCount() ||
      (!starts && (binding == nullptr || binding->m_next != parameter))) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  if (starts) {
    delete m_textualBinding;
    m_textualBinding = nullptr;
    binding = nullptr;
    const char* text = prepared->getText(0);
    m_text.unInitialize();
    if (text == nullptr || m_text.initialize(text, prepared->length()) != NxSuccess ||
        (binding = new TextualBinding(&m_text)) == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    m_textualBinding = binding;
  }

  // The text up to the marker stays; the marker goes.
  const std::uint32_t marker = prepared->markerPosition(static_cast<std::uint32_t>(parameter - 1));
  const std::uint32_t consumed = prepared->length() - binding->length();
  if (marker < consumed || marker >= prepared->length() ||
      binding->text()[marker - consumed] != '?') {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  binding->passThrough(marker - consumed);
  binding->skip(1);
  if (writeLiteral(*binding, *record, parameter, value, length) != NxSuccess) return NxFailure;
  binding->m_next = static_cast<std::uint16_t>(parameter + 1);
  return NxSuccess;
}

NxStatus BaseStatement::writeLiteral(NxReplaceString& out, BaseIPDRecord& record,
                                     std::uint16_t number, const void* value, SQLLEN length) {
  if (length == SQL_NULL_DATA) return out.concat("NULL", 4);
  const SQLSMALLINT sqlType = record.m_type;
  EscapeType escape = EscapeDate;
  const LiteralKind kind = literalKindOf(sqlType, &escape);
  if (kind == LiteralKind::None) {
    addOdbcError(kStateNotCapable);
    return NxFailure;
  }

  // The statement's text is in the code page, or in UTF-8 when the driver's text is.
  const nxUnicodeInfo& modes = m_connection->m_unicodeInfo;
  const InternalType textType = modes.mode1 == 2 ? IT_WIDE : IT_TEXT;
  const BaseTextForm form = modes.mode1 == 2 ? BaseTextUtf8 : BaseTextAnsi;
  const SQLSMALLINT cType = record.getCType();
  const bool textValue = cType == SQL_C_CHAR || cType == SQL_C_WCHAR;
  std::size_t valueBytes = 0;
  if (value != nullptr && (textValue || cType == SQL_C_BINARY)) {
    const BaseTextForm valueForm =
        cType == SQL_C_WCHAR ? baseTextFormOfMode(modes.mode2) : BaseTextAnsi;
    valueBytes = length == SQL_NTS ? baseTerminatedTextBytes(valueForm, value)
                 : length > 0      ? static_cast<std::size_t>(length)
                                   : 0;
    if (cType != SQL_C_BINARY) valueBytes = baseTextOutputBound(valueForm, form, valueBytes);
  }
  // Binary bytes become two hexadecimal digits each.
  const std::size_t size = (cType == SQL_C_BINARY ? 2 * valueBytes : valueBytes) + kOtherTextSize;
  auto* text = static_cast<char*>(ramAlloc(size));
  if (text == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }

  // Character data for a date is the date an escape clause names, or else a string.
  const bool dateType = baseconv::sqlClassOf(sqlType) == baseconv::SqlClass::DateTime;
  const bool lengthType = kind == LiteralKind::Quoted || escape == EscapeBinary;
  const SQLULEN columnSize =
      lengthType ? record.m_length : static_cast<SQLULEN>(record.m_paramPrecision);
  const bool isUnsigned = (record.m_flags & BaseRecFlags::Unsigned) != 0;
  SQLLEN produced = 0;
  BaseInternalTarget target;
  target.type = textType;
  target.buffer = text;
  target.size = static_cast<SQLLEN>(size);
  target.length = &produced;
  NxStatus status = NxSuccess;
  bool quoted = kind == LiteralKind::Quoted;
  if (dateType && textValue) {
    status = convertCToInternal(cType, static_cast<SQLULEN>(size), 0, false, value, length,
                                SQL_VARCHAR, target, true, number);
    if (status == NxSuccess && !isDatetimeEscape(text, static_cast<std::size_t>(produced))) {
      quoted = true;
    } else if (status == NxSuccess) {
      // The clause's date, read and written again by the conversion.
      const auto n = static_cast<std::size_t>(produced);
      auto* clause = static_cast<char*>(ramAlloc(n));
      if (clause == nullptr) {
        NxErrorKeeper::addMemoryError();
        status = NxFailure;
      } else {
        std::memcpy(clause, text, n);
        status = convertCToInternal(SQL_C_CHAR, columnSize, record.m_paramScale, false, clause,
                                    static_cast<SQLLEN>(n), sqlType, target, false, number);
        ramFree(clause);
      }
    }
  } else {
    status = convertCToInternal(cType, columnSize, record.m_paramScale, isUnsigned, value, length,
                                sqlType, target, true, number);
  }
  if (status == NxSuccess && produced < 0) {
    // A default parameter has no literal.
    addOdbcError(kStateNotCapable);
    status = NxFailure;
  }

  const auto n = static_cast<std::size_t>(produced);
  if (status == NxSuccess) {
    if (quoted) {
      const char quote =
          m_connection->m_quoteChars[0] != '\0' ? m_connection->m_quoteChars[0] : '\'';
      status = writeQuoted(out, text, n, quote, form);
    } else if (kind == LiteralKind::Number) {
      status = writeNumber(out, text, n, sqlType);
    } else {
      status = writeEscapedLiteral(out, text, n, escape);
    }
  }
  ramFree(text);
  return status;
}

NxStatus BaseStatement::writeEscapedLiteral(NxReplaceString& out, const char* text, std::size_t n,
                                            EscapeType escape) {
  // The hook reads its argument from the unread text, where the literal's text is put back.
  const std::uint32_t start = out.m_writeOffset;
  if (out.concat(text, static_cast<std::uint32_t>(n)) != NxSuccess) return NxFailure;
  out.rewindTo(start);
  const std::uint32_t unreadBefore = out.length();
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t recordsBefore = list != nullptr ? list->count() : 0;
  if (m_connection->expandNativeEscape(&out, n, escape, EscapeFnNone) != NxSuccess) {
    if (list != nullptr && list->count() == recordsBefore && !list->outOfMemory()) {
      addOdbcError(kStateSyntaxError, kMsgNotSupported);  // the hook did not say why
    }
    return NxFailure;
  }
  // What the hook left of the literal is not statement text.
  const std::uint32_t taken = unreadBefore - out.length();
  if (taken < n) out.skip(static_cast<std::uint32_t>(n - taken));
  return NxSuccess;
}
