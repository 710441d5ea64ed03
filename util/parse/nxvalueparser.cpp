#include "parse/nxvalueparser.h"

#include <cstring>
#include <initializer_list>
#include <typeinfo>

#include "text/but.h"
#include "codepage/codepage.h"
#include "errors/err.h"

namespace {

// Message numbers.
constexpr std::uint16_t MSG_SYNTAX = 2704;
constexpr std::uint16_t MSG_SYNTAX_IN = 2705;
constexpr std::uint16_t MSG_REPEATED = 2706;
constexpr std::uint16_t MSG_LONG_AND_SHORT = 2707;

NxSubString viewOf(const char* text) {
  return NxSubString(text, text != nullptr ? static_cast<std::uint32_t>(std::strlen(text)) : 0);
}

bool keyIs(const NxSubString& key, const char* name) {
  return strEqualCi(key.m_text, key.m_length, name, static_cast<std::uint32_t>(std::strlen(name)));
}

std::uint64_t filterBits(const NxSubString& key) {
  return key.isWide() ? 0 : NxParserKey::filterBits(key.m_text, key.m_length);
}

// 7-bit white space and letters, the same in every code page.
constexpr bool isAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isAsciiLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An attribute found by the plain reader: the key's bytes, and the value's bytes, or for a
// braced value the position of its opening brace.
struct PlainAttribute {
  std::uint32_t keyStart;
  std::uint32_t keyLength;
  std::uint32_t valueStart;
  std::uint32_t valueLength;
  bool braced;
};
// Whether none of the n bytes is a NUL or above 0x7F: eight at a time (a byte whose high bit is
// set before or after one is taken off it is one of those), the rest one by one.
bool plainBytes(const unsigned char* p, std::uint32_t n) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighs = 0x8080808080808080u;
  std::uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + k, 8);
    if (((word - kOnes) | word) & kHighs) return false;
  }
  for (; k < n; ++k) {
    if (static_cast<unsigned char>(p[k] - 1) >= 0x7F) return false;
  }
  return true;
}

// More attributes than this go to the general reader.
constexpr std::uint32_t kPlainAttributesMax = 32;

// The plain reader's classes of 7-bit bytes: a letter or "_" starts a key, a digit continues
// one, white space separates.
constexpr std::uint8_t kPlainStart = 1, kPlainDigit = 2, kPlainSpace = 4;
struct PlainClasses {
  std::uint8_t of[0x80];
};
constexpr PlainClasses kPlainClasses = [] {
  PlainClasses classes{};
  for (unsigned c = 0; c < 0x80; ++c) {
    const auto b = static_cast<unsigned char>(c);
    if (isAsciiLetter(b) || b == '_') classes.of[c] = kPlainStart;
    if (b >= '0' && b <= '9') classes.of[c] = kPlainDigit;
    if (isAsciiSpace(b)) classes.of[c] = kPlainSpace;
  }
  return classes;
}();

// Whether the stored key is the probe's: lengths first; 7-bit bytes compared here (their case is
// the same in every code page), the rest of a key from its first byte above 0x7F by the code
// page's rules.
bool sameKey(const NxSubString& stored, const char* text, std::uint32_t length) {
  if (stored.m_length != length) return false;
  const auto* a = reinterpret_cast<const unsigned char*>(stored.m_text);
  const auto* b = reinterpret_cast<const unsigned char*>(text);
  std::uint32_t k = 0;
  for (; k < length && a[k] < 0x80 && b[k] < 0x80; ++k) {
    if (a[k] != b[k] && (a[k] | 0x20) != (b[k] | 0x20)) return false;
    if (a[k] != b[k] && !isAsciiLetter(a[k])) return false;
  }
  return k == length || cpEqualCi(stored.m_text + k, text + k, length - k);
}

// Byte length of the character at p within the n bytes left (lead-byte test, as the scanner).
std::uint32_t charLength(const char* p, std::uint32_t n) {
  return (n >= 2 && cpIsLeadByte(static_cast<unsigned char>(*p))) ? 2 : 1;
}

}  // namespace

NxValueParser::NxValueParser(const NxSubString* text, char separator, const char* contextText,
                             bool repeatsAllowed)
    : m_separator(separator),
      m_contextText(contextText),
      m_scanner(text),
      m_flags(repeatsAllowed ? RepeatsAllowed : 0) {}

