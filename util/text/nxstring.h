// Counted strings: the text carriers of all four libraries.
//
// NxSubString is a counted view of 8-bit or 16-bit text that owns nothing. NxString is a view
// that owns (or borrows) a growable buffer. NxReplaceString rewrites an NxString in place while
// the rest of it is still being read (the SQL rewrites use it).
//
// 8-bit text is walked character by character with strCharLength (nxdbcs.h): UTF-8 rules when the
// calling thread's connection works in UTF-8, else the lead-byte test of the ANSI code page.
// Positions and lengths of 8-bit text are byte offsets; of 16-bit text, 16-bit units.
//
// None of these classes locks; the owner of a string guards it. Members that grow a buffer
// return NxFailure when memory is exhausted and post nothing (the caller posts a record if it
// wants one), leaving the text unchanged; growing a string that borrows a caller's buffer posts
// message 2716 and fails.
#pragma once

#include <cstdint>

#include "export.h"
#include "containers/nxobject.h"
#include "codepage/nxdbcs.h"

class NxArray;
class NxString;

class DRVUTIL_API NxSubString : public NxObject {
 public:
  // Bit of m_flags: the text is 16-bit (UCS-2) text.
  static constexpr std::uint32_t WideText = 0x1;

  NxSubString() = default;
  // A view of `length` bytes at `text` (8-bit text).
  NxSubString(const char* text, std::uint32_t length)
      : m_length(length), m_byteLength(length), m_text(const_cast<char*>(text)) {}
  NxSubString(const NxSubString&) = default;
  NxSubString& operator=(const NxSubString&) = default;
  // Leaves the text alone: the view owns nothing.
  ~NxSubString() override;

  std::uint32_t length() const { return m_length; }
  char* text() const { return m_text; }
  char16_t* wideText() const { return reinterpret_cast<char16_t*>(m_text); }
  bool isWide() const { return (m_flags & WideText) != 0; }
  // Points the view at other text; the flags stay.
  void setView(const char* text, std::uint32_t length) {
    m_text = const_cast<char*>(text);
    m_length = length;
  }

  // Offset of the first character at or after `start` whose first byte equals ch (values above
  // 255 never match); the length when absent, when start >= length or when there is no text.
  std::uint32_t findChar(std::uint16_t ch, std::uint32_t start) const;

  // Offset of the first occurrence of the NUL-terminated `cstr` at or after `start`, candidates
  // advancing by whole characters; the length when absent, when start + strlen(cstr) exceeds the
  // length, or when cstr is empty.
  std::uint32_t findSubString(const char* cstr, std::uint32_t start) const;

  // Number of characters whose first byte equals ch, up to the end or the first NUL byte.
  std::uint32_t countChar(char ch) const;

  // Sum of the upper-cased bytes of the first five bytes of the text.
  std::uint32_t hash() const;

  // Orders against another NxSubString (or a class derived from it). 16-bit text: case-insensitive
  // over the shorter length, so a prefix compares equal; the difference of the first differing
  // folded units. 8-bit text: the counted strCompareCi (-1, 0, 1).
  std::int16_t compare(const NxObject* other) const override;

  // Index of the first of `count` C strings equal to the view (8-bit text: same length and
  // bytes; 16-bit text: the view's units equal the entry's bytes over the shorter of the two
  // lengths); count when none. indexInSetCi compares without regard to case.
  std::uint32_t indexInSet(const char* const* table, std::uint32_t count) const;
  std::uint32_t indexInSetCi(const char* const* table, std::uint32_t count) const;

  // Drops trailing white space (the ANSI code page's white space) from the view.
  void rightBlankTrim();

  // Appends the view, which starts and must end with its quote character, to `target` with the
  // quotes removed and doubled quotes undoubled. A lead byte is copied with its trail byte only
  // when that lies inside the view. NxFailure when the target cannot grow.
  NxStatus copyQuotedStr(NxString* target) const;

  // Writes the view without its enclosing quotes, doubled quotes once, NUL-terminated, into out,
  // which needs length - 1 bytes. Returns out. A view shorter than 2 bytes gives an empty text.
  char* getCopyUnquoted(char* out) const;

