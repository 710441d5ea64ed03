// The statement class of the test driver: every driver hook records its call and answers as
// the test scripted it.
//
// A script says what the statement's result is (columns, rows, row count) and how hooks behave:
// the n-th call of a hook fails (posting a native error with code 9999), or a hook reports
// "still executing" for its next k calls (it sets the operation-pending flag and returns
// success, doing nothing else; the next call does the work and clears the flag).
//
// A script is given in C++ (script()) or, through the Driver Manager, as text in the private
// statement attribute kScriptAttribute (set with SQLSetStmtAttr):
//   columns=NAME:TYPE[:LENGTH[:PRECISION[:SCALE]]],...  the result's columns
//   rows=v1|v2,v1|v2                                   rows, values by column; ~ is NULL
//   rowcount=N                                         what rowCount answers
//   rowcounts=N|N|...                                  rowCount's answers in turn (then rowcount)
//   array=1                                            the driver executes parameter arrays
//   fail=HOOK@N                                        the N-th call of HOOK fails
//   pending=HOOK*K                                     HOOK is still executing K times
//   needdata=P,...                                     the execution stops at these parameters
//   textual=1                                          bindParam writes values into the text
// clauses separated by ';', e.g. "columns=ID:4,NAME:12:20;rows=1|a,2|b;fail=fetchRow@3".
//
// Hooks scripted: prepareCompile, executePreparedStmt, fetchRow, getData, rowCount, bindParam,
// moreResults, determineParamArray, calcNumResultCols, setToPreparedState, setToAllocatedState,
// unbindParams, unbindFlds, paramDescriptionChanged,
// cancelAsyncOp, driverStandardEntrance, driverStandardExit, unlockRandomRow, fetchRandomRow
// ("(lock)" added to the name when a lock is asked for), executeTables, executeColumns and the
// other catalog hooks (they run the script's rows as their query), and execute when
// the script names parameters that need data (cancelServerOp only records).
//
// bindParam keeps every value it is handed (bound); with textual=1 it writes whole values into
// the statement text through textualBindParam. With needdata, execute stands in for the
// framework's execution of parameter sets: execute(n) stops at the first listed parameter
// above n (state 2, that parameter needing data) and otherwise ends in state 5.
// The log and the counters may be read from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/basecatalog_tables.h"
#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "hook_recorder.h"

struct TestColumn {
  std::string name;
  SQLSMALLINT type = SQL_VARCHAR;
  SQLULEN length = 0;
  SQLSMALLINT precision = 0;
  SQLSMALLINT scale = 0;
  SQLSMALLINT nullable = SQL_NULLABLE;
  // What the driver tells of a column of the base table: its name there, whether it is a key
  // column of the row (marked for WHERE CURRENT OF emulations) and how it can be searched.
  std::string baseName = {};
  bool key = false;
  SQLSMALLINT searchable = 0;
  SQLSMALLINT updatable = SQL_ATTR_READONLY;
};

// One call of bindParam (see TestStatement::bound).
struct TestBoundValue {
  std::uint16_t parameter = 0;
  SQLULEN set = 0;
  const void* data = nullptr;
  SQLLEN length = 0;
  ParamBindChunkType chunk = ParamBindWhole;
  std::string bytes;
  const void* accessorData = nullptr;
  bool column = false;  // handed over by bindParamColumns
  bool row = false;     // handed over by bindParamRow
};

// One call of bindParamRow (see TestStatement::rowCalls): the set, and each column handed over
// with its C type, addresses and buffer length.
struct TestRowCall {
  SQLULEN set = 0;
  std::vector<BaseParamColumn> columns;
};