NxValueParser::~NxValueParser() {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    release(m_list[i].key);
    release(m_list[i].value);
  }
  if (m_list != m_firstAttributes) ramFree(m_list);
  delete m_pendingKey;
  if (m_usedFlags != m_firstUsedFlags) ramFree(m_usedFlags);
}

NxSubString* NxValueParser::newView(const char* text, std::uint32_t length) {
  if (m_poolUsed < PoolSize) {
    NxSubString* view = &m_pool[m_poolUsed++];
    view->setView(text, length);
    view->m_byteLength = length;
    return view;
  }
  return new NxSubString(text, length);
}

void NxValueParser::release(NxObject* object) {
  if (object >= m_pool && object < m_pool + PoolSize) return;
  deleteValue(object);
}

NxStatus NxValueParser::append(NxSubString* key, NxSubString* value, std::uint64_t bits) {
  if (m_count == m_capacity) {
    const std::uint32_t capacity = m_capacity * 2;
    auto* list = static_cast<Attribute*>(ramAlloc(sizeof(Attribute) * capacity));
    if (list == nullptr) return NxFailure;
    std::memcpy(list, m_list, sizeof(Attribute) * m_count);
    if (m_list != m_firstAttributes) ramFree(m_list);
    m_list = list;
    m_capacity = capacity;
  }
  m_list[m_count++] = Attribute{key, value, bits};
  return NxSuccess;
}

void NxValueParser::deleteValue(NxObject* value) {
  // Copies may hold passwords: wipe them before the memory goes back. The parser makes values of
  // two kinds only, views (NxSubString) and copies (NxString).
  if (value != nullptr && typeid(*value) == typeid(NxString)) {
    auto* copy = static_cast<NxString*>(value);
    if (copy->m_text != nullptr && copy->ownsBuffer()) {
      std::memset(copy->m_text, 0, copy->capacity() != 0 ? copy->capacity() : copy->m_length);
    }
  }
  delete value;
}

NxSubString* NxValueParser::copyValue(const char* value, std::uint32_t length) {
  auto* copy = new NxString;
  if (copy == nullptr) return nullptr;
  if (copy->initialize(value != nullptr ? value : "", length) != NxSuccess) {
    delete copy;
    return nullptr;
  }
  return copy;
}

NxStatus NxValueParser::setValidChars(const char* characters) {
  if (characters == nullptr || *characters == '\0') return NxSuccess;
  for (const char* p = characters; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x80) m_extraKeyChars[c >> 6] |= std::uint64_t{1} << (c & 63);
  }
  // A few characters wait for the general reader: the common text never needs the sets.
  const std::size_t n = std::strlen(characters);
  if (m_pendingCharsLength + n < sizeof m_pendingChars) {
    std::memcpy(m_pendingChars + m_pendingCharsLength, characters, n + 1);
    m_pendingCharsLength += static_cast<std::uint32_t>(n);
    return NxSuccess;
  }
  if (applyValidChars() != NxSuccess ||
      m_scanner.m_identifierStart.concat(characters) != NxSuccess) {
    return NxFailure;
  }
  return m_scanner.m_identifierChars.concat(characters);
}

NxStatus NxValueParser::applyValidChars() {
  if (m_pendingCharsLength == 0) return NxSuccess;
  if (m_scanner.m_identifierStart.concat(m_pendingChars, m_pendingCharsLength) != NxSuccess ||
      m_scanner.m_identifierChars.concat(m_pendingChars, m_pendingCharsLength) != NxSuccess) {
    return NxFailure;
  }
  m_pendingCharsLength = 0;
  m_pendingChars[0] = '\0';
  return NxSuccess;
}

void NxValueParser::resetValidChars() {
  m_pendingCharsLength = 0;
  m_pendingChars[0] = '\0';
  m_extraKeyChars[0] = m_extraKeyChars[1] = 0;
  m_scanner.m_identifierStart.unInitialize();
  m_scanner.m_identifierChars.unInitialize();
}

bool NxValueParser::isSeparator(const NxToken& token) const {
  return token.m_type != TOKEN_END && token.m_type != TOKEN_QUOTED &&
         token.m_type != TOKEN_UNTERMINATED && token.m_length == 1 &&
         token.m_text[0] == m_separator;
}

