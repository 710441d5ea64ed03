// NxString: the owned, growable string.
#include "text/nxstring.h"

#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"
#include "text/numtext.h"
#include "errors/err.h"

namespace {

// Keeps bytes from 0x80 up from reaching the lead-byte test as negative numbers where char is
// signed.
inline unsigned char ub(char c) { return static_cast<unsigned char>(c); }

// True when p points into the `size` bytes at buffer.
inline bool inside(const char* p, const char* buffer, std::uint64_t size) {
  return buffer != nullptr && p >= buffer && p < buffer + size;
}

// Bytes of `n` bytes enclosed in quote with inner quotes doubled (pairs by the lead-byte test).
std::uint64_t quotedSize(const char* s, std::uint32_t n, char quote) {
  // Starts with the two enclosing quotes: a'b in single quotes needs 2 + 1 + 2 + 1 = 6 bytes. The
  // sum is 64 bits wide because doubling can pass the 32-bit range.
  std::uint64_t size = 2;
  for (std::uint32_t i = 0; i < n;) {
    if (cpIsLeadByte(ub(s[i])) && i + 1 < n) {
      size += 2;
      i += 2;
      continue;
    }
    size += s[i] == quote ? 2 : 1;
    ++i;
  }
  return size;
}

// Writes s enclosed in quote, inner quotes doubled; returns the end of what was written.
char* writeQuoted(char* out, const char* s, std::uint32_t n, char quote) {
  *out++ = quote;
  for (std::uint32_t i = 0; i < n;) {
    // Must pair bytes exactly as quotedSize does, since the buffer is sized by that count. A lead
    // byte at the very end has no partner and is copied alone.
    if (cpIsLeadByte(ub(s[i])) && i + 1 < n) {
      *out++ = s[i];
      *out++ = s[i + 1];
      i += 2;
      continue;
    }
    if (s[i] == quote) *out++ = quote;
    *out++ = s[i++];
  }
  *out++ = quote;
  return out;
}

}  // namespace

NxString::~NxString() {
  // A buffer lent through initializeWithBuffer stays with its owner.
  if (m_owns != 0) ramFree(m_text);
}

NxStatus NxString::initialize(const char* cstr) {
  return initialize(cstr, static_cast<std::uint32_t>(std::strlen(cstr)));
}

// Copies the bytes into a new owned buffer with one more byte for the NUL. The previous pointer is
// dropped, not freed, so a string that already owns a buffer needs unInitialize first.
NxStatus NxString::initialize(const char* bytes, std::uint32_t n) {
  m_text = nullptr;
  // Leaves room for n + 1 in the 32-bit capacity.
  if (n >= UINT32_MAX) return NxFailure;
  char* buffer = static_cast<char*>(ramAllocZ(static_cast<std::size_t>(n) + 1));
  if (buffer == nullptr) return NxFailure;
  if (n != 0) std::memcpy(buffer, bytes, n);
  m_text = buffer;
  m_length = m_byteLength = n;
  m_capacity = n + 1;
  m_owns = 1;
  return NxSuccess;
}

NxStatus NxString::initialize(const char16_t* wide) {
  std::uint32_t n = 0;
  while (wide[n] != 0) ++n;
  return initialize(wide, n);
}

// Length and capacity count 16-bit units here, and m_byteLength counts bytes: three characters
// give length 3, byte length 6 and capacity 4.
NxStatus NxString::initialize(const char16_t* wide, std::uint32_t n) {
  m_text = nullptr;
  // Half the range, so that 2 * n still fits m_byteLength.
  if (n >= UINT32_MAX / 2) return NxFailure;
  char* buffer = static_cast<char*>(ramAllocZ(2 * static_cast<std::size_t>(n) + 2));
  if (buffer == nullptr) return NxFailure;
  if (n != 0) std::memcpy(buffer, wide, 2 * static_cast<std::size_t>(n));
  m_text = buffer;
  m_length = n;
  m_byteLength = 2 * n;
  m_capacity = n + 1;
  m_owns = 1;
  return NxSuccess;
}

// Makes room for n characters but leaves the length 0; `wide` decides whether each takes one byte
// or two.
NxStatus NxString::initialize(std::uint32_t n, int wide) {
  m_text = nullptr;
  if (n >= UINT32_MAX / 2) return NxFailure;
  std::size_t size =
      wide != 0 ? 2 * static_cast<std::size_t>(n) + 2 : static_cast<std::size_t>(n) + 1;
  char* buffer = static_cast<char*>(ramAllocZ(size));
  if (buffer == nullptr) return NxFailure;
  m_text = buffer;
  m_length = m_byteLength = 0;
  m_capacity = n + 1;
  m_owns = 1;
  return NxSuccess;
}

