#include "extras/buttoken.h"

#include <cstring>

#include "codepage/codepage.h"
#include "errors/err.h"
#include "codepage/nxdbcs.h"

namespace {

using Byte = unsigned char;

const char* asText(const Byte* p) { return reinterpret_cast<const char*>(p); }

// Byte length of the character at p, never past the text's NUL.
std::uint32_t charLength(const Byte* p) { return strCharLengthZ(asText(p)); }

// Length of the white space at p (the full-width space is two bytes), or 0.
std::uint32_t whiteSpaceAt(const Byte* p) {
  if (*p != 0 && cpIsSpace(*p)) return 1;
  if (p[0] == 0x81 && p[1] == 0x40 && cpIsLeadByte(0x81)) return 2;
  return 0;
}

bool isDigit(Byte c) { return c >= '0' && c <= '9'; }

// A character that may begin a name of mode 0.
bool startsName(const Byte* p) {
  const Byte c = *p;
  return cpIsAlpha(c) || c == '_' || charLength(p) > 1 || (c >= 192 && c <= 239);
}

// The bytes of one token, stored into out within its capacity, or into the grown buffer.
class TokenOut {
 public:
  TokenOut(Byte* out, unsigned long capacity, std::uint16_t flags)
      : m_out(out), m_capacity(capacity), m_flags(flags) {}

  // Stores the n bytes at p (the token's next character). False after posting the reason.
  bool add(const Byte* p, std::uint32_t n) {
    if (m_truncated) return true;
    if (m_grown == nullptr && m_length + n > m_capacity - 1) {
      if ((m_flags & BUTTOKEN_GROW) != 0) {
        if (!grow(p)) return false;
      } else if ((m_flags & BUTTOKEN_TRUNCATE) != 0) {
        m_truncated = true;
        return true;
      } else {
        fail(BUT_MSG_TOKEN_TOO_LONG);
        return false;
      }
    }
    std::memcpy(target() + m_length, p, n);
    m_length += n;
    return true;
  }

  // Posts a message with the token so far, which out keeps.
  void fail(std::uint16_t message) {
    if (m_grown != nullptr) {
      // The grown buffer is given up: out holds what fits of the token.
      const std::size_t n = m_length < m_capacity - 1 ? m_length : m_capacity - 1;
      std::memcpy(m_out, m_grown, n);
      m_out[n] = 0;
      m_grown[m_length] = 0;
      errPostMessage(message) << asText(m_grown);
      ramFree(m_grown);
      m_grown = nullptr;
      return;
    }
    m_out[m_length] = 0;
    errPostMessage(message) << asText(m_out);
  }

  // Ends the token: the NUL, the case, and the mark of a grown buffer.
  void finish(bool upperCase, Byte** grownOut) {
    Byte* text = target();
    text[m_length] = 0;
    if (upperCase) cpUpperBuff(reinterpret_cast<char*>(text), static_cast<std::uint32_t>(m_length));
    if (m_grown == nullptr) return;
    m_out[0] = m_grown[0];
    m_out[1] = 0;
    std::memcpy(m_out + 2, &m_grown, sizeof m_grown);
    if (grownOut != nullptr) *grownOut = m_grown;
  }

 private:
  Byte* target() { return m_grown != nullptr ? m_grown : m_out; }

  bool grow(const Byte* rest) {
    if (m_capacity < 2 + sizeof(Byte*)) {
      m_out[m_length] = 0;
      errPostMessage(BUT_MSG_NO_ROOM_TO_GROW) << static_cast<std::uint32_t>(m_capacity);
      return false;
    }
    const std::size_t size = std::strlen(asText(rest)) + m_capacity + 1;
    m_grown = static_cast<Byte*>(ramAlloc(size));
    if (m_grown == nullptr) {
      m_out[m_length] = 0;
      NxErrorKeeper::addMemoryError();
      return false;
    }
    std::memcpy(m_grown, m_out, m_length);
    return true;
  }

