// Preparing a statement: SQLPrepare, and the preparation core that SQLPrepare, SQLExecDirect and
// SQLExecute's preparing again share.
#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "codepage/codepage.h"
#include "codepage/nxdbcs.h"
#include "parse/nxscanner.h"

namespace {

constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kMsgTooManyMarkers = 6092;
// Parameter numbers are 16-bit.
constexpr std::uint32_t kMaxMarkers = 0xFFFF;

// WorkArounds: double quotes become back quotes; the select list is not "*" (the ORDER BY items
// become hidden columns); FOR UPDATE is added to plain SELECTs. WorkArounds2: back quotes go.
constexpr std::uint32_t kWaBackQuotes = 0x20000;
constexpr std::uint32_t kWaOrderByNumbers = 0x40000000;
constexpr std::uint32_t kWaAddForUpdate = 0x80000000;
constexpr std::uint32_t kWa2NoBackQuotes = 0x1;

// Where prepareCore continues after an operation that was still executing.
constexpr std::uintptr_t kResumeCurrentOf = 0;
constexpr std::uintptr_t kResumeCompile = 1;

// Taken as a snapshot just before a step that may fail. A missing list counts as 0 here, while
// postMemoryIfSilent looks the list up again and treats a missing one as silence.
std::uint32_t currentRecords() {
  NxErrorList* list = NxErrorKeeper::currentList();
  return list != nullptr ? list->count() : 0;
}

// A member that failed without posting (the string members post nothing) ran out of memory.
void postMemoryIfSilent(std::uint32_t recordsBefore) {
  NxErrorList* list = NxErrorKeeper::currentList();
  // An unchanged count is not silence if the list is already marked out of memory: that failure
  // has been noted and is not posted twice.
  if (list == nullptr || (list->count() == recordsBefore && !list->outOfMemory())) {
    NxErrorKeeper::addMemoryError();
  }
}

// Takes back the records posted since the list held `count` of them.
void dropRecordsSince(std::uint32_t count) {
  NxErrorList* list = NxErrorKeeper::currentList();
  if (list == nullptr) return;
  if (list->outOfMemory()) list->setOutOfMemory(false);
  while (list->count() > count) {
    NxError* record = list->removeLastError();
    // A record taken off the list belongs to the caller and is deleted here, except for static
    // ones, which must not be freed.
    if (record != nullptr && !record->isStatic()) delete record;
  }
}

// Double quotes become back quotes, character by character. String literals (between
// apostrophes) are data and keep theirs.
NxStatus doubleQuotesToBackQuotes(BaseSqlString* text) {
  if (text->length() == 0) return NxSuccess;
  // The quotes are changed in place, so makeCopy comes first, and p is taken only afterwards so
  // that it points into the buffer the text then has.
  if (text->makeCopy() != NxSuccess) return NxFailure;
  char* p = text->text();
  const char* end = p + text->length();
  bool literal = false;
  while (p < end) {
    // Stepping by whole characters keeps a byte inside a multibyte character from being taken for
    // a quote; only one-byte characters are compared.
    const std::uint32_t n = strCharLength(p, end);
    // A doubled apostrophe inside a literal flips the state twice and so leaves it unchanged:
    // after 'it''s' the scan is outside again.
    if (n == 1 && *p == '\'') literal = !literal;
    if (n == 1 && *p == '"' && !literal) *p = '`';
    p += n;
  }
  return NxSuccess;
}

// Removes every back quote outside string literals. The recorded marker positions behind each
// removed byte move with the text (replaceSubString moves the other positions).
NxStatus removeBackQuotes(BaseSqlString* text) {
  // Each removal edits the text, so a new scanner is built over it every time and continues at
  // `from`. With "`a`=?" and a marker at 4, removing the quote at 0 moves the marker to 3, and
  // removing the next, now at 1, moves it to 2, matching "a=?".
  for (std::uint32_t from = 0;;) {
    NxScanner scanner(text->text(), text->length());
    // Only the apostrophe quotes here. A back quote then arrives as a token of its own, which the
    // loop below looks for.
    scanner.setQuoteChars('\'', 0, 0);
    scanner.m_position = from;
    NxToken token;
    std::uint32_t type;
    do {
      type = scanner.getToken(token, NxScanner::SearchTokens);
    } while (type != TOKEN_END && !(token.length() == 1 && token.text()[0] == '`'));
    if (type == TOKEN_END) return NxSuccess;
    const std::uint32_t at = token.position();
    const NxSubString part(text->text() + at, 1);
    if (text->replaceSubString(&part, nullptr, 0) != NxSuccess) return NxFailure;
    for (std::uint32_t i = 0; i < text->markerCount(); ++i) {
      if (text->markerPosition(i) > at) text->m_markers.setAt(i, text->markerPosition(i) - 1);
    }
    // The byte that followed the removed quote now stands at `at`, so the scan goes on from there,
    // not one further, or adjacent back quotes would be missed.
    from = at;
  }
}

// Whether what follows the SELECT is not "*" (white space skipped).
bool selectListIsNotStar(const BaseSqlString& text) {
  // m_verbWord must point into the text's present buffer, because p runs from its end to the end
  // of the text. An edit that moves the buffer in between would break this.
  const char* p = text.m_verbWord.text() + text.m_verbWord.length();
  const char* end = text.text() + text.length();
  while (p < end && cpIsSpace(static_cast<unsigned char>(*p))) ++p;
  // Text that ends right after the verb counts as "not star".
  return p >= end || *p != '*';
}

}  // namespace