NxStatus NxValueParser::syntaxError(std::uint32_t position) {
  if (m_contextText != nullptr) {
    errPostMessage(MSG_SYNTAX_IN) << position << m_contextText;
  } else {
    errPostMessage(MSG_SYNTAX) << position;
  }
  delete m_pendingKey;
  m_pendingKey = nullptr;
  return NxFailure;
}

bool NxValueParser::isPlainKeyChar(unsigned char c) const {
  return c < 0x80 && ((m_extraKeyChars[c >> 6] >> (c & 63)) & 1) != 0;
}

int NxValueParser::readPlainText(NxStatus* status) {
  // The general reader's rules for such a text: keys of letters, "_" and the added characters,
  // continued by digits too, several in a row separated by white space making one key; white
  // space that is not a key character skipped between the parts; the value after the first
  // "=", braced or up to the next separator with white space cut at both ends.
  const auto separator = static_cast<unsigned char>(m_separator);
  if ((m_flags & RepeatsAllowed) == 0 || (separator != ';' && separator != ',') ||
      isPlainKeyChar(separator) || m_scanner.position() != 0 || m_scanner.atEnd()) {
    return 0;
  }
  for (std::uint16_t quote : m_scanner.m_quote) {
    if (quote != 0 && quote < 0x80) return 0;
  }
  const auto* t = reinterpret_cast<const unsigned char*>(m_scanner.text());
  const std::uint32_t n = m_scanner.length();
  // The classes of the 7-bit bytes, the added key characters among them; bytes above 0x7F are
  // in none.
  PlainClasses classes = kPlainClasses;
  for (unsigned word = 0; word < 2; ++word) {
    for (std::uint64_t bits = m_extraKeyChars[word]; bits != 0; bits &= bits - 1) {
      const unsigned c = word * 64 + static_cast<unsigned>(__builtin_ctzll(bits));
      classes.of[c] = static_cast<std::uint8_t>((classes.of[c] & ~kPlainSpace) | kPlainStart);
    }
  }
  auto isSpace = [&classes](unsigned char c) { return c < 0x80 && (classes.of[c] & kPlainSpace); };
  auto startsKey = [&classes](unsigned char c) {
    return c < 0x80 && (classes.of[c] & kPlainStart) != 0;
  };
  auto continuesKey = [&classes](unsigned char c) {
    return c < 0x80 && (classes.of[c] & (kPlainStart | kPlainDigit)) != 0;
  };

  PlainAttribute found[kPlainAttributesMax];
  std::uint32_t count = 0;
  std::uint32_t i = 0;
  for (;;) {
    while (i < n && (isSpace(t[i]) || t[i] == separator)) ++i;
    if (i >= n) break;
    if (!startsKey(t[i])) return 0;
    const std::uint32_t keyStart = i;
    std::uint32_t keyEnd;
    for (;;) {
      ++i;
      while (i < n && continuesKey(t[i])) ++i;
      keyEnd = i;
      while (i < n && isSpace(t[i])) ++i;
      if (i >= n || !startsKey(t[i])) break;
    }
    if (sameKey(NxSubString("ODBC", 4), m_scanner.text() + keyStart, keyEnd - keyStart)) {
      if (i < n && t[i] != separator) return 0;  // it takes no value
      continue;
    }
    if (i >= n || t[i] != '=' || count == kPlainAttributesMax) return 0;
    ++i;
    PlainAttribute& attribute = found[count++];
    attribute.keyStart = keyStart;
    attribute.keyLength = keyEnd - keyStart;
    std::uint32_t open = i;
    while (open < n && isAsciiSpace(t[open])) ++open;
    if (open < n && t[open] == '{') {
      // Any byte up to the closing brace, "}}" standing for one.
      i = open + 1;
      for (;;) {
        if (i >= n) return 0;
        if (t[i++] != '}') continue;
        if (i < n && t[i] == '}') {
          ++i;
          continue;
        }
        break;
      }
      attribute.valueStart = open;
      attribute.valueLength = 0;
      attribute.braced = true;
      while (i < n && isSpace(t[i])) ++i;
      if (i < n && t[i] != separator) return 0;
      continue;
    }
    while (i < n && isSpace(t[i])) ++i;
    const std::uint32_t valueStart = i;
    const auto* stop = static_cast<const unsigned char*>(std::memchr(t + i, separator, n - i));
    i = stop != nullptr ? static_cast<std::uint32_t>(stop - t) : n;
    if (!plainBytes(t + valueStart, i - valueStart)) return 0;
    std::uint32_t valueEnd = i;
    while (valueEnd > valueStart && isAsciiSpace(t[valueEnd - 1])) --valueEnd;
    attribute.valueStart = valueStart;
    attribute.valueLength = valueEnd - valueStart;
    attribute.braced = false;
  }

  // Stored as the general reader stores them: the first value of a key stays.
  *status = NxFailure;
  for (std::uint32_t k = 0; k < count; ++k) {
    const PlainAttribute& attribute = found[k];
    const char* keyText = m_scanner.text() + attribute.keyStart;
    const std::uint64_t bits = NxParserKey::filterBits(keyText, attribute.keyLength);
    if (find(Probe{keyText, attribute.keyLength, bits}, nullptr, nullptr) < m_count) continue;
    NxSubString* value = nullptr;
    if (attribute.braced) {
      if (readBracedValue(attribute.valueStart, true, &value) != NxSuccess) return 1;
    } else {
      value = newView(m_scanner.text() + attribute.valueStart, attribute.valueLength);
      if (value == nullptr) return 1;
    }
    NxSubString* stored = newView(keyText, attribute.keyLength);
    if (stored == nullptr) {
      release(value);
      return 1;
    }
    noteKey(bits);
    if (append(stored, value, bits) != NxSuccess) {
      release(value);
      release(stored);
      return 1;
    }
  }
  // The scanner and the current token at the end, as the general reader leaves them.
  m_scanner.m_position = n;
  m_scanner.getToken(m_token);
  *status = resetUnused();
  return 1;
}

