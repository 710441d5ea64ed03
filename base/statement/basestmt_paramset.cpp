// The execution core: the parameter sets of the APD's array, each bound and executed in turn
// (or handed to a driver that takes the whole array), the status and processed arrays, the row
// counts, the transaction around an array, and the key values of an emulated positioned
// statement.
#include <cstring>
#include <cwchar>
#include <limits>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "statement/basestmt_paramcolumns.h"
#include "convert/basestr.h"

namespace {

constexpr std::uint16_t kStateNoRowsTouched2 = 10;
constexpr std::uint16_t kStateManyRowsTouched2 = 11;
constexpr std::uint16_t kStateNotBound = 15;
constexpr std::uint16_t kStateInvalidCursorState = 44;
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateInconsistent = 78;
constexpr std::uint16_t kStateBadLength = 82;
constexpr std::uint16_t kStateInvalidPosition = 99;
constexpr std::uint16_t kStateNotCapable = 102;
constexpr std::uint16_t kStateCursorConflict = 117;

constexpr std::uint16_t kMsgBadLength = 6001;
constexpr std::uint16_t kMsgNotBound = 6012;
constexpr std::uint16_t kMsgManyRowsTouched = 6034;
constexpr std::uint16_t kMsgKeyUnreadable = 6035;
constexpr std::uint16_t kMsgCursorNotOnRow = 6038;
constexpr std::uint16_t kMsgNotBindable = 6044;
constexpr std::uint16_t kMsgNoRowsTouched = 6052;
constexpr std::uint16_t kMsgNoDefaultParams = 6074;
constexpr std::uint16_t kMsgArrayWithoutLength = 6075;
constexpr std::uint16_t kMsgInEmulation = 6081;

// WorkArounds: statements prepared again after a commit destroyed their plans.
constexpr std::uint32_t kWaPrepareAgainAfterCommit = 0x1;

// Where execute continues after an operation that was still executing.
constexpr std::uintptr_t kResumeKeys = 0;
constexpr std::uintptr_t kResumeDriver = 1;

// Bits of m_arrayCommit: autocommit was switched off for the array; commit at its end.
constexpr std::uint32_t kAutocommitSwitched = 0x1;
constexpr std::uint32_t kCommitAtEnd = 0x2;

// Internal row statuses of a row the cursor cannot stand on: deleted, no row, error.
constexpr std::uint16_t kRowDeleted = 1;
constexpr std::uint16_t kRowMissing = 3;
constexpr std::uint16_t kRowError = 5;

constexpr std::int64_t kMaxRowCount = std::numeric_limits<std::int32_t>::max();

bool isLongType(SQLSMALLINT type) {
  return type == SQL_LONGVARCHAR || type == SQL_LONGVARBINARY || type == SQL_WLONGVARCHAR;
}

bool isTextOrBinaryCType(SQLSMALLINT cType) {
  return cType == SQL_C_CHAR || cType == SQL_C_WCHAR || cType == SQL_C_BINARY;
}

std::uint32_t recordCount() {
  NxErrorList* list = NxErrorKeeper::currentList();
  return list != nullptr ? list->count() : 0;
}

// Appends the framework's message to the last record behind "; " (a general error carries it
// when the driver posted nothing).
NxError& appendToLast(std::uint16_t messageId) {
  const std::uint32_t count = recordCount();
  if (count == 0) return addOdbcError(kStateGeneralError, messageId);
  NxErrorKeeper::appendTextToLastError("; ");
  return errAppendMessageAt(messageId, count - 1);
}

// The description a parameter has as it is bound (its binding checked, the driver's bindParam
// done), kept for the comparison at the next execution.
void keepDescription(BaseIPDRecord* parameter) {
  parameter->m_saved = {parameter->m_effectiveParamType, parameter->m_type, parameter->m_precision,
                        parameter->m_scale};
}

// Whether the parameter's description differs from the one its last execution bound.
// Inlined: the check of a single set runs it for each parameter.
[[gnu::always_inline]] inline bool descriptionChanged(const BaseIPDRecord& parameter) {
  const BaseIPDRecord::SavedDescription& before = parameter.m_saved;
  return before.parameterType != parameter.m_effectiveParamType ||
         before.type != parameter.m_type || before.precision != parameter.m_precision ||
         before.scale != parameter.m_scale;
}

// Whether bindParamRow may take the parameter: an input one with its binding checked, not of a
// long type, whose buffer has a length (`data` its value's address, `bufferLength` the APD's
// octet length).
[[gnu::always_inline]] inline bool isPlainInput(const BaseIPDRecord& parameter, const void* data,
                                                SQLLEN bufferLength) {
  return parameter.m_effectiveParamType == SQL_PARAM_INPUT &&
         (parameter.m_ipdFlags & BaseIPDRecord::BindingChecked) != 0 &&
         !isLongType(parameter.m_type) && !(data != nullptr && bufferLength == -1);
}

// What bindSetParameters reads of a parameter at each set beside its column and APD record.
// Inlined, as describeEntry: an array's plan describes each of its parameters.
[[gnu::always_inline]] inline void fillEntry(BaseParamSetPlan::Entry* entry,
                                             const BaseParamColumn& column) {
  const BaseIPDRecord& parameter = *column.parameter;
  entry->output = parameter.m_effectiveParamType == SQL_PARAM_OUTPUT;
  entry->longType = isLongType(parameter.m_type);
  entry->textCType = isTextOrBinaryCType(column.cType);
  entry->plain = isPlainInput(parameter, column.data, column.bufferLength);
}

// What bindParameterSet reads of a parameter at each set: its column (addresses of set `row`,
// with `strides` the bytes from one set to the next), its APD record and its types.
[[gnu::always_inline]] inline void describeEntry(BaseParamColumn* column,
                                                 BaseParamSetPlan::Entry* entry,
                                                 BaseIPDRecord* parameter,
                                                 BaseAXDRecord& application, SQLULEN bindType,
                                                 std::uint16_t number, SQLULEN row, bool strides) {
  BaseDescribeParamColumn(column, parameter, application, bindType, number, row, strides);
  entry->application = &application;
  fillEntry(entry, *column);
}

// Whether the application marked one of the first `sets` parameter sets SQL_PARAM_IGNORE.
bool anySetIgnored(const BaseAXD* apd, SQLULEN sets) {
  if (apd == nullptr || apd->m_arrayStatusPtr == nullptr) return false;
  for (SQLULEN i = 0; i < sets; ++i) {
    if (apd->m_arrayStatusPtr[i] == SQL_PARAM_IGNORE) return true;
  }
  return false;
}

}  // namespace

