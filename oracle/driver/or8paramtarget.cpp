// Where parameters go: the LONG and LOB columns of an INSERT's or UPDATE's target table that
// parameters feed, the CLOB and BLOB arguments of a called procedure, and the rewrite of a call
// into named notation so that arguments left at their defaults can be left out.
#include <cstdio>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "errors/err.h"
#include "text/nxstring.h"
#include "or8conn.h"
#include "or8sqlparser.h"
#include "or8stmt.h"
#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

constexpr std::uint16_t STATE_GENERAL = 60;

// ":V" and the number, NUL-terminated, in `out` (at least 8 bytes); its length.
std::uint32_t markerText(std::uint16_t parameter, char* out, std::size_t size) {
  const int n = std::snprintf(out, size, ":V%u", static_cast<unsigned>(parameter));
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

// The parameter number of a ":V" marker text, 0 when the text is none. The digits are read
// character by character: a multi-byte character ends them.
std::uint32_t markerNumber(const char* text) {
  if (text == nullptr || text[0] != ':' || (text[1] != 'V' && text[1] != 'v')) return 0;
  std::uint32_t number = 0;
  for (const char* p = text + 2; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<std::uint32_t>(*p - '0');
    if (number > 65535) return 0;
  }
  return number;
}

bool isLongOrLob(std::uint8_t type) {
  return type == Or8Type::Blob || type == Or8Type::Clob || type == Or8Type::LongRaw ||
         type == Or8Type::Long;
}

}  // namespace

bool Or8Statement::isDefaultParam(std::uint16_t parameter) const {
  BaseAXD* apd = m_apd.load();
  const auto* application =
      static_cast<const BaseAXDRecord*>(apd->record(static_cast<SQLSMALLINT>(parameter)));
  if (application == nullptr) return false;
  const BaseRowAddresses at = application->rowAddresses(apd->m_bindType, m_paramSetIndex);
  const SQLLEN* indicator = at.indicator != nullptr ? at.indicator : at.octetLength;
  return indicator != nullptr && *indicator == SQL_DEFAULT_PARAM;
}