NxStatus NxValueParser::initialize() {
  NxStatus status = NxSuccess;
  if (readPlainText(&status) != 0) return status;
  if (applyValidChars() != NxSuccess) return NxFailure;
  m_scanner.getToken(m_token);
  for (;;) {
    if (m_token.m_type == TOKEN_END) break;
    if (isSeparator(m_token)) {  // empty attributes between separators are skipped
      m_scanner.getToken(m_token);
      continue;
    }
    if (parseAttribute() != NxSuccess) return NxFailure;
    if (m_token.m_type == TOKEN_END) break;
    if (!isSeparator(m_token)) return syntaxError(m_token.m_position);
    m_scanner.getToken(m_token);
  }
  return resetUnused();
}

NxStatus NxValueParser::parseAttribute() {
  // The key: one identifier, or several in a row ("Data Source").
  if (m_token.m_type != TOKEN_IDENTIFIER) return syntaxError(m_token.m_position);
  const std::uint32_t keyStart = m_token.m_position;
  std::uint32_t keyEnd = keyStart + m_token.m_length;
  while (m_scanner.getToken(m_token) == TOKEN_IDENTIFIER) {
    keyEnd = m_token.m_position + m_token.m_length;
  }
  delete m_pendingKey;
  m_pendingKey = new NxSubString(m_scanner.text() + keyStart, keyEnd - keyStart);
  if (m_pendingKey == nullptr) return NxFailure;

  const bool present = indexOf(*m_pendingKey) < m_count;
  if (present && !(m_flags & RepeatsAllowed) && !keyIs(*m_pendingKey, "Driver")) {
    syntaxError(m_token.m_position);
    errAppendMessage(MSG_REPEATED) << static_cast<const NxSubString&>(m_token);
    return NxFailure;
  }
  // "ODBC" takes no value and is not kept.
  if (keyIs(*m_pendingKey, "ODBC")) {
    delete m_pendingKey;
    m_pendingKey = nullptr;
    return NxSuccess;
  }

  // The equals sign; of a two-character operator that begins with one ("=="), the first.
  if (m_token.m_type != '=') {
    if (m_token.m_type < 256 || (m_token.m_type >> 8) != '=') {
      return syntaxError(m_token.m_position);
    }
    m_scanner.m_position = m_token.m_position + 1;
    m_scanner.m_state &= ~NxScanner::AtEnd;
  }

  // The value: braced, or up to the next separator.
  NxSubString* value = nullptr;
  std::uint32_t open = m_scanner.position();
  while (open < m_scanner.length() &&
         cpIsSpace(static_cast<unsigned char>(m_scanner.text()[open]))) {
    ++open;
  }
  if (open < m_scanner.length() && m_scanner.text()[open] == '{') {
    if (readBracedValue(open, false, &value) != NxSuccess) return NxFailure;
  } else {
    NxToken token;
    m_scanner.getDelimitedToken(token, m_separator);
    value = new NxSubString(token.m_text, token.m_length);
    if (value == nullptr) return NxFailure;
    value->m_flags = token.m_flags & NxSubString::WideText;
  }

  // A key noted for an attribute that then cannot be added only makes the filter say too much.
  const std::uint64_t bits = filterBits(*m_pendingKey);
  if (!present) noteKey(bits);
  if (present) {  // the first value stays
    deleteValue(value);
    delete m_pendingKey;
  } else if (append(m_pendingKey, value, bits) != NxSuccess) {
    deleteValue(value);
    delete m_pendingKey;
    m_pendingKey = nullptr;
    return NxFailure;
  }
  m_pendingKey = nullptr;
  m_scanner.getToken(m_token);
  return NxSuccess;
}

