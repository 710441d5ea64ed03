// Stored-procedure lookup: the name a call writes resolved through the data dictionary
// (objects, synonyms, package members), the routine's arguments read from SYS.ALL_ARGUMENTS,
// and ":C" placeholders written into the call for its REF CURSOR arguments.
//
// Every name goes into the dictionary queries as a literal with its apostrophes doubled and is
// compared with "=", so no name can change a query or match another object.
#include <cstdint>
#include <cstring>

#include "errors/err.h"
#include "text/nxstring.h"
#include "or8conn.h"
#include "or8errors.h"
#include "or8sqlparser.h"
#include "or8stmt.h"
#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

// Results of the lookup steps.
constexpr std::uint16_t LOOKUP_NOT_FOUND = 100;
constexpr std::uint16_t LOOKUP_QUERY_FAILED = 1000;
constexpr std::uint16_t LOOKUP_MEMORY = 1019;
constexpr std::uint16_t LOOKUP_NO_OBJECT = 4043;
constexpr std::uint16_t LOOKUP_NOTHING = 65535;
// Kinds of routine.
constexpr std::uint16_t KIND_PROCEDURE = 3;
constexpr std::uint16_t KIND_FUNCTION = 4;
constexpr std::uint16_t KIND_PACKAGE = 5;
// The longest chain of synonyms followed; the server refuses longer ones as loops as well.
constexpr int MAX_SYNONYM_HOPS = 16;
// Longest dictionary name, NUL included.
constexpr std::uint32_t NAME_SLOT = 31;

// One column of a dictionary query: VARCHAR2 of `size` bytes or a 32-bit INTEGER (size 4),
// with one element per row.
struct InternalColumn {
  std::uint8_t type;
  std::uint32_t size;
  TTCDefine* define = nullptr;
  std::uint8_t* values = nullptr;          // ramAlloc
  std::int16_t* indicators = nullptr;      // ramAlloc
  std::uint16_t* returnLengths = nullptr;  // ramAlloc

  bool isNull(std::uint32_t row) const { return indicators[row] == -1; }
  // Row `row` as a NUL-terminated text (cut to `room` - 1 bytes).
  void text(std::uint32_t row, char* out, std::uint32_t room) const {
    std::uint32_t n = isNull(row) ? 0 : returnLengths[row];
    if (n > size) n = size;
    if (n > room - 1) n = room - 1;
    std::memcpy(out, values + static_cast<std::size_t>(row) * size, n);
    out[n] = '\0';
  }
  std::int32_t number(std::uint32_t row) const {
    std::int32_t v = 0;
    if (!isNull(row)) std::memcpy(&v, values + static_cast<std::size_t>(row) * size, 4);
    return v;
  }
};

void freeInternalColumns(InternalColumn* columns, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    ramFree(columns[i].values);
    ramFree(columns[i].indicators);
    ramFree(columns[i].returnLengths);
    columns[i].values = nullptr;
    columns[i].indicators = nullptr;
    columns[i].returnLengths = nullptr;
  }
}