  // Writes the view enclosed in `quote`, inner quotes doubled, NUL-terminated, into out, which
  // needs 2 * length + 3 bytes. Returns out.
  char* getCopyQuoted(char* out, char quote) const;

  // Splits the text at CR LF into new NxString objects appended to `array`; empty stretches are
  // skipped, a last line without CR LF is kept. The text is only read. NxFailure when memory runs
  // out (the lines made so far stay in the array).
  NxStatus getLines(NxArray* array) const;

  // Address of character position n: for 16-bit text text + 2n; for 8-bit text text + n, moved
  // past the end of a character that starts at the byte before n.
  // A character cut off by the end of the view moves the position to the end, no further.
  const char* getPtrAtPos(std::uint32_t n) const {
    if (isWide()) return m_text + 2 * static_cast<std::size_t>(n);
    if (n == 0) return m_text;
    std::uint32_t pos = n + (strCharLength(m_text + n - 1) - 1);
    if (n <= m_length && pos > m_length) pos = m_length;
    return m_text + pos;
  }

  // The fields: number of characters (bytes, or 16-bit units), byte length (set with the length
  // by NxString::initialize, otherwise only copied), the text, and the flags.
  std::uint32_t m_length = 0;
  std::uint32_t m_byteLength = 0;
  char* m_text = nullptr;
  std::uint32_t m_flags = 0;
};

class DRVUTIL_API NxString : public NxSubString {
 public:
  NxString() = default;
  NxString(const NxString&) = delete;
  NxString& operator=(const NxString&) = delete;
  // Frees an owned buffer.
  ~NxString() override;

  // Each initialize is called on an empty string and makes it own a fresh, zero-filled buffer
  // holding a copy of the text (capacity length + 1). NxFailure when the buffer cannot be
  // allocated; the string then has no buffer.
  NxStatus initialize(const char* cstr);
  NxStatus initialize(const char* bytes, std::uint32_t n);
  // 16-bit text up to its NUL, or n units: length counts units, byte length twice that; the
  // buffer has 2 * length + 2 bytes. Setting the WideText flag is left to the caller.
  NxStatus initialize(const char16_t* wide);
  NxStatus initialize(const char16_t* wide, std::uint32_t n);
  // Empty text with capacity n + 1; 2n + 2 bytes of buffer when `wide` is non-zero.
  NxStatus initialize(std::uint32_t n, int wide);

  // Uses the caller's buffer of `capacity` bytes holding `length` bytes, without owning it.
  void initializeWithBuffer(char* buffer, std::uint32_t capacity, std::uint32_t length);

  // Frees an owned buffer; text, length, byte length and capacity become 0. A borrowing string
  // stays borrowing (and so refuses to grow).
  void unInitialize();

  std::uint32_t capacity() const { return m_capacity; }
  bool ownsBuffer() const { return m_owns != 0; }

  // Makes room for `n` bytes of text and the NUL without changing the text, so that appending up
  // to that length never moves it (a text that holds a secret leaves no copy behind). NxFailure
  // when the buffer cannot grow; a borrowing string too small posts 2716.
  NxStatus reserve(std::uint32_t n) {
    const bool fresh = m_text == nullptr;
    if (ensureCapacity(static_cast<std::uint64_t>(n) + 1) != NxSuccess) return NxFailure;
    if (fresh) m_text[0] = '\0';  // a buffer made just now holds the empty text
    return NxSuccess;
  }

  // Appends one byte, a C string, n bytes, or the decimal text of a number.
  NxStatus concat(char ch);
  NxStatus concat(const char* cstr);
  NxStatus concat(const char* bytes, std::uint32_t n);
  NxStatus concat(std::uint32_t n);
  NxStatus concat(std::int32_t n);

  // Replaces oldLen bytes at pos (pos + oldLen at most the length) by newLen bytes of src; with
  // src given and newLen 0 the length of the C string src is used. With src null the range is
  // deleted, or opened as a gap of newLen bytes that the caller fills. A NUL follows the text.
  NxStatus changeBytes(std::uint32_t pos, std::uint32_t oldLen, const char* src,
                       std::uint32_t newLen);

