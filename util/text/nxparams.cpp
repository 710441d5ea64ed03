/*
 * Fills the numbered markers of a message text, one value after the other. Each setParam turns its
 * value into bytes and ends in fill, which counts the parameter, builds its marker and lets
 * NxString replace it. The << operators go through setParam until the failed flag is set; that
 * flag then stays until an initialize succeeds.
 */
#include "text/nxparams.h"

#include <cstdio>
#include <cstring>

NxParamString::~NxParamString() = default;

// Common end of the initialize calls: numbering restarts whether or not the text could be set.
NxStatus NxParamString::afterInitialize(NxStatus status) {
  m_paramCount = 0;
  if (status != NxSuccess) {
    m_paramFlags |= Failed;
    return NxFailure;
  }
  m_paramFlags &= ~Failed;
  return NxSuccess;
}

NxStatus NxParamString::initialize(const char* text) {
  // NxString::initialize overwrites the text pointer without freeing it, so the old buffer has to
  // go first. The new text must therefore not lie in this string's own buffer.
  unInitialize();
  return afterInitialize(NxString::initialize(text != nullptr ? text : ""));
}

NxStatus NxParamString::initialize(const char* bytes, std::uint32_t length) {
  unInitialize();
  return afterInitialize(NxString::initialize(bytes, length));
}

NxStatus NxParamString::initialize(std::uint32_t capacity) {
  unInitialize();
  return afterInitialize(NxString::initialize(capacity, 0));
}

NxStatus NxParamString::fill(char kind, const char* value, std::uint32_t length) {
  // Counted before anything can return, so a value whose marker is missing still uses up its
  // number and later values keep theirs.
  ++m_paramCount;
  // The third parameter as a number looks for "%n3", the tenth as a text for "%sx10"; without the
  // x, "%s1" would also match the start of the tenth marker. The longest marker, with a ten-digit
  // number, takes 14 bytes including its NUL.
  char marker[16];
  int markerLength =
      std::snprintf(marker, sizeof marker, "%%%c%s%u", kind, m_paramCount >= 10 ? "x" : "",
                    static_cast<unsigned>(m_paramCount));
  if (m_text == nullptr || m_length == 0) return NxSuccess;  // nothing to fill
  if (replaceSubString(marker, static_cast<std::uint32_t>(markerLength), value, length) !=
      NxSuccess) {
    m_paramFlags |= Failed;
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus NxParamString::setParam(const char* text) {
  const char* value = text != nullptr ? text : "";
  return fill('s', value, static_cast<std::uint32_t>(std::strlen(value)));
}

NxStatus NxParamString::setParam(const NxSubString& text) {
  return fill('s', text.text() != nullptr ? text.text() : "",
              text.text() != nullptr ? text.length() : 0);
}

NxStatus NxParamString::setParam(std::uint32_t number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(number));
  return fill('n', digits, static_cast<std::uint32_t>(n));
}

NxStatus NxParamString::setParam(std::int32_t number) {
  char digits[16];
  int n = std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
  return fill('n', digits, static_cast<std::uint32_t>(n));
}

// Quotes a private copy and fills it in as a text parameter. If the copy or the quoting fails, the
// parameter is not counted.
NxStatus NxParamString::setQuotedParam(const char* text, char quote) {
  NxString quoted;
  if (quoted.initialize(text != nullptr ? text : "") != NxSuccess ||
      quoted.addQuotes(quote) != NxSuccess) {
    m_paramFlags |= Failed;
    return NxFailure;
  }
  return setParam(static_cast<const NxSubString&>(quoted));
}

NxParamString& NxParamString::operator<<(const char* text) {
  if (!failed()) setParam(text);
  return *this;
}

NxParamString& NxParamString::operator<<(const NxSubString& text) {
  if (!failed()) setParam(text);
  return *this;
}

NxParamString& NxParamString::operator<<(std::uint32_t number) {
  if (!failed()) setParam(number);
  return *this;
}

NxParamString& NxParamString::operator<<(std::int32_t number) {
  if (!failed()) setParam(number);
  return *this;
}

// Leaves the counter alone: markers in the appended text continue the numbering unless
// resetParamCount is called.
NxStatus NxParamString::appendText(const char* text) {
  if (text == nullptr || *text == '\0') return NxSuccess;
  if (concat(text) != NxSuccess) {
    m_paramFlags |= Failed;
    return NxFailure;
  }
  return NxSuccess;
}