NxStatus BaseStatement::switchAutocommit(std::uint32_t on) {
  return m_connection->setConnectOption(
      SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<std::uintptr_t>(on)), 0);
}

NxStatus BaseStatement::endRunWithError(bool driverReported) {
  if ((m_flags1.load() & BaseStmtFlags1::PositionedEmulation) != 0 && recordCount() != 0) {
    errAppendMessageAt(kMsgInEmulation, 0);
  }
  m_errorList.m_currentRow = nullptr;
  m_paramRowBound = false;
  // The set being processed failed, also where the driver never saw it; a driver that ran the
  // whole array has written every set's status itself.
  BaseAXD* apd = m_apd.load();
  const SQLULEN sets = apd != nullptr && apd->m_arraySize > 1 ? apd->m_arraySize : 1;
  if (!driverReported && m_paramSetIndex < sets && m_ipd->m_arrayStatusPtr != nullptr) {
    m_ipd->m_arrayStatusPtr[m_paramSetIndex] = SQL_PARAM_ERROR;
  }
  // Sets before the failing one may have executed: the statement is prepared, not executed.
  if (m_state == BaseStmtExecuted) m_state = BaseStmtPrepared;
  if ((m_arrayCommit & kAutocommitSwitched) != 0) {
    m_arrayCommit = 0;
    (void)switchAutocommit(1);
  }
  return NxFailure;
}

// Inline in execute, its only caller, as bindParameterSet and runDriver are: a single set runs
// each of them once.
[[gnu::always_inline]] inline NxStatus BaseStatement::checkParameters(BaseParamSetPlan* plan) {
  m_plainInputs = false;
  BaseAXD* apd = m_apd.load();
  const std::uint32_t flags = m_flags1.load();
  // The first execution after preparing has no description to compare with.
  const bool compare = (m_flags2 & BaseStmtFlags2::CaptureParamDescriptions) == 0;
  const bool asInputs = (flags & BaseStmtFlags1::OutputsAsInputs) != 0;
  bool failed = false;
  bool plainInputs =
      (flags & (BaseStmtFlags1::ReturnValueMarker | BaseStmtFlags1::PositionedEmulation)) == 0;
  std::uint32_t firstChanged = 0;
  std::uint32_t leadingPlain = 0;
  const SQLLEN offset =
      plan != nullptr && apd->m_bindOffsetPtr != nullptr ? *apd->m_bindOffsetPtr : 0;
  for (std::uint32_t p = 1; p <= m_paramMarkers; ++p) {
    // Null beyond either descriptor's records (a number past SQLSMALLINT's range included).
    const auto number = static_cast<SQLSMALLINT>(p);
    auto* parameter = m_ipd->param(number);
    auto* application = apd != nullptr ? static_cast<BaseAXDRecord*>(apd->record(number)) : nullptr;
    if (parameter == nullptr || application == nullptr) {
      addOdbcError(kStateNotBound, kMsgNotBound) << p;
      failed = true;
      continue;
    }
    if (!parameter->hasType()) {
      addOdbcError(kStateInconsistent);
      failed = true;
      continue;
    }
    if (application->m_dataPtr == nullptr && application->m_octetLengthPtr == nullptr &&
        parameter->m_effectiveParamType != SQL_PARAM_OUTPUT) {
      addOdbcError(kStateNotBound, kMsgNotBound) << p;
      failed = true;
    }
    // Past a failure only the binding errors still count.
    if (failed) continue;
    if (compare && firstChanged == 0 && descriptionChanged(*parameter)) firstChanged = p;
    if (parameter->m_effectiveParamType != SQL_PARAM_INPUT ||
        (asInputs && (parameter->m_ipdFlags & BaseIPDRecord::BoundAsInput) != 0)) {
      plainInputs = false;
    }
    if (plan != nullptr) {
      if (leadingPlain == p - 1 &&
          isPlainInput(*parameter, application->m_dataPtr, application->m_octetLength)) {
        leadingPlain = p;
      }
      const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, 0, offset);
      BaseDescribeParamColumnAt(&plan->columns[p - 1], parameter, *application,
                                static_cast<std::uint16_t>(p), at);
      // The entries' other fields are filled where a parameter goes to bindParam.
      plan->entries[p - 1].application = application;
    }
  }
  if (failed) return NxFailure;
  // The driver hears of every changed description in order, up to the first it refuses; the
  // parameters before the first change have nothing to tell.
  for (std::uint32_t p = firstChanged; p != 0 && p <= m_paramMarkers; ++p) {
    const BaseIPDRecord* parameter = m_ipd->param(static_cast<SQLSMALLINT>(p));
    if (descriptionChanged(*parameter) &&
        paramDescriptionChanged(*parameter, parameter->m_saved) != NxSuccess) {
      return NxFailure;
    }
  }
  m_plainInputs = plainInputs;
  if (plan != nullptr) {
    plan->state = BaseParamSetPlan::Planned;
    plan->descriptionsKept = compare && firstChanged == 0;
    plan->singlePlain = static_cast<std::uint16_t>(leadingPlain);
    plan->entriesFilled = false;
  }
  return NxSuccess;
}

