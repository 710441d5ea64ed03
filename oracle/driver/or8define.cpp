// The result-column defines: the block buffers of every described column and their define by
// position on the statement's server cursor.
#include <cstdint>
#include <cstring>
#include <limits>

#include "connection/baseconn.h"
#include "errors/err.h"
#include "or8conn.h"
#include "or8stmt.h"
#include "or8values.h"
#include "memory/ram.h"
#include "ttc_define.h"
#include "ttc_lob.h"
#include "ttc_statement.h"

namespace {

// State index of a general error.
constexpr std::uint16_t STATE_GENERAL_ERROR = 60;
// The buffer of a column that would otherwise have none.
constexpr std::uint32_t EMPTY_TARGET_SIZE = 5;
// The length word in front of a LONG value, and of a static cursor's LOB value.
constexpr std::uint32_t LENGTH_WORD = 4;
// The largest element a define can describe.
constexpr std::uint64_t MAX_ELEMENT =
    static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());

// The element size the protocol client gives a fixed-size type whatever the describe said
// (its stride through an array buffer); 0 for the types that take the size given.
std::uint32_t fixedElementSize(std::uint16_t type) {
  switch (type) {
    case Or8Type::Number:
      return 22;
    case Or8Type::Integer:
      return 4;
    case Or8Type::Float:
      return 8;
    case Or8Type::Date:
      return 7;
    default:
      return 0;
  }
}

// A buffer larger than a define can describe, or a define without a cursor.
NxStatus tooLarge() {
  addOdbcError(STATE_GENERAL_ERROR);
  return NxFailure;
}

// Makes *array hold at least `bytes` bytes (kept when it has them; *room is what it holds) and
// zeroes the first `bytes`. NxFailure (memory error posted) without memory.
template <typename T>
NxStatus reserve(T** array, std::uint64_t* room, std::uint64_t bytes) {
  if (bytes == 0) bytes = 1;
  if (*array == nullptr || *room < bytes) {
    if (bytes > std::numeric_limits<std::size_t>::max()) return tooLarge();
    auto* block = static_cast<T*>(ramAlloc(static_cast<std::size_t>(bytes)));
    if (block == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    ramFree(*array);
    *array = block;
    *room = bytes;
  }
  std::memset(*array, 0, static_cast<std::size_t>(bytes));
  return NxSuccess;
}

// The same for a row array whose room is counted in rows.
template <typename T>
NxStatus reserveRows(T** array, std::uint32_t* rows, std::uint32_t wanted) {
  std::uint64_t room = *array != nullptr ? static_cast<std::uint64_t>(*rows) * sizeof(T) : 0;
  if (reserve(array, &room, static_cast<std::uint64_t>(wanted) * sizeof(T)) != NxSuccess) {
    return NxFailure;
  }
  *rows = static_cast<std::uint32_t>(room / sizeof(T));
  return NxSuccess;
}

// A fresh zeroed block of `bytes` bytes in place of *block.
NxStatus freshBlock(std::uint8_t** block, std::uint64_t bytes) {
  ramFree(*block);
  *block = nullptr;
  std::uint64_t room = 0;
  return reserve(block, &room, bytes);
}

}  // namespace

