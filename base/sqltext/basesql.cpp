// BaseSqlString: construction, copies, the verb, and the members that change the text.
#include "sqltext/basesql.h"

#include <climits>
#include <cstring>
#include <initializer_list>

#include "diagnostics/baseerr.h"
#include "parse/nxscanner.h"
#include "sqltext/sqlword.h"

namespace {

// Holds a statement's text either as a view of the caller's buffer or as an owned copy, and edits
// it without writing into that buffer. The members that change bytes call makeCopy first, while
// stripForUpdate only shortens the length and leaves getText to supply the terminator. Words found
// by getVerb are kept as pointers into the text, so they are rebased when the buffer moves,
// whereas clause and marker positions are plain offsets. Scanning depends on m_quoteChars, which
// has to be set before getVerb or recordMarkers runs.
constexpr std::uint16_t kStateGeneralError = 60;

// The length argument as the 32-bit form BaseInString takes: a length that does not fit is
// handed on as an invalid one (-1).
SQLINTEGER narrowLength(long length) {
  if (length == SQL_NTS) return SQL_NTS;
  if (length < 0 || length > INT32_MAX) return -1;
  return static_cast<SQLINTEGER>(length);
}

}  // namespace

BaseSqlString::BaseSqlString(const unsigned char* text, long length)
    : BaseInString(text, narrowLength(length)) {
  // A view has no room of its own: any NxString member that would write into the caller's
  // buffer finds no capacity and fails instead.
  m_capacity = 0;
  // The marker table doubles as it grows: a text may hold tens of thousands of markers.
  m_markers.setGrowthStep(0);
}

BaseSqlString::BaseSqlString() : BaseInString(static_cast<const SQLCHAR*>(nullptr), 0) {
  m_markers.setGrowthStep(0);
}

BaseSqlString::~BaseSqlString() = default;  // ~NxString frees only an owned copy

// Makes this object an owned copy of the other's text. The allocation comes first, so its failure
// leaves this object as it was; if a marker cannot be added, the old text stays but the marker
// table is left empty. The other must be a different object, because the markers here are emptied
// before its own are read.
NxStatus BaseSqlString::copyConstruct(const BaseSqlString* other) {
  char* copy = ramAllocStr(other->m_text != nullptr ? other->m_text : "", other->m_length);
  if (copy == nullptr) return NxFailure;
  m_markers.deleteContents();
  for (std::uint32_t i = 0; i < other->m_markers.count(); ++i) {
    if (m_markers.addAtIndex(other->m_markers.at(i), i) != NxSuccess) {
      ramFree(copy);
      m_markers.deleteContents();
      return NxFailure;
    }
  }
  unInitialize();
  m_text = copy;
  m_length = m_byteLength = other->m_length;
  m_capacity = other->m_length + 1;
  m_owns = 1;
  m_flags = 0;
  m_appText = nullptr;
  m_appLength = static_cast<SQLINTEGER>(other->m_length);

  m_verb = other->m_verb;
  m_objectKind = BaseObjectNotKnown;
  // The word views point into the other's buffer, so they are cleared here; the positions below
  // are offsets and hold in the copy unchanged.
  m_verbWord = NxSubString();
  m_objectWord = NxSubString();
  m_cursorName = NxSubString();
  std::memcpy(m_quoteChars, other->m_quoteChars, sizeof m_quoteChars);
  m_forUpdatePosition = other->m_forUpdatePosition;
  m_currentOfPosition = other->m_currentOfPosition;
  m_currentOfLength = other->m_currentOfLength;
  m_hasGroupBy = other->m_hasGroupBy;
  m_hasUnion = other->m_hasUnion;
  m_hasIntersect = other->m_hasIntersect;
  m_hasHaving = other->m_hasHaving;
  m_severalTables = other->m_severalTables;
  return NxSuccess;
}

NxStatus BaseSqlString::makeCopy() {
  if (m_owns != 0) return NxSuccess;
  // The old address serves only as the base from which rebaseViews measures each view's offset.
  const char* old = m_text;
  if (copyView() != NxSuccess) return NxFailure;
  rebaseViews(old);
  return NxSuccess;
}