struct TestScript {
  std::vector<TestColumn> columns;
  std::vector<std::vector<std::optional<std::string>>> rows;
  SQLLEN rowCount = -1;
  // rowCount's answers in turn (each used once) before rowCount takes over.
  std::vector<SQLLEN> rowCounts;
  // determineParamArray's answer: the driver takes a whole parameter array at once.
  bool driverArray = false;
  // bindParamColumns takes the sets it is handed (each value kept in `bound`, marked as a
  // column's), up to the first of columnStops or the first set a value cannot go alone.
  bool columnPath = false;
  std::vector<SQLULEN> columnStops;
  // bindParamRow, when set, records its call and takes the leading parameters it is handed, at
  // most rowTake of them, up to the first value that cannot go without bindParam (each kept in
  // `bound`, marked as a row's).
  std::optional<std::uint16_t> rowTake;
  // The further results moreResults finds.
  int moreResults = 0;
  std::map<std::string, int> failAt;    // hook -> the call number that fails
  std::map<std::string, int> pending;   // hook -> calls still to report "still executing"
  std::vector<std::uint16_t> needData;  // parameters the scripted execution stops at, ascending
  bool textual = false;
  // A long result made on demand instead of `rows`: `generatedRows` rows whose cells
  // generator(row, column) gives (both from 1).
  std::size_t generatedRows = 0;
  std::function<std::optional<std::string>(std::size_t, std::size_t)> generator;
  // Rows (from 1) that fetchRandomRow reports deleted since they were fetched.
  std::vector<std::size_t> deletedRows;

  std::size_t rowTotal() const { return generator ? generatedRows : rows.size(); }
  std::size_t columnsIn(std::size_t row) const {
    return generator ? columns.size() : rows[row - 1].size();
  }
  std::optional<std::string> cell(std::size_t row, std::size_t column) const {
    return generator ? generator(row, column) : rows[row - 1][column - 1];
  }

  // Reads the text form; false on a clause it does not know.
  bool parse(const std::string& text) {
    std::stringstream clauses(text);
    std::string clause;
    while (std::getline(clauses, clause, ';')) {
      if (clause.empty()) continue;
      const std::size_t equals = clause.find('=');
      if (equals == std::string::npos) return false;
      const std::string key = clause.substr(0, equals);
      const std::string value = clause.substr(equals + 1);
      if (key == "columns") {
        for (const std::string& item : split(value, ',')) {
          std::vector<std::string> parts = split(item, ':');
          TestColumn column;
          column.name = parts[0];
          if (parts.size() > 1) column.type = static_cast<SQLSMALLINT>(std::atoi(parts[1].c_str()));
          if (parts.size() > 2) column.length = std::strtoull(parts[2].c_str(), nullptr, 10);
          if (parts.size() > 3)
            column.precision = static_cast<SQLSMALLINT>(std::atoi(parts[3].c_str()));
          if (parts.size() > 4)
            column.scale = static_cast<SQLSMALLINT>(std::atoi(parts[4].c_str()));
          columns.push_back(column);
        }
      } else if (key == "rows") {
        for (const std::string& item : split(value, ',')) {
          std::vector<std::optional<std::string>> row;
          for (const std::string& cell : split(item, '|')) {
            row.push_back(cell == "~" ? std::nullopt : std::optional<std::string>(cell));
          }
          rows.push_back(row);
        }
      } else if (key == "needdata") {
        for (const std::string& item : split(value, ',')) {
          needData.push_back(static_cast<std::uint16_t>(std::atoi(item.c_str())));
        }
      } else if (key == "textual") {
        textual = value == "1";
      } else if (key == "rowcount") {
        rowCount = std::atoll(value.c_str());
      } else if (key == "rowcounts") {
        for (const std::string& item : split(value, '|'))
          rowCounts.push_back(std::atoll(item.c_str()));
      } else if (key == "array") {
        driverArray = value == "1";
      } else if (key == "fail" || key == "pending") {
        const std::size_t mark = value.find(key == "fail" ? '@' : '*');
        if (mark == std::string::npos) return false;
        (key == "fail" ? failAt : pending)[value.substr(0, mark)] =
            std::atoi(value.substr(mark + 1).c_str());
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  static std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator)) parts.push_back(part);
    return parts;
  }
};

class TestStatement : public BaseStatement, public HookRecorder {
 public:
  // The private statement attribute that takes a script's text.
  static constexpr SQLINTEGER kScriptAttribute = 16385;
  // The native code of a scripted failure.
  static constexpr std::int32_t kFailureCode = 9999;

