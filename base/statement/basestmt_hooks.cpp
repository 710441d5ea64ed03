// The framework's default bodies of the statement hooks.
#include "connection/baseconn.h"
#include "statement/basestmt.h"

namespace {

// Answers each statement hook in one of a few ways. Optional operations such as the catalog
// functions and row updates add an error through notCapable and fail, while notifications such as
// bindFld or setToPreparedState succeed without doing anything. The hooks for parameter arrays
// report that they took no sets, which leaves the work to the caller. Real work is done in
// doDescrParam, which reads the describe descriptor, in calcNumResultCols, which settles verbs
// without a result set, and in the DTC pair, which forwards to the connection.
constexpr std::uint16_t kStateNotCapable = 102;
constexpr std::uint16_t kStateBadField = 83;

// The error is already added when this returns, so a hook can return the result directly and its
// caller need not add another.
NxStatus notCapable() {
  addOdbcError(kStateNotCapable);
  return NxFailure;
}

// Whether a statement of this verb yields no result set.
bool yieldsNoResult(NxSqlVerb verb) {
  // NxVerbNone counts as yielding nothing. A verb missing from this list is taken to yield a
  // result set.
  switch (verb) {
    case NxVerbAlter:
    case NxVerbCreate:
    case NxVerbDelete:
    case NxVerbDrop:
    case NxVerbGrant:
    case NxVerbInsert:
    case NxVerbRevoke:
    case NxVerbUpdate:
    case NxVerbNone:
      return true;
    default:
      return false;
  }
}

}  // namespace

NxStatus BaseStatement::doDescrParam(std::uint16_t parameter, SQLSMALLINT* type, SQLULEN* size,
                                     SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  // The answer comes from m_describeIpd, not from m_ipd, which SQLBindParameter fills, so binding
  // a parameter does not make it describable here.
  const BaseRecord* record = m_describeIpd != nullptr
                                 ? m_describeIpd->record(static_cast<SQLSMALLINT>(parameter))
                                 : nullptr;
  // A parameter nobody described has no type.
  if (record == nullptr || !record->hasType()) return notCapable();
  if (type != nullptr) *type = record->m_type;
  // The precision is signed and the size is not: without the test, a precision of -1 would turn
  // into the largest SQLULEN.
  if (size != nullptr)
    *size = record->m_precision > 0 ? static_cast<SQLULEN>(record->m_precision) : 0;
  if (digits != nullptr) *digits = record->m_scale;
  if (nullable != nullptr) *nullable = record->m_nullable;
  return NxSuccess;
}

NxStatus BaseStatement::moreResults(std::uint16_t* noMore) {
  *noMore = 1;
  return NxSuccess;
}

// A driver without its dictionary queries answers the catalog functions with HYC00.
NxStatus BaseStatement::executeColumns() { return notCapable(); }
NxStatus BaseStatement::executeColPriv() { return notCapable(); }
NxStatus BaseStatement::executeForeign() { return notCapable(); }
NxStatus BaseStatement::executePrimary() { return notCapable(); }
NxStatus BaseStatement::executeProcCols() { return notCapable(); }
NxStatus BaseStatement::executeProcedures() { return notCapable(); }
NxStatus BaseStatement::executeTablePriv() { return notCapable(); }

// Unlike the other catalog hooks here this one succeeds, and noRows tells the caller that there is
// nothing to fetch.
NxStatus BaseStatement::executeSpecial(std::uint16_t* noRows) {
  *noRows = 1;
  return NxSuccess;
}

NxStatus BaseStatement::executeStatistics(std::uint16_t) { return notCapable(); }
NxStatus BaseStatement::executeTables(BaseInString*) { return notCapable(); }
NxStatus BaseStatement::getTypeInfo(SQLSMALLINT) { return notCapable(); }
NxStatus BaseStatement::extendedFetch(std::uint16_t, SQLLEN) { return NxSuccess; }