NxStatus Or8Statement::defineColumns(bool onlyWithoutLong) {
  const bool procedureCall = (m_clauses & BaseStmtClauses::ProcedureCall) != 0;
  if (!definePending && useKeyset == 0 && !procedureCall) return NxSuccess;
  if ((m_flags2 & BaseStmtFlags2::ResultDescribed) == 0 && calcNumResultCols() != NxSuccess) {
    return NxFailure;
  }
  const std::uint16_t columns = definedColumnCount == NOT_DESCRIBED ? 0 : definedColumnCount;
  if (columns != 0 && ttcStatement == nullptr) return tooLarge();
  Or8IRD* descriptor = ird();
  // A LONG or LOB define holds one element: such a result is fetched one row at a time.
  for (std::uint16_t column = 1; column <= columns; ++column) {
    const Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record != nullptr &&
        (or8IsLongType(record->externalType) || or8IsLobType(record->externalType))) {
      stmtFlags |= Or8StmtFlags::LongColumns;
    }
  }
  if (onlyWithoutLong && (stmtFlags & Or8StmtFlags::LongColumns) != 0) return NxSuccess;
  if ((stmtFlags & Or8StmtFlags::LongColumns) != 0) rowsPerFetch = 1;
  const std::uint32_t rows = rowsPerFetch == 0 ? 1 : rowsPerFetch;
  const bool staticCursor = useStaticCursor != 0;

  for (std::uint16_t column = 1; column <= columns; ++column) {
    Or8IRDRecord* record = descriptor->column(static_cast<SQLSMALLINT>(column));
    if (record == nullptr) return tooLarge();
    if (reserveRows(&record->indicators, &record->indicatorRows, rows) != NxSuccess) {
      return NxFailure;
    }
    const std::uint32_t fixed = fixedElementSize(record->externalType);
    if (fixed != 0) record->elementSize = fixed;
    std::uint64_t bufferLength = record->elementSize;
    std::uint64_t elementLength = 0;  // what the define is told; bufferLength unless set
    void* target = nullptr;
    bool withLengths = false;
    const std::uint16_t type = record->externalType;
    switch (type) {
      case Or8Type::Rowid:
      case Or8Type::RowidDescriptor:
        record->externalType = Or8Type::Varchar2;
        [[fallthrough]];
      case Or8Type::Varchar2:
      case Or8Type::Number:
      case Or8Type::Float:
      case Or8Type::Varnum:
      case Or8Type::Raw:
        if (reserveRows(&record->returnLengths, &record->returnLengthRows, rows) != NxSuccess) {
          return NxFailure;
        }
        withLengths = true;
        break;
      case Or8Type::Long:
      case Or8Type::LongRaw:
      case Or8Type::LongVarchar:
      case Or8Type::LongVarraw: {
        bufferLength =
            staticCursor
                ? (record->elementSize > LENGTH_WORD ? record->elementSize - LENGTH_WORD : 0)
                : connection()->m_defaultLongDataBuffLen;
        // The element is the length word and the value: the define is told both.
        elementLength = bufferLength + LENGTH_WORD;
        if (elementLength > MAX_ELEMENT) return tooLarge();
        if (freshBlock(&record->longBuffer, elementLength) != NxSuccess) return NxFailure;
        const auto word = static_cast<std::uint32_t>(bufferLength);
        std::memcpy(record->longBuffer, &word, sizeof word);
        target = record->longBuffer;
        break;
      }
      case Or8Type::Clob:
      case Or8Type::Blob:
      case Or8Type::Bfile: {
        bufferLength = 0;
        ramFree(record->values);
        record->values = nullptr;
        record->valuesSize = 0;
        delete record->lob;
        record->lob = nullptr;
        ramFree(record->longBuffer);
        record->longBuffer = nullptr;
        if (staticCursor && !procedureCall) {
          if (static_cast<std::uint64_t>(record->elementSize) + LENGTH_WORD > MAX_ELEMENT) {
            return tooLarge();
          }
          if (freshBlock(&record->longBuffer, static_cast<std::uint64_t>(record->elementSize) +
                                                  LENGTH_WORD) != NxSuccess) {
            return NxFailure;
          }
        } else {
          record->elementSize = 0;
        }
        record->lob = new TTCLob(ttcStatement);
        if (record->lob == nullptr) {
          NxErrorKeeper::addMemoryError();
          return NxFailure;
        }
        if (connection()->checkStatus(
                record->lob->setAttribute(nullptr, 0, TTCLob::ATTR_EMPTY_LOCATOR)) != 0) {
          return NxFailure;
        }
        target = record->lob;
        break;
      }
      default:
        break;
    }
    if (target == nullptr && bufferLength != 0) {
      const std::uint64_t bytes = static_cast<std::uint64_t>(rows) * bufferLength;
      if (bufferLength > MAX_ELEMENT) return tooLarge();
      if (reserve(&record->values, &record->valuesSize, bytes) != NxSuccess) return NxFailure;
      target = record->values;
    }
    if (target == nullptr) {
      // A column described without room (a CHAR of length 0) still gets an element in every
      // row of the block: the protocol client steps through the buffer by the element size
      // whatever the server sends, and the rows are walked by the same size.
      const bool single = or8IsLongType(type) || or8IsLobType(type);
      std::uint8_t** empty = single ? &record->longBuffer : &record->values;
      const std::uint64_t bytes =
          single ? EMPTY_TARGET_SIZE : static_cast<std::uint64_t>(rows) * EMPTY_TARGET_SIZE;
      if (freshBlock(empty, bytes) != NxSuccess) return NxFailure;
      if (!single) {
        record->valuesSize = bytes;
        record->elementSize = EMPTY_TARGET_SIZE;
      }
      target = *empty;
      bufferLength = EMPTY_TARGET_SIZE;
      elementLength = 0;
    }
    record->currentIndicator = record->indicators;
    record->currentReturnLength = record->returnLengths;
    record->currentValue = record->values;
    if (elementLength == 0) elementLength = bufferLength;
    TTCStatus status = 0;
    do {
      status = connection()->checkStatus(ttcStatement->defineByPos(
          &record->define, column, target, static_cast<std::int32_t>(elementLength),
          static_cast<std::uint8_t>(record->externalType), record->charsetId, record->charsetForm,
          record->indicators, withLengths ? record->returnLengths : nullptr, nullptr));
    } while (status == OR8_WOULD_BLOCK);
    if (status != 0) return NxFailure;
  }
  definePending = false;
  return NxSuccess;
}
