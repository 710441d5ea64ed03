/*
 * Writes results into a caller's buffer with its length and indicator locations, and wraps
 * incoming text arguments as strings that borrow the caller's memory. On the output side the value
 * setters meet in store, which records the full length first and then lets place copy what fits;
 * deliver takes the same two steps with a fit chosen by its caller. A cut value is still a
 * success, told by a warning or a return value. On the input side the text stays borrowed until
 * makeOwnedCopy replaces it with a private copy.
 */
#include "convert/basestr.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "diagnostics/baseerr.h"
#include "codepage/nxdbcs.h"
#include "codepage/ucwchar.h"

BaseOutString::~BaseOutString() = default;

// Fails with error 33 when there is no location that could tell the caller about the NULL.
NxStatus BaseOutString::setNull(std::uint32_t terminatorSize) {
  if (m_indicator == nullptr && m_length16 == nullptr && m_length32 == nullptr &&
      m_lengthLen == nullptr) {
    addOdbcError(33);
    return NxFailure;
  }
  // ODBC reads NULL from the indicator when the application set one apart from the length.
  if (m_indicator != nullptr) *m_indicator = SQL_NULL_DATA;
  // Only the first location present is marked, whereas setLengths fills each one present.
  if (m_length16 != nullptr) {
    *m_length16 = SQL_NULL_DATA;
  } else if (m_length32 != nullptr) {
    *m_length32 = SQL_NULL_DATA;
  } else if (m_lengthLen != nullptr) {
    *m_lengthLen = SQL_NULL_DATA;
  }
  if (m_buffer != nullptr && m_bufferLength > 0) {
    // The bound matters for a wide terminator: with 2 bytes asked for and a 1-byte buffer, one
    // byte is cleared.
    std::memset(m_buffer, 0, std::min<SQLLEN>(terminatorSize, m_bufferLength));
  }
  return NxSuccess;
}

NxStatus BaseOutString::setValue(const void* source, SQLLEN length, int addTerminator,
                                 std::uint32_t terminatorSize) {
  return store(source, length, addTerminator, terminatorSize, false);
}

// Differs from setValue only in leaving the indicator untouched.
NxStatus BaseOutString::setValueHuge(const void* source, SQLLEN length, int addTerminator,
                                     std::uint32_t terminatorSize) {
  return store(source, length, addTerminator, terminatorSize, true);
}

NxStatus BaseOutString::setStrValue(const char* text) {
  return setValue(text, text != nullptr ? static_cast<SQLLEN>(std::strlen(text)) : 0, 1, 1);
}

NxStatus BaseOutString::setStrValue(const NxSubString& text) {
  // Lengths are passed on in bytes: 5 wide characters become 10 bytes and a 2-byte terminator.
  if (text.isWide()) return setValue(text.text(), SQLLEN{2} * text.length(), 1, 2);
  return setValue(text.text(), text.length(), 1, 1);
}

NxStatus BaseOutString::setBufValue(const void* source, SQLLEN length) {
  // With no terminator, store cuts at any byte and does not look for character boundaries.
  return setValue(source, length, 0, 1);
}

namespace {

// The longest prefix of `bytes` (at most `limit` bytes) that ends on a whole character.
SQLLEN wholeCharacters(const char* bytes, SQLLEN limit) {
  SQLLEN end = 0;
  while (end < limit) {
    SQLLEN step = strCharLength(bytes + end);
    // A step below 1 would never advance. With limit 4, one single-byte and two double-byte
    // characters end at 1, 3 and 5, so the result is 3.
    if (step < 1 || end + step > limit) break;
    end += step;
  }
  return end;
}

}  // namespace

// A length of 40000 is reported as 32767 in a 16-bit location and in full in the wider ones.
void BaseOutString::setLengths(SQLLEN length, bool huge) {
  // The full length, as far as each location's type can hold it.
  if (m_length16 != nullptr) {
    *m_length16 =
        static_cast<SQLSMALLINT>(std::min<SQLLEN>(length, std::numeric_limits<SQLSMALLINT>::max()));
  }
  if (m_length32 != nullptr) {
    *m_length32 =
        static_cast<SQLINTEGER>(std::min<SQLLEN>(length, std::numeric_limits<SQLINTEGER>::max()));
  }
  if (m_lengthLen != nullptr) *m_lengthLen = length;
  if (!huge && m_indicator != nullptr) *m_indicator = 0;
}

// Returns whether the value was cut, judged by the full length and not by `fit`. With a 10-byte
// buffer, a 1-byte terminator and length 12, at most 9 bytes are copied and the result is true.
bool BaseOutString::place(const void* source, SQLLEN length, SQLLEN fit, SQLLEN terminator) {
  const bool cut = length > m_bufferLength - terminator;
  if (m_bufferLength == 0) return cut;
  fit = std::clamp<SQLLEN>(fit, 0, std::max<SQLLEN>(0, m_bufferLength - terminator));
  auto* out = static_cast<unsigned char*>(m_buffer);
  // When the value already stands in the buffer, only the terminator is still to be written.
  if (fit > 0 && source != m_buffer) std::memcpy(out, source, static_cast<std::size_t>(fit));
  if (terminator > 0) {
    std::memset(out + fit, 0, static_cast<std::size_t>(std::min(terminator, m_bufferLength - fit)));
  }
  return cut;
}