// Its result is always NxFailure, so callers can return it directly. The status of the reset is
// dropped because the preparation has failed anyway.
NxStatus BaseStatement::failPrepare() {
  (void)resetToAllocated(0, 0);
  return NxFailure;
}

// The answer is in *same; the return value only tells whether the question could be settled. The
// comparison is byte by byte against the text as the application passed it, so a different letter
// case or one extra space means preparing again. The lengths are compared first, which keeps
// memcmp within both buffers.
NxStatus BaseStatement::samePreparedText(const BaseSqlString& text, bool* same) {
  *same = false;
  // A positioned statement is prepared against its cursor's current result: always again.
  if (m_savedText == nullptr || m_preparedKind != BasePreparedByPrepare ||
      (m_state != BaseStmtPrepared && m_state != BaseStmtExecuted) ||
      (m_clauses & BaseStmtClauses::CurrentOf) != 0 ||
      (m_stmtOptions.flags & BaseStmtOptions::CursorAttrsSet) != 0 ||
      static_cast<std::uint32_t>(m_savedTextLength) != text.length() ||
      (text.length() != 0 && std::memcmp(m_savedText, text.text(), text.length()) != 0)) {
    return NxSuccess;
  }
  // A commit that deletes cursors may have taken the plan with it.
  std::uint32_t behaviour = SQL_CB_DELETE;
  // Starting from SQL_CB_DELETE is the cautious choice: if the value is left untouched, the text
  // is prepared again.
  if (m_connection->infoNumber(SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour) != NxSuccess) {
    return NxFailure;
  }
  *same = behaviour != SQL_CB_DELETE;
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLPrepare(SQLCHAR* text, SQLINTEGER length) {
  if (standardEntrance(BASE_API_SQLPREPARE, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  BaseSqlString* string = nullptr;
  if (isOperationPending()) {
    // SQLPrepare pushed the string last, so it lies on top and must come off before prepareCore
    // pops its own resume point. The text argument of a continuing call is not looked at.
    string = reinterpret_cast<BaseSqlString*>(resumePop());
  } else {
    if (m_state == BaseStmtResultOpen) {
      addOdbcError(kStateInvalidCursorState);
      return standardExit(SQL_ERROR, 0);
    }
    if (text == nullptr) {
      addOdbcError(kStateNullPointer);
      return standardExit(SQL_ERROR, 0);
    }
    string = new BaseSqlString(text, length);
    if (string == nullptr) {
      NxErrorKeeper::addMemoryError();
      return standardExit(SQL_ERROR, 0);
    }
    bool same = false;
    if (!string->valid() || samePreparedText(*string, &same) != NxSuccess) {
      delete string;
      return standardExit(SQL_ERROR, 0);
    }
    // The existing preparation stays as it is: no reset and no call to prepareCore.
    if (same) {
      delete string;
      return standardExit(SQL_SUCCESS, 0);
    }
    if (m_state != BaseStmtAllocated && resetToAllocated(0, 0) != NxSuccess) {
      delete string;
      return standardExit(SQL_ERROR, 0);
    }
    // Must be set before prepareCore, since analyseText reads it; samePreparedText later accepts
    // only this kind.
    m_preparedKind = BasePreparedByPrepare;
  }

  // On a first call this is the depth before prepareCore pushes anything, so the abandoning path
  // below can take off exactly what was added.
  const std::uint32_t depth = resumeDepth();
  // Each failing path in prepareCore has already gone through failPrepare, so only the string is
  // left to release.
  if (prepareCore(string) != NxSuccess) {
    delete string;
    return standardExit(SQL_ERROR, 0);
  }
  if (isOperationPending()) {
    // The resume stack now holds the only pointer to the string, so it is not deleted here; the
    // continuing call takes it back and owns it again.
    if (resumePush(reinterpret_cast<std::uintptr_t>(string)) == NxSuccess) {
      return standardExit(SQL_STILL_EXECUTING, 0);
    }
    // Without room to remember the text the preparation cannot continue: it is abandoned.
    while (resumeDepth() > depth) resumePop();
    // Left set, the next call would take itself for a continuation and pop a string that was never
    // pushed.
    setOperationPending(false);
    delete string;
    (void)resetToAllocated(0, 0);
    return standardExit(SQL_ERROR, 0);
  }
  delete string;
  // The new preparation has taken the cursor attributes into account. While the flag is set,
  // samePreparedText refuses to reuse a preparation.
  m_stmtOptions.flags &= ~BaseStmtOptions::CursorAttrsSet;
  return standardExit(SQL_SUCCESS, 0);
}

// Runs analyseText, prepareFromCurrentOf and compilePrepared in turn. A continuing call enters at
// the stage that was waiting and skips analyseText, whose rewriting is already in the text, so the
// caller must pass the same object again. NxSuccess does not mean finished: the caller has to
// check isOperationPending. On failure the statement has been reset, but the text stays the
// caller's.
NxStatus BaseStatement::prepareCore(BaseSqlString* text) {
  if (isOperationPending()) {
    const std::uintptr_t point = resumePop();
    if (point == kResumeCurrentOf) return prepareFromCurrentOf(text, false);
    const bool forUpdateAdded = resumePop() != 0;
    return compilePrepared(text, forUpdateAdded);
  }
  bool forUpdateAdded = false;
  if (analyseText(text, &forUpdateAdded) != NxSuccess) return failPrepare();
  return prepareFromCurrentOf(text, forUpdateAdded);
}

// The order of steps matters: escapes are expanded before the scan so that marker positions fit
// the expanded text, and edits after the scan must keep those positions right. A failure cleans up
// nothing here; prepareCore does that.
NxStatus BaseStatement::analyseText(BaseSqlString* text, bool* forUpdateAdded) {
  BaseConnection& c = *m_connection;
  // The application's text, kept for preparing again.
  if (m_savedText == nullptr) {
    // Saved before any rewriting below, so samePreparedText later compares like with like. A text
    // already saved is left alone.
    const std::uint32_t n = text->length();
    m_savedText = static_cast<char*>(ramAllocZ(static_cast<std::size_t>(n) + 2));
    if (m_savedText == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    if (n != 0) std::memcpy(m_savedText, text->text(), n);
    m_savedTextLength = static_cast<SQLINTEGER>(n);
  }
  if ((m_flags1.load() & BaseStmtFlags1::DescribeParam) == 0 && m_describeIpd != nullptr &&
      m_describeIpd->setCount(0) != NxSuccess) {
    return NxFailure;
  }

  std::uint32_t recordsBefore = currentRecords();
  if ((c.m_workArounds & kWaBackQuotes) != 0 && doubleQuotesToBackQuotes(text) != NxSuccess) {
    postMemoryIfSilent(recordsBefore);
    return NxFailure;
  }

  std::uint32_t escapeMarkers = 0;
  std::uint32_t returnMarker = 0;
  std::uint32_t callKind = 0;
  // Cleared first because NoScan may skip the expansion, and a flag from an earlier text would
  // then survive.
  m_flags1.fetch_and(~BaseStmtFlags1::ReturnValueMarker);
  if ((m_stmtOptions.flags & BaseStmtOptions::NoScan) == 0 &&
      c.expandEscapes(text, 0, &escapeMarkers, &returnMarker, 0, &callKind) != NxSuccess) {
    return NxFailure;
  }
  if (returnMarker != 0) m_flags1.fetch_or(BaseStmtFlags1::ReturnValueMarker);

  // The analysis records every parameter marker, whatever the verb.
  std::memcpy(text->m_quoteChars, c.m_quoteChars, sizeof text->m_quoteChars);
  // The verb is needed before the scan because it selects what the scan looks for.
  const NxSqlVerb verb = text->getVerb();
  std::uint32_t mode = BaseSqlScan::Markers;
  if (verb == NxVerbSelect || verb == NxVerbUpdate || verb == NxVerbDelete) {
    mode |= BaseSqlScan::CurrentOf;
  }
  if ((c.m_workArounds & kWaOrderByNumbers) != 0 && m_preparedKind != BaseCatalogResult &&
      verb == NxVerbSelect && selectListIsNotStar(*text)) {
    mode |= BaseSqlScan::OrderByNumbers;
  }
  std::uint16_t orderItems = 0;
  recordsBefore = currentRecords();
  if (text->scanSql(mode, &orderItems) != NxSuccess) {
    postMemoryIfSilent(recordsBefore);
    return NxFailure;
  }
  // The return value's marker is not among those the scan counts, so it is added: two markers in
  // the text and a return marker make 3. The sum is checked in 32 bits, since 65535 plus 1 would
  // become 0 in the 16-bit m_paramMarkers.
  const std::uint32_t markers = text->markerCount() + (returnMarker != 0 ? 1 : 0);
  if (markers > kMaxMarkers) {
    addOdbcError(kStateGeneralError, kMsgTooManyMarkers);
    return NxFailure;
  }
  m_paramMarkers = static_cast<std::uint16_t>(markers);
  m_hiddenColumns = static_cast<SQLSMALLINT>(orderItems);
  m_verb = verb;
  m_objectKind = text->m_objectKind;
  m_clauses = (text->m_currentOfPosition != 0 ? BaseStmtClauses::CurrentOf : 0) |
              (callKind != 0 ? BaseStmtClauses::ProcedureCall : 0);
  m_textShape = (text->m_hasGroupBy != 0 ? BaseStmtTextShape::GroupBy : 0) |
                (text->m_hasUnion != 0 ? BaseStmtTextShape::Union : 0) |
                (text->m_hasIntersect != 0 ? BaseStmtTextShape::Intersect : 0) |
                (text->m_severalTables != 0 ? BaseStmtTextShape::SeveralTables : 0);

  // Comes after the scan and the marker check, so a text refused there starts no transaction.
  if (c.startTransactionIfNecessary() != NxSuccess) return NxFailure;

  // FOR UPDATE: kept only where the driver takes it.
  const bool autocommitRefuses =
      c.m_autocommit != 0 && (c.m_flags1 & BaseConnFlags1::NoForUpdateUnderAutocommit) != 0;
  const bool driverTakes = (c.m_flags1 & BaseConnFlags1::ForUpdate) != 0;
  if (text->m_forUpdatePosition != 0) {
    // The flag records what the application asked for and stays set even when the clause is
    // stripped on the next line.
    m_flags2 |= BaseStmtFlags2::ForUpdate;
    if (!driverTakes || autocommitRefuses) text->stripForUpdate();
  } else if ((c.m_workArounds & kWaAddForUpdate) != 0 && verb == NxVerbSelect &&
             text->m_hasGroupBy == 0 && text->m_hasUnion == 0 && text->m_hasIntersect == 0 &&
             text->m_hasHaving == 0 && !autocommitRefuses && driverTakes &&
             m_stmtOptions.concurrency != SQL_CONCUR_READ_ONLY) {
    text->addForUpdate();
    // addForUpdate's outcome is read from the position: while it is 0, no clause counts as added
    // and compilePrepared will not try a second time.
    if (text->m_forUpdatePosition != 0) {
      *forUpdateAdded = true;
      m_flags2 |= BaseStmtFlags2::ForUpdate;
    }
  }

  recordsBefore = currentRecords();
  // Done last, after the scan has recorded the markers. With both quote workarounds on, "a" first
  // becomes `a` and then plain a.
  if ((c.m_workArounds2 & kWa2NoBackQuotes) != 0 && removeBackQuotes(text) != NxSuccess) {
    postMemoryIfSilent(recordsBefore);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseStatement::prepareFromCurrentOf(BaseSqlString* text, bool forUpdateAdded) {
  if (text->m_currentOfPosition != 0) {
    if (resolveCurrentOf(text) != NxSuccess) return failPrepare();
    if (isOperationPending()) {
      // Compiling has to wait until the cursor is resolved; the continuing call enters
      // resolveCurrentOf again with the same text.
      if (resumePush(kResumeCurrentOf) != NxSuccess) return failPrepare();
      return NxSuccess;
    }
  }
  return compilePrepared(text, forUpdateAdded);
}

// Under positioned emulation nothing is compiled here and only the text is kept. A continuing call
// comes back to prepareCompile with the same text and the same forUpdateAdded, so the second try
// without the clause remains possible after waiting.
NxStatus BaseStatement::compilePrepared(BaseSqlString* text, bool forUpdateAdded) {
  const bool emulated = (m_flags1.load() & BaseStmtFlags1::PositionedEmulation) != 0;
  if (!emulated) {
    const std::uint32_t recordsBefore = currentRecords();
    NxStatus status = prepareCompile(text);
    if (status != NxSuccess && forUpdateAdded) {
      // The clause was the framework's idea: the text goes again as the application wrote it.
      dropRecordsSince(recordsBefore);
      if (setToAllocatedState(0) != NxSuccess) return failPrepare();
      text->stripForUpdate();
      // Cleared so that, if the second try has to wait, the continuing call does not strip and
      // retry once more.
      forUpdateAdded = false;
      m_flags2 &= ~BaseStmtFlags2::ForUpdate;
      status = prepareCompile(text);
    }
    if (status != NxSuccess) return failPrepare();
    if (isOperationPending()) {
      // The flag goes below the resume point because prepareCore pops the point first and then the
      // flag. SQLPrepare puts its string on top of both.
      if (resumePush(forUpdateAdded ? 1 : 0) != NxSuccess ||
          resumePush(kResumeCompile) != NxSuccess) {
        return failPrepare();
      }
      return NxSuccess;
    }
    if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0) applyDefaultPrecisions();
  }

  if (emulated || ((m_connection->m_flags1 & BaseConnFlags1::NativeParameterBinding) == 0 &&
                   m_paramMarkers != 0)) {
    // The caller deletes its own string, so the statement keeps a separate one when the text is
    // needed later: under emulation, or when there are markers and the driver has no native
    // parameter binding. The old text is released only once the copy has succeeded.
    auto* copy = new BaseSqlString();
    if (copy == nullptr || copy->copyConstruct(text) != NxSuccess) {
      delete copy;
      NxErrorKeeper::addMemoryError();
      return failPrepare();
    }
    delete m_preparedText;
    m_preparedText = copy;
  }
  // Set only after the last step that can fail, so a failed or waiting preparation never shows as
  // prepared.
  m_state = BaseStmtPrepared;
  m_flags2 |= BaseStmtFlags2::CaptureParamDescriptions;

  // The bookmark column is a 4-byte integer.
  if (m_stmtOptions.useBookmarks != SQL_UB_OFF) {
    // The cast gives null when record 0 is missing or of another type, and the bookmark setup is
    // then skipped.
    if (auto* bookmark = dynamic_cast<BaseIRDRecord*>(m_ird->record(0))) {
      bookmark->m_type = SQL_INTEGER;
      bookmark->m_length = 4;
      bookmark->m_octetLength = 4;
      bookmark->m_precision = 4;
      bookmark->m_scale = 0;
      bookmark->m_irdFlags &= ~BaseIRDRecord::KeyColumn;
    }
  }
  return NxSuccess;
}