NxStatus BaseStatement::checkCursorRow() {
  BaseStatement* cursor = m_cursorStatement.load();
  if (cursor == nullptr) return NxSuccess;
  const SQLULEN first = cursor->m_rowsetFirstRow;
  if (cursor->m_state != BaseStmtResultOpen || first == 0 || first == static_cast<SQLULEN>(-1)) {
    addOdbcError(kStateInvalidCursorState, kMsgCursorNotOnRow);
    return NxFailure;
  }
  const std::uint16_t status =
      cursor->m_ird != nullptr ? cursor->m_ird->rowStatus(cursor->m_rowInRowset) : 0;
  if (status == kRowDeleted || status == kRowMissing || status == kRowError) {
    addOdbcError(kStateInvalidPosition);
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseStatement::execute(std::uint16_t startParam, std::uint16_t* needData,
                                std::uint16_t* rowsAffected) {
  if (rowsAffected != nullptr) *rowsAffected = 0;
  *needData = 0;
  BaseAXD* apd = m_apd.load();
  const SQLULEN sets = apd != nullptr && apd->m_arraySize > 1 ? apd->m_arraySize : 1;
  BaseConnection& c = *m_connection;

  const bool emulated = (m_flags1.load() & BaseStmtFlags1::PositionedEmulation) != 0;
  // The parameters of the sets bound one by one.
  BaseParamSetPlan setPlan;
  std::uintptr_t resumeAt = kResumeKeys;
  bool resuming = false;
  if (isOperationPending()) {
    resuming = true;
    resumeAt = resumePop();
  } else {
    if (m_paramSetIndex == 0 && startParam == 0) {
      // A single set is planned by the check of its bindings; the key conditions of an
      // emulated positioned statement are compiled before its set is bound, so its parameters
      // are looked up as they are bound.
      const bool planned = sets == 1 && apd != nullptr && !emulated &&
                           m_paramMarkers <= BaseParamSetPlan::kMostParams;
      if (checkParameters(planned ? &setPlan : nullptr) != NxSuccess ||
          checkCursorRow() != NxSuccess || c.startTransactionIfNecessary() != NxSuccess) {
        return NxFailure;
      }
      m_rowCountSum = 0;
      m_arrayCommit = 0;
      if (++m_paramRun == 0) m_paramRun = 1;
    }
    // A driver that takes the array whole would run an ignored set with it: such an array
    // goes set by set.
    if ((determineParamArray() & 0x1) != 0 && !anySetIgnored(apd, sets)) {
      m_flags1.fetch_or(BaseStmtFlags1::DriverExecutesArray);
    } else {
      m_flags1.fetch_and(~BaseStmtFlags1::DriverExecutesArray);
    }
    // A new execution starts with every set unused (a single set too, once the application
    // gave the array); a continued one keeps what earlier sets reported.
    SQLUSMALLINT* const statuses = m_ipd->m_arrayStatusPtr;
    if (m_paramSetIndex == 0 && startParam == 0 && statuses != nullptr) {
      for (SQLULEN i = 0; i < sets; ++i) statuses[i] = SQL_PARAM_UNUSED;
    }
    const bool driverArray = (m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0;
    const bool columns = (m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0;
    if (!columns && sets > 1 && c.m_autocommit != 0 && !driverArray) {
      std::uint32_t behaviour = SQL_CB_PRESERVE;
      if (c.infoNumber(SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour) != NxSuccess) return NxFailure;
      if (behaviour == SQL_CB_DELETE) {
        if (switchAutocommit(0) != NxSuccess) return NxFailure;
        m_arrayCommit = kAutocommitSwitched;
        if (c.m_enlistment == BaseNotEnlisted) m_arrayCommit |= kCommitAtEnd;
        if (c.startTransactionIfNecessary() != NxSuccess) return endRunWithError();
      }
    }
  }

  // The later sets as columns for the driver, when it takes them so.
  BaseParamColumnPlan plan;
  // The thread's current list, read where the call's entrance installed the statement's.
  void** const slot = m_errorList.m_slotAddress;
  BaseSetCall call{
      slot != nullptr ? static_cast<NxErrorList*>(*slot) : NxErrorKeeper::currentList(), false};
  for (;;) {
    m_diagParamRow = static_cast<std::int32_t>(m_paramSetIndex);
    m_errorList.m_currentRow = &m_diagParamRow;
    if (m_ipd->m_rowsProcessedPtr != nullptr) *m_ipd->m_rowsProcessedPtr = m_paramSetIndex + 1;

    // A set the application marked SQL_PARAM_IGNORE is neither bound nor executed (such an
    // array never goes to the driver whole); its status stays unused.
    const bool ignored = !resuming && startParam == 0 && apd->m_arrayStatusPtr != nullptr &&
                         apd->m_arrayStatusPtr[m_paramSetIndex] == SQL_PARAM_IGNORE;
    const bool driverArray = (m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0;
    if (ignored) {
      if (++m_paramSetIndex >= sets) break;
      continue;
    }
    if (!resuming || resumeAt == kResumeKeys) {
      if (emulated && startParam == 0) {
        // Only the compilation of the key conditions is ever still executing.
        if (bindKeyValues(resuming) != NxSuccess) return endRunWithError();
        if (isOperationPending()) {
          m_errorList.m_currentRow = nullptr;
          if (resumePush(kResumeKeys) != NxSuccess) return endRunWithError();
          return NxSuccess;
        }
      }
      resuming = false;
      // The first set always goes through bindParam.
      if (driverArray && startParam == 0 && m_paramSetIndex != 0) {
        SQLULEN taken = 0;
        if (bindParamSetsAsColumns(sets, &plan, &taken) != NxSuccess) return endRunWithError();
        if (taken > 0) {
          m_paramSetIndex += taken;
          continue;
        }
      }
      if (bindParameterSet(startParam, sets, needData, &setPlan) != NxSuccess) {
        return endRunWithError();
      }
      if (*needData != 0) {
        m_errorList.m_currentRow = nullptr;
        if ((m_arrayCommit & kAutocommitSwitched) != 0) {
          m_arrayCommit = 0;
          if (switchAutocommit(1) != NxSuccess) return NxFailure;
        }
        return NxSuccess;
      }
    }
    resuming = false;
    startParam = 0;

    bool leave = false;
    if (runDriver(sets, &call, rowsAffected, &leave) != NxSuccess) {
      return endRunWithError((m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0 &&
                             m_paramSetIndex + 1 >= sets);
    }
    if (isOperationPending()) {
      m_errorList.m_currentRow = nullptr;
      if (resumePush(kResumeDriver) != NxSuccess) return endRunWithError();
      return NxSuccess;
    }
    if ((m_flags1.load() & BaseStmtFlags1::ExecuteAgain) != 0) {
      m_errorList.m_currentRow = nullptr;
      return NxSuccess;
    }
    if (leave) break;
    if (++m_paramSetIndex >= sets) break;
  }

  m_errorList.m_currentRow = nullptr;
  // Every set ignored: executed without touching anything.
  if (m_state == BaseStmtPrepared) executeFinalize();
  if ((m_arrayCommit & kAutocommitSwitched) != 0) {
    const bool commit = (m_arrayCommit & kCommitAtEnd) != 0;
    m_arrayCommit = 0;
    // Autocommit comes back as the application set it, also when the commit fails.
    NxStatus committed = NxSuccess;
    if (commit) {
      committed = c.endTransaction(0);
      if (committed == NxSuccess) c.m_flags1 &= ~BaseConnFlags1::LocalTransactionOpen;
    }
    if (switchAutocommit(1) != NxSuccess || committed != NxSuccess) return NxFailure;
  }

  const bool columns = (m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0;
  if ((c.m_workArounds & kWaPrepareAgainAfterCommit) != 0 && c.m_autocommit != 0 && !columns) {
    std::uint32_t behaviour = SQL_CB_PRESERVE;
    if (c.infoNumber(SQL_CURSOR_COMMIT_BEHAVIOR, &behaviour) != NxSuccess) return NxFailure;
    if (behaviour == SQL_CB_DELETE) {
      // The commit of every statement destroyed the plans of the connection's prepared
      // statements; only SQLExecute of a statement SQLPrepare prepared reads the mark.
      (void)c.forEachStatement(
          [](BaseStatement* statement, void*) {
            statement->m_flags1.fetch_or(BaseStmtFlags1::PrepareAgain);
            return NxSuccess;
          },
          nullptr, false);
    }
  }
  // A static result under the framework's static cursor is read into the cache now.
  if (columns && usesStaticCache() && cacheStaticRows() != NxSuccess) return NxFailure;
  *needData = 0;
  return NxSuccess;
}

SQLLEN BaseStatement::longDataLimit(SQLLEN bufferLength, SQLLEN length, SQLLEN* announced) const {
  const BaseConnection& c = *m_connection;
  // -100 - length never overflows for a length of -100 or less.
  *announced = -1;
  if (bufferLength != -1 && length <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
    *announced = SQL_LEN_DATA_AT_EXEC_OFFSET - length;
  }
  const auto connectionSize = static_cast<SQLLEN>(c.m_defaultLongDataBuffLen);
  if (*announced < 0) return connectionSize;
  if (*announced > connectionSize && connectionSize > 0 &&
      (c.m_flags1 & BaseConnFlags1::StreamedPutData) == 0) {
    return connectionSize;
  }
  return *announced;
}

bool BaseStatement::planParamSets(BaseParamSetPlan* plan, SQLULEN sets) {
  BaseAXD* apd = m_apd.load();
  if (sets < 2 || apd == nullptr || m_paramMarkers > BaseParamSetPlan::kMostParams) return false;
  for (std::uint16_t p = 1; p <= m_paramMarkers; ++p) {
    auto* parameter = m_ipd->param(static_cast<SQLSMALLINT>(p));
    auto* application = static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(p)));
    if (parameter == nullptr || application == nullptr) return false;
    describeEntry(&plan->columns[p - 1], &plan->entries[p - 1], parameter, *application,
                  apd->m_bindType, p, 0, true);
  }
  plan->entriesFilled = true;
  return true;
}

// Inline in execute, its only caller.
[[gnu::always_inline]] inline NxStatus BaseStatement::bindParameterSet(std::uint16_t startParam,
                                                                       SQLULEN sets,
                                                                       std::uint16_t* needData,
                                                                       BaseParamSetPlan* plan) {
  if (plan->state == BaseParamSetPlan::Unplanned) {
    plan->state =
        sets >= 2 && planParamSets(plan, sets) ? BaseParamSetPlan::Planned : BaseParamSetPlan::Out;
  }
  if (plan->state != BaseParamSetPlan::Planned) {
    return bindSetParameters<false>(startParam, sets, needData, plan);
  }
  // After a set bound whole, and at the only set of an execution whose descriptions are those
  // its last execution bound, the driver may take the leading plain parameters of the set at
  // once; the parameters after them go to bindParam.
  constexpr std::uint32_t kOwnParameters =
      BaseStmtFlags1::ReturnValueMarker | BaseStmtFlags1::PositionedEmulation;
  if (startParam != 0 || m_textualBinding != nullptr || (m_flags1.load() & kOwnParameters) != 0) {
    return bindSetParameters<true>(startParam, sets, needData, plan);
  }
  std::uint16_t count = plan->rowParams;
  const bool single = count == 0 && plan->descriptionsKept;
  if (single) count = plan->singlePlain;
  if (count > 0) {
    std::uint16_t taken = 0;
    bindParamRow(plan->columns, count, m_paramSetIndex, &taken);
    if (taken > count) taken = count;
    if (single) {
      // What the binding of a parameter of a type that is not long sets. Its description needs
      // no keeping: it is the one the last execution kept.
      for (std::uint16_t i = 0; i < taken; ++i) plan->columns[i].parameter->m_maxDriverLength = 0;
    }
    if (taken >= m_paramMarkers) return NxSuccess;
    startParam = taken;
  }
  return bindSetParameters<true>(startParam, sets, needData, plan);
}

template <bool planned>
NxStatus BaseStatement::bindSetParameters(std::uint16_t startParam, SQLULEN sets,
                                          std::uint16_t* needData, BaseParamSetPlan* plan) {
  BaseConnection& c = *m_connection;
  BaseAXD* apd = m_apd.load();
  const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
  if constexpr (planned) {
    // A single set's plan from the check of its bindings holds the columns only.
    if (!plan->entriesFilled) {
      for (std::uint16_t i = 0; i < m_paramMarkers; ++i) {
        fillEntry(&plan->entries[i], plan->columns[i]);
      }
      plan->entriesFilled = true;
    }
  }

  for (std::uint32_t p = static_cast<std::uint32_t>(startParam) + 1; p <= m_paramMarkers; ++p) {
    const auto number = static_cast<std::uint16_t>(p);
    BaseIPDRecord* parameter = nullptr;
    BaseAXDRecord* application = nullptr;
    void* data = nullptr;
    const SQLLEN* indicator = nullptr;
    const SQLLEN* octetLength = nullptr;
    SQLLEN bufferLength = 0;
    // The C type the parameter's getCType gives: the APD record's, its SQL type's default for
    // SQL_C_DEFAULT.
    SQLSMALLINT cType = SQL_C_DEFAULT;
    bool output = false;
    bool longType = false;
    bool textCType = false;
    if constexpr (planned) {
      // The addresses of set 0, moved to the current set.
      const BaseParamSetPlan::Entry& entry = plan->entries[p - 1];
      const BaseParamColumn& column = plan->columns[p - 1];
      const auto row = static_cast<SQLLEN>(m_paramSetIndex);
      parameter = column.parameter;
      application = entry.application;
      if (column.data != nullptr) {
        data = const_cast<std::uint8_t*>(column.data) + row * column.dataStride;
      }
      if (column.indicator != nullptr) {
        indicator =
            reinterpret_cast<const SQLLEN*>(column.indicator + row * column.indicatorStride);
      }
      if (column.octetLength != nullptr) {
        octetLength =
            reinterpret_cast<const SQLLEN*>(column.octetLength + row * column.lengthStride);
      }
      bufferLength = column.bufferLength;
      cType = column.cType;
      output = entry.output;
      longType = entry.longType;
      textCType = entry.textCType;
    } else {
      (void)plan;
      parameter = m_ipd->param(static_cast<SQLSMALLINT>(p));
      application = static_cast<BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(p)));
      if (parameter == nullptr || application == nullptr) {
        addOdbcError(kStateNotBound, kMsgNotBound) << std::uint32_t{p};
        return NxFailure;
      }
      const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, m_paramSetIndex);
      data = at.data;
      indicator = at.indicator;
      octetLength = at.octetLength;
      bufferLength = application->m_octetLength;
      cType = application->m_conciseType != SQL_C_DEFAULT ? application->m_conciseType
                                                          : parameter->getCType();
      output = parameter->m_effectiveParamType == SQL_PARAM_OUTPUT;
      longType = isLongType(parameter->m_type);
      textCType = isTextOrBinaryCType(cType);
    }

    SQLLEN length = SQL_NTS;
    if (indicator != nullptr && *indicator == SQL_NULL_DATA) {
      length = SQL_NULL_DATA;
    } else if (octetLength != nullptr) {
      length = *octetLength;
    }
    const bool isDefault = length == SQL_DEFAULT_PARAM;
    if (isDefault && (c.m_flags1 & BaseConnFlags1::DefaultParameters) == 0) {
      addOdbcError(kStateNotCapable, kMsgNoDefaultParams);
      return NxFailure;
    }
    if (parameter->m_effectiveParamType == SQL_PARAM_INPUT && !isDefault &&
        (parameter->m_ipdFlags & BaseIPDRecord::BindingChecked) == 0) {
      if (checkParamBinding(number, true) != NxSuccess) return NxFailure;
      // The check gives a fixed-size C type its buffer length: the later sets lie by it.
      if constexpr (planned) {
        describeEntry(&plan->columns[p - 1], &plan->entries[p - 1], parameter, *application,
                      apd->m_bindType, number, 0, true);
      }
    }
    if (sets >= 2 && data != nullptr && bufferLength == -1) {
      addOdbcError(kStateNotBound, kMsgArrayWithoutLength) << std::uint32_t{p};
      return NxFailure;
    }

    if (!output && (length == SQL_DATA_AT_EXEC || length <= SQL_LEN_DATA_AT_EXEC_OFFSET)) {
      if (longType) {
        SQLLEN announced = -1;
        parameter->m_longDataLimit = longDataLimit(bufferLength, length, &announced);
        if (announced >= 0) parameter->m_length = static_cast<SQLULEN>(announced);
      }
      keepDescription(parameter);
      m_state = BaseStmtNeedData;
      m_needDataParam = number;
      *needData = 1;
      return NxSuccess;
    }

    if (data == nullptr && !output && length != SQL_NULL_DATA && !isDefault) {
      addOdbcError(kStateNotBound, kMsgNotBound) << std::uint32_t{p};
      return NxFailure;
    }
    if (length < 0 && length != SQL_NULL_DATA && !isDefault && !output && textCType) {
      if (length != SQL_NTS) {
        addOdbcError(kStateBadLength, kMsgBadLength) << std::uint32_t{p};
        return NxFailure;
      }
      length = BaseTerminatedLength(data, cType, bufferLength);
    }

    parameter->m_maxDriverLength = 0;
    if (longType) {
      if (output) {
        parameter->m_maxDriverLength = bufferLength;
      } else if (parameter->m_effectiveParamType == SQL_PARAM_INPUT_OUTPUT) {
        // The value coming back may fill the buffer, the one going in may be longer.
        parameter->m_maxDriverLength = length > bufferLength ? length : bufferLength;
      } else if (textCType) {
        parameter->m_maxDriverLength = length;
      } else {
        parameter->m_maxDriverLength = 100;
      }
    }

    if (!(returnValue && p == 1)) {
      const auto driverNumber = static_cast<std::uint16_t>(returnValue ? p - 1 : p);
      m_paramRowBound = true;
      m_paramRowRecord = parameter;
      m_paramRowCType = cType;
      const NxStatus bound = bindParam(driverNumber, data, length, ParamBindWhole);
      m_paramRowBound = false;
      if (bound != NxSuccess) {
        delete m_textualBinding;
        m_textualBinding = nullptr;
        m_text.unInitialize();
        appendToLast(kMsgNotBindable) << std::uint32_t{p};
        return NxFailure;
      }
    }
    keepDescription(parameter);
  }

  if ((m_flags1.load() & BaseStmtFlags1::PositionedEmulation) != 0 && m_extraParams[1] != nullptr) {
    const std::uint32_t markers = m_paramMarkers - (returnValue ? 1u : 0u);
    BaseCofC* extra = m_extraParams[1];
    for (SQLSMALLINT i = 0; i <= extra->highestRecord(); ++i) {
      auto* key = extra->key(i);
      if (key == nullptr) continue;
      const auto driverNumber =
          static_cast<std::uint16_t>(markers + static_cast<std::uint32_t>(i) + 1);
      if (bindParam(driverNumber, key->getParamBuf(), *key->getParamLen(), ParamBindWhole) !=
          NxSuccess) {
        appendToLast(kMsgNotBindable) << std::uint32_t{driverNumber};
        return NxFailure;
      }
    }
  }
  delete m_textualBinding;
  m_textualBinding = nullptr;
  if constexpr (planned) {
    if (plan->rowParams == 0) {
      while (plan->rowParams < m_paramMarkers && plan->entries[plan->rowParams].plain) {
        ++plan->rowParams;
      }
    }
  }
  return NxSuccess;
}

// Inline in execute, its only caller.
[[gnu::always_inline]] inline NxStatus BaseStatement::runDriver(SQLULEN sets, BaseSetCall* call,
                                                                std::uint16_t* rowsAffected,
                                                                bool* leave) {
  NxErrorList* const list = call->list;
  const bool driverArray = (m_flags1.load() & BaseStmtFlags1::DriverExecutesArray) != 0;
  // A driver that takes the whole array executes it with the last set's values bound.
  if (driverArray && m_paramSetIndex + 1 < sets) return NxSuccess;

  const std::uint32_t before = list != nullptr ? list->count() : 0;
  const NxStatus executed = executePreparedStmt();
  if (executed == NxSuccess && isOperationPending()) return NxSuccess;

  // Values come in pieces only while the call waits for them: after the call's first set
  // there is nothing left to free.
  if (m_ipd != nullptr && !call->collectionsFreed && m_paramPieces) {
    call->collectionsFreed = true;
    m_paramPieces = false;
    for (SQLSMALLINT n = 0; n <= m_ipd->highestRecord(); ++n) {
      BaseIPDRecord* parameter = m_ipd->param(n);
      if (parameter != nullptr &&
          (parameter->m_collectionBuffer != nullptr || parameter->m_collectionSize != 0 ||
           parameter->m_collectedLength != 0)) {
        parameter->freeCollection();
      }
    }
  }
  delete m_textualBinding;
  m_textualBinding = nullptr;
  if (m_text.text() != nullptr || m_text.length() != 0 || m_text.capacity() != 0) {
    m_text.unInitialize();
  }

  // A driver that ran a whole array of several sets wrote their statuses itself.
  if ((!driverArray || sets == 1) && m_ipd->m_arrayStatusPtr != nullptr) {
    const std::uint32_t after = list != nullptr ? list->count() : 0;
    m_ipd->m_arrayStatusPtr[m_paramSetIndex] = executed != NxSuccess ? SQL_PARAM_ERROR
                                               : after != before     ? SQL_PARAM_SUCCESS_WITH_INFO
                                                                     : SQL_PARAM_SUCCESS;
  }
  if (executed != NxSuccess) return NxFailure;
  if ((m_flags1.load() & BaseStmtFlags1::ExecuteAgain) != 0) return NxSuccess;

  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0) {
    applyDefaultPrecisions();
  }
  executeFinalize();
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) != 0 && m_numResultCols > 0) {
    if (generateCursorName() != NxSuccess) return NxFailure;
    // A result set ends the run: the sets after the first are not executed.
    *leave = true;
    return NxSuccess;
  }

  SQLLEN n = 0;
  if (rowCount(&n) != NxSuccess) return NxFailure;
  // Once unknown, the sum stays unknown.
  if (m_rowCountSum != -1) {
    if (n == -1 || static_cast<std::int64_t>(m_rowCountSum) + n > kMaxRowCount || n < -1) {
      m_rowCountSum = -1;
    } else {
      m_rowCountSum += n;
    }
  }
  if (n != 0 && rowsAffected != nullptr) *rowsAffected = 1;
  if ((m_flags1.load() & BaseStmtFlags1::PositionedEmulation) != 0) {
    if (n > 1) {
      addOdbcWarning(isOdbc2() ? kStateManyRowsTouched2 : kStateCursorConflict,
                     kMsgManyRowsTouched);
    } else if (n == 0) {
      addOdbcWarning(isOdbc2() ? kStateNoRowsTouched2 : kStateCursorConflict, kMsgNoRowsTouched);
    }
  }
  return NxSuccess;
}

