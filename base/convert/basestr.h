// Application buffers: the output buffers values are handed back through, and the text
// arguments of ODBC calls.
//
// BaseOutString applies ODBC's rules for an output buffer: the length written back is always
// the full length of the value; a value that does not fit is cut and warned about (state index
// 4), never an error; a text terminator takes one byte for 8-bit text and two for UCS-2; SQL NULL
// needs a length/indicator location; bound arrays are stepped through by row. Nothing is written
// outside the buffer length given, whatever the length and terminator asked for. Nothing is
// allocated and nothing is owned.
//
// BaseInString is a view of an application text argument with its length or SQL_NTS; it owns a
// buffer only when an operation replaces the text by a copy of its own.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "containers/nxobject.h"
#include "text/nxstring.h"

class DRVBASE_API BaseOutString : public NxObject {
 public:
  BaseOutString() = default;
  BaseOutString(SQLPOINTER buffer, SQLLEN bufferLength)
      : m_buffer(buffer), m_bufferLength(bufferLength) {}
  ~BaseOutString() override;

  // Reports SQL NULL: SQL_NULL_DATA into a separate indicator when there is one and into the
  // first length location present (16-bit, 32-bit, then SQLLEN), and an empty text (as many of
  // the terminatorSize zero bytes as fit) into the buffer. Without an indicator and without a
  // length location: error index 33, NxFailure, nothing written.
  NxStatus setNull(std::uint32_t terminatorSize);

  // Reports a value of `length` bytes: the full length into every length location present (a
  // 16-bit or 32-bit location receives at most its type's maximum) and 0 into the indicator;
  // then, with a buffer, as much of the value as fits ahead of the terminator (addTerminator 0 or
  // 1, terminatorSize 1 or 2), and the terminator's bytes that fit. When value and terminator do
  // not fit, warning index 4. A cut 8-bit text (terminatorSize 1) ends on a whole character. A
  // negative buffer length is error index 82 and NxFailure, with nothing written.
  NxStatus setValue(const void* source, SQLLEN length, int addTerminator,
                    std::uint32_t terminatorSize);
  // The same for long values; leaves the indicator alone.
  NxStatus setValueHuge(const void* source, SQLLEN length, int addTerminator,
                        std::uint32_t terminatorSize);
  // Reports a value of `length` bytes of which the caller chose the first `fit` to deliver (a
  // prefix that ends on a whole character, 0 <= fit <= length): the full length into every
  // length location and, unless `huge`, 0 into the indicator; then, with a buffer, those bytes
  // (not copied when `source` is the buffer itself: the caller wrote them in place) and as many
  // of the terminatorSize zero bytes as fit after them. `fit` is cut to the room the buffer
  // leaves before the terminator. Posts nothing: returns true when the value and its terminator
  // did not fit, so that the caller posts the truncation warning it owes. The buffer length must
  // not be negative.
  bool deliver(const void* source, SQLLEN length, SQLLEN fit, std::uint32_t terminatorSize,
               bool huge);
  // Reports a fixed-size value that the caller wrote into the buffer: `length` into every length
  // location and 0 into the indicator. The buffer length is not looked at (ODBC ignores it for
  // fixed-size types).
  void setWritten(SQLLEN length);

  // Terminated 8-bit text (null counts as empty); the text of a view; fixed-size binary data.
  NxStatus setStrValue(const char* text);
  NxStatus setStrValue(const NxSubString& text);
  NxStatus setBufValue(const void* source, SQLLEN length);

  // Moves the buffer and the SQLLEN and 32-bit length locations `rows` rows on (bumpUp) or back
  // (bumpBack) in a bound array: by rowSize bytes a row for row-wise binding, or for column-wise
  // binding (rowSize 0) by the buffer length and by one element of each length location. Empty
  // locations stay empty; the 16-bit location and the indicator do not move.
  void bumpUp(SQLULEN rowSize, SQLULEN rows);
  void bumpBack(SQLULEN rowSize, SQLULEN rows);

  // The length reported for a row of a bound array: element `row` of the SQLLEN location, else
  // of the 32-bit one, else of the 16-bit one widened with its sign; -1 without any.
  SQLLEN getOdbcReturnLen(SQLULEN row) const;

  // The application's memory, or null when it only wants the length.
  SQLPOINTER m_buffer = nullptr;
  // Size of the buffer in bytes.
  SQLLEN m_bufferLength = 0;
  // Length locations by the width of the ODBC argument: 16-bit (SQLSMALLINT, most getters),
  // 32-bit (SQLINTEGER, attribute getters), SQLLEN (bound columns, SQLGetData, parameters).
  SQLSMALLINT* m_length16 = nullptr;
  SQLINTEGER* m_length32 = nullptr;
  SQLLEN* m_lengthLen = nullptr;
  // A NULL indicator apart from the length location (left empty when both are the same).
  SQLLEN* m_indicator = nullptr;

 private:
  NxStatus store(const void* source, SQLLEN length, int addTerminator, std::uint32_t terminatorSize,
                 bool huge);
  void setLengths(SQLLEN length, bool huge);
  // Copies `fit` bytes and the terminator's bytes that fit; true when length + terminator
  // exceeds the buffer.
  bool place(const void* source, SQLLEN length, SQLLEN fit, SQLLEN terminator);
  void move(SQLULEN rowSize, SQLULEN rows, bool forward);
};

class DRVBASE_API BaseInString : public NxString {
 public:
  // A view of `text`: length 0 for a null text, the measured length for SQL_NTS, else `length`.
  // Any other negative length is error index 82: the view stays empty and valid() is false.
  BaseInString(const SQLCHAR* text, SQLINTEGER length);
  // The same for UCS-2 text (lengths in characters); the view is marked wide.
  BaseInString(const SQLWCHAR* text, SQLINTEGER length);
  // Frees a copy the string owns; never the application's text.
  ~BaseInString() override;

  // Replaces the view by an owned copy of the same text, so that it can be rewritten in place.
  // NxFailure, with the memory error posted, when memory runs out (the view is unchanged).
  NxStatus makeOwnedCopy();

  bool valid() const { return m_valid; }

  // The arguments exactly as the call passed them.
  const void* m_appText;
  SQLINTEGER m_appLength;

 protected:
  // makeOwnedCopy without posting: NxFailure when memory runs out.
  NxStatus copyView();

 private:
  // Chooses the view from the arguments; `measured` is the length of a terminated text.
  void setUp(const void* text, std::size_t measured, bool wide);
  void view(const void* text, std::uint32_t length, bool wide);
  bool m_valid = true;
};
