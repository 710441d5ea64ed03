// The rows of the catalog results that the fetch does not take from the dictionary query as
// they stand: the one ROWID row of SQLSpecialColumns, and the walk of SQLProcedureColumns
// over the arguments of each listed procedure.
#include <cstring>

#include "catalog/basecatalog.h"
#include "sqltext/baseidentifier.h"
#include "text/but.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"

namespace {

constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
constexpr std::uint16_t MSG_NO_SERVER_TEXT = 1205;
// The lookup's answers (or8procedure.cpp): described, and the failures of its dictionary
// queries and of the object.
constexpr std::uint16_t LOOKUP_DESCRIBED = 0;
constexpr std::uint16_t LOOKUP_QUERY_FAILED = 1000;
constexpr std::uint16_t LOOKUP_NO_OBJECT = 4043;
constexpr std::uint16_t LOOKUP_MEMORY = 1019;
// Server errors of a procedure that cannot be described: it is listed without arguments. A
// package whose state was discarded (4068) fails the fetch.
constexpr std::int32_t ORA_PACKAGE_STATE_DISCARDED = 4068;
bool describedAsEmpty(std::int32_t oracleError) {
  return oracleError == 20003 || oracleError == 24372 || oracleError == 4043;
}

// Whether argument entry `index` is one SQLProcedureColumns lists: no REF CURSOR, and not the
// name- and typeless entry that stands for a member without arguments.
bool listed(const Or8ProcArgument& argument) {
  if (argument.oracleType == Or8Type::Cursor || argument.oracleType == Or8Type::ResultSet) {
    return false;
  }
  return argument.nameLength != 0 || argument.oracleType != 0;
}

void freeDescription(Or8ProcDesc& description) {
  ramFree(description.resolvedName);
  ramFree(description.buffer);
  ramFree(description.arguments);
  description.resolvedName = nullptr;
  description.buffer = nullptr;
  description.arguments = nullptr;
  description.argumentCount = 0;
  description.memberCount = 0;
  description.memberIndex = 0;
}

}  // namespace

Or8ProcColsState::~Or8ProcColsState() {
  freeDescription(description);
  ramFree(procedureName);
}

bool Or8ProcColsState::advance() {
  for (std::uint32_t i = next; i < description.argumentCount; ++i) {
    if (listed(description.arguments[i])) {
      current = &description.arguments[i];
      next = i + 1;
      return true;
    }
  }
  current = nullptr;
  next = description.argumentCount;
  return false;
}

NxStatus Or8Statement::fetchCatalogRow(std::uint16_t* noRow, bool* handled) {
  *handled = false;
  if (m_catalogInfo == nullptr) return NxSuccess;
  if (m_catalogInfo->m_kind == BaseCatalogSpecialColumns) {
    // The ROWID row: its values are constants; the table's test ran in executeSpecial.
    *handled = true;
    *noRow = (stmtFlags & Or8StmtFlags::ResultEnded) != 0 ? 1 : 0;
    stmtFlags |= Or8StmtFlags::ResultEnded;
    return NxSuccess;
  }
  if (m_catalogInfo->m_kind != BaseCatalogProcedureColumns || procColsState == nullptr) {
    return NxSuccess;
  }
  *handled = true;
  Or8ProcColsState& walk = *procColsState;
  if (walk.current != nullptr && walk.advance()) {
    ++walk.position;
    *noRow = 0;
    return NxSuccess;
  }
  for (;;) {
    if (nextRow(noRow) != NxSuccess) return NxFailure;
    if (*noRow != 0) return NxSuccess;
    if (describeListedProcedure(&walk) != NxSuccess) return NxFailure;
    if (walk.advance()) {
      // A function's result comes first, at position 0.
      walk.position = walk.current->nameLength != 0 ? 1 : 0;
      return NxSuccess;
    }
  }
}

NxStatus Or8Statement::describeListedProcedure(Or8ProcColsState* walk) {
  freeDescription(walk->description);
  walk->current = nullptr;
  walk->next = 0;
  walk->position = 0;
  ramFree(walk->procedureName);
  walk->procedureName = nullptr;
  // Owner and name as the dictionary spells them, each as a quoted name (the public synonyms'
  // owner comes quoted already).
  const std::uint8_t* owner = nullptr;
  const std::uint8_t* object = nullptr;
  std::uint32_t ownerLength = 0;
  std::uint32_t objectLength = 0;
  const bool ownerNull = getInternalColumn(1, &owner, &ownerLength) != 0;
  if (getInternalColumn(2, &object, &objectLength) != 0) return NxSuccess;
  const auto* ownerText = reinterpret_cast<const char*>(owner);
  const auto* objectText = reinterpret_cast<const char*>(object);
  ownerLength = ownerNull ? 0 : strRightTrimBlanks(ownerText, ownerLength);
  objectLength = strRightTrimBlanks(objectText, objectLength);
  walk->procedureName = ramAllocStr(objectText, objectLength);
  if (walk->procedureName == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  NxString name;
  NxStatus built = NxSuccess;
  if (ownerLength != 0) {
    built = ownerText[0] == '"'
                ? name.concat(ownerText, ownerLength)
                : baseAppendIdentifier(&name, ownerText, ownerLength, '"', BaseQuoteAlways);
    if (built == NxSuccess) built = name.concat('.');
  }
  if (built == NxSuccess) {
    built = baseAppendIdentifier(&name, objectText, objectLength, '"', BaseQuoteAlways);
  }
  if (built != NxSuccess) {
    // Only a name that cannot be written (none) fails here: nothing to describe.
    if (objectLength == 0) return NxSuccess;
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const std::uint16_t result =
      describeProcedure(name.text(), name.length(), nullptr, nullptr, &walk->description);
  if (result == LOOKUP_DESCRIBED) return NxSuccess;
  if (result == LOOKUP_MEMORY) return NxFailure;
  if (result == LOOKUP_QUERY_FAILED || result == LOOKUP_NO_OBJECT) {
    const std::int32_t oracleError = NxErrorKeeper::getLastNativeError();
    if (oracleError == ORA_PACKAGE_STATE_DISCARDED) {
      addOdbcError(STATE_GENERAL_ERROR, MSG_NO_SERVER_TEXT) << oracleError;
      return NxFailure;
    }
    if (result == LOOKUP_QUERY_FAILED && !describedAsEmpty(oracleError)) return NxFailure;
    // The procedure is listed without arguments.
    NxErrorKeeper::clearLastError();
  }
  freeDescription(walk->description);
  return NxSuccess;
}
