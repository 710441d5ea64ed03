// The statement's construction and destruction, its implicit descriptors, the result
// description, and the resume stack.
#include "statement/basestatic_cache.h"
#include "statement/basestmt.h"

#include "catalog/basecatalog.h"
#include "descriptor/basecolumn.h"
#include "connection/baseconn.h"

namespace {

// The two statement locks exist only when the application uses threads and the thread
// capability leaves statements without a connection-level lock.
bool statementLocksOn(const BaseConnection* connection) {
  // The constructor passes the negation of this result to both locks, where true means disabled.
  return (connection->m_flags1 & BaseConnFlags1::ApplicationUsingThreads) != 0 &&
         connection->threadCapability() == ThreadSafe;
}

}  // namespace

BaseStatement::BaseStatement(BaseConnection* connection)
    : m_stmtOptions(connection->m_stmtOptions),
      m_connection(connection),
      m_errorList(connection),
      m_callLock(!statementLocksOn(connection)),
      m_cancelLock(!statementLocksOn(connection)) {
  // The options were copied whole from the connection, so this field is cleared to start the
  // statement without a remembered concurrency of its own.
  m_stmtOptions.ownConcurrency = 0;
}

BaseStatement::~BaseStatement() {
  // Done first, so that operations walking the connection's list cannot reach a statement that is
  // partly torn down.
  m_connection->unlinkStatement(this);
  // No user list may keep this statement: a statement made later at the same address would
  // pass for one that has checked its bindings.
  BaseAXD* ard = m_ard.load();
  BaseAXD* apd = m_apd.load();
  // Either pointer is null when initialize failed or did not run. This must come before
  // freeDescriptors, which may delete these very objects.
  if (ard != nullptr) ard->removeStatement(this);
  if (apd != nullptr) apd->removeStatement(this);
  ramFreeIfSet(m_cursorName);
  m_cursorName = nullptr;
  ramFreeIfSet(m_savedText);
  m_savedText = nullptr;
  delete m_catalogInfo;
  delete m_preparedText;
  delete m_textualBinding;
  delete m_staticCache;
  // Both slots may hold the same descriptor, which must be deleted once.
  if (m_extraParams[1] != m_extraParams[0]) delete m_extraParams[1];
  delete m_extraParams[0];
  freeDescriptors();
}

void BaseStatement::freeDescriptors() {
  // The current ARD and APD are cleared but not deleted through these pointers, since they may be
  // explicit descriptors that belong to the connection. The implicit ones are deleted through
  // their own members.
  m_ard.store(nullptr);
  m_apd.store(nullptr);
  delete m_implicitArd;
  delete m_implicitApd;
  delete m_ird;
  delete m_ipd;
  delete m_describeIpd;
  // Nulling the pointers makes a second call harmless: after a failed initialize, the destructor
  // comes through here again.
  m_implicitArd = nullptr;
  m_implicitApd = nullptr;
  m_ird = nullptr;
  m_ipd = nullptr;
  m_describeIpd = nullptr;
}

NxStatus BaseStatement::initialize() {
  m_implicitArd = new BaseAXDWR(m_connection, true, false);
  m_implicitApd = new BaseAXDWR(m_connection, true, true);
  // A highest record of 0 shows that record 0 was made; a descriptor without it counts as a memory
  // failure.
  bool made = m_implicitArd != nullptr && m_implicitApd != nullptr &&
              m_implicitArd->highestRecord() == 0 && m_implicitApd->highestRecord() == 0;
  // Posted here for the two application descriptors only; allocIPD and allocIRD are expected to
  // post their own errors, so none is reported twice.
  if (!made) NxErrorKeeper::addMemoryError();
  made = made && allocIPD(&m_ipd) == NxSuccess && allocIRD(&m_ird) == NxSuccess &&
         allocIPD(&m_describeIpd) == NxSuccess;
  if (!made) {
    freeDescriptors();
    return NxFailure;
  }
  // The implicit descriptors become current once everything else exists, and before the statement
  // is linked.
  m_ard.store(m_implicitArd);
  m_apd.store(m_implicitApd);
  // Only a complete statement joins the connection's list, where other threads reach it.
  m_connection->linkStatement(this);
  return NxSuccess;
}

namespace {

// Makes an implementation descriptor with its record 0 inside; null (memory error posted) when
// memory runs out.
template <typename Descriptor>
Descriptor* makeImplementation(BaseConnection* connection, BaseStatement* statement) {
  auto* descriptor = new Descriptor(connection, statement);
  // A descriptor that exists but lacks record 0 falls through to the delete, so the caller gets a
  // complete object or null.
  if (descriptor != nullptr && descriptor->highestRecord() == 0) return descriptor;
  delete descriptor;
  NxErrorKeeper::addMemoryError();
  return nullptr;
}

}  // namespace

NxStatus BaseStatement::allocIRD(BaseIRD** ird) {
  *ird = makeImplementation<BaseIRDWR>(m_connection, this);
  // The caller's pointer is overwritten, not freed: whoever replaces a live descriptor must save
  // or delete the old one first. On failure it is left null.
  return *ird != nullptr ? NxSuccess : NxFailure;
}

NxStatus BaseStatement::allocIPD(BaseIPD** ipd) {
  *ipd = makeImplementation<BaseIPDWR>(m_connection, this);
  return *ipd != nullptr ? NxSuccess : NxFailure;
}