// A negative buffer length is refused before anything is written. A null source or negative length
// counts as empty.
NxStatus BaseOutString::store(const void* source, SQLLEN length, int addTerminator,
                              std::uint32_t terminatorSize, bool huge) {
  if (m_buffer != nullptr && m_bufferLength < 0) {
    addOdbcError(82);
    return NxFailure;
  }
  if (length < 0 || source == nullptr) length = 0;
  setLengths(length, huge);
  // The lengths are already set here, so a call without a buffer still learns the size it needs.
  if (m_buffer == nullptr) return NxSuccess;

  const SQLLEN terminator = addTerminator != 0 ? static_cast<SQLLEN>(terminatorSize) : 0;
  SQLLEN copy = length;
  if (length > m_bufferLength - terminator) {
    copy = std::max<SQLLEN>(0, m_bufferLength - terminator);
    // A cut 8-bit text keeps whole characters only, so that the terminator follows a complete one.
    if (terminator == 1) copy = wholeCharacters(static_cast<const char*>(source), copy);
  }
  if (place(source, length, copy, terminator)) addOdbcWarning(4);
  return NxSuccess;
}

// Posts no warning for a cut value but returns true, leaving the diagnostic to the caller. Unlike
// store, it does not check the buffer length or the source, so both must be valid on entry.
bool BaseOutString::deliver(const void* source, SQLLEN length, SQLLEN fit,
                            std::uint32_t terminatorSize, bool huge) {
  setLengths(length, huge);
  if (m_buffer == nullptr) return false;
  return place(source, length, fit, static_cast<SQLLEN>(terminatorSize));
}

// Records the length and clears the indicator without touching the buffer.
void BaseOutString::setWritten(SQLLEN length) { setLengths(length, false); }

// A nonzero rowSize means the locations lie in row structures, so they all step by that size. With
// zero, each is its own array and steps by its element size: 3 rows move a 20-byte buffer by 60
// bytes and a 4-byte length by 12.
void BaseOutString::move(SQLULEN rowSize, SQLULEN rows, bool forward) {
  auto shift = [forward](auto*& pointer, SQLULEN bytes) {
    if (pointer == nullptr) return;
    auto* raw = reinterpret_cast<unsigned char*>(pointer);
    raw = forward ? raw + bytes : raw - bytes;
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(raw);
  };
  if (rowSize != 0) {
    shift(m_buffer, rowSize * rows);
    shift(m_length32, rowSize * rows);
    shift(m_lengthLen, rowSize * rows);
  } else {
    shift(m_buffer, rows * static_cast<SQLULEN>(std::max<SQLLEN>(m_bufferLength, 0)));
    shift(m_length32, rows * sizeof(SQLINTEGER));
    shift(m_lengthLen, rows * sizeof(SQLLEN));
  }
}

void BaseOutString::bumpUp(SQLULEN rowSize, SQLULEN rows) { move(rowSize, rows, true); }

void BaseOutString::bumpBack(SQLULEN rowSize, SQLULEN rows) { move(rowSize, rows, false); }

// `row` indexes a contiguous array of lengths, the widest location being preferred. Without a
// location the result is -1, the same value as SQL_NULL_DATA.
SQLLEN BaseOutString::getOdbcReturnLen(SQLULEN row) const {
  if (m_lengthLen != nullptr) return m_lengthLen[row];
  if (m_length32 != nullptr) return m_length32[row];
  if (m_length16 != nullptr) return m_length16[row];
  return -1;
}

BaseInString::BaseInString(const SQLCHAR* text, SQLINTEGER length)
    : m_appText(text), m_appLength(length) {
  const char* bytes = reinterpret_cast<const char*>(text);
  setUp(text, text != nullptr && length == SQL_NTS ? std::strlen(bytes) : 0, false);
}

BaseInString::BaseInString(const SQLWCHAR* text, SQLINTEGER length)
    : m_appText(text), m_appLength(length) {
  const auto* wide = reinterpret_cast<const char16_t*>(text);
  setUp(text, text != nullptr && length == SQL_NTS ? ucUCS2Len(wide) : 0, true);
}

// SQL_NTS is itself negative, so it must be tested before other negative lengths, which post error
// 82 and mark the object invalid. Null text gives an empty view whatever the length.
void BaseInString::setUp(const void* text, std::size_t measured, bool wide) {
  if (text == nullptr) {
    view(nullptr, 0, wide);
  } else if (m_appLength == SQL_NTS) {
    view(text, static_cast<std::uint32_t>(measured), wide);
  } else if (m_appLength < 0) {
    addOdbcError(82);
    m_valid = false;
    view(nullptr, 0, wide);
  } else {
    view(text, static_cast<std::uint32_t>(m_appLength), wide);
  }
}

BaseInString::~BaseInString() = default;  // ~NxString frees only an owned copy

// `length` counts characters, not bytes. The object does not own the text, so the caller's memory
// must outlive the view.
void BaseInString::view(const void* text, std::uint32_t length, bool wide) {
  m_text = static_cast<char*>(const_cast<void*>(text));
  m_length = length;
  m_byteLength = wide ? 2 * length : length;
  m_capacity = m_byteLength;
  m_owns = 0;
  if (wide) m_flags |= WideText;
}

NxStatus BaseInString::makeOwnedCopy() {
  if (copyView() == NxSuccess) return NxSuccess;
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

// Does nothing if the text is already owned. A failed allocation leaves the view as it was, and
// makeOwnedCopy posts the error.
NxStatus BaseInString::copyView() {
  if (m_owns != 0) return NxSuccess;
  // The two extra bytes leave room for a terminator of either width.
  auto* copy = static_cast<char*>(ramAllocZ(std::size_t{m_byteLength} + 2));
  if (copy == nullptr) return NxFailure;
  if (m_byteLength > 0) std::memcpy(copy, m_text, m_byteLength);
  m_text = copy;
  m_capacity = m_byteLength + 1;
  m_owns = 1;
  return NxSuccess;
}
