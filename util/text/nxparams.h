// Message texts with numbered parameters.
//
// An NxParamString holds a message text with markers where values belong and fills them one
// after the other as values are streamed in with <<. The marker of parameter k (from 1) is a
// percent sign, the kind letter (s for a text, n for a number), an x when k is 10 or more, and k
// in decimal: "%s1", "%n2", "%sx10". Every parameter counts, whatever its kind, and every
// occurrence of its marker is replaced; the inserted value is not searched again by the same
// parameter, but later parameters search the whole text, inserted values included.
//
// Running out of memory sets the failed flag: the text keeps the replacements made so far and
// << ignores further values. No locking; the owner guards the string.
#pragma once

#include <cstdint>

#include "text/nxstring.h"

class DRVUTIL_API NxParamString : public NxString {
 public:
  // Bit of the flags: setting the text or a parameter ran out of memory.
  static constexpr std::uint32_t Failed = 0x1;

  NxParamString() = default;
  ~NxParamString() override;

  // Each releases the current text, sets the counter to 0 and takes a copy of the text (or an
  // empty text with room for `capacity` bytes). NxFailure, with the failed flag set and no text,
  // when memory runs out; otherwise the failed flag is cleared.
  NxStatus initialize(const char* text);
  NxStatus initialize(const char* bytes, std::uint32_t length);
  NxStatus initialize(std::uint32_t capacity);

  // Counts one more parameter and replaces its marker by the value: a NUL-terminated text (null
  // counts as empty), the counted bytes of a view (NUL bytes included), or a number in decimal.
  // A marker that does not occur is a success. NxFailure (failed flag set) when memory runs out.
  NxStatus setParam(const char* text);
  NxStatus setParam(const NxSubString& text);
  NxStatus setParam(std::uint32_t number);
  NxStatus setParam(std::int32_t number);
  // Sets the text enclosed in `quote`, inner quote characters doubled.
  NxStatus setQuotedParam(const char* text, char quote);

  // setParam unless the failed flag is set; the status is dropped.
  NxParamString& operator<<(const char* text);
  NxParamString& operator<<(const NxSubString& text);
  NxParamString& operator<<(std::uint32_t number);
  NxParamString& operator<<(std::int32_t number);

  // Appends to the text (failed flag set when memory runs out).
  NxStatus appendText(const char* text);

  // Parameters set so far; set back to 0 so that appended markers are filled from the first.
  std::uint32_t paramCount() const { return m_paramCount; }
  void resetParamCount() { m_paramCount = 0; }
  bool failed() const { return (m_paramFlags & Failed) != 0; }
  void setFailed() { m_paramFlags |= Failed; }

  // The text, NUL-terminated ("" when there is none).
  const char* cText() const { return m_text != nullptr ? m_text : ""; }

 private:
  // Replaces the marker of the next parameter of `kind` by `length` bytes of `value`.
  NxStatus fill(char kind, const char* value, std::uint32_t length);
  NxStatus afterInitialize(NxStatus status);

  // 32 bits wide, so that no long chain of parameters can wrap it.
  std::uint32_t m_paramCount = 0;
  std::uint32_t m_paramFlags = 0;
};
