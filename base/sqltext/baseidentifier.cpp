// Names spliced into generated SQL.
#include "sqltext/baseidentifier.h"

#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"

namespace {

bool noQuote(char quote) { return quote == '\0' || quote == ' '; }

bool isAscii(unsigned char c) { return c < 0x80; }
bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The byte length of the character at name[i] (of `length` bytes): a trail byte goes with its
// lead byte only in a double-byte code page; 0 when a character is cut off by the end.
std::uint32_t characterAt(const char* name, std::uint32_t i, std::uint32_t length, bool utf8) {
  const auto c = static_cast<unsigned char>(name[i]);
  if (utf8 || !cpIsLeadByte(c)) return 1;
  return i + 1 < length ? 2 : 0;
}

}  // namespace

bool baseIsPlainIdentifier(const char* name, std::uint32_t length) {
  if (name == nullptr || length == 0) return false;
  const bool utf8 = strUtf8Mode();
  for (std::uint32_t i = 0; i < length;) {
    const std::uint32_t n = characterAt(name, i, length, utf8);
    if (n == 0) return false;
    const auto c = static_cast<unsigned char>(name[i]);
    const bool letter = !isAscii(c) || isAsciiLetter(c);
    const bool more = (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
    if (!letter && (i == 0 || !more)) return false;
    i += n;
  }
  return true;
}

bool baseCanWriteIdentifier(const char* name, std::uint32_t length, char quote) {
  if (name == nullptr || length == 0) return false;
  if (noQuote(quote)) return baseIsPlainIdentifier(name, length);
  // A NUL would end the text early, and a lead byte cut off by the end would take the closing
  // quote as its trail byte.
  const bool utf8 = strUtf8Mode();
  for (std::uint32_t i = 0; i < length;) {
    const std::uint32_t n = characterAt(name, i, length, utf8);
    if (n == 0 || name[i] == '\0') return false;
    i += n;
  }
  return true;
}

NxStatus baseAppendIdentifier(NxString* out, const char* name, std::uint32_t length, char quote,
                              BaseIdentifierForm form) {
  if (!baseCanWriteIdentifier(name, length, quote)) return NxFailure;
  const std::uint32_t before = out->length();
  auto fail = [&] {
    // Nothing of a half-written name stays.
    out->m_length = before;
    out->m_byteLength = before;
    if (out->text() != nullptr) out->text()[before] = '\0';
    return NxFailure;
  };
  if (noQuote(quote) || (form == BaseQuoteWhenNeeded && baseIsPlainIdentifier(name, length))) {
    return out->concat(name, length) == NxSuccess ? NxSuccess : fail();
  }
  if (out->concat(quote) != NxSuccess) return fail();
  const bool utf8 = strUtf8Mode();
  for (std::uint32_t i = 0; i < length;) {
    const std::uint32_t n = characterAt(name, i, length, utf8);
    if (n == 1 && name[i] == quote && out->concat(quote) != NxSuccess) return fail();
    if (out->concat(name + i, n) != NxSuccess) return fail();
    i += n;
  }
  return out->concat(quote) == NxSuccess ? NxSuccess : fail();
}