NxStatus BaseStatement::bindKeyValues(bool compileOnly) {
  BaseCofC* keys = m_extraParams[0];
  BaseStatement* cursor = m_cursorStatement.load();
  auto* text = m_preparedText;
  if (keys == nullptr || text == nullptr) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  const bool first = (m_flags2 & BaseStmtFlags2::CaptureParamDescriptions) != 0;

  if (!compileOnly) {
    if (cursor == nullptr) {
      addOdbcError(kStateInvalidCursorState, kMsgCursorNotOnRow);
      return NxFailure;
    }
    bool change = false;
    std::uint32_t nulls = 0;
    const SQLSMALLINT count = static_cast<SQLSMALLINT>(keys->highestRecord() + 1);
    for (SQLSMALLINT i = 0; i < count; ++i) {
      auto* key = dynamic_cast<BaseCofCRecord*>(keys->record(i));
      if (key == nullptr) continue;
      const SQLLEN bytes = key->m_cType == SQL_C_WCHAR ? 2 * key->m_bufferSize : key->m_bufferSize;
      if (key->m_value == nullptr) {
        key->m_value = ramAllocZ(static_cast<std::size_t>(bytes > 0 ? bytes : 1));
        if (key->m_value == nullptr) {
          NxErrorKeeper::addMemoryError();
          return NxFailure;
        }
      }
      BaseOutString out(key->m_value, bytes);
      out.m_lengthLen = &key->m_valueLength;
      // The cursor's own piecewise reading goes on where it stood after this read.
      const BasePieceState piece = cursor->m_piece;
      const std::uint16_t lastColumn = cursor->m_lastReadColumn;
      cursor->m_piece.reset();
      // A framework static cursor holds its rows itself; the driver is at the result's end.
      const NxStatus read = cursor->usesStaticCache()
                                ? cursor->getStaticData(key->m_sourceColumn, key->m_cType, &out)
                                : cursor->getData(key->m_sourceColumn, key->m_cType, &out);
      cursor->m_piece = piece;
      cursor->m_lastReadColumn = lastColumn;
      if (read != NxSuccess) {
        appendToLast(kMsgKeyUnreadable) << std::uint32_t{key->m_sourceColumn};
        return NxFailure;
      }
      const bool null = key->m_valueLength == SQL_NULL_DATA;
      if (!null && escapeLikeKey(*key) != NxSuccess) return NxFailure;
      if (null != ((key->m_cofcFlags & BaseCofCRecord::IsNull) != 0)) change = true;
      if (null) ++nulls;
    }

    if (change) {
      if (!first && dropPreparedPlan() != NxSuccess) return NxFailure;
      const std::uint32_t markers =
          m_paramMarkers - ((m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0 ? 1u : 0u);
      while (text->m_markers.count() > markers) {
        text->m_markers.deleteAtIndex(text->m_markers.count() - 1);
      }
    }

    if (m_extraParams[1] != m_extraParams[0]) delete m_extraParams[1];
    m_extraParams[1] = keys;
    if (nulls != 0) {
      BaseCofC* extra = nullptr;
      if (allocCofC(&extra) != NxSuccess) return NxFailure;
      m_extraParams[1] = extra;
      SQLSMALLINT at = 0;
      for (SQLSMALLINT i = 0; i < count; ++i) {
        auto* key = dynamic_cast<BaseCofCRecord*>(keys->record(i));
        if (key == nullptr || key->m_valueLength == SQL_NULL_DATA) continue;
        if (extra->setCount(at) != NxSuccess) return NxFailure;
        if (extra->record(at)->copy(*key) != NxSuccess) return NxFailure;
        ++at;
      }
      if (extra->setTrueCount(at) != NxSuccess) return NxFailure;
    }

    if (change) {
      for (SQLSMALLINT i = 0; i < count; ++i) {
        auto* key = dynamic_cast<BaseCofCRecord*>(keys->record(i));
        if (key == nullptr) continue;
        const bool null = key->m_valueLength == SQL_NULL_DATA;
        const bool marked = (key->m_cofcFlags & BaseCofCRecord::IsNull) != 0;
        if (null != marked) {
          if (writeKeyCondition(text, *key, null) != NxSuccess) return NxFailure;
          key->m_cofcFlags ^= BaseCofCRecord::IsNull;
        }
        if (!null && text->m_markers.addAtIndex(key->m_operatorPosition + 6,
                                                text->m_markers.count()) != NxSuccess) {
          NxErrorKeeper::addMemoryError();
          return NxFailure;
        }
      }
    } else if (!first) {
      return NxSuccess;
    }
  }

  if (prepareCompile(text) != NxSuccess) return NxFailure;
  if (!isOperationPending()) {
    m_state = BaseStmtPrepared;
    m_flags2 |= BaseStmtFlags2::CaptureParamDescriptions;
  }
  return NxSuccess;
}
