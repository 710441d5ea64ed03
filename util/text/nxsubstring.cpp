// NxSubString: the counted view.
#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "containers/nxarray.h"
#include "text/nxstring.h"

namespace {

// Plain char may be signed: without the cast, byte 0xE4 would be -28 and never equal the unit or
// code 228.
inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// Narrowing alone could flip the sign: 0x0061 - 0xFFFD is -65436, which wraps to 100 in 16 bits;
// clamped, it stays negative at -32767.
inline std::int16_t clampDifference(int d) {
  if (d > 32767) return 32767;
  if (d < -32767) return -32767;
  return static_cast<std::int16_t>(d);
}

// Wide units against an entry's bytes over the shorter length: true when no difference.
bool wideMatchesEntry(const char16_t* text, std::uint32_t length, const char* entry, bool fold) {
  // The table order matters for wide views, since a prefix counts as a match: the view "INT" stops
  // at an entry "IN" placed before it, and an empty view matches the first entry.
  std::uint32_t entryLen = static_cast<std::uint32_t>(std::strlen(entry));
  std::uint32_t n = length < entryLen ? length : entryLen;
  for (std::uint32_t i = 0; i < n; ++i) {
    char16_t a = text[i];
    auto b = static_cast<char16_t>(ub(entry[i]));
    if (fold) {
      a = cpWideToLower(a);
      b = cpWideToLower(b);
    }
    if (a != b) return false;
  }
  return true;
}

}  // namespace

NxSubString::~NxSubString() = default;

std::uint32_t NxSubString::findChar(std::uint16_t ch, std::uint32_t start) const {
  if (m_text == nullptr || ch > 0xFF) return m_length;
  const char* end = m_text + m_length;
  // Stepping by whole characters keeps a trail byte that happens to equal ch from matching; this
  // holds only if start itself lies on a character boundary.
  for (std::uint32_t i = start; i < m_length; i += strCharLength(m_text + i, end)) {
    if (ub(m_text[i]) == ch) return i;
  }
  return m_length;
}

std::uint32_t NxSubString::findSubString(const char* cstr, std::uint32_t start) const {
  std::size_t n = std::strlen(cstr);
  // Testing start > m_length first keeps the subtraction from wrapping. Refusing n == 0 also
  // matters to the loop, whose condition would still hold at the end of the text.
  if (m_text == nullptr || n == 0 || start > m_length || n > m_length - start) return m_length;
  const char* end = m_text + m_length;
  for (std::uint32_t i = start; n <= m_length - i; i += strCharLength(m_text + i, end)) {
    if (std::memcmp(m_text + i, cstr, n) == 0) return i;
  }
  return m_length;
}

std::uint32_t NxSubString::countChar(char ch) const {
  if (m_text == nullptr) return 0;
  const char* end = m_text + m_length;
  std::uint32_t count = 0;
  // The NUL test comes before the comparison, so counting '\0' gives 0.
  for (std::uint32_t i = 0; i < m_length && m_text[i] != '\0';
       i += strCharLength(m_text + i, end)) {
    if (m_text[i] == ch) ++count;
  }
  return count;
}

std::uint32_t NxSubString::hash() const {
  char buffer[6];
  // Sums ignore order, so "ab" and "BA" both give 65 + 66 = 131; equal hashes still need a
  // comparison. The copy is skipped for n == 0 because an empty view may have a null text.
  std::uint32_t n = m_length < 5 ? m_length : 5;
  if (n != 0) std::memcpy(buffer, m_text, n);
  buffer[n] = '\0';
  cpUpper(buffer);
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < n; ++i) sum += ub(buffer[i]);
  return sum;
}

std::int16_t NxSubString::compare(const NxObject* other) const {
  // The cast is unchecked, and only this object's flag picks the branch, so other must be an
  // NxSubString of the same width.
  const auto* o = static_cast<const NxSubString*>(other);
  if (isWide()) {
    std::uint32_t n = m_length < o->m_length ? m_length : o->m_length;
    const char16_t* a = wideText();
    const char16_t* b = o->wideText();
    for (std::uint32_t i = 0; i < n; ++i) {
      char16_t x = cpWideToLower(a[i]), y = cpWideToLower(b[i]);
      if (x != y) return clampDifference(static_cast<int>(x) - static_cast<int>(y));
    }
    return 0;
  }
  return strCompareCi(m_text, m_length, o->m_text, o->m_length);
}