// Runs `sql` on an internal cursor and fetches up to `rows` rows into the columns; *fetched
// receives the rows that arrived. LOOKUP_QUERY_FAILED (the errors posted) or LOOKUP_MEMORY.
std::uint16_t runDictionaryQuery(Or8Connection* connection, const char* sql,
                                 InternalColumn* columns, std::uint32_t count, std::uint32_t rows,
                                 std::uint32_t* fetched) {
  *fetched = 0;
  if (rows == 0) rows = 1;
  for (std::uint32_t i = 0; i < count; ++i) {
    InternalColumn& c = columns[i];
    c.values = static_cast<std::uint8_t*>(ramAllocZ(static_cast<std::size_t>(c.size) * rows));
    c.indicators = static_cast<std::int16_t*>(ramAllocZ(sizeof(std::int16_t) * rows));
    c.returnLengths = static_cast<std::uint16_t*>(ramAllocZ(sizeof(std::uint16_t) * rows));
    if (c.values == nullptr || c.indicators == nullptr || c.returnLengths == nullptr) {
      freeInternalColumns(columns, count);
      NxErrorKeeper::addMemoryError();
      return LOOKUP_MEMORY;
    }
  }
  TTCStatement* cursor = nullptr;
  std::uint16_t result = 0;
  if (connection->executeInternalSql(&cursor, sql, 1, 1) != NxSuccess) {
    result = LOOKUP_QUERY_FAILED;
  } else {
    for (std::uint32_t i = 0; i < count && result == 0; ++i) {
      InternalColumn& c = columns[i];
      const TTCStatus status = connection->checkStatus(
          cursor->defineByPos(&c.define, i + 1, c.values, static_cast<std::int32_t>(c.size), c.type,
                              0, 0, c.indicators, c.returnLengths, nullptr));
      if (status != 0) result = LOOKUP_QUERY_FAILED;
    }
    if (result == 0) {
      TTCStatus status = 0;
      do {
        status = connection->checkStatus(cursor->fetch(rows, TTCStatement::FETCH_NORMAL));
      } while (status == OR8_WOULD_BLOCK);
      if (status != 0 && status != 100) result = LOOKUP_QUERY_FAILED;
      *fetched = cursor->rowCount;
    }
  }
  if (cursor != nullptr && releaseInternalCursor(&cursor) != NxSuccess) {
    connection->postErrors();
    delete cursor;
    result = LOOKUP_QUERY_FAILED;
  }
  if (result != 0) freeInternalColumns(columns, count);
  return result;
}

// Appends `text` as an SQL literal: between apostrophes, each apostrophe doubled.
NxStatus appendLiteral(NxString* sql, const char* text) {
  if (sql->concat('\'') != NxSuccess) return NxFailure;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\'' && sql->concat('\'') != NxSuccess) return NxFailure;
    if (sql->concat(*p) != NxSuccess) return NxFailure;
  }
  return sql->concat('\'');
}

