// Records and lists of the handles' diagnostics: construction, order, positions, the ODBC 2
// form of the SQLSTATEs and the dynamic-function fields.
#include <cstring>
#include <iterator>
#include <new>

#include "diagnostics/baseerr.h"
#include "diagnostics/baseres.h"

BaseDiagConnection::~BaseDiagConnection() = default;

BaseError::BaseError(std::uint16_t number, const char* text, ErrorType type,
                     std::uint16_t stateIndex, std::int32_t nativeError, std::int32_t row,
                     std::int32_t column)
    : NxError(number, text, type, stateIndex, nativeError), m_row(row), m_column(column) {}

BaseError::BaseError(ErrSpecialError kind) : NxError(kind) {}

BaseError::~BaseError() = default;

const char* BaseError::sqlState() const {
  if (m_state[0] != '\0') return m_state;
  std::uint16_t index = m_secondNumber;
  if (index == 0) index = (m_flags & Memory) ? 61 : 60;
  return baseResourceText(index);
}

namespace {

// Standing of a SQLSTATE in the reading order; lower reads first.
int standing(const char* state) {
  if (std::strncmp(state, "08S01", 5) == 0) return 0;
  if (std::strncmp(state, "01S01", 5) == 0) return 1;
  char cls[3] = {state[0], state[0] != '\0' ? state[1] : '\0', '\0'};
  if (std::strcmp(cls, "03") >= 0 && std::strcmp(cls, "HZ") <= 0) return 2;
  if (std::strcmp(cls, "IM") == 0) return 3;
  return 4;
}

}  // namespace

std::int16_t BaseError::compare(const NxObject* other) const {
  const auto* that = dynamic_cast<const BaseError*>(other);
  std::int32_t otherRow = that != nullptr ? that->m_row : -1;
  if (m_row != otherRow) return m_row < otherRow ? -1 : 1;
  int mine = standing(sqlState());
  int theirs = that != nullptr ? standing(that->sqlState()) : 4;
  return static_cast<std::int16_t>(mine - theirs);
}

namespace {

// The static records live for the whole process, built in place on first use and never
// destroyed, so that code running after the C++ exit handlers can still use them.
BaseError& staticRecord(ErrSpecialError kind) {
  alignas(BaseError) static unsigned char memoryStorage[sizeof(BaseError)];
  alignas(BaseError) static unsigned char dummyStorage[sizeof(BaseError)];
  static BaseError* const memory = new (memoryStorage) BaseError(ErrMemoryError);
  static BaseError* const dummy = new (dummyStorage) BaseError(ErrDummyError);
  return kind == ErrMemoryError ? *memory : *dummy;
}

}  // namespace

BaseError& baseMemoryError() { return staticRecord(ErrMemoryError); }

BaseError& baseDummyError() { return staticRecord(ErrDummyError); }

BaseErrorList::BaseErrorList(BaseDiagConnection* connection)
    : NxErrorList(connection, true), m_connection(connection) {}

BaseErrorList::~BaseErrorList() = default;

NxError& BaseErrorList::getMemoryError() { return baseMemoryError(); }

NxError& BaseErrorList::getDummyError() { return baseDummyError(); }

NxError* BaseErrorList::allocError(std::uint16_t number, const char* text, ErrorType type,
                                   std::uint16_t stateIndex, std::int32_t nativeError) {
  std::int32_t row = m_currentRow != nullptr ? *m_currentRow + 1 : -1;
  std::int32_t column = m_currentColumn != nullptr ? *m_currentColumn : -1;
  return new BaseError(number, text, type, stateIndex, nativeError, row, column);
}

void BaseErrorList::sortRecords() {
  // A failed sort (no work space) leaves the records in the order posted.
  if (m_count > 1) (void)realResort();
}

BaseError* BaseErrorList::getErrorAtPos(std::int32_t position) {
  if (position <= 0) return nullptr;
  std::uint32_t index = static_cast<std::uint32_t>(position) - 1;
  if (outOfMemory()) {
    if (index == 0) return &baseMemoryError();
    --index;
  }
  if (index >= m_count) return nullptr;
  return dynamic_cast<BaseError*>(errorAt(index));
}

std::int32_t BaseErrorList::recordCount() const {
  return static_cast<std::int32_t>(m_count) + (outOfMemory() ? 1 : 0);
}

NxStatus BaseErrorList::setName(const char* name) {
  m_name.unInitialize();
  if (name == nullptr) return NxSuccess;
  return m_name.initialize(name);
}

bool BaseErrorList::isOdbc2() const {
  return m_connection != nullptr ? m_connection->isOdbc2() : m_envOdbc2;
}