std::uint32_t NxSubString::indexInSet(const char* const* table, std::uint32_t count) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (isWide()) {
      if (wideMatchesEntry(wideText(), m_length, table[i], false)) return i;
    } else if (std::strlen(table[i]) == m_length &&
               (m_length == 0 || std::memcmp(table[i], m_text, m_length) == 0)) {
      return i;
    }
  }
  return count;
}

std::uint32_t NxSubString::indexInSetCi(const char* const* table, std::uint32_t count) const {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (isWide()) {
      if (wideMatchesEntry(wideText(), m_length, table[i], true)) return i;
    } else if (strCompareCi(m_text, m_length, table[i],
                            static_cast<std::uint32_t>(std::strlen(table[i]))) == 0) {
      return i;
    }
  }
  return count;
}

void NxSubString::rightBlankTrim() {
  // Only the length shrinks; the trimmed bytes stay in the buffer and m_byteLength keeps its
  // value.
  if (m_text != nullptr) m_length = strRightTrim(m_text, m_length);
}

NxStatus NxSubString::copyQuotedStr(NxString* target) const {
  if (m_length == 0) return NxSuccess;
  // One growth covers the worst case, as unquoting never lengthens the text. It has to precede
  // taking the out pointer, because growing may move the target's buffer.
  if (target->ensureCapacity(static_cast<std::uint64_t>(target->m_length) + m_length + 1) !=
      NxSuccess) {
    return NxFailure;
  }
  char quote = m_text[0];
  char* out = target->m_text + target->m_length;
  // Starts behind the opening quote. For the six bytes 'a''b' it copies a, meets the quote at 2
  // and writes the one at 3, copies b at 4 and stops at the quote at 5, which leaves a'b. Lead
  // bytes take their trail byte along untested, so a trail byte equal to the quote is not taken
  // for one.
  for (std::uint32_t i = 1; i < m_length;) {
    char c = m_text[i];
    if (c == quote) {
      if (i == m_length - 1) break;  // the closing quote
      *out++ = m_text[i + 1];        // a doubled quote gives one
      i += 2;
    } else if (cpIsLeadByte(ub(c)) && i + 1 < m_length) {
      *out++ = c;
      *out++ = m_text[i + 1];
      i += 2;
    } else {
      *out++ = c;
      ++i;
    }
  }
  target->m_length = static_cast<std::uint32_t>(out - target->m_text);
  *out = '\0';
  return NxSuccess;
}

char* NxSubString::getCopyUnquoted(char* out) const {
  strCopyUnquoted(out, m_text, m_length);
  return out;
}

char* NxSubString::getCopyQuoted(char* out, char quote) const {
  strCopyQuoted(out, m_text, m_length, quote);
  return out;
}

NxStatus NxSubString::getLines(NxArray* array) const {
  std::uint32_t pos = 0;
  while (pos < m_length) {
    const char* crlf = strFind(m_text + pos, m_length - pos, "\r\n", 2);
    // With "a", CR LF, CR LF, "b" (6 bytes), stop is 1, 3 and 6 in turn: the first and last rounds
    // make lines, the middle one has stop == pos and makes none.
    std::uint32_t stop = crlf != nullptr ? static_cast<std::uint32_t>(crlf - m_text) : m_length;
    if (stop > pos) {
      NxString* line = new NxString;
      if (line == nullptr) return NxFailure;
      if (line->initialize(m_text + pos, stop - pos) != NxSuccess ||
          array->addAtIndex(line, array->count()) != NxSuccess) {
        // The line still belongs to this function until addAtIndex succeeds, so either failure
        // frees it here.
        delete line;
        return NxFailure;
      }
    }
    pos = crlf != nullptr ? stop + 2 : m_length;
  }
  return NxSuccess;
}
