// Statement text: one SQL statement on its way from the application to a driver, with what the
// framework learns about it.
//
// BaseSqlString is 8-bit text (wide statement text is converted before one is made). It starts
// as a view of the application's buffer and never writes there: an application's text may be a
// string literal in read-only memory. Every member that changes the text first turns it into an
// owned copy (makeCopy); NxString's own rewriting members must not be used while it is a view.
// Texts of any length that fits in 32 bits are handled whole.
//
// The analysis (getVerb, scanSql) records the verb and object kind, the byte positions of the
// parameter markers, the clauses that decide whether a SELECT can be updated, the FOR UPDATE
// clause and a WHERE CURRENT OF clause. Keywords are matched without regard to case by NxScanner,
// so quoted strings and quoted names never count. The recorded positions describe the text as it
// was scanned; of the later changes only replaceSubString, stripForUpdate, addForUpdate and the
// ORDER BY rewrite of scanSql keep them in step. Nothing inside a comment ("--" to the end of the
// line, or "/* */") counts: no marker, no keyword.
//
// Members that allocate return NxFailure when memory runs out and post nothing of their own; the
// caller posts what it wants. No locking: the statement
// that owns the text guards it.
#pragma once

#include <cstdint>

#include "base_export.h"
#include "convert/basestr.h"
#include "containers/nxarray.h"
#include "text/nxstring.h"

class NxScanner;

// The verb of a statement, by its first word.
enum NxSqlVerb : std::uint32_t {
  NxVerbNotKnown = 0,  // getVerb has not run
  NxVerbAlter = 1,
  NxVerbCreate = 2,
  NxVerbDelete = 3,
  NxVerbDrop = 4,
  NxVerbGrant = 5,
  NxVerbInsert = 6,
  NxVerbRevoke = 7,
  NxVerbSelect = 8,
  NxVerbUpdate = 9,
  NxVerbOther = 10,  // any other word
  NxVerbNone = 11    // an empty text, or a first token that is not a word
};

// The kind of object a statement names, by its second word.
enum BaseSqlObjectKind : std::uint32_t {
  BaseObjectNotKnown = 0,
  BaseObjectTable = 1,
  BaseObjectIndex = 2,
  BaseObjectView = 3,
  BaseObjectSynonym = 4,
  BaseObjectOther = 5,
  BaseObjectNone = 6
};

// Flags of scanSql.
namespace BaseSqlScan {
constexpr std::uint32_t Markers = 0x1;    // record the positions of the "?" markers
constexpr std::uint32_t CurrentOf = 0x2;  // recognise WHERE CURRENT OF in UPDATE and DELETE
constexpr std::uint32_t OrderByNumbers = 0x80000000;  // rewrite a SELECT's ORDER BY (below)
}  // namespace BaseSqlScan

// Writes the text that replaces parameter marker `number` (from 1) into `buffer` (128 bytes),
// NUL-terminated.
using BaseMarkerFormat = void (*)(char* buffer, std::uint32_t number);

// Size of the buffer handed to a BaseMarkerFormat.
constexpr std::uint32_t BASE_MARKER_BUFFER = 128;

class DRVBASE_API BaseSqlString : public BaseInString {
 public:
  // A view of the caller's text: `length` bytes, or up to the NUL for SQL_NTS; a null text is
  // empty. A length beyond 32 bits, or negative other than SQL_NTS, is error index 82 (the
  // string is then empty and not valid()). Nothing is analysed yet; the quote characters are
  // the apostrophe, the double quote and the back quote.
  BaseSqlString(const unsigned char* text, long length);
  // An empty string with nothing analysed, to receive copyConstruct.
  BaseSqlString();
  BaseSqlString(const BaseSqlString&) = delete;
  BaseSqlString& operator=(const BaseSqlString&) = delete;
  // Frees an owned text; never the caller's.
  ~BaseSqlString() override;

  // The text becomes an owned, NUL-terminated copy of other's text; the verb, the marker
  // positions, the five clause flags, the FOR UPDATE and CURRENT OF positions, the CURRENT OF
  // length and the quote characters are copied. The object kind and the three views are not
  // (they stay 0 and empty). NxFailure when memory runs out (this string is then empty).
  NxStatus copyConstruct(const BaseSqlString* other);

  // While the text is the caller's, replaces it by an owned copy of the same length and moves
  // the views onto the copy; an owned text is left alone. NxFailure when memory runs out (the
  // string is then unchanged).
  NxStatus makeCopy();

  // The verb, computed on the first call and cached: leading "(" tokens are skipped, the first
  // word becomes the verb word and the second the object word, which gives the object kind.
  NxSqlVerb getVerb();