NxStatus BaseStatement::allocCofC(BaseCofC** cofc) {
  *cofc = new BaseCofC(m_connection, this);
  if (*cofc == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

bool BaseStatement::isOdbc2() const { return m_connection->isOdbc2(); }

std::uint32_t BaseStatement::cursorCapabilities() const {
  switch (m_stmtOptions.cursorType) {
    case SQL_CURSOR_KEYSET_DRIVEN:
      return m_connection->m_keysetCursorMask;
    case SQL_CURSOR_DYNAMIC:
      return m_connection->m_dynamicCursorMask;
    case SQL_CURSOR_STATIC:
      return m_connection->m_staticCursorMask;
    // Takes forward-only cursors and any type not named above.
    default:
      return m_connection->m_forwardOnlyCursorMask;
  }
}

NxStatus BaseStatement::allocArrays(std::uint16_t n, std::uint16_t which) {
  if (n == 0) return NxSuccess;
  // Limited before narrowing to the signed 16-bit type, where a count such as 40000 would turn
  // into -25536.
  const auto highest = static_cast<SQLSMALLINT>(n > BASE_MAX_RECORD ? BASE_MAX_RECORD : n);
  auto grow = [highest](BaseDescriptor* descriptor) {
    // Grows only. Calling setCount with a smaller number would lower the count of a larger
    // descriptor; an absent descriptor counts as success.
    if (descriptor == nullptr || descriptor->highestRecord() >= highest) return NxSuccess;
    return descriptor->setCount(highest);
  };
  if ((which & 0x1) != 0 && grow(m_ird) != NxSuccess) return NxFailure;
  if ((which & 0x2) != 0 && grow(m_ard.load()) != NxSuccess) return NxFailure;
  // The steps run in order without undo, so a failure here leaves the IRD and ARD at their new
  // size.
  if ((which & 0x4) != 0 && (grow(m_apd.load()) != NxSuccess || grow(m_ipd) != NxSuccess)) {
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseStatement::allocDescribeParamArrays(std::uint16_t n) {
  if (n == 0 || m_describeIpd == nullptr) return NxSuccess;
  const auto highest = static_cast<SQLSMALLINT>(n > BASE_MAX_RECORD ? BASE_MAX_RECORD : n);
  if (m_describeIpd->highestRecord() >= highest) return NxSuccess;
  return m_describeIpd->setCount(highest);
}

void BaseStatement::deleteFields() {
  if (m_ird != nullptr) (void)m_ird->setCount(0);
  m_numResultCols = 0;
  m_hiddenColumns = 0;
  // With this bit clear, the next getNumResultCols describes the result again.
  m_flags2 &= ~BaseStmtFlags2::ResultDescribed;
}

void BaseStatement::applyDefaultPrecisions() {
  // The smaller of the two counts keeps record(column) within the IRD. The loop starts at 1
  // because record 0 is the bookmark.
  const SQLSMALLINT last =
      m_numResultCols < m_ird->highestRecord() ? m_numResultCols : m_ird->highestRecord();
  for (SQLSMALLINT column = 1; column <= last; ++column) {
    baseApplyDefaultPrecision(*m_ird->record(column));
  }
}

NxStatus BaseStatement::getNumResultCols(SQLSMALLINT* count) {
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) == 0) {
    if (calcNumResultCols() != NxSuccess) return NxFailure;
    // Success here does not mean that *count is set: callers must test isOperationPending before
    // using it. The default precisions wait for the call that finds the description finished.
    if (isOperationPending()) return NxSuccess;
    applyDefaultPrecisions();
  }
  // Hidden columns stand at the end, so 5 described with 2 hidden give 3 visible; a negative
  // difference is reported as 0.
  const SQLSMALLINT visible = static_cast<SQLSMALLINT>(m_numResultCols - m_hiddenColumns);
  *count = visible > 0 ? visible : 0;
  return NxSuccess;
}

void BaseStatement::useApplicationDescriptor(bool rows, BaseAXD* descriptor) {
  BaseAXD* target = descriptor != nullptr ? descriptor : (rows ? m_implicitArd : m_implicitApd);
  // Swapped in one atomic step, because other threads read these pointers when an explicit
  // descriptor is freed. The old value tells which user list to leave.
  BaseAXD* old = rows ? m_ard.exchange(target) : m_apd.exchange(target);
  // The statement checks its bindings against the new descriptor before it uses them.
  if (old != nullptr && old != target) old->removeStatement(this);
  // Only a change of ARD asks for the bound columns to be checked again; a new APD sets no flag
  // here.
  if (rows) m_flags1.fetch_or(BaseStmtFlags1::Rebind);
}

NxStatus BaseStatement::resumePush(std::uintptr_t value) {
  // Adding at index count appends, so the end of the array is the top of the stack.
  if (m_resumeStack.addAtIndex(value, m_resumeStack.count()) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

std::uintptr_t BaseStatement::resumePop() {
  const std::uint32_t count = m_resumeStack.count();
  // A pushed 0 looks the same as an empty stack; resumeDepth tells them apart. Values come back in
  // reverse: after pushing 7 and then 9, the pops give 9 and then 7.
  if (count == 0) return 0;
  const std::uintptr_t value = m_resumeStack.at(count - 1);
  m_resumeStack.removeAtIndex(count - 1);
  return value;
}