// Borrows the buffer as it is: nothing is copied and no NUL is written. With m_owns at 0 it is not
// freed here, and resize refuses to grow it.
void NxString::initializeWithBuffer(char* buffer, std::uint32_t capacity, std::uint32_t length) {
  m_text = buffer;
  m_capacity = capacity;
  m_length = m_byteLength = length;
  m_owns = 0;
}

// Does not change m_owns, so an owning string can grow a new buffer afterwards, while a borrowing
// one stays fixed until it is initialized again.
void NxString::unInitialize() {
  if (m_owns != 0) ramFree(m_text);
  m_text = nullptr;
  m_length = m_byteLength = m_capacity = 0;
}

// Changes only the buffer and its capacity. The length stays and no NUL is written, so whoever
// grows the string must terminate it.
NxStatus NxString::resize(std::uint32_t capacity) {
  if (m_owns == 0) {
    errPostMessage(2716);
    return NxFailure;
  }
  if (m_text != nullptr) {
    if (ramResize(&m_text, capacity) != NxSuccess) return NxFailure;
  } else {
    m_text = static_cast<char*>(ramAlloc(capacity));
    if (m_text == nullptr) return NxFailure;
  }
  m_capacity = capacity;
  return NxSuccess;
}

// Takes 64 bits so that callers can add lengths without wrapping. It grows to exactly the size
// asked for, and a string without a buffer gets one even if the capacity would do.
NxStatus NxString::ensureCapacity(std::uint64_t needed) {
  if (m_text != nullptr && m_capacity >= needed) return NxSuccess;
  if (needed > UINT32_MAX) return NxFailure;
  return resize(static_cast<std::uint32_t>(needed));
}

NxStatus NxString::concat(char ch) {
  // One byte for the character and one for the NUL.
  if (ensureCapacity(static_cast<std::uint64_t>(m_length) + 2) != NxSuccess) return NxFailure;
  m_text[m_length++] = ch;
  m_text[m_length] = '\0';
  return NxSuccess;
}

NxStatus NxString::concat(const char* cstr) {
  return concat(cstr, static_cast<std::uint32_t>(std::strlen(cstr)));
}

NxStatus NxString::concat(const char* bytes, std::uint32_t n) {
  // The bytes may lie in this string's own buffer, which growing can move.
  bool own = inside(bytes, m_text, m_capacity);
  // Remembered as an offset, so that the source can be found again after the buffer has moved.
  std::size_t offset = own ? static_cast<std::size_t>(bytes - m_text) : 0;
  if (ensureCapacity(static_cast<std::uint64_t>(m_length) + n + 1) != NxSuccess) return NxFailure;
  if (own) bytes = m_text + offset;
  if (n != 0) std::memmove(m_text + m_length, bytes, n);
  m_length += n;
  m_text[m_length] = '\0';
  return NxSuccess;
}

NxStatus NxString::concat(std::uint32_t n) {
  char digits[16];
  std::uint16_t count = convert(digits, n);
  return concat(digits, count);
}

NxStatus NxString::concat(std::int32_t n) {
  char digits[16];
  std::uint16_t count = convert(digits, n);
  return concat(digits, count);
}

// Replaces oldLen bytes at pos by newLen bytes from src; the other replacing methods end here. In
// "abcdef", pos 2, oldLen 3 and "XY" give "abXYf": the new length is 6 - 3 + 2 = 5 and a tail of
// one byte moves.
NxStatus NxString::changeBytes(std::uint32_t pos, std::uint32_t oldLen, const char* src,
                               std::uint32_t newLen) {
  // A length of 0 with a source means a NUL-terminated source, so pure deletion has to pass a null
  // src.
  if (src != nullptr && newLen == 0) newLen = static_cast<std::uint32_t>(std::strlen(src));
  // The range never reaches past the text.
  if (pos > m_length) pos = m_length;
  // Compared this way round because pos + oldLen could wrap.
  if (oldLen > m_length - pos) oldLen = m_length - pos;
  std::uint64_t newLength = static_cast<std::uint64_t>(m_length) - oldLen + newLen;
  // Source bytes inside this buffer are copied aside: the move and the growth would change them.
  char* aside = nullptr;
  if (src != nullptr && newLen != 0 && inside(src, m_text, m_capacity)) {
    aside = ramAllocStr(src, newLen);
    if (aside == nullptr) return NxFailure;
    src = aside;
  }
  // Nothing has been changed up to here, so a failure leaves the text as it was.
  if (ensureCapacity(newLength + 1) != NxSuccess) {
    ramFree(aside);
    return NxFailure;
  }
  // The tail has to move before the new bytes go in, or a longer replacement would overwrite it.
  std::uint32_t tail = m_length - pos - oldLen;
  if (newLen != oldLen && tail != 0)
    std::memmove(m_text + pos + newLen, m_text + pos + oldLen, tail);
  if (src != nullptr && newLen != 0) std::memcpy(m_text + pos, src, newLen);
  m_length = static_cast<std::uint32_t>(newLength);
  m_text[m_length] = '\0';
  ramFree(aside);
  return NxSuccess;
}