NxStatus NxValueParser::readBracedValue(std::uint32_t open, bool pooled, NxSubString** value) {
  const char* text = m_scanner.text();
  const std::uint32_t length = m_scanner.length();
  // Without a "}}" the value is the text between the braces as it stands: a view of it.
  const auto* close = static_cast<const char*>(
      std::memchr(text + open + 1, '}', static_cast<std::size_t>(length - open - 1)));
  if (close != nullptr && (close + 1 == text + length || close[1] != '}')) {
    const auto at = static_cast<std::uint32_t>(close - text);
    NxSubString* view = pooled ? newView(text + open + 1, at - open - 1)
                               : new NxSubString(text + open + 1, at - open - 1);
    if (view == nullptr) return NxFailure;
    m_scanner.m_position = at + 1;
    *value = view;
    return NxSuccess;
  }
  auto* copy = new NxString;
  // Room for every byte between the braces, so that the copy never moves while it grows.
  if (copy == nullptr || copy->initialize(length - open, 0) != NxSuccess) {
    delete copy;
    return NxFailure;
  }
  // Byte by byte: "}}" stands for one "}" byte, even where it follows a lead byte, so that the
  // value may end in any byte.
  // The bytes are copied in runs that end at a "}"; the buffer has room for all of them.
  std::uint32_t i = open + 1;
  for (;;) {
    const char* brace =
        static_cast<const char*>(std::memchr(text + i, '}', static_cast<std::size_t>(length - i)));
    if (brace == nullptr) {  // no closing brace
      deleteValue(copy);
      return syntaxError(open);
    }
    const auto at = static_cast<std::uint32_t>(brace - text);
    copy->concat(text + i, at - i);
    if (at + 1 < length && text[at + 1] == '}') {
      copy->concat('}');
      i = at + 2;
      continue;
    }
    i = at + 1;
    break;
  }
  m_scanner.m_position = i;
  *value = copy;
  return NxSuccess;
}

std::uint32_t NxValueParser::indexOf(const NxSubString& key) const {
  return indexOf(key, nullptr, nullptr);
}

void NxValueParser::noteKey(std::uint64_t bits) {
  if (bits == 0) m_unplacedKey = true;
  // A key the filter cannot place turns it off: every look-up then reads the list.
  m_keyFilter |= bits != 0 ? bits : ~std::uint64_t{0};
}


std::uint32_t NxValueParser::indexOf(const NxSubString& key, const NxSubString* other,
                                     std::uint32_t* otherIndex) const {
  const Probe probe{key.m_text, key.m_length, filterBits(key)};
  if (other == nullptr) return find(probe, nullptr, otherIndex);
  const Probe otherProbe{other->m_text, other->m_length, filterBits(*other)};
  return find(probe, &otherProbe, otherIndex);
}

NxValueParser::Probe NxValueParser::probeOf(const char* key) {
  const auto length = static_cast<std::uint32_t>(key != nullptr ? std::strlen(key) : 0);
  return Probe{key, length, NxParserKey::filterBits(key, length)};
}

