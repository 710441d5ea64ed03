// Descriptors: construction and destruction, the record array, the call bracket, copying and
// freeing, and the user list of application descriptors.
#include "descriptor/basedesc.h"

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "threads/mds.h"

namespace {

constexpr std::uint16_t kStateNotPrepared = 64;
constexpr std::uint16_t kStateImplementationRow = 73;
constexpr std::uint16_t kStateImplicitDescriptor = 79;

// Room the record array starts with, and its growth.
constexpr std::uint16_t kInitialRecords = 4;
constexpr std::uint16_t kRecordGrowth = 64;

// A new record of class Record for the caller; null (memory error posted) without memory.
template <typename Record, typename... Args>
NxStatus makeRecord(BaseRecord** record, Args... args) {
  *record = new Record(args...);
  if (*record != nullptr) return NxSuccess;
  NxErrorKeeper::addMemoryError();
  return NxFailure;
}

}  // namespace

BaseDescriptor::BaseDescriptor(BaseConnection* connection, bool implicit, bool implementation)
    : m_connection(connection), m_errorList(connection) {
  if (implicit) m_flags |= BaseDescFlags::Implicit;
  if (implementation) m_flags |= BaseDescFlags::Implementation;
  // Without the first room the array grows on its first insertion.
  (void)m_records.setInitialSize(kInitialRecords);
  m_records.setGrowthStep(kRecordGrowth);
  if (!implicit) m_connection->linkDescriptor(this);
}

BaseDescriptor::~BaseDescriptor() {
  dropRecords(0);
  if (!isImplicit()) m_connection->unlinkDescriptor(this);
}

void BaseDescriptor::embedRecordZero(BaseRecord* record) {
  m_embeddedRecord = record;
  if (m_records.addAtIndex(record, 0) != NxSuccess) m_embeddedRecord = nullptr;
}

void BaseDescriptor::dropRecords(std::uint32_t from) {
  while (m_records.count() > from) {
    const std::uint32_t last = m_records.count() - 1;
    BaseRecord* record = static_cast<BaseRecord*>(m_records.at(last));
    m_records.removeAtIndex(last);
    if (record != m_embeddedRecord) delete record;
  }
}

NxStatus BaseDescriptor::allocRecord(SQLSMALLINT, BaseRecord** record) {
  return makeRecord<BaseRecord>(record, this);
}