void BaseSqlString::setUpScanner(NxScanner& scanner) const {
  sqlSetQuotes(scanner, m_quoteChars);
  scanner.setCommentMode(true);
}

void BaseSqlString::rebaseViews(const char* oldText) {
  for (NxSubString* view : {&m_verbWord, &m_objectWord, &m_cursorName}) {
    if (view->m_text != nullptr && oldText != nullptr) {
      view->m_text = m_text + (view->m_text - oldText);
    }
  }
}

// The verb is worked out once and then answered from m_verb. Leading parentheses and comments are
// skipped, so "(SELECT" gives NxVerbSelect; a text that does not begin with a name gives
// NxVerbNone.
NxSqlVerb BaseSqlString::getVerb() {
  if (m_verb != NxVerbNotKnown) return m_verb;
  static const char* const kVerbs[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE",
                                       "ALTER",  "DROP",   "GRANT",  "REVOKE"};
  static const NxSqlVerb kVerbCodes[] = {NxVerbSelect, NxVerbInsert, NxVerbUpdate,
                                         NxVerbDelete, NxVerbCreate, NxVerbAlter,
                                         NxVerbDrop,   NxVerbGrant,  NxVerbRevoke};
  static const char* const kKinds[] = {"TABLE", "INDEX", "VIEW", "SYNONYM"};

  NxScanner scanner(m_text, m_length);
  setUpScanner(scanner);
  NxToken token;
  std::uint32_t type;
  do {
    type = scanner.getToken(token, NxScanner::SearchNames);
  } while (type == '(' || type == TOKEN_COMMENT);
  if (sqlIsName(type)) {
    m_verbWord = NxSubString(token.text(), token.length());
    // kVerbs and kVerbCodes run in parallel, so an entry added to one needs its partner at the
    // same index and a new count here.
    std::uint32_t i = token.indexInSetCi(kVerbs, 9);
    m_verb = i < 9 ? kVerbCodes[i] : NxVerbOther;
  } else {
    m_verb = NxVerbNone;
  }
  do {
    type = scanner.getToken(token, NxScanner::SearchNames);
  } while (type == TOKEN_COMMENT);
  if (sqlIsName(type)) {
    m_objectWord = NxSubString(token.text(), token.length());
    // The index is added straight to BaseObjectTable, so the enumerators must follow the order of
    // kKinds: "VIEW" has index 2 and gives BaseObjectTable + 2.
    m_objectKind = static_cast<BaseSqlObjectKind>(BaseObjectTable + token.indexInSetCi(kKinds, 4));
  } else {
    m_objectKind = BaseObjectNone;
  }
  return m_verb;
}

void BaseSqlString::stripForUpdate() {
  if (m_forUpdatePosition != 0 && m_forUpdatePosition <= m_length) {
    // Only the length changes. In a caller's text the byte now at the end is usually not NUL,
    // which makes getText take a copy.
    m_length = m_byteLength = m_forUpdatePosition;
  }
}

void BaseSqlString::addForUpdate() {
  // A view has capacity 0, so the append could not succeed without a copy.
  if (makeCopy() != NxSuccess) return;
  // The position is taken before the leading blank: a text of 15 bytes grows to 26 with position
  // 15, and stripForUpdate cuts it back to exactly 15.
  const std::uint32_t position = m_length;
  if (concat(" FOR UPDATE") == NxSuccess) m_forUpdatePosition = position;
  m_byteLength = m_length;
}