namespace {

struct StateRewrite {
  const char* odbc3;
  const char* odbc2;
};

// Whole-state rewrites, tried in this order before the class rules.
constexpr StateRewrite kBeforeDescriptorIndex[] = {
    {"01S07", "01004"}, {"42000", "37000"}, {"07002", "S1002"},
    {"07005", "24000"}, {"07008", "S1000"},
};
constexpr StateRewrite kAfterDescriptorIndex[] = {
    {"22007", "22008"}, {"22018", "22005"}, {"HY007", "S1010"},
    {"HY020", "S1011"}, {"HY018", "70100"}, {"HY024", "S1009"},
};

bool rewrite(char* state, const StateRewrite* table, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (std::memcmp(state, table[i].odbc3, 5) == 0) {
      std::memcpy(state, table[i].odbc2, 5);
      return true;
    }
  }
  return false;
}

}  // namespace

void BaseErrorList::translate3SQLStateTo2SQLState(char* state) const {
  if (state == nullptr || std::strlen(state) < 5) return;
  if (rewrite(state, kBeforeDescriptorIndex, std::size(kBeforeDescriptorIndex))) return;
  if (std::memcmp(state, "07009", 5) == 0) {
    switch (m_functionId) {
      case SQL_API_SQLBINDCOL:
      case SQL_API_SQLCOLATTRIBUTES:
      case SQL_API_SQLDESCRIBECOL:
      case SQL_API_SQLFETCH:
      case SQL_API_SQLGETDATA:
      case SQL_API_SQLFETCHSCROLL:
        std::memcpy(state, "S1002", 5);
        break;
      case SQL_API_SQLDESCRIBEPARAM:
      case SQL_API_SQLBINDPARAMETER:
        std::memcpy(state, "S1093", 5);
        break;
      default:
        break;
    }
    return;
  }
  if (rewrite(state, kAfterDescriptorIndex, std::size(kAfterDescriptorIndex))) return;
  if (state[0] == 'H' && state[1] == 'Y') {
    state[0] = 'S';
    state[1] = '1';
  } else if (state[0] == '4' && state[1] == '2' && state[2] == 'S') {
    state[0] = 'S';
    state[1] = '0';
    state[2] = '0';
  }
}

namespace {

struct DynamicFunction {
  const char* text;
  SQLINTEGER code;
};

// By verb (1 to 9) and object kind (1 table, 2 index, 3 view) or positioned flag; a null text
// has no name.
DynamicFunction dynamicFunctionFor(std::uint16_t verb, std::uint16_t kind, bool positioned) {
  switch (verb) {
    case 1:
      if (kind == 1) return {"ALTER TABLE", SQL_DIAG_ALTER_TABLE};
      break;
    case 2:
      if (kind == 1) return {"CREATE TABLE", SQL_DIAG_CREATE_TABLE};
      if (kind == 2) return {"CREATE INDEX", SQL_DIAG_CREATE_INDEX};
      if (kind == 3) return {"CREATE VIEW", SQL_DIAG_CREATE_VIEW};
      break;
    case 3:
      return positioned ? DynamicFunction{"DYNAMIC DELETE CURSOR", SQL_DIAG_DYNAMIC_DELETE_CURSOR}
                        : DynamicFunction{"DELETE WHERE", SQL_DIAG_DELETE_WHERE};
    case 4:
      if (kind == 1) return {"DROP TABLE", SQL_DIAG_DROP_TABLE};
      if (kind == 2) return {"DROP INDEX", SQL_DIAG_DROP_INDEX};
      if (kind == 3) return {"DROP VIEW", SQL_DIAG_DROP_VIEW};
      break;
    case 5:
      return {"GRANT", SQL_DIAG_GRANT};
    case 6:
      return {"INSERT", SQL_DIAG_INSERT};
    case 7:
      return {"REVOKE", SQL_DIAG_REVOKE};
    case 8:
      return {"SELECT CURSOR", SQL_DIAG_SELECT_CURSOR};
    case 9:
      return positioned ? DynamicFunction{"DYNAMIC UPDATE CURSOR", SQL_DIAG_DYNAMIC_UPDATE_CURSOR}
                        : DynamicFunction{"UPDATE WHERE", SQL_DIAG_UPDATE_WHERE};
    default:
      break;
  }
  return {nullptr, 0};
}

}  // namespace

void BaseErrorList::setDynamicFunction(std::uint16_t verb, std::uint16_t objectKind,
                                       bool positioned, bool call) {
  clearDynamicFunction();
  DynamicFunction function = call ? DynamicFunction{"CALL", SQL_DIAG_CALL}
                                  : dynamicFunctionFor(verb, objectKind, positioned);
  if (function.text == nullptr) return;
  m_dynamicFunction = function.text;
  m_dynamicFunctionCode = function.code;
}