NxStatus Or8Statement::loadProcedureDescription() {
  if (procDesc != nullptr) return NxSuccess;
  if (sqlParser == nullptr || sqlParser->targetName() == nullptr) {
    addOdbcError(STATE_GENERAL);
    return NxFailure;
  }
  procDesc = new Or8ProcDesc();
  if (procDesc == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t before = list != nullptr ? list->count() : 0;
  const char* name = sqlParser->targetName();
  if (describeProcedure(name, static_cast<std::uint32_t>(std::strlen(name)), nullptr, nullptr,
                        procDesc) != 0) {
    (void)releaseProcedure();
    if (list != nullptr && list->count() == before) addOdbcError(STATE_GENERAL);
    return NxFailure;
  }
  return NxSuccess;
}

std::uint16_t Or8Statement::resultArgumentOffset() const {
  return procDesc != nullptr && procDesc->argumentCount > 0 &&
                 procDesc->arguments[0].nameLength == 0
             ? 1
             : 0;
}

NxStatus Or8Statement::describeLongParamColumns() {
  longParamIndex = 0;
  if (sqlParser == nullptr || !sqlParser->analysed() || sqlParser->targetName() == nullptr ||
      (sqlParser->verb() != Or8SqlParser::VerbInsert &&
       sqlParser->verb() != Or8SqlParser::VerbUpdate)) {
    return NxFailure;
  }
  if (sqlParser->entryCount() == 0 && sqlParser->mapParamsToColumns() != NxSuccess) {
    return NxFailure;
  }
  NxString text;
  if (text.initialize("SELECT * FROM ") != NxSuccess ||
      text.concat(sqlParser->targetName()) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  TTCStatement* cursor = nullptr;
  NxErrorList* list = NxErrorKeeper::currentList();
  const std::uint32_t before = list != nullptr ? list->count() : 0;
  if (connection()->executeInternalSql(&cursor, text.text(), 0, 1) != NxSuccess) {
    // The target cannot be described: its error is no error of the application's statement.
    while (list != nullptr && list->count() > before) NxErrorKeeper::clearLastError();
    (void)releaseInternalCursor(&cursor);
    delete cursor;
    return NxFailure;
  }

  NxStatus status = NxSuccess;
  const std::int32_t columns = cursor->getColumnCount();
  const std::uint16_t parameters = getNumParams();
  const std::uint32_t literals = lobParams.count();
  if (columns < 0) status = NxFailure;
  for (std::int32_t position = 1; status == NxSuccess && position <= columns; ++position) {
    TTCDesc* desc = nullptr;
    if (cursor->getColumnDesc(&desc, position) != 0 || desc == nullptr) {
      status = NxFailure;
      break;
    }
    const std::uint8_t type = desc->externalType;
    if (!isLongOrLob(type)) continue;
    if (desc->name == nullptr) {
      status = NxFailure;
      break;
    }
    std::uint16_t entry = 0;
    if (sqlParser->hasNamedColumns()) {
      entry = sqlParser->findParamByColumn(desc->name, desc->nameLength);
    } else if (position <= sqlParser->entryCount()) {
      entry = static_cast<std::uint16_t>(position);
      if (sqlParser->setParamColumn(entry, desc->name, desc->nameLength) != NxSuccess) {
        status = NxFailure;
        break;
      }
    }
    if (entry == 0 || !sqlParser->isParamMarkerItem(entry)) continue;
    if ((type == Or8Type::Clob || type == Or8Type::Blob) &&
        sqlParser->markLobParam(entry, type) != NxSuccess) {
      status = NxFailure;
      break;
    }
    const std::uint32_t number = markerNumber(sqlParser->getParamValue(entry));
    if (number == 0) continue;
    if (number > parameters + literals) break;
    char* column = ramAllocStr(desc->name, desc->nameLength);
    if (column == nullptr) {
      NxErrorKeeper::addMemoryError();
      status = NxFailure;
      break;
    }
    if (number > parameters) {
      auto* literal = static_cast<Or8LobParam*>(lobParams.at(number - parameters - 1));
      literal->oracleType = type;
      literal->entryIndex = entry;
      ramFree(literal->targetColumn);
      literal->targetColumn = column;
    } else {
      BaseIPDRecord* record = getParam(static_cast<std::uint16_t>(number));
      auto* state =
          record != nullptr ? static_cast<Or8BindState*>(record->getDriverInfo()) : nullptr;
      if (state == nullptr) {
        ramFree(column);
        continue;
      }
      state->externalType = type;
      ramFree(state->targetColumn);
      state->targetColumn = column;
    }
    if (type == Or8Type::Long || type == Or8Type::LongRaw) {
      longParamIndex = static_cast<std::int16_t>(number);
    } else {
      stmtFlags |= Or8StmtFlags::LobParameter;
    }
  }
  if (closeCursor(&cursor) != NxSuccess) status = NxFailure;
  return status;
}

int Or8Statement::paramFeedsLob(std::uint16_t parameter) {
  if (sqlParser == nullptr || !sqlParser->analysed() ||
      sqlParser->verb() != Or8SqlParser::VerbCall) {
    return 0;
  }
  char marker[16];
  const std::uint32_t length = markerText(parameter, marker, sizeof marker);
  std::uint16_t item = 0;
  if (sqlParser->startList() != NxSuccess || !sqlParser->hasList()) return 0;
  for (;;) {
    if (sqlParser->nextListItem(&item) != NxSuccess || item == 0) return 0;
    if (sqlParser->isMarker(marker, length)) break;
  }
  if (loadProcedureDescription() != NxSuccess) return -1;
  const std::uint32_t index = item - 1u + resultArgumentOffset();
  if (index >= procDesc->argumentCount) return 0;
  const std::uint16_t type = procDesc->arguments[index].oracleType;
  return type == Or8Type::Clob || type == Or8Type::Blob ? 1 : 0;
}

NxStatus Or8Statement::nameArgument(std::uint16_t item) {
  const std::uint32_t index = item - 1u + resultArgumentOffset();
  if (item == 0 || index >= procDesc->argumentCount) return NxSuccess;
  const Or8ProcArgument& argument = procDesc->arguments[index];
  if (argument.nameLength == 0) return NxSuccess;
  if (sqlParser->insertNamedArgument(argument.name, argument.nameLength) != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

NxStatus Or8Statement::useNamedArguments(char** text, std::uint16_t first) {
  if (sqlParser == nullptr || sqlParser->startList() != NxSuccess || !sqlParser->hasList()) {
    addOdbcError(STATE_GENERAL);
    return NxFailure;
  }
  char marker[16];
  std::uint32_t length = markerText(first, marker, sizeof marker);
  std::uint16_t item = 0;
  do {
    if (sqlParser->nextListItem(&item) != NxSuccess || item == 0) {
      addOdbcError(STATE_GENERAL);
      return NxFailure;
    }
  } while (!sqlParser->isMarker(marker, length));
  if (sqlParser->removeArgument(&item) != NxSuccess || loadProcedureDescription() != NxSuccess) {
    if (procDesc != nullptr) addOdbcError(STATE_GENERAL);
    return NxFailure;
  }

  const std::uint16_t count = getNumParams();
  for (std::uint16_t p = first + 1; p <= count && item != 0; ++p) {
    length = markerText(p, marker, sizeof marker);
    // Arguments up to p's marker: placeholders of the driver's own and values written in the
    // text are named, since no positional argument may follow a named one.
    while (item != 0 && !sqlParser->isMarker(marker, length)) {
      if ((sqlParser->isMarker(":C", 2) || !sqlParser->isMarker(":", 1)) &&
          nameArgument(item) != NxSuccess) {
        return NxFailure;
      }
      if (sqlParser->nextListItem(&item) != NxSuccess) {
        addOdbcError(STATE_GENERAL);
        return NxFailure;
      }
    }
    if (item == 0) break;
    if (isDefaultParam(p)) {
      if (sqlParser->removeArgument(&item) != NxSuccess) {
        addOdbcError(STATE_GENERAL);
        return NxFailure;
      }
      continue;
    }
    if (nameArgument(item) != NxSuccess) return NxFailure;
    if (sqlParser->nextListItem(&item) != NxSuccess) {
      addOdbcError(STATE_GENERAL);
      return NxFailure;
    }
  }
  // What follows the last parameter (REF CURSOR placeholders, values of the text).
  const std::uint16_t arguments = procDesc->argumentCount - resultArgumentOffset();
  while (item != 0 && item <= arguments) {
    if (nameArgument(item) != NxSuccess) return NxFailure;
    if (sqlParser->nextListItem(&item) != NxSuccess) {
      addOdbcError(STATE_GENERAL);
      return NxFailure;
    }
  }

  const NxString& rewritten = sqlParser->analysedText();
  char* copy = ramAllocStr(rewritten.text(), rewritten.length());
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  ramFree(*text);
  *text = copy;
  return NxSuccess;
}