std::uint16_t BaseStatement::setPosition(std::uint16_t, std::uint16_t, std::uint16_t) { return 2; }

// Fails without adding an error or writing its out parameter, so a caller cannot rely on either.
NxStatus BaseStatement::fetchRandomRow(SQLULEN, std::uint16_t*, std::uint16_t) { return NxFailure; }

NxStatus BaseStatement::nonStdColAttributes(std::uint16_t, std::uint16_t, BaseOutString*, SQLLEN*) {
  addOdbcError(kStateBadField);
  return NxFailure;
}

// Success does not mean that the column count is known. For a verb that may yield a result set
// both m_numResultCols and ResultDescribed stay as they were, and only the flag tells the cases
// apart.
NxStatus BaseStatement::calcNumResultCols() {
  if (yieldsNoResult(m_verb)) {
    m_numResultCols = 0;
    m_flags2 |= BaseStmtFlags2::ResultDescribed;
  }
  return NxSuccess;
}

NxStatus BaseStatement::bindFld(std::uint16_t) { return NxSuccess; }
NxStatus BaseStatement::unbindFlds() { return NxSuccess; }
// SQLBindParameter calls this before it writes the parameter's record, so an override that fails
// keeps the new values out of it.
NxStatus BaseStatement::verifyBindInfo(std::uint16_t, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                       SQLULEN, SQLSMALLINT, SQLLEN) {
  return NxSuccess;
}
NxStatus BaseStatement::earlyBindParam(std::uint16_t) { return NxSuccess; }
NxStatus BaseStatement::unbindParams(std::uint16_t) { return NxSuccess; }
NxStatus BaseStatement::paramDescriptionChanged(const BaseIPDRecord&,
                                                const BaseIPDRecord::SavedDescription&) {
  return NxSuccess;
}
NxStatus BaseStatement::setToPreparedState() { return NxSuccess; }
NxStatus BaseStatement::setToAllocatedState(std::uint16_t) { return NxSuccess; }

const char* BaseStatement::getDriverCursorName() { return m_cursorName; }

NxStatus BaseStatement::cancelAsyncOp() { return NxFailure; }
void BaseStatement::cancelServerOp() {}

NxStatus BaseStatement::abortRowModification() { return NxSuccess; }
NxStatus BaseStatement::deleteRow() { return notCapable(); }
NxStatus BaseStatement::insertRow() { return notCapable(); }
NxStatus BaseStatement::prepareForUpdate() { return notCapable(); }
NxStatus BaseStatement::prepareForInsert() { return notCapable(); }
NxStatus BaseStatement::updateColumn(std::uint16_t, const BaseDataValue*) { return notCapable(); }
NxStatus BaseStatement::updateRow() { return notCapable(); }
NxStatus BaseStatement::unlockRandomRow(SQLULEN) { return NxSuccess; }

std::uint32_t BaseStatement::determineParamArray() { return 0; }

// With zero taken, bindParamSetsAsColumns leaves its plan's stop where it was, and success keeps
// this from counting as a failed execution.
NxStatus BaseStatement::bindParamColumns(const BaseParamColumn*, std::uint16_t, SQLULEN, SQLULEN,
                                         SQLULEN* taken) {
  *taken = 0;
  return NxSuccess;
}

void BaseStatement::bindParamRow(const BaseParamColumn*, std::uint16_t, SQLULEN,
                                 std::uint16_t* taken) {
  *taken = 0;
}

// The connection's hooks take the DTC lock in DTC-lock mode: every call on an enlisted
// connection holds it, statement calls too.
NxStatus BaseStatement::dtcStandardEntrance() { return m_connection->dtcStandardEntrance(); }
NxStatus BaseStatement::dtcStandardExit() { return m_connection->dtcStandardExit(); }
NxStatus BaseStatement::driverStandardEntrance() { return NxSuccess; }
NxStatus BaseStatement::driverStandardExit() { return NxSuccess; }