  Byte* m_out;
  unsigned long m_capacity;
  std::uint16_t m_flags;
  Byte* m_grown = nullptr;
  std::size_t m_length = 0;
  bool m_truncated = false;
};

// Reads one token from p; *end receives where it stops. False after posting the reason.
class Tokenizer {
 public:
  Tokenizer(TokenOut& out, std::uint16_t mode) : m_out(out), m_mode(mode) {}

  bool read(const Byte* p, const Byte** end, bool* isName);

 private:
  // Adds the character at p and moves past it.
  bool take(const Byte*& p) {
    const std::uint32_t n = charLength(p);
    if (!m_out.add(p, n)) return false;
    p += n;
    return true;
  }
  bool readWord(const Byte*& p);
  bool readQuoted(const Byte*& p);
  bool readNumber(const Byte*& p);
  bool readName(const Byte*& p);
  bool readDotName(const Byte*& p);
  bool readGroup(const Byte*& p);
  bool readMarker(const Byte*& p);
  // A character that continues a name of this mode (p at it; sets *length to take).
  bool continuesName(const Byte* p, std::uint32_t* length) const;

  TokenOut& m_out;
  std::uint16_t m_mode;
};

bool isWordBreak(const Byte* p) {
  const Byte c = *p;
  return c < 0x20 || c == 0x7F || whiteSpaceAt(p) != 0 || std::memchr(",/()|", c, 5) != nullptr;
}

bool Tokenizer::readWord(const Byte*& p) {
  bool quoting = false;
  do {
    if (*p == '`') quoting = !quoting;
    if (!take(p)) return false;
  } while (*p != 0 && (quoting || !isWordBreak(p)));
  return true;
}

bool Tokenizer::readQuoted(const Byte*& p) {
  const Byte quote = *p;
  if (!take(p)) return false;
  for (;;) {
    if (*p == 0) {
      m_out.fail(BUT_MSG_UNTERMINATED);
      return false;
    }
    if (*p == quote) {
      if (!take(p)) return false;
      if (*p != quote) return true;  // the closing quote
      ++p;                           // a doubled quote is kept once
      continue;
    }
    if (!take(p)) return false;
  }
}

bool Tokenizer::readNumber(const Byte*& p) {
  while (isDigit(*p)) {
    if (!take(p)) return false;
  }
  if (*p != '.') return true;
  // In mode 3 a "." before a letter begins a token of its own.
  if (m_mode == 3 && cpIsAlpha(p[1])) return true;
  if (!take(p)) return false;
  while (isDigit(*p)) {
    if (!take(p)) return false;
  }
  return true;
}

bool Tokenizer::continuesName(const Byte* p, std::uint32_t* length) const {
  const Byte c = *p;
  *length = charLength(p);
  if (whiteSpaceAt(p) != 0) return false;
  if (*length > 1 || cpIsAlpha(c) || isDigit(c) || c == '_' || (c >= 192 && c <= 239)) return true;
  switch (m_mode) {
    case 2:
    case 6:
      if (c == '#' || c == '$') return true;
      if (c == '\\' && p[1] != 0 && std::memchr("*+-/", p[1], 4) != nullptr) {
        *length = 2;
        return true;
      }
      return false;
    case 4:
      return c == ':' || c == '.';
    default:
      return false;
  }
}

bool Tokenizer::readName(const Byte*& p) {
  if (m_mode == 5) {
    while (*p != 0) {
      if (!take(p)) return false;
    }
    return true;
  }
  if (!take(p)) return false;  // the first character, whatever the mode let begin a name
  std::uint32_t n = 0;
  while (*p != 0 && continuesName(p, &n)) {
    if (!m_out.add(p, n)) return false;
    p += n;
  }
  return true;
}

bool Tokenizer::readDotName(const Byte*& p) {
  std::uint32_t length = 0;
  bool afterDot = false;
  std::uint32_t n = 0;
  while (*p != 0) {
    if (*p == '.') {
      n = 1;
      afterDot = true;
    } else if (afterDot && length > 1) {
      break;  // a character behind a dot ends a token that is longer than the dot
    } else if (continuesName(p, &n)) {
      afterDot = false;
    } else {
      break;
    }
    if (!m_out.add(p, n)) return false;
    p += n;
    length += n;
  }
  return true;
}

bool Tokenizer::readGroup(const Byte*& p) {
  for (;;) {
    if (*p == 0) {
      m_out.fail(BUT_MSG_UNTERMINATED);
      return false;
    }
    const bool closes = *p == '}';
    if (!take(p)) return false;
    if (closes) return true;
  }
}

bool Tokenizer::readMarker(const Byte*& p) {
  if (!take(p)) return false;
  if (!cpIsAlpha(*p)) return true;
  while (cpIsAlpha(*p) || isDigit(*p) || *p == '_') {
    if (!take(p)) return false;
  }
  return true;
}

bool Tokenizer::read(const Byte* p, const Byte** end, bool* isName) {
  static constexpr const char* kPairs[] = {
      "!=", "!<", "!>", "**", "*=", "<>", "<=", ">=", "=*", "||"};
  const Byte c = *p;
  *isName = false;
  bool ok = true;
  if (m_mode == 1 && !isWordBreak(p)) {
    *isName = true;
    ok = readWord(p);
  } else if (c == '"' || c == '\'' || c == '`') {
    ok = readQuoted(p);
  } else if (isDigit(c) && m_mode == 4) {
    *isName = true;
    ok = readName(p);
  } else if (isDigit(c) || (c == '.' && isDigit(p[1]))) {
    ok = readNumber(p);
  } else if (startsName(p) || ((m_mode == 2 || m_mode == 6) && (c == '#' || c == '$')) ||
             (m_mode == 4 && c == ':')) {
    *isName = true;
    ok = readName(p);
  } else if (m_mode == 3 && c == '.') {
    *isName = true;
    ok = readDotName(p);
  } else if (c == '{') {
    ok = readGroup(p);
  } else if (c == '?') {
    ok = readMarker(p);
  } else if (c == '(' && p[1] == '+' && p[2] == ')') {
    ok = m_out.add(p, 3);
    p += 3;
  } else {
    bool pair = false;
    for (const char* op : kPairs) {
      if (c == static_cast<Byte>(op[0]) && p[1] == static_cast<Byte>(op[1])) pair = true;
    }
    *isName = !pair;  // a one-character token takes the case rule of names
    if (pair) {
      ok = m_out.add(p, 2);
      p += 2;
    } else {
      ok = take(p);
    }
  }
  *end = p;
  return ok;
}

}  // namespace

NxStatus buttoken(unsigned char* out, const unsigned char** cursor, unsigned short flags,
                  unsigned long capacity, unsigned char** grown) {
  if (grown != nullptr) *grown = nullptr;
  if (out == nullptr || capacity == 0 || cursor == nullptr || *cursor == nullptr) {
    if (out != nullptr && capacity != 0) out[0] = 0;
    errPostMessage(BUT_MSG_TOKEN_TOO_LONG) << "";
    return NxFailure;
  }
  const Byte* p = *cursor;
  while (const std::uint32_t n = whiteSpaceAt(p)) p += n;
  out[0] = 0;
  if (*p == 0) return NxSuccess;

  TokenOut token(out, capacity, flags);
  Tokenizer tokenizer(token, static_cast<std::uint16_t>(flags & BUTTOKEN_MODE_MASK));
  const Byte* end = p;
  bool isName = false;
  if (!tokenizer.read(p, &end, &isName)) return NxFailure;
  token.finish(isName && (flags & BUTTOKEN_KEEP_CASE) == 0, grown);
  *cursor = end;
  return NxSuccess;
}