  // Replaces every occurrence of find by repl, searching on behind each inserted replacement.
  // An empty find changes nothing.
  NxStatus replaceSubString(const char* find, std::uint32_t findLen, const char* repl,
                            std::uint32_t replLen);
  // The same for C strings; a null repl deletes the occurrences.
  NxStatus replaceSubString(const char* find, const char* repl);
  // Replaces the range of this string that `view` covers (a view into this string's buffer) by
  // n bytes.
  NxStatus replaceSubString(const NxSubString& view, const char* bytes, std::uint32_t n);

  // Encloses the text in quote, doubling inner quotes.
  NxStatus addQuotes(char quote);
  // Removes the enclosing quotes in place and undoubles inner ones; a text shorter than 2 bytes
  // is left as it is.
  void removeQuotes();
  // Appends `view` enclosed in quote, inner quotes doubled.
  NxStatus addQuotedBytes(const NxSubString& view, char quote);
  // Appends CR LF until the text ends with at least n CR LF pairs.
  NxStatus forceEol(std::uint32_t n);
  // Breaks lines longer than width at blanks outside quoted stretches (q1..q3; none when q1 is
  // 0), each chosen blank becoming CR LF. A text not longer than width is left as it is.
  NxStatus insertLineBreaks(std::uint32_t width, char q1, char q2, char q3);
  // Each CR LF outside quoted stretches is removed; a run of them becomes one blank, and those at
  // the end vanish.
  void removeLineBreaks(char q1, char q2, char q3);

  // Usable size of the buffer in bytes (one byte is kept for a NUL) and 1 when the string
  // allocated it.
  std::uint32_t m_capacity = 0;
  std::uint32_t m_owns = 1;

 protected:
  // Grows the buffer to `capacity` bytes (never shrinks the text). A borrowing string posts 2716.
  NxStatus resize(std::uint32_t capacity);
  // Makes sure the buffer has at least `needed` bytes: resizes only when there is no buffer or it
  // is too small. `needed` is computed in 64 bits so that no sum wraps.
  NxStatus ensureCapacity(std::uint64_t needed);

  friend class NxSubString;
  friend class NxReplaceString;
};

class DRVUTIL_API NxReplaceString : public NxSubString {
 public:
  // The inherited view is the unread rest of the target; writing starts at its beginning.
  explicit NxReplaceString(NxString* target) : m_target(target) {
    if (target != nullptr) {
      m_text = target->m_text;
      m_length = target->m_length;
      m_flags = target->m_flags;
    }
  }
  NxReplaceString(const NxReplaceString&) = delete;
  NxReplaceString& operator=(const NxReplaceString&) = delete;
  // Completes the rewrite: the target holds the written text followed by the unread rest.
  ~NxReplaceString() override;

  // Appends n bytes to the rewrite, moving the unread rest up when the gap is too small (bytes
  // may lie in the target's own buffer). NxFailure when the target cannot grow.
  NxStatus concat(const char* bytes, std::uint32_t n);
  // Appends n bytes enclosed in quote, inner quotes doubled.
  NxStatus addQuotedBytes(const char* bytes, std::uint32_t n, char quote);
  // Makes the text written from write offset `offset` on unread again.
  void rewindTo(std::uint32_t offset) {
    if (offset >= m_writeOffset) return;
    std::uint32_t n = m_writeOffset - offset;
    moveWrittenToUnread(offset, n);
  }

  // The two ways a user moves over the unread rest: pass n bytes through unchanged (copied to
  // the write offset when there is a gap), or skip n bytes (they are dropped from the result).
  // n is at most the unread length.
  void passThrough(std::uint32_t n);
  void skip(std::uint32_t n) {
    m_text += n;
    m_length -= n;
    m_readOffset += n;
  }

  NxString* m_target = nullptr;
  std::uint32_t m_writeOffset = 0;  // bytes written from the start of the target's buffer
  std::uint32_t m_readOffset = 0;   // where the unread rest begins in the target's buffer

 private:
  // Moves the n written bytes at `from` to lie directly before the unread rest and makes them
  // unread; the write offset becomes `from`.
  void moveWrittenToUnread(std::uint32_t from, std::uint32_t n);
};