// One part of a called name as the dictionary holds it: a quoted part without its quotes,
// any other upper-cased. False when it does not fit a dictionary name.
bool dictionaryName(const char* part, std::uint32_t length, char* out) {
  if (length >= 2 && part[0] == '"' && part[length - 1] == '"') {
    ++part;
    length -= 2;
    if (length >= NAME_SLOT) return false;
    std::memcpy(out, part, length);
  } else {
    if (length >= NAME_SLOT) return false;
    for (std::uint32_t i = 0; i < length; ++i) {
      const char c = part[i];
      out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  out[length] = '\0';
  return true;
}

// Splits a called name at the dots outside double quotes into at most three parts.
std::uint32_t splitName(const char* name, std::uint32_t length, const char* parts[3],
                        std::uint32_t lengths[3]) {
  std::uint32_t count = 0;
  std::uint32_t start = 0;
  bool quoted = false;
  for (std::uint32_t i = 0; i <= length; ++i) {
    if (i < length && name[i] == '"') quoted = !quoted;
    if (i == length || (name[i] == '.' && !quoted)) {
      if (count == 3) return 4;
      parts[count] = name + start;
      lengths[count] = i - start;
      ++count;
      start = i + 1;
    }
  }
  return count;
}

}  // namespace

std::uint16_t oracleTypeCodeOfName(const char* name) {
  struct Entry {
    const char* name;
    std::uint16_t code;
  };
  // National character types travel as their character counterparts.
  static const Entry table[] = {
      {"VARCHAR2", Or8Type::Varchar2}, {"NVARCHAR2", Or8Type::Varchar2},
      {"VARCHAR", Or8Type::Varchar2},  {"CHAR", Or8Type::Char},
      {"NCHAR", Or8Type::Char},        {"NUMBER", Or8Type::Number},
      {"FLOAT", Or8Type::Float},       {"DATE", Or8Type::Date},
      {"LONG", Or8Type::Long},         {"LONG RAW", Or8Type::LongRaw},
      {"RAW", Or8Type::Raw},           {"ROWID", Or8Type::Rowid},
      {"REF CURSOR", Or8Type::Cursor}, {"CLOB", Or8Type::Clob},
      {"NCLOB", Or8Type::Clob},        {"BLOB", Or8Type::Blob},
      {"BFILE", Or8Type::Bfile},
  };
  if (name == nullptr) return 0;
  for (const Entry& e : table) {
    if (std::strcmp(name, e.name) == 0) return e.code;
  }
  return 0;
}

std::uint16_t Or8Statement::resolveProcedureName(const char* name, std::uint32_t length,
                                                 std::uint32_t* objectId, char* member,
                                                 std::uint16_t* kind, char* synonymTarget) {
  *objectId = 0;
  *kind = 0;
  synonymTarget[0] = '\0';
  member[0] = '\0';
  const char* parts[3] = {};
  std::uint32_t lengths[3] = {};
  const std::uint32_t count = splitName(name, length, parts, lengths);
  char first[NAME_SLOT] = {};
  char second[NAME_SLOT] = {};
  char third[NAME_SLOT] = {};
  char* names[3] = {first, second, third};
  if (count == 0 || count > 3) return LOOKUP_NOT_FOUND;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (lengths[i] == 0 || !dictionaryName(parts[i], lengths[i], names[i])) {
      return LOOKUP_NOT_FOUND;
    }
  }
  char owner[NAME_SLOT] = {};
  char object[NAME_SLOT] = {};
  if (count == 1) {
    std::strcpy(object, first);
  } else {
    std::strcpy(owner, first);
    std::strcpy(object, second);
    if (count == 3) std::strcpy(member, third);
  }
  bool retried = false;
  bool followedSynonym = false;
  bool memberRetried = false;
  char target[2 * NAME_SLOT] = {};  // OWNER.NAME of the last synonym followed
  for (int hops = 0; hops <= MAX_SYNONYM_HOPS;) {
    NxString sql;
    NxStatus built = sql.initialize(
        "SELECT OWNER, OBJECT_NAME, OBJECT_ID, OBJECT_TYPE FROM SYS.ALL_OBJECTS"
        " WHERE STATUS = 'VALID' AND OBJECT_TYPE IN"
        " ('FUNCTION','PACKAGE','PROCEDURE','SYNONYM') AND OBJECT_NAME = ");
    if (built == NxSuccess) built = appendLiteral(&sql, object);
    if (built == NxSuccess) {
      if (owner[0] != '\0') {
        built = sql.concat(" AND OWNER = ");
        if (built == NxSuccess) built = appendLiteral(&sql, owner);
      } else {
        // The user's own object first, else a public synonym.
        built = sql.concat(" AND OWNER IN (USER, 'PUBLIC') ORDER BY OWNER DESC");
      }
    }
    if (built != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return LOOKUP_MEMORY;
    }
    InternalColumn columns[4] = {{Or8Type::Varchar2, NAME_SLOT},
                                 {Or8Type::Varchar2, NAME_SLOT},
                                 {Or8Type::Integer, 4},
                                 {Or8Type::Varchar2, 16}};
    std::uint32_t fetched = 0;
    const std::uint16_t result =
        runDictionaryQuery(connection(), sql.text(), columns, 4, 2, &fetched);
    if (result != 0) return result;
    if (fetched == 0) {
      freeInternalColumns(columns, 4);
      if (count == 2 && !retried && hops == 0) {
        // OWNER.OBJECT found nothing: PACKAGE.MEMBER of the user's schema.
        retried = true;
        std::strcpy(member, second);
        std::strcpy(object, first);
        owner[0] = '\0';
        continue;
      }
      if (followedSynonym && !memberRetried) {
        // A synonym for PACKAGE.MEMBER: the server records the package as the target's owner
        // and the member as its name. The package is looked for in the schema the call named,
        // else the user's own and public ones.
        memberRetried = true;
        std::strcpy(member, object);
        std::strcpy(object, owner);
        if (count >= 2) {
          std::strcpy(owner, first);
        } else {
          owner[0] = '\0';
        }
        continue;
      }
      addOracleError(4043, "ORA-04043: object name does not exist");
      return LOOKUP_NO_OBJECT;
    }
    // Without an owner the rows come with PUBLIC last: a schema's own object wins.
    std::uint32_t row = 0;
    char rowOwner[NAME_SLOT];
    char rowName[NAME_SLOT];
    char rowType[NAME_SLOT];
    columns[0].text(row, rowOwner, sizeof rowOwner);
    columns[1].text(row, rowName, sizeof rowName);
    columns[3].text(row, rowType, sizeof rowType);
    const std::int32_t id = columns[2].number(row);
    freeInternalColumns(columns, 4);
    if (std::strcmp(rowType, "SYNONYM") == 0) {
      ++hops;
      NxString query;
      built =
          query.initialize("SELECT TABLE_OWNER, TABLE_NAME FROM SYS.ALL_SYNONYMS WHERE OWNER = ");
      if (built == NxSuccess) built = appendLiteral(&query, rowOwner);
      if (built == NxSuccess) built = query.concat(" AND SYNONYM_NAME = ");
      if (built == NxSuccess) built = appendLiteral(&query, rowName);
      if (built != NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return LOOKUP_MEMORY;
      }
      InternalColumn targetColumns[2] = {{Or8Type::Varchar2, NAME_SLOT},
                                         {Or8Type::Varchar2, NAME_SLOT}};
      if (runDictionaryQuery(connection(), query.text(), targetColumns, 2, 1, &fetched) != 0) {
        return LOOKUP_NOT_FOUND;
      }
      if (fetched == 0 || targetColumns[0].isNull(0) || targetColumns[1].isNull(0)) {
        freeInternalColumns(targetColumns, 2);
        return LOOKUP_NOT_FOUND;
      }
      targetColumns[0].text(0, owner, sizeof owner);
      targetColumns[1].text(0, object, sizeof object);
      freeInternalColumns(targetColumns, 2);
      std::strcpy(target, owner);
      std::strcat(target, ".");
      std::strcat(target, object);
      followedSynonym = true;
      continue;
    }
    *objectId = static_cast<std::uint32_t>(id);
    if (std::strcmp(rowType, "PACKAGE") == 0) {
      *kind = KIND_PACKAGE;
      if (memberRetried) std::strcpy(synonymTarget, target);
    } else if (std::strcmp(rowType, "PROCEDURE") == 0) {
      *kind = KIND_PROCEDURE;
    } else if (std::strcmp(rowType, "FUNCTION") == 0) {
      *kind = KIND_FUNCTION;
    } else {
      return LOOKUP_NOT_FOUND;
    }
    // A member named for a routine that is no package names nothing.
    if (*kind != KIND_PACKAGE && member[0] != '\0') return LOOKUP_NOT_FOUND;
    return 0;
  }
  // A chain of synonyms longer than any the server follows (or a loop).
  addOracleError(4043, "ORA-04043: object name does not exist");
  return LOOKUP_NO_OBJECT;
}