std::uint32_t NxValueParser::find(const Probe& key, const Probe* other,
                                  std::uint32_t* otherIndex) const {
  const std::uint32_t count = m_count;
  std::uint32_t found = count;
  std::uint32_t otherFound = count;
  // Most look-ups ask for a key that is absent: the filter answers them without the list.
  auto wanted = [this](const Probe& probe) {
    return probe.bits == 0 || (m_keyFilter & probe.bits) == probe.bits;
  };
  bool wantKey = wanted(key);
  // Keys that match have the same filter bits: while every key has some, only keys with the
  // probe's bits are compared.
  bool wantOther = other != nullptr && wanted(*other);
  const bool byBits = !m_unplacedKey && key.bits != 0 && (other == nullptr || other->bits != 0);
  const std::uint64_t otherBits = other != nullptr ? other->bits : 0;
  for (std::uint32_t i = 0; i < count && (wantKey || wantOther); ++i) {
    const Attribute& stored = m_list[i];
    if (wantKey && (!byBits || stored.bits == key.bits) &&
        sameKey(*stored.key, key.text, key.length)) {
      found = i;
      wantKey = false;
    }
    if (wantOther && (!byBits || stored.bits == otherBits) &&
        sameKey(*stored.key, other->text, other->length)) {
      otherFound = i;
      wantOther = false;
    }
  }
  if (otherIndex != nullptr) *otherIndex = otherFound;
  return found;
}

bool NxValueParser::isUsed(std::uint32_t index) const {
  return (m_usedFlags[index / 8] & (1u << (index % 8))) != 0;
}

void NxValueParser::markUsed(std::uint32_t index) {
  // Attributes added since the flags were made have none.
  if (index < m_usedBits) m_usedFlags[index / 8] |= static_cast<std::uint8_t>(1u << (index % 8));
}

NxSubString* NxValueParser::getAttributeValue(const NxSubString& key) {
  std::uint32_t i = indexOf(key);
  if (i >= m_count) return nullptr;
  markUsed(i);
  return m_list[i].value;
}

NxSubString* NxValueParser::getAttributeValue(const char* key) {
  return getAttributeValue(NxParserKey(key));
}

NxSubString* NxValueParser::getAttributeValue(const NxParserKey& key) {
  std::uint32_t i = find(probeOf(key), nullptr, nullptr);
  if (i >= m_count) return nullptr;
  markUsed(i);
  return m_list[i].value;
}

NxStatus NxValueParser::getAttributeValue(const char* longName, const char* shortName,
                                          NxSubString** value) {
  return getAttributeValue(NxParserKey(longName), NxParserKey(shortName), value);
}

NxStatus NxValueParser::getAttributeValue(const NxParserKey& longName, const NxParserKey& shortName,
                                          NxSubString** value) {
  // Both names in one pass over the list.
  const Probe longKey = probeOf(longName);
  const Probe shortKey = probeOf(shortName);
  const std::uint32_t count = m_count;
  std::uint32_t shortIndex = count;
  const std::uint32_t longIndex =
      find(longKey, shortName.text != nullptr ? &shortKey : nullptr, &shortIndex);
  NxSubString* longValue = nullptr;
  NxSubString* shortValue = nullptr;
  if (longIndex < count) {
    markUsed(longIndex);
    longValue = m_list[longIndex].value;
  }
  if (shortIndex < count) {
    markUsed(shortIndex);
    shortValue = m_list[shortIndex].value;
  }
  if (longValue != nullptr && shortValue != nullptr) {
    if (value != nullptr) *value = nullptr;
    syntaxError(m_token.m_position);
    errAppendMessage(MSG_LONG_AND_SHORT) << longName.text << shortName.text;
    return NxFailure;
  }
  if (value != nullptr) *value = longValue != nullptr ? longValue : shortValue;
  return NxSuccess;
}

int NxValueParser::isAttributeValue(const NxSubString& key) const {
  return indexOf(key) < m_count ? 1 : 0;
}

int NxValueParser::isAttributeValue(const char* key) const {
  return find(probeOf(key), nullptr, nullptr) < m_count ? 1 : 0;
}

std::uint32_t NxValueParser::getUnusedCount() const {
  std::uint32_t limit = m_usedBits < m_count ? m_usedBits : m_count;
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < limit; ++i) {
    if (!isUsed(i)) ++n;
  }
  return n;
}