NxStatus BaseDescriptor::setCount(SQLSMALLINT highest) {
  if (highest < -1) highest = -1;
  const auto wanted = static_cast<std::uint32_t>(highest + 1);
  if (m_records.count() >= wanted) {
    dropRecords(wanted);
    return NxSuccess;
  }
  // The room for all new records at once; without it the array grows step by step.
  if (m_records.capacity() < wanted && (m_records.flags() & NxArray::OwnsBuffer) != 0) {
    (void)m_records.shrink(wanted);
  }
  while (m_records.count() < wanted) {
    const auto number = static_cast<SQLSMALLINT>(m_records.count());
    BaseRecord* record = nullptr;
    if (allocRecord(number, &record) != NxSuccess) return NxFailure;
    if (m_records.addAtIndex(record, m_records.count()) != NxSuccess) {
      delete record;
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
  }
  return NxSuccess;
}

NxStatus BaseDescriptor::setTrueCount(SQLSMALLINT count) {
  if (count > 0) return setCount(static_cast<SQLSMALLINT>(count - 1));
  dropRecords(0);
  return NxSuccess;
}

// The call's lock is held from the entrance to the exit; the analysis cannot follow that
// pairing, which is the callers' contract.
NxStatus BaseDescriptor::standardEntrance(std::uint16_t functionId,
                                          std::uint32_t wide) NX_NO_THREAD_SAFETY_ANALYSIS {
  void* current = mdsGetPerThreadData(PTH_UNICODE_INFO);
  if (current == &m_unicodeInfo) {
    ++m_callDepth;
    return NxSuccess;
  }
  m_callLock = m_connection->enterThreadCapabilityLock();
  m_callDepth = 0;
  m_displacedUnicodeInfo = current;
  baseEnterDiagnostics(m_errorList, functionId);
  m_unicodeInfo.mode1 = m_connection->m_unicodeInfo.mode1;
  m_unicodeInfo.mode2 = wide != 0 ? m_connection->m_unicodeInfo.mode2 : 0;
  m_unicodeInfo.wideCall = wide;
  m_unicodeInfo.codePage = m_connection->m_unicodeInfo.codePage;
  mdsSetPerThreadData(PTH_UNICODE_INFO, &m_unicodeInfo);
  return NxSuccess;
}

SQLRETURN BaseDescriptor::standardExit(SQLRETURN rc, std::uint32_t) NX_NO_THREAD_SAFETY_ANALYSIS {
  // An exit on a thread that is not inside a call on this descriptor has nothing to undo.
  if (mdsGetPerThreadData(PTH_UNICODE_INFO) != &m_unicodeInfo) return rc;
  if (m_callDepth > 0) {
    --m_callDepth;
    return rc;
  }
  mdsSetPerThreadData(PTH_UNICODE_INFO, m_displacedUnicodeInfo);
  m_displacedUnicodeInfo = nullptr;
  rc = baseLeaveDiagnostics(m_errorList, rc);
  NxCriticalSection* lock = m_callLock;
  m_callLock = nullptr;
  if (lock != nullptr) lock->leave();
  return rc;
}

SQLRETURN BaseDescriptor::SQLFreeDesc() {
  standardEntrance(BASE_API_SQLFREEDESC, 0);
  if (isImplicit()) {
    addOdbcError(kStateImplicitDescriptor);
    return standardExit(SQL_ERROR, 0);
  }
  return standardExit(SQL_SUCCESS, 0);
}

NxStatus BaseDescriptor::describeIfIRD() NX_NO_THREAD_SAFETY_ANALYSIS {
  BaseStatement* owner = statement();
  if (!isIRD() || owner == nullptr) return NxSuccess;
  if (owner->m_state == BaseStmtAllocated) {
    addOdbcError(kStateNotPrepared);
    return NxFailure;
  }
  SQLSMALLINT count = 0;
  return owner->getNumResultCols(&count);
}

SQLRETURN BaseDescriptor::SQLCopyDesc(BaseDescriptor* source) NX_NO_THREAD_SAFETY_ANALYSIS {
  standardEntrance(BASE_API_SQLCOPYDESC, 0);
  if (isIRD()) {
    addOdbcError(kStateImplementationRow);
    return standardExit(SQL_ERROR, 0);
  }
  if (source == this) return standardExit(SQL_SUCCESS, 0);
  // An IRD source is described by its statement, whose calls it must not meet.
  BaseStatement* owner = source->isIRD() ? source->statement() : nullptr;
  if (owner != nullptr) owner->callLock().enter();
  SQLRETURN rc = SQL_SUCCESS;
  if (source->describeIfIRD() != NxSuccess || copy(source) != NxSuccess) rc = SQL_ERROR;
  if (owner != nullptr) owner->callLock().leave();
  if (isApplication()) recheckBindings();
  return standardExit(rc, 0);
}

NxStatus BaseDescriptor::copy(BaseDescriptor* source) {
  m_arrayStatusPtr = source->m_arrayStatusPtr;
  const SQLSMALLINT highest = source->highestRecord();
  // Record 0 always stays, also when the source has none.
  if (setCount(highest > 0 ? highest : 0) != NxSuccess) return NxFailure;
  for (SQLSMALLINT number = 0; number <= highest; ++number) {
    if (record(number)->copy(*source->record(number)) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

void BaseDescriptor::recheckBindings() {
  if (isApplication()) static_cast<BaseAXD*>(this)->freeUserList();
}

// ---- Application descriptors.

namespace {

// The user-list marks of every descriptor come from one sequence, so that a descriptor made at
// the address of a freed one never shows a mark that a statement saw on the old one.
std::atomic<std::uint64_t> g_nextUserListMark{1};

std::uint64_t newUserListMark() {
  return g_nextUserListMark.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

BaseAXD::BaseAXD(BaseConnection* connection, bool implicit)
    : BaseDescriptor(connection, implicit, false), m_userListMark(newUserListMark()) {}

BaseAXD::~BaseAXD() {
  if (!isImplicit()) {
    // The statements that use this descriptor get their own back; their columns are bound
    // again before the next fetch. Only pointers change, so the list lock suffices.
    NxLockGuard guard(m_connection->m_handleListLock);
    NxList& statements = m_connection->m_statements;
    for (NxNode* node = statements.first(); node != nullptr; node = statements.nodeAfter(node)) {
      auto* statement = static_cast<BaseStatement*>(node);
      if (statement->m_apd.load() == this) statement->m_apd.store(statement->m_implicitApd);
      if (statement->m_ard.load() == this) {
        statement->m_ard.store(statement->m_implicitArd);
        statement->m_flags1.fetch_or(BaseStmtFlags1::Rebind);
      }
    }
  }
  freeUserList();
}

NxStatus BaseAXD::allocRecord(SQLSMALLINT, BaseRecord** record) {
  return makeRecord<BaseAXDRecord>(record, this);
}

NxStatus BaseAXD::copy(BaseDescriptor* source) {
  if (BaseDescriptor::copy(source) != NxSuccess) return NxFailure;
  if (source->isApplication()) {
    const auto* application = static_cast<const BaseAXD*>(source);
    m_arraySize = application->m_arraySize;
    m_bindOffsetPtr = application->m_bindOffsetPtr;
    m_bindType = application->m_bindType;
  }
  return NxSuccess;
}

// The user list is shared by the statements that use the descriptor, whose calls may run at
// once under ThreadSafe: it changes under the connection's handle-list lock (a leaf lock).
bool BaseAXD::isUsedByStatement(const BaseStatement* statement) const {
  NxLockGuard guard(m_connection->m_handleListLock);
  for (std::uint32_t i = 0; i < m_userCount; ++i) {
    if (m_users[i] == statement) return true;
  }
  return false;
}

NxStatus BaseAXD::addStatement(BaseStatement* statement) {
  NxLockGuard guard(m_connection->m_handleListLock);
  // Room for the entry and the null behind it, in steps of 8.
  if (m_userCount + 2 > m_userRoom) {
    std::uint32_t room = m_userRoom + 8;
    if (ramResize(&m_users, sizeof(BaseStatement*) * room) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    m_userRoom = room;
  }
  m_users[m_userCount++] = statement;
  m_users[m_userCount] = nullptr;
  return NxSuccess;
}

void BaseAXD::removeStatement(const BaseStatement* statement) {
  NxLockGuard guard(m_connection->m_handleListLock);
  for (std::uint32_t i = 0; i < m_userCount; ++i) {
    if (m_users[i] != statement) continue;
    for (std::uint32_t j = i; j < m_userCount; ++j) m_users[j] = m_users[j + 1];
    --m_userCount;
    m_userListMark.store(newUserListMark(), std::memory_order_release);
    return;
  }
}

void BaseAXD::freeUserList() {
  NxLockGuard guard(m_connection->m_handleListLock);
  ramFreeIfSet(m_users);
  m_users = nullptr;
  m_userCount = 0;
  m_userRoom = 0;
  m_userListMark.store(newUserListMark(), std::memory_order_release);
}

BaseAXDWR::BaseAXDWR(BaseConnection* connection, bool implicit, bool parameters)
    : BaseAXD(connection, implicit), m_record0(this) {
  if (parameters) m_flags |= BaseDescFlags::ImplicitApd;
  embedRecordZero(&m_record0);
}

BaseAXDWR::~BaseAXDWR() { dropRecords(0); }

// ---- Implementation descriptors.

BaseIXD::BaseIXD(BaseConnection* connection, BaseStatement* statement)
    : BaseDescriptor(connection, true, true), m_statement(statement) {}

NxStatus BaseIXD::copy(BaseDescriptor* source) {
  if (BaseDescriptor::copy(source) != NxSuccess) return NxFailure;
  if (source->isImplementation()) {
    const auto* implementation = dynamic_cast<const BaseIXD*>(source);
    if (implementation != nullptr) m_rowsProcessedPtr = implementation->m_rowsProcessedPtr;
  }
  return NxSuccess;
}

BaseIRD::BaseIRD(BaseConnection* connection, BaseStatement* statement)
    : BaseIXD(connection, statement) {
  m_flags |= BaseDescFlags::Row;
}

BaseIRD::~BaseIRD() {
  ramFreeIfSet(m_rowStatus);
  m_rowStatus = nullptr;
}

NxStatus BaseIRD::allocRecord(SQLSMALLINT, BaseRecord** record) {
  return makeRecord<BaseIRDRecord>(record, this);
}

NxStatus BaseIRD::reserveRowStatus(SQLULEN rows) {
  if (rows <= m_rowStatusSize) return NxSuccess;
  auto* status = static_cast<std::uint16_t*>(ramAllocZ(sizeof(std::uint16_t) * rows));
  if (status == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  ramFreeIfSet(m_rowStatus);
  m_rowStatus = status;
  m_rowStatusSize = rows;
  return NxSuccess;
}

BaseIRDWR::BaseIRDWR(BaseConnection* connection, BaseStatement* statement)
    : BaseIRD(connection, statement), m_record0(this) {
  embedRecordZero(&m_record0);
}

BaseIRDWR::~BaseIRDWR() { dropRecords(0); }

BaseIPD::BaseIPD(BaseConnection* connection, BaseStatement* statement)
    : BaseIXD(connection, statement) {}

NxStatus BaseIPD::allocRecord(SQLSMALLINT number, BaseRecord** record) {
  return makeRecord<BaseIPDRecord>(record, this, number);
}

BaseIPDWR::BaseIPDWR(BaseConnection* connection, BaseStatement* statement)
    : BaseIPD(connection, statement), m_record0(this, 0) {
  embedRecordZero(&m_record0);
}

BaseIPDWR::~BaseIPDWR() { dropRecords(0); }

// ---- Current-of-cursor descriptors.

BaseCofC::BaseCofC(BaseConnection* connection, BaseStatement* statement)
    : BaseDescriptor(connection, true, true), m_statement(statement) {}

NxStatus BaseCofC::allocRecord(SQLSMALLINT, BaseRecord** record) {
  return makeRecord<BaseCofCRecord>(record, this);
}

NxStatus BaseCofC::copy(BaseDescriptor* source) {
  if (setTrueCount(static_cast<SQLSMALLINT>(source->highestRecord() + 1)) != NxSuccess) {
    return NxFailure;
  }
  for (SQLSMALLINT number = 0; number <= source->highestRecord(); ++number) {
    if (record(number)->copy(*source->record(number)) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}