std::uint16_t Or8Statement::describeArguments(std::uint16_t kind, std::uint32_t objectId,
                                              const char* member, Or8ProcDesc* desc) {
  NxString where;
  NxStatus built = where.initialize(" FROM SYS.ALL_ARGUMENTS WHERE DATA_LEVEL=0 AND OBJECT_ID=");
  if (built == NxSuccess) built = where.concat(objectId);
  if (built == NxSuccess && kind == KIND_PACKAGE && member != nullptr && member[0] != '\0') {
    built = where.concat(" AND OBJECT_NAME=");
    if (built == NxSuccess) built = appendLiteral(&where, member);
  }
  NxString countSql;
  NxString rowsSql;
  if (built == NxSuccess) built = countSql.initialize("SELECT COUNT (*)");
  if (built == NxSuccess) built = countSql.concat(where.text(), where.length());
  if (built == NxSuccess) {
    built = rowsSql.initialize(
        "SELECT OVERLOAD,POSITION,ARGUMENT_NAME,DATA_TYPE,IN_OUT,DATA_LENGTH,"
        "DATA_PRECISION,DATA_SCALE,RADIX");
  }
  if (built == NxSuccess) built = rowsSql.concat(where.text(), where.length());
  // The overloads of a member one after the other, so that the first one can be taken whole.
  if (built == NxSuccess) built = rowsSql.concat(" ORDER BY OVERLOAD, POSITION");
  if (built != NxSuccess) {
    NxErrorKeeper::addMemoryError();
    return LOOKUP_MEMORY;
  }
  InternalColumn counted[1] = {{Or8Type::Integer, 4}};
  std::uint32_t fetched = 0;
  std::uint16_t result = runDictionaryQuery(connection(), countSql.text(), counted, 1, 1, &fetched);
  if (result != 0) return result;
  const std::int32_t rows = fetched > 0 ? counted[0].number(0) : 0;
  freeInternalColumns(counted, 1);
  if (rows < 0 || rows > 65535) return LOOKUP_QUERY_FAILED;

  InternalColumn columns[9] = {
      {Or8Type::Varchar2, 40}, {Or8Type::Integer, 4},  {Or8Type::Varchar2, 30},
      {Or8Type::Varchar2, 32}, {Or8Type::Varchar2, 9}, {Or8Type::Integer, 4},
      {Or8Type::Integer, 4},   {Or8Type::Integer, 4},  {Or8Type::Varchar2, 1}};
  result = runDictionaryQuery(connection(), rowsSql.text(), columns, 9,
                              static_cast<std::uint32_t>(rows) + 1, &fetched);
  if (result != 0) return result;
  // Only the first overload: the rows of one routine's arguments, in POSITION order.
  char firstOverload[41] = {};
  if (fetched > 0) columns[0].text(0, firstOverload, sizeof firstOverload);
  std::uint32_t kept = 0;
  while (kept < fetched) {
    char overload[41];
    columns[0].text(kept, overload, sizeof overload);
    if (std::strcmp(overload, firstOverload) != 0) break;
    ++kept;
  }
  auto* arguments =
      static_cast<Or8ProcArgument*>(ramAllocZ(sizeof(Or8ProcArgument) * (kept == 0 ? 1 : kept)));
  if (arguments == nullptr) {
    freeInternalColumns(columns, 9);
    NxErrorKeeper::addMemoryError();
    return LOOKUP_MEMORY;
  }
  for (std::uint32_t row = 0; row < kept; ++row) {
    Or8ProcArgument& a = arguments[row];
    columns[2].text(row, a.name, sizeof a.name);
    a.nameLength = static_cast<std::uint16_t>(std::strlen(a.name));
    char type[33];
    columns[3].text(row, type, sizeof type);
    a.oracleType = oracleTypeCodeOfName(type);
    char direction[10];
    columns[4].text(row, direction, sizeof direction);
    a.direction = std::strcmp(direction, "IN") == 0    ? 0
                  : std::strcmp(direction, "OUT") == 0 ? 1
                                                       : 2;
    a.dataLength = static_cast<std::uint32_t>(columns[5].number(row));
    a.precision = static_cast<std::int16_t>(columns[6].number(row));
    a.scale = static_cast<std::int16_t>(columns[7].number(row));
    char radix[2];
    columns[8].text(row, radix, sizeof radix);
    a.radix = radix[0];
  }
  const bool returnsValue =
      kind == KIND_FUNCTION || (kind == KIND_PACKAGE && kept > 0 && columns[1].number(0) == 0);
  freeInternalColumns(columns, 9);
  ramFree(desc->arguments);
  desc->arguments = arguments;
  desc->argumentCount = static_cast<std::uint16_t>(kept);
  if (returnsValue) {
    stmtFlags |= Or8StmtFlags::FunctionResult;
  } else {
    stmtFlags &= ~Or8StmtFlags::FunctionResult;
  }
  return 0;
}