  // The statement scan (flags of BaseSqlScan). The caller has run getVerb. With Markers the
  // marker table is emptied, then the position of every "?" token is recorded. In a SELECT it
  // records FROM lists of several tables, GROUP BY, UNION, INTERSECT and HAVING, and a FOR UPDATE
  // clause, at which the scan ends (markers behind it are not recorded). With CurrentOf, in an
  // UPDATE or DELETE, a WHERE CURRENT OF clause is recorded with its cursor name and the scan
  // ends there; a clause without a cursor name is error index 51 with message 6051.
  //
  // OrderByNumbers, in a SELECT that the scan reads to its end: the ORDER BY items are added to
  // the select list and the ORDER BY clause refers to them by column number:
  // «SELECT a, b FROM t ORDER BY c DESC, d» becomes «SELECT a, b ,c,d FROM t ORDER BY 3 DESC,4 ».
  // Only the statement's own level counts: commas and ORDER BY inside parentheses belong to
  // the expression or subquery they stand in; an item keeps its own text, blanks between words
  // included. *orderItems (may be null) receives the number of columns added, 0 when nothing was
  // rewritten (no FROM, no ORDER BY, an empty item, or more than 65535 items). The recorded
  // markers are those of the rewritten text.
  NxStatus scanSql(std::uint32_t flags, std::uint16_t* orderItems);

  // Writes into `out` (an empty NxString) a form of the statement that returns no rows: the text
  // up to the first WHERE, ORDER, HAVING, FOR or UNION, then " where 0=1"; a GROUP BY clause is
  // kept behind the condition. NxFailure when memory runs out.
  NxStatus stripParams(NxString* out) const;

  // Writes into `out` (an empty NxString) the text with each recorded marker replaced by what
  // `format` writes for its number (1 for the first replaced marker, then 2, 3 ...). With
  // `skipped` not 0 the first recorded marker is left out and the others are taken as `skipped`
  // bytes earlier (the caller has removed that many bytes, the first marker among them). A
  // recorded position that is not a "?" of the text is error index 60. NxFailure when memory
  // runs out.
  NxStatus paramSubstFmtCnt(NxString* out, BaseMarkerFormat format, std::uint32_t skipped) const;

  // Cuts the text at a recorded FOR UPDATE position, clause included; the position stays.
  void stripForUpdate();
  // Appends " FOR UPDATE" to an owned copy of the text and records its position. Failures are
  // not reported (the text then stays as it was).
  void addForUpdate();

  // Replaces the bytes that `part` (a view into this string's own text) covers by `length`
  // bytes (which may lie anywhere, this text included). A view that covered exactly the part
  // covers the new bytes; views and the FOR UPDATE and CURRENT OF positions behind the part move
  // with it. Marker positions are not moved. A part outside the text is error index 60;
  // NxFailure, too, when memory runs out.
  NxStatus replaceSubString(const NxSubString* part, const char* bytes, std::uint32_t length);

  // The address of byte `offset` of a NUL-terminated text: an owned copy gets its NUL (written
  // only where missing); a caller's text is used as it is when it was given NUL-terminated,
  // else it is copied first. Null when that copy fails.
  const char* getText(std::uint32_t offset);

  std::uint32_t markerCount() const { return m_markers.count(); }
  // Byte position of marker i (below markerCount()).
  std::uint32_t markerPosition(std::uint32_t i) const { return m_markers.at(i); }

  // What the analysis found. The views point into the current text.
  NxSqlVerb m_verb = NxVerbNotKnown;
  NxSubString m_verbWord;
  BaseSqlObjectKind m_objectKind = BaseObjectNotKnown;
  NxSubString m_objectWord;
  NxSubString m_cursorName;  // behind WHERE CURRENT OF
  NxArrayU32 m_markers;      // byte positions of the "?" markers, in text order
  // Quote characters of the scans (0: none); the prepare step sets the connection's.
  char m_quoteChars[3] = {'\'', '"', '`'};
  std::uint32_t m_forUpdatePosition = 0;  // of the word FOR; 0 when there is none
  std::uint32_t m_currentOfPosition = 0;  // of the word CURRENT; 0 when there is none
  std::uint32_t m_currentOfLength = 0;    // from CURRENT to the end of the cursor name
  std::uint32_t m_hasGroupBy = 0;
  std::uint32_t m_hasUnion = 0;
  std::uint32_t m_hasIntersect = 0;
  std::uint32_t m_hasHaving = 0;
  std::uint32_t m_severalTables = 0;  // a comma in the FROM list

 private:
  // The string's quote characters, and comments ("--" to the end of the line, "/* */") read as
  // comment tokens: nothing in a comment counts.
  void setUpScanner(NxScanner& scanner) const;
  // Points the three views at the same offsets in a text that moved from `oldText`.
  void rebaseViews(const char* oldText);
  // Records the position of every "?" token of the text again (after a rewrite).
  NxStatus recordMarkers();
  // What scanSql gathers for the ORDER BY rewrite, and the rewrite itself.
  struct OrderByScan;
  NxStatus rewriteOrderBy(OrderByScan& scan, std::uint32_t flags, std::uint16_t* orderItems);
};