// Replaces a part of the text, which must lie wholly inside it, and moves the stored views and
// clause positions along. Marker positions are not moved, so recordMarkers has to run again
// afterwards.
NxStatus BaseSqlString::replaceSubString(const NxSubString* part, const char* bytes,
                                         std::uint32_t length) {
  const char* base = m_text;
  if (part == nullptr || (part->m_text == nullptr && base != nullptr) || part->m_text < base ||
      part->m_text > base + m_length ||
      part->m_length > m_length - static_cast<std::uint32_t>(part->m_text - base)) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  // The part may be one of this object's own views, so its offset and length are saved before
  // makeCopy changes them.
  const auto offset = static_cast<std::uint32_t>(part->m_text - base);
  const std::uint32_t oldLength = part->m_length;
  // Offsets of the views in the text as it is now.
  struct Place {
    NxSubString* view;
    std::uint32_t offset;
  };
  Place places[] = {{&m_verbWord, 0}, {&m_objectWord, 0}, {&m_cursorName, 0}};
  for (Place& place : places) {
    if (place.view->m_text != nullptr) {
      place.offset = static_cast<std::uint32_t>(place.view->m_text - base);
    }
  }
  if (makeCopy() != NxSuccess) return NxFailure;
  if (changeBytes(offset, oldLength, length != 0 ? bytes : nullptr, length) != NxSuccess) {
    return NxFailure;
  }
  m_byteLength = m_length;

  // Signed, since a shorter replacement moves things back. Replacing 5 bytes at offset 20 with 8
  // gives delta 3 and partEnd 25: position 30 becomes 33, and a view of 20 bytes at 10 grows to
  // 23.
  const std::int64_t delta = static_cast<std::int64_t>(length) - oldLength;
  const std::uint32_t partEnd = offset + oldLength;
  auto moved = [&](std::uint32_t position) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(position) + delta);
  };
  for (Place& place : places) {
    NxSubString& view = *place.view;
    if (view.m_text == nullptr) continue;
    std::uint32_t at = place.offset;
    std::uint32_t size = view.m_length;
    if (size != 0 && at == offset && size == oldLength) {
      size = length;
    } else if (at >= partEnd) {
      at = moved(at);
    } else if (at < offset && at + size >= partEnd) {
      size = moved(size);  // the view holds the whole part
    }
    // A view that only partly overlaps the part keeps its place and size, so it is clipped here in
    // case the text became shorter.
    if (at > m_length) at = m_length;
    if (size > m_length - at) size = m_length - at;
    view.setView(m_text + at, size);
  }
  // Zero means there is no such clause; a position before the end of the part stays where it is.
  if (m_forUpdatePosition != 0 && m_forUpdatePosition >= partEnd) {
    m_forUpdatePosition = moved(m_forUpdatePosition);
  }
  if (m_currentOfPosition != 0 && m_currentOfPosition >= partEnd) {
    m_currentOfPosition = moved(m_currentOfPosition);
  }
  return NxSuccess;
}

const char* BaseSqlString::getText(std::uint32_t offset) {
  if (m_text == nullptr) return offset == 0 ? "" : nullptr;
  // A caller's text is never written: a terminated text that still ends at its NUL is used as it
  // is (its length only ever shrinks, so that byte is the caller's own); any other is copied.
  if (m_owns == 0 && (m_appLength != SQL_NTS || m_text[m_length] != '\0')) {
    if (makeCopy() != NxSuccess) return nullptr;
  }
  // An owned text shortened by stripForUpdate gets its terminator here.
  if (m_owns != 0 && m_text[m_length] != '\0') m_text[m_length] = '\0';
  // An offset equal to the length gives an empty string, a larger one gives null.
  return offset <= m_length ? m_text + offset : nullptr;
}

// Goes by tokens, not bytes, with the quotes and comment mode of setUpScanner, so a question mark
// inside a literal or a comment is not taken for a marker.
NxStatus BaseSqlString::recordMarkers() {
  m_markers.deleteContents();
  NxScanner scanner(m_text, m_length);
  setUpScanner(scanner);
  NxToken token;
  for (;;) {
    std::uint32_t type = scanner.getToken(token, NxScanner::SearchNames);
    if (type == TOKEN_END) return NxSuccess;
    if (type == '?' && m_markers.addAtIndex(token.position(), m_markers.count()) != NxSuccess) {
      return NxFailure;
    }
  }
}