  explicit TestStatement(BaseConnection* connection, std::atomic<int>* destroyed = nullptr)
      : BaseStatement(connection), m_destroyed(destroyed) {}
  ~TestStatement() override {
    if (m_destroyed != nullptr) ++*m_destroyed;
  }

  // The script; change it between calls.
  TestScript& script() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_script;
  }
  // The hooks' calls are counted with pending answers; a pending answer is logged as
  // "hook:pending".

  // The row fetchRow reached (from 1; 0 before the first).
  std::size_t currentRow() const { return m_row; }

  // Records the text the driver was given; refuses, after the scripted answers, a text that
  // holds refuseText.
  NxStatus prepareCompile(BaseSqlString* text) override {
    const std::string seen = text != nullptr && text->text() != nullptr
                                 ? std::string(text->text(), text->length())
                                 : std::string();
    NxStatus status = step("prepareCompile");
    if (status != NxSuccess || isOperationPending()) return status;
    compiled.push_back(seen);
    if (!refuseText.empty() && seen.find(refuseText) != std::string::npos) {
      addNativeError(60, kFailureCode, "text refused");
      return NxFailure;
    }
    return NxSuccess;
  }
  // The texts prepareCompile completed, in order, and the part of a text it refuses.
  std::vector<std::string> compiled;
  std::string refuseText;
  // A script with columns describes its result when executed; executeAgain makes the
  // framework prepare and execute again once.
  NxStatus executePreparedStmt() override {
    NxStatus status = step("executePreparedStmt");
    if (status != NxSuccess || isOperationPending()) return status;
    m_row = 0;
    if (executeAgain) {
      executeAgain = false;
      m_flags1.fetch_or(BaseStmtFlags1::ExecuteAgain);
    }
    if (!m_script.columns.empty() && (m_flags2 & BaseStmtFlags2::ResultDescribed) == 0) {
      return calcNumResultCols();
    }
    return NxSuccess;
  }
  bool executeAgain = false;
  NxStatus fetchRow(std::uint16_t* noRow) override {
    NxStatus status = step("fetchRow");
    if (status != NxSuccess || isOperationPending()) return status;
    *noRow = m_row >= m_script.rowTotal() ? 1 : 0;
    if (*noRow == 0) ++m_row;
    return NxSuccess;
  }
  // A scrollable result: positions on `row` (status 3 beyond the rows); the driver's rows are
  // the script's.
  NxStatus fetchRandomRow(SQLULEN row, std::uint16_t* status, std::uint16_t lock) override {
    NxStatus result = step(lock != 0 ? "fetchRandomRow(lock)" : "fetchRandomRow");
    if (result != NxSuccess || isOperationPending()) return result;
    if (row == 0 || row > m_script.rowTotal()) {
      *status = 3;
    } else if (std::find(m_script.deletedRows.begin(), m_script.deletedRows.end(), row) !=
               m_script.deletedRows.end()) {
      *status = 1;
    } else {
      *status = 0;
      m_row = row;
    }
    return NxSuccess;
  }
  // The row's text value, converted into the C type asked for.
  NxStatus getData(std::uint16_t column, SQLSMALLINT cType, BaseOutString* out) override {
    NxStatus status = step("getData");
    if (status != NxSuccess || isOperationPending()) return status;
    if (m_row == 0 || m_row > m_script.rowTotal() || column == 0 ||
        column > m_script.columnsIn(m_row)) {
      addOdbcError(19);
      return NxFailure;
    }
    // A new column or row is read from its start.
    if (column != m_lastReadColumn || m_row != m_pieceRow) {
      m_piece.reset();
      m_lastReadColumn = column;
      m_pieceRow = m_row;
    }
    const std::optional<std::string> value = m_script.cell(m_row, column);
    if (!value.has_value()) {
      return convertInternalToC(column, cType, out, nullptr, SQL_NULL_DATA, IT_TEXT, true);
    }
    return convertInternalToC(column, cType, out, value->data(), static_cast<SQLLEN>(value->size()),
                              IT_TEXT, true);
  }
  // The catalog hooks: the script's rows (or the hook's own, below) become the dictionary
  // query's rows, in the layout of the catalog result's declared columns. executeTables records
  // the type list it was given and, in the table-type enumeration, sets the head's type mask to
  // tableTypesMask when that is not 0.
  NxStatus executeTables(BaseInString* tableTypes) override {
    NxStatus status = step("executeTables");
    if (status != NxSuccess || isOperationPending()) return status;
    tableTypesSeen =
        tableTypes != nullptr && tableTypes->m_appText != nullptr
            ? std::optional<std::string>(std::string(tableTypes->text(), tableTypes->length()))
            : std::nullopt;
    if (tablesRows.has_value()) m_script.rows = *tablesRows;
    auto* head = dynamic_cast<BaseTablesInfo*>(m_catalogInfo);
    if (tableTypesMask != 0 && head != nullptr && head->m_mode == BaseTablesTypes) {
      head->m_typeMask = tableTypesMask;
    }
    m_row = 0;
    return NxSuccess;
  }
  NxStatus executeColumns() override {
    NxStatus status = step("executeColumns");
    if (status != NxSuccess || isOperationPending()) return status;
    if (columnsRows.has_value()) m_script.rows = *columnsRows;
    m_row = 0;
    return NxSuccess;
  }
  // The other catalog hooks serve catalogRows (when set) as their query's rows; getTypeInfo
  // records the type it was asked for, executeStatistics its flag; executeSpecial runs a query
  // only when specialRuns (else it answers that it ran none).
  NxStatus serveCatalogRows(const std::string& hook) {
    NxStatus status = step(hook);
    if (status != NxSuccess || isOperationPending()) return status;
    if (catalogRows.has_value()) m_script.rows = *catalogRows;
    m_row = 0;
    return NxSuccess;
  }
  NxStatus executePrimary() override { return serveCatalogRows("executePrimary"); }
  NxStatus executeForeign() override { return serveCatalogRows("executeForeign"); }
  NxStatus executeTablePriv() override { return serveCatalogRows("executeTablePriv"); }
  NxStatus executeColPriv() override { return serveCatalogRows("executeColPriv"); }
  NxStatus executeProcedures() override { return serveCatalogRows("executeProcedures"); }
  NxStatus executeProcCols() override { return serveCatalogRows("executeProcCols"); }
  NxStatus getTypeInfo(SQLSMALLINT sqlType) override {
    typeInfoAsked = sqlType;
    return serveCatalogRows("getTypeInfo");
  }
  NxStatus executeStatistics(std::uint16_t nested) override {
    statisticsNested = nested;
    if (statisticsRows.has_value()) catalogRows = statisticsRows;
    return serveCatalogRows("executeStatistics");
  }
  NxStatus executeSpecial(std::uint16_t* noRows) override {
    *noRows = specialRuns ? 0 : 1;
    if (!specialRuns) return step("executeSpecial");
    return serveCatalogRows("executeSpecial");
  }
  std::optional<SQLSMALLINT> typeInfoAsked;
  std::optional<std::uint16_t> statisticsNested;
  bool specialRuns = false;
  // Rows that executeTables and executeColumns serve instead of the script's rows.
  using Rows = std::vector<std::vector<std::optional<std::string>>>;
  std::optional<Rows> tablesRows;
  std::optional<Rows> columnsRows;
  std::optional<Rows> catalogRows;
  std::optional<Rows> statisticsRows;
  std::optional<std::string> tableTypesSeen;
  std::uint32_t tableTypesMask = 0;
  NxStatus rowCount(SQLLEN* count) override {
    NxStatus status = step("rowCount");
    if (status != NxSuccess) return status;
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_script.rowCounts.empty()) {
      *count = m_script.rowCounts.front();
      m_script.rowCounts.erase(m_script.rowCounts.begin());
    } else {
      *count = m_script.rowCount;
    }
    return NxSuccess;
  }
  // Every value bindParam received, in order: the driver's parameter number, the set being
  // executed, the address and length as handed over, the piece, the value's bytes (when there is
  // an address and a positive length) and the data pointer the IPD record's accessor gives.
  std::vector<TestBoundValue> bound;
  NxStatus bindParam(std::uint16_t parameter, const void* data, SQLLEN length,
                     ParamBindChunkType chunk) override {
    NxStatus status = step("bindParam");
    if (status != NxSuccess) return status;
    TestBoundValue value{parameter, m_paramSetIndex, data, length, chunk, {}, nullptr};
    if (data != nullptr && length > 0) {
      value.bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(length));
    }
    if (BaseIPDRecord* record = getBoundRecord(parameter))
      value.accessorData = record->getParamBuf();
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      bound.push_back(value);
    }
    if (m_script.textual && chunk == ParamBindWhole)
      status = textualBindParam(parameter, data, length);
    return status;
  }
  // Every paramDescriptionChanged call: the parameter's number and the description before.
  struct ChangedDescription {
    SQLSMALLINT number;
    BaseIPDRecord::SavedDescription before;
  };
  std::vector<ChangedDescription> changedDescriptions;
  NxStatus paramDescriptionChanged(const BaseIPDRecord& parameter,
                                   const BaseIPDRecord::SavedDescription& before) override {
    const NxStatus status = step("paramDescriptionChanged");
    std::lock_guard<std::mutex> guard(m_mutex);
    changedDescriptions.push_back({parameter.m_paramNumber, before});
    return status;
  }
  NxStatus bindParamColumns(const BaseParamColumn* columns, std::uint16_t count, SQLULEN first,
                            SQLULEN end, SQLULEN* taken) override {
    *taken = 0;
    if (!m_script.columnPath) return NxSuccess;
    NxStatus status = step("bindParamColumns " + std::to_string(first) + "-" + std::to_string(end));
    if (status != NxSuccess) return status;
    SQLULEN limit = end;
    for (SQLULEN stop : m_script.columnStops) {
      if (stop >= first && stop < limit) limit = stop;
    }
    std::vector<TestBoundValue> values;
    for (SQLULEN set = first; set < limit; ++set) {
      for (std::uint16_t i = 0; i < count && set < limit; ++i) {
        TestBoundValue value{columns[i].number, set, nullptr, 0, ParamBindWhole, {}, nullptr, true};
        if (!columns[i].valueAt(set, &value.data, &value.length)) {
          limit = set;
          break;
        }
        if (value.data != nullptr && value.length > 0) {
          value.bytes.assign(static_cast<const char*>(value.data),
                             static_cast<std::size_t>(value.length));
        }
        values.push_back(value);
      }
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    for (const TestBoundValue& value : values) {
      if (value.set < limit) bound.push_back(value);
    }
    *taken = limit - first;
    return NxSuccess;
  }
  std::vector<TestRowCall> rowCalls;
  void bindParamRow(const BaseParamColumn* columns, std::uint16_t count, SQLULEN set,
                    std::uint16_t* taken) override {
    *taken = 0;
    if (!m_script.rowTake) return;
    record("bindParamRow");
    std::lock_guard<std::mutex> guard(m_mutex);
    rowCalls.push_back({set, std::vector<BaseParamColumn>(columns, columns + count)});
    std::uint16_t n = 0;
    for (; n < count && n < *m_script.rowTake; ++n) {
      TestBoundValue value{columns[n].number, set, nullptr, 0, ParamBindWhole, {}, nullptr};
      value.row = true;
      if (!columns[n].valueAt(set, &value.data, &value.length)) break;
      if (value.data != nullptr && value.length > 0) {
        value.bytes.assign(static_cast<const char*>(value.data),
                           static_cast<std::size_t>(value.length));
      }
      bound.push_back(value);
    }
    *taken = n;
  }
  // The positioned operations: setPosition answers setPositionAnswer (2: not handled); the
  // row-modification hooks are scripted, and updateColumn keeps what it was handed.
  std::uint16_t setPositionAnswer = 2;
  std::uint16_t setPosition(std::uint16_t, std::uint16_t, std::uint16_t) override {
    record("setPosition");
    return setPositionAnswer;
  }
  struct Column {
    std::uint16_t column;
    bool null;
    std::string bytes;
  };
  std::vector<Column> columnsHanded;
  NxStatus updateColumn(std::uint16_t column, const BaseDataValue* value) override {
    NxStatus status = step("updateColumn");
    if (status != NxSuccess) return status;
    Column handed{column, value->m_null, {}};
    if (!value->m_null) {
      handed.bytes.assign(static_cast<const char*>(value->m_value),
                          static_cast<std::size_t>(value->m_length));
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    columnsHanded.push_back(handed);
    return NxSuccess;
  }
  NxStatus prepareForUpdate() override { return step("prepareForUpdate"); }
  NxStatus prepareForInsert() override { return step("prepareForInsert"); }
  NxStatus updateRow() override { return step("updateRow"); }
  NxStatus insertRow() override { return step("insertRow"); }
  NxStatus deleteRow() override { return step("deleteRow"); }
  NxStatus abortRowModification() override { return step("abortRowModification"); }
  std::uint32_t determineParamArray() override {
    record("determineParamArray");
    return m_script.driverArray ? 1 : 0;
  }
  NxStatus moreResults(std::uint16_t* noMore) override {
    NxStatus status = step("moreResults");
    if (status != NxSuccess || isOperationPending()) return status;
    std::lock_guard<std::mutex> guard(m_mutex);
    *noMore = m_script.moreResults > 0 ? 0 : 1;
    if (m_script.moreResults > 0) --m_script.moreResults;
    return NxSuccess;
  }
  // The parameter numbers the scripted execution was continued from, in order.
  std::vector<std::uint16_t> executeStarts() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_executeStarts;
  }
  NxStatus execute(std::uint16_t start, std::uint16_t* needData,
                   std::uint16_t* rowsAffected) override {
    if (m_script.needData.empty()) return BaseStatement::execute(start, needData, rowsAffected);
    if (rowsAffected != nullptr) *rowsAffected = 0;
    *needData = 0;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_executeStarts.push_back(start);
    }
    NxStatus status = step("execute");
    if (status != NxSuccess || isOperationPending()) return status;
    for (std::uint16_t parameter : m_script.needData) {
      if (parameter > start) {
        m_needDataParam = parameter;
        m_state = BaseStmtNeedData;
        *needData = 1;
        return NxSuccess;
      }
    }
    m_state = BaseStmtExecuted;
    return NxSuccess;
  }
  NxStatus calcNumResultCols() override {
    NxStatus status = step("calcNumResultCols");
    if (status != NxSuccess || isOperationPending()) return status;
    const auto count = static_cast<std::uint16_t>(m_script.columns.size());
    if (allocArrays(count, 0x1) != NxSuccess) return NxFailure;
    for (std::uint16_t i = 0; i < count; ++i) {
      const TestColumn& column = m_script.columns[i];
      BaseRecord& record = *m_ird->record(static_cast<SQLSMALLINT>(i + 1));
      record.m_type = column.type;
      record.m_length = column.length;
      record.m_octetLength = static_cast<SQLLEN>(column.length);
      record.m_precision = column.precision;
      record.m_scale = column.scale;
      record.m_nullable = column.nullable;
      if (record.setName(column.name.c_str(), column.name.size()) != NxSuccess) return NxFailure;
      auto& described = static_cast<BaseIRDRecord&>(record);
      described.m_searchable = column.searchable;
      described.m_updatable = column.updatable;
      described.m_irdFlags &= ~BaseIRDRecord::KeyColumn;
      if (column.key) described.m_irdFlags |= BaseIRDRecord::KeyColumn;
      ramFreeIfSet(described.m_baseColumnName);
      described.m_baseColumnName = nullptr;
      if (!column.baseName.empty()) {
        described.m_baseColumnName = ramAllocStr(column.baseName.c_str());
        if (described.m_baseColumnName == nullptr) return NxFailure;
      }
    }
    m_numResultCols = static_cast<SQLSMALLINT>(count);
    m_flags2 |= BaseStmtFlags2::ResultDescribed;
    return NxSuccess;
  }
  NxStatus setToPreparedState() override { return step("setToPreparedState"); }
  NxStatus setToAllocatedState(std::uint16_t drop) override {
    return step(drop != 0 ? "setToAllocatedState(drop)" : "setToAllocatedState");
  }
  NxStatus unbindParams(std::uint16_t reset) override {
    return step(reset != 0 ? "unbindParams(reset)" : "unbindParams");
  }
  NxStatus unbindFlds() override { return step("unbindFlds"); }
  NxStatus cancelAsyncOp() override {
    NxStatus status = step("cancelAsyncOp");
    if (status == NxSuccess) {
      std::lock_guard<std::mutex> guard(m_mutex);
      m_pendingHook.clear();
      setOperationPending(false);
    }
    return status;
  }
  void cancelServerOp() override { record("cancelServerOp"); }
  // The cursor name the server knows: driverCursorName when a test sets one.
  const char* getDriverCursorName() override {
    return driverCursorName.empty() ? BaseStatement::getDriverCursorName()
                                    : driverCursorName.c_str();
  }
  std::string driverCursorName;
  NxStatus driverStandardEntrance() override { return step("driverStandardEntrance"); }
  NxStatus driverStandardExit() override { return step("driverStandardExit"); }
  NxStatus unlockRandomRow(SQLULEN) override { return step("unlockRandomRow"); }

  // The script's text arrives as a private statement attribute.
  NxStatus setStmtOption(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) override {
    if (attribute != kScriptAttribute)
      return BaseStatement::setStmtOption(attribute, value, length);
    const char* text = static_cast<const char*>(value);
    TestScript parsed;
    if (text == nullptr ||
        !parsed.parse(length == SQL_NTS ? std::string(text)
                                        : std::string(text, static_cast<std::size_t>(length)))) {
      addOdbcError(60);
      return NxFailure;
    }
    std::lock_guard<std::mutex> guard(m_mutex);
    m_script = parsed;
    return NxSuccess;
  }

 private:
  void record(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_mutex);
    ++m_calls[name];
    if (m_keepLog) m_log.push_back(name);
  }

  // Counts the call; answers "still executing" while the script says so, fails at the scripted
  // call, else runs the test's action and succeeds (clearing a pending operation).
  NxStatus step(const std::string& name) {
    std::function<void()> action;
    bool fail = false;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      const int call = ++m_calls[name];
      auto pending = m_script.pending.find(name);
      if (pending != m_script.pending.end() && pending->second > 0) {
        --pending->second;
        m_log.push_back(name + ":pending");
        m_pendingHook = name;
        setOperationPending(true);
        return NxSuccess;
      }
      if (m_keepLog) m_log.push_back(name);
      auto failing = m_script.failAt.find(name);
      fail = failing != m_script.failAt.end() && failing->second == call;
      action = actionOf(name);
    }
    if (action) action();
    if (fail) {
      addNativeError(60, kFailureCode, ("scripted failure of " + name).c_str());
      return NxFailure;
    }
    // The operation that was still executing is done now.
    std::lock_guard<std::mutex> guard(m_mutex);
    if (m_pendingHook == name) {
      m_pendingHook.clear();
      setOperationPending(false);
    }
    return NxSuccess;
  }

  // The IPD record of the driver's parameter number (a return value counts from 0).
  BaseIPDRecord* getBoundRecord(std::uint16_t parameter) {
    const bool returnValue = (m_flags1.load() & BaseStmtFlags1::ReturnValueMarker) != 0;
    const int number = parameter + (returnValue ? 1 : 0);
    if (number < 1 || number > m_paramMarkers || number > m_ipd->highestRecord()) return nullptr;
    return dynamic_cast<BaseIPDRecord*>(m_ipd->record(static_cast<SQLSMALLINT>(number)));
  }

  std::atomic<int>* m_destroyed;
  TestScript m_script;
  std::size_t m_row = 0;
  std::size_t m_pieceRow = 0;
  std::string m_pendingHook;
  std::vector<std::uint16_t> m_executeStarts;
};