NxSubString* NxValueParser::getUnusedAttribute() {
  std::uint32_t limit = m_usedBits < m_count ? m_usedBits : m_count;
  while (m_unusedCursor < limit) {
    std::uint32_t i = m_unusedCursor++;
    if (!isUsed(i)) return m_list[i].key;
  }
  return nullptr;
}

NxStatus NxValueParser::resetUnused() {
  std::uint32_t count = m_count;
  std::uint8_t* flags = m_firstUsedFlags;
  if (count / 8 + 1 > sizeof m_firstUsedFlags) {
    flags = static_cast<std::uint8_t*>(ramAllocZ(count / 8 + 1));
    if (flags == nullptr) return NxFailure;
  } else {
    std::memset(m_firstUsedFlags, 0, sizeof m_firstUsedFlags);
  }
  if (m_usedFlags != m_firstUsedFlags) ramFree(m_usedFlags);
  m_usedFlags = flags;
  m_usedBits = count;
  m_unusedCursor = 0;
  return NxSuccess;
}

NxSubString* NxValueParser::getAttributeKey(std::uint32_t index) const {
  return index < m_count ? m_list[index].key : nullptr;
}

NxStatus NxValueParser::addAttribute(const NxParserKey& name, const char* value,
                                     std::uint32_t valueLength, const NxParserKey& alternate) {
  std::uint32_t i = find(probeOf(name), nullptr, nullptr);
  if (i >= m_count && alternate.text != nullptr) i = find(probeOf(alternate), nullptr, nullptr);
  if (i < m_count) {
    // Most often the value read from the attribute comes back: it stays as it is.
    const NxSubString* held = m_list[i].value;
    if (held != nullptr && !held->isWide() && held->m_length == valueLength &&
        (valueLength == 0 || std::memcmp(held->m_text, value, valueLength) == 0)) {
      return NxSuccess;
    }
  }
  NxSubString* copy = copyValue(value, valueLength);
  if (copy == nullptr) return NxFailure;
  if (i < m_count) {
    NxSubString* old = m_list[i].value;
    m_list[i].value = copy;
    release(old);
    return NxSuccess;
  }
  NxSubString* key = copyValue(name.text, name.length);
  const std::uint64_t bits = key != nullptr ? filterBits(*key) : 0;
  if (key != nullptr) noteKey(bits);
  if (key == nullptr || append(key, copy, bits) != NxSuccess) {
    delete key;
    deleteValue(copy);
    return NxFailure;
  }
  return NxSuccess;
}

