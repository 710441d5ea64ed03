// NxString: line ends and line breaks outside quoted stretches.
#include <cstring>

#include "text/nxstring.h"

namespace {

// Quote tracking of the line-break members: on when q1 is not 0. Outside a quoted stretch a byte
// equal to one of the quote characters opens one; inside, the same byte closes it and another of
// the quote characters becomes the closing one.
class QuoteTracker {
 public:
  QuoteTracker(char q1, char q2, char q3) : m_q1(q1), m_q2(q2), m_q3(q3) {}
  bool inQuotes() const { return m_open != '\0'; }
  void feed(char c) {
    if (m_q1 == '\0' || c == '\0') return;
    bool isQuote = c == m_q1 || c == m_q2 || c == m_q3;
    if (!isQuote) return;
    m_open = (m_open == c) ? '\0' : c;
  }

 private:
  char m_q1, m_q2, m_q3;
  char m_open = '\0';
};

inline bool crlfAt(const char* s, std::uint32_t i, std::uint32_t n) {
  return i + 1 < n && s[i] == '\r' && s[i + 1] == '\n';
}

}  // namespace

NxStatus NxString::forceEol(std::uint32_t n) {
  std::uint32_t have = 0;
  for (std::uint32_t end = m_length;
       have < n && end >= 2 && m_text[end - 2] == '\r' && m_text[end - 1] == '\n'; end -= 2) {
    ++have;
  }
  for (; have < n; ++have) {
    if (concat("\r\n", 2) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxString::insertLineBreaks(std::uint32_t width, char q1, char q2, char q3) {
  if (width >= m_length) return NxSuccess;
  NxString out;
  if (out.initialize(m_length + 101, 0) != NxSuccess) return NxFailure;
  const char* end = m_text + m_length;
  std::uint32_t lineStart = 0;
  std::uint32_t i = 0;
  std::uint32_t counter = 1;
  std::uint32_t lastBlank = UINT32_MAX;  // none in this line yet
  QuoteTracker quotes(q1, q2, q3);
  while (i < m_length) {
    char c = m_text[i];
    quotes.feed(c);
    if (c == ' ' && !quotes.inQuotes()) lastBlank = i;
    if (counter > width && lastBlank != UINT32_MAX && lastBlank > lineStart) {
      if (out.concat(m_text + lineStart, lastBlank - lineStart) != NxSuccess ||
          out.concat("\r\n", 2) != NxSuccess) {
        return NxFailure;
      }
      // The next line starts behind the dropped blank, outside quotes; walk it afresh.
      lineStart = i = lastBlank + 1;
      counter = 1;
      lastBlank = UINT32_MAX;
      quotes = QuoteTracker(q1, q2, q3);
      continue;
    }
    i += strCharLength(m_text + i, end);
    ++counter;
  }
  if (out.concat(m_text + lineStart, m_length - lineStart) != NxSuccess) return NxFailure;
  if (m_owns != 0) {
    ramFree(m_text);
    m_text = out.m_text;
    m_length = out.m_length;
    m_capacity = out.m_capacity;
    out.m_text = nullptr;
    return NxSuccess;
  }
  // A borrowed buffer keeps its place: the new text is copied back when it fits.
  if (ensureCapacity(static_cast<std::uint64_t>(out.m_length) + 1) != NxSuccess) return NxFailure;
  std::memcpy(m_text, out.m_text, out.m_length + 1);
  m_length = out.m_length;
  return NxSuccess;
}

void NxString::removeLineBreaks(char q1, char q2, char q3) {
  const char* end = m_text + m_length;
  QuoteTracker quotes(q1, q2, q3);
  std::uint32_t w = 0;
  bool found = false;
  for (std::uint32_t r = 0; r < m_length;) {
    if (!quotes.inQuotes() && crlfAt(m_text, r, m_length)) {
      found = true;
      r += 2;
      if (r < m_length && !crlfAt(m_text, r, m_length)) m_text[w++] = ' ';
      continue;
    }
    quotes.feed(m_text[r]);
    std::uint32_t step = strCharLength(m_text + r, end);
    for (std::uint32_t k = 0; k < step; ++k) m_text[w++] = m_text[r + k];
    r += step;
  }
  if (!found) return;
  m_length = w;
  m_text[w] = '\0';
}