std::uint16_t Or8Statement::describeProcedure(const char* name, std::uint32_t length,
                                              const char* member, std::uint32_t* replaced,
                                              Or8ProcDesc* desc) {
  if (replaced != nullptr) *replaced = 0;
  if (connection()->serverBelow("7.3")) return LOOKUP_NOTHING;
  std::uint32_t objectId = 0;
  char found[NAME_SLOT] = {};
  std::uint16_t kind = 0;
  char synonymTarget[2 * NAME_SLOT];
  const std::uint16_t result =
      resolveProcedureName(name, length, &objectId, found, &kind, synonymTarget);
  if (result != 0) return result;
  if (synonymTarget[0] != '\0') {
    // The call names a synonym for a package member, which PL/SQL cannot call: it is to use
    // the synonym's target instead, and that member is described.
    if (replaced != nullptr) *replaced = 1;
    member = found;
    name = synonymTarget;
    length = static_cast<std::uint32_t>(std::strlen(synonymTarget));
  }
  if (member == nullptr || member[0] == '\0') member = found;
  if (kind == KIND_PACKAGE && member[0] == '\0') {
    // A package called without a member: nothing to describe.
    ramFree(desc->arguments);
    desc->arguments = nullptr;
    desc->argumentCount = 0;
    ramFree(desc->resolvedName);
    desc->resolvedName = nullptr;
    return 0;
  }
  ramFree(desc->resolvedName);
  desc->resolvedName = ramAllocStr(name, length);
  if (desc->resolvedName == nullptr) {
    NxErrorKeeper::addMemoryError();
    return LOOKUP_MEMORY;
  }
  return describeArguments(kind, objectId, member, desc);
}