NxStatus NxString::replaceSubString(const char* find, std::uint32_t findLen, const char* repl,
                                    std::uint32_t replLen) {
  // An empty find string would match at every position without end.
  if (findLen == 0) return NxSuccess;
  std::uint32_t pos = 0;
  // The bound also keeps m_length - pos from wrapping below zero.
  while (pos <= m_length && m_text != nullptr) {
    const char* at = strFind(m_text + pos, m_length - pos, find, findLen);
    if (at == nullptr) break;
    // Held as an offset, since changeBytes may move the buffer.
    std::uint32_t offset = static_cast<std::uint32_t>(at - m_text);
    // An empty replacement is passed as null; otherwise changeBytes would measure `repl` by its
    // NUL. If this fails, the replacements already made stay.
    if (changeBytes(offset, findLen, replLen != 0 ? repl : nullptr, replLen) != NxSuccess) {
      return NxFailure;
    }
    // Going on behind the inserted bytes keeps them from being searched again, so replacing "a" by
    // "aa" comes to an end.
    pos = offset + replLen;
  }
  return NxSuccess;
}

// A null `repl` deletes each match.
NxStatus NxString::replaceSubString(const char* find, const char* repl) {
  return replaceSubString(find, static_cast<std::uint32_t>(std::strlen(find)), repl,
                          repl != nullptr ? static_cast<std::uint32_t>(std::strlen(repl)) : 0);
}

NxStatus NxString::replaceSubString(const NxSubString& view, const char* bytes, std::uint32_t n) {
  // The start is checked first, so the subtraction in the last test cannot wrap. An empty view at
  // the end of the text passes and makes this an append. The view itself is not adjusted
  // afterwards.
  if (view.m_text < m_text || view.m_text > m_text + m_length ||
      view.m_length > m_length - static_cast<std::uint32_t>(view.m_text - m_text)) {
    return NxFailure;  // not a view into this string
  }
  return changeBytes(static_cast<std::uint32_t>(view.m_text - m_text), view.m_length,
                     n != 0 ? bytes : nullptr, n);
}

NxStatus NxString::addQuotes(char quote) {
  // Works from a copy, because the quoted text is longer and would run over the bytes still to be
  // read.
  char* old = ramAllocStr(m_text != nullptr ? m_text : "", m_length);
  if (old == nullptr) return NxFailure;
  std::uint64_t size = quotedSize(old, m_length, quote);
  if (ensureCapacity(size + 1) != NxSuccess) {
    ramFree(old);
    return NxFailure;
  }
  char* end = writeQuoted(m_text, old, m_length, quote);
  *end = '\0';
  m_length = static_cast<std::uint32_t>(end - m_text);
  ramFree(old);
  return NxSuccess;
}

void NxString::removeQuotes() {
  // Fewer than two bytes cannot hold both enclosing quotes.
  if (m_length < 2) return;
  char* end = strCopyUnquoted(m_text, m_text, m_length);
  m_length = static_cast<std::uint32_t>(end - m_text);
}

// Appends the quoted view behind the present text: x and the view a'b in single quotes give
// x'a''b'.
NxStatus NxString::addQuotedBytes(const NxSubString& view, char quote) {
  const char* src = view.m_text;
  char* aside = nullptr;
  // A view into this string is copied first, since growing can move the buffer and the write can
  // run over its bytes.
  if (view.m_length != 0 && inside(src, m_text, m_capacity)) {
    aside = ramAllocStr(src, view.m_length);
    if (aside == nullptr) return NxFailure;
    src = aside;
  }
  std::uint64_t size = quotedSize(src, view.m_length, quote);
  if (ensureCapacity(m_length + size + 1) != NxSuccess) {
    ramFree(aside);
    return NxFailure;
  }
  char* end = writeQuoted(m_text + m_length, src, view.m_length, quote);
  *end = '\0';
  m_length = static_cast<std::uint32_t>(end - m_text);
  ramFree(aside);
  return NxSuccess;
}