void NxValueParser::removeAttribute(const char* name) {
  std::uint32_t i = indexOf(viewOf(name));
  if (i >= m_count) return;
  release(m_list[i].key);
  release(m_list[i].value);
  std::memmove(m_list + i, m_list + i + 1, sizeof(Attribute) * (m_count - i - 1));
  --m_count;
  // The used flags of the later attributes move up with them.
  if (i < m_usedBits) {
    for (std::uint32_t k = i; k + 1 < m_usedBits; ++k) {
      if (isUsed(k + 1)) {
        m_usedFlags[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
      } else {
        m_usedFlags[k / 8] &= static_cast<std::uint8_t>(~(1u << (k % 8)));
      }
    }
    --m_usedBits;
    if (m_unusedCursor > i) --m_unusedCursor;
  }
}

NxValueParser::SyntaxChars NxValueParser::syntaxChars() const {
  SyntaxChars syntax = {};
  for (unsigned char c : {static_cast<unsigned char>(m_separator), static_cast<unsigned char>('{'),
                          static_cast<unsigned char>('}'), static_cast<unsigned char>('='),
                          static_cast<unsigned char>('\''), static_cast<unsigned char>('"'),
                          static_cast<unsigned char>('`')}) {
    if (c < 0x80) syntax.of[c] = 1;
  }
  return syntax;
}

bool NxValueParser::needsBraces(const NxSubString& value, const SyntaxChars& syntax) const {
  const std::uint32_t n = value.m_length;
  if (n == 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(value.m_text);
  auto special = [this, &syntax](unsigned char c) {
    return c < 0x80 ? syntax.of[c] != 0 : c == static_cast<unsigned char>(m_separator);
  };
  // 7-bit text, the common case, is the same in every code page: white space at an end or a
  // character of the syntax.
  std::uint32_t k = 0;
  while (k < n && p[k] < 0x80 && syntax.of[p[k]] == 0) ++k;
  if (k == n) return isAsciiSpace(p[0]) || isAsciiSpace(p[n - 1]);
  if (p[k] < 0x80) return true;
  // White space at either end would be cut when the value is read back.
  if (cpIsSpace(p[0]) || strRightTrim(value.m_text, n) != n) return true;
  if (n >= 2 && p[0] == 0x81 && p[1] == 0x40 && cpIsLeadByte(0x81)) return true;
  // A lead byte that ends the value would take the separator behind it as its trail byte.
  std::uint32_t last = 0;
  for (std::uint32_t k = 0; k < n; k += charLength(value.m_text + k, n - k)) last = k;
  if (last == n - 1 && cpIsLeadByte(p[last])) return true;
  for (std::uint32_t i = k; i < n; ++i) {
    if (special(p[i])) return true;
  }
  return false;
}

NxStatus NxValueParser::buildString(NxString* out) const {
  if (out->m_length != 0 && out->changeBytes(0, out->m_length, nullptr, 0) != NxSuccess) {
    return NxFailure;
  }
  // Room for the longest text the attributes can make (every value braced, every byte a "}"), so
  // that the text is built in one buffer: it may hold a password, and a buffer that grows would
  // leave copies behind.
  std::uint64_t longest = 0;
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const NxSubString* value = m_list[i].value;
    longest += 1 + m_list[i].key->m_length + 1 + 2 * std::uint64_t{value->m_length} + 2;
  }
  // (A text too long for any buffer fails below, as does one too long for a borrowed buffer.)
  const SyntaxChars syntax = syntaxChars();
  if (longest != 0 && out->ownsBuffer() && longest < UINT32_MAX) {
    if (out->reserve(static_cast<std::uint32_t>(longest)) != NxSuccess) return NxFailure;
    // The room is there: the text is written straight into the buffer.
    char* at = out->m_text;
    for (std::uint32_t i = 0; i < m_count; ++i) {
      const NxSubString* key = m_list[i].key;
      const NxSubString* value = m_list[i].value;
      if (i != 0) *at++ = m_separator;
      std::memcpy(at, key->m_text, key->m_length);
      at += key->m_length;
      *at++ = '=';
      if (!needsBraces(*value, syntax)) {
        if (value->m_length != 0) std::memcpy(at, value->m_text, value->m_length);
        at += value->m_length;
        continue;
      }
      // "{", the value with every "}" byte doubled, "}".
      *at++ = '{';
      for (std::uint32_t k = 0; k < value->m_length; ++k) {
        *at++ = value->m_text[k];
        if (value->m_text[k] == '}') *at++ = '}';
      }
      *at++ = '}';
    }
    *at = '\0';
    out->m_length = static_cast<std::uint32_t>(at - out->m_text);
    return NxSuccess;
  }
  for (std::uint32_t i = 0; i < m_count; ++i) {
    const NxSubString* key = m_list[i].key;
    const NxSubString* value = m_list[i].value;
    if (i != 0 && out->concat(m_separator) != NxSuccess) return NxFailure;
    if (out->concat(key->m_text, key->m_length) != NxSuccess || out->concat('=') != NxSuccess) {
      return NxFailure;
    }
    if (!needsBraces(*value, syntax)) {
      if (out->concat(value->m_text, value->m_length) != NxSuccess) return NxFailure;
      continue;
    }
    // "{", the value with every "}" byte doubled, "}".
    // Copied in runs that end after each "}", which is then written once more.
    if (out->concat('{') != NxSuccess) return NxFailure;
    std::uint32_t start = 0;
    for (std::uint32_t k = 0; k < value->m_length; ++k) {
      if (value->m_text[k] != '}') continue;
      if (out->concat(value->m_text + start, k + 1 - start) != NxSuccess ||
          out->concat('}') != NxSuccess) {
        return NxFailure;
      }
      start = k + 1;
    }
    if (out->concat(value->m_text + start, value->m_length - start) != NxSuccess ||
        out->concat('}') != NxSuccess) {
      return NxFailure;
    }
  }
  return NxSuccess;
}