NxStatus Or8Statement::addRefCursorParams(std::uint32_t* changed) {
  *changed = 0;
  if (sqlParser == nullptr || sqlParser->targetName() == nullptr) return NxFailure;
  (void)releaseProcedure();
  procDesc = new Or8ProcDesc();
  if (procDesc == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const char* name = sqlParser->targetName();
  if (describeProcedure(name, static_cast<std::uint32_t>(std::strlen(name)), nullptr, nullptr,
                        procDesc) != 0 ||
      procDesc->argumentCount == 0) {
    return NxFailure;
  }
  const std::uint16_t count = procDesc->argumentCount;
  std::uint16_t cursors = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    if (isRefCursor(i)) ++cursors;
  }
  if (cursors == 0) return NxSuccess;
  procDesc->refCursorCount = cursors;
  if (sqlParser->startList() != NxSuccess) return NxFailure;
  const bool hasList = sqlParser->hasList();
  std::uint16_t item = 0;
  if (hasList) {
    if (sqlParser->nextListItem(&item) != NxSuccess) return NxFailure;
  } else if (sqlParser->insertText("(", 1) != NxSuccess) {
    return NxFailure;
  }
  std::uint16_t placeholder = 1;
  for (std::uint16_t i = 0; i < count; ++i) {
    Or8ProcArgument& argument = procDesc->arguments[i];
    const bool more = i + 1 < count;
    if (i == 0 && argument.nameLength == 0) continue;  // a function's return value
    if (isRefCursor(i)) {
      argument.oracleType = Or8Type::ResultSet;
      NxString text;
      if (text.initialize(":C") != NxSuccess ||
          text.concat(std::uint32_t{placeholder}) != NxSuccess ||
          (more && text.concat(',') != NxSuccess)) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      if (sqlParser->insertText(text.text(), text.length()) != NxSuccess) return NxFailure;
      ++placeholder;
    } else if (hasList && item != 0) {
      if (sqlParser->nextListItem(&item) != NxSuccess) return NxFailure;
      if (item == 0 && more && sqlParser->insertText(",", 1) != NxSuccess) return NxFailure;
    } else if (more && sqlParser->insertText(",", 1) != NxSuccess) {
      return NxFailure;
    }
  }
  if (!hasList && sqlParser->insertText(")", 1) != NxSuccess) return NxFailure;
  *changed = 1;
  return NxSuccess;
}
