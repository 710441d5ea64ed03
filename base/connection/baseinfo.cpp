// The search of the information tables and BaseConnection::getInfo: derived answers, the table
// chain, the driver's answers and the adjustments of table answers.
#include "connection/baseinfo.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "diagnostics/baseerr.h"
#include "errors/err.h"

namespace {

// State indexes posted here.
constexpr std::uint16_t kStateGeneralError = 60;
constexpr std::uint16_t kStateNotCapable = 102;
constexpr std::uint16_t kStateTypeOutOfRange = 86;

// Room for a text of the driver's resource library.
constexpr std::size_t kResourceTextSize = 1024;

// The maximum catalog name length answered with UseLongQualifiers.
constexpr std::uintptr_t kLongQualifierLength = 249;

// Scroll concurrency when the driver's first table does not give it: read-only and optimistic
// by values, or read-only and locking when the driver supports positioned statements.
constexpr std::uintptr_t kScrollConcurrencyDefault = SQL_SCCO_READ_ONLY | SQL_SCCO_OPT_VALUES;
constexpr std::uintptr_t kScrollConcurrencyPositioned = SQL_SCCO_READ_ONLY | SQL_SCCO_LOCK;

struct RamFreeText {
  void operator()(char* text) const { ramFree(text); }
};
// An allocated text answer whose caller passed no must-free flag: it stays valid until the
// thread's next such answer (or the thread's end), so that it is never lost.
thread_local std::unique_ptr<char, RamFreeText> t_unclaimedText;

void setNumber(void** value, BaseInfoValType* kind, BaseInfoValType width, std::uintptr_t n) {
  baseInfoSetNumber(value, n);
  *kind = width;
}

// A text that stays valid as long as the connection's state that it comes from.
void setText(void** value, BaseInfoValType* kind, const char* text) {
  *value = const_cast<char*>(text != nullptr ? text : "");
  *kind = BaseInfoText;
}

bool isNumberKind(BaseInfoValType kind) {
  return kind == BaseInfoNumber16 || kind == BaseInfoNumber32 || kind == BaseInfoLimit;
}

// One table (sorted by type, each type once): a binary search that halves the range without
// branching on the comparison.
const BaseInfoEntry* binarySearch(const BaseInfoTable& table, std::uint16_t type) {
  const BaseInfoEntry* base = table.entries;
  std::uint32_t n = table.count;
  if (n == 0) return nullptr;
  while (n > 1) {
    const std::uint32_t half = n / 2;
    base = base[half].type <= type ? base + half : base;
    n -= half;
  }
  return base->type == type ? base : nullptr;
}

const BaseInfoEntry* searchTable(const BaseInfoTable& table, std::uint16_t type) {
  if (table.positions != nullptr && type < BASE_INFO_POSITIONED_TYPES) {
    const std::uint8_t at = table.positions[type];
    return at != 0 ? &table.entries[at - 1] : nullptr;
  }
  return binarySearch(table, type);
}

void copyEntry(const BaseInfoEntry& entry, void** value, BaseInfoValType* kind) {
  switch (entry.kind) {
    case BaseInfoText:
      *value = const_cast<char*>(entry.value.text);
      break;
    case BaseInfoTextList:
      *value = const_cast<char**>(entry.value.list);
      break;
    default:
      baseInfoSetNumber(value, entry.value.number);
      break;
  }
  *kind = entry.kind;
}

// The number answered for `type` (0 for a text answer). A failed lookup fails.
NxStatus numberOf(BaseConnection& connection, std::uint16_t type, std::uintptr_t* number) {
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (connection.getInfo(type, &value, &kind, &mustFree) != NxSuccess) return NxFailure;
  *number = isNumberKind(kind) ? baseInfoNumber(value) : 0;
  if (mustFree != 0) ramFree(value);
  return NxSuccess;
}

// The first character of the text answered for `type` ('\0' for an empty text or a number).
NxStatus firstCharOf(BaseConnection& connection, std::uint16_t type, char* first) {
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (connection.getInfo(type, &value, &kind, &mustFree) != NxSuccess) return NxFailure;
  *first = kind == BaseInfoText && value != nullptr ? *static_cast<const char*>(value) : '\0';
  if (mustFree != 0) ramFree(value);
  return NxSuccess;
}

// A capability-mask bit group and the bit it gives in an information answer.
struct MaskBits {
  std::uint32_t mask;
  std::uintptr_t answer;
};

// The answer bits of every group that one of the dynamic, keyset and static capability masks
// has (a mask of 0 gives nothing).
template <std::size_t N>
std::uintptr_t fromScrollMasks(const BaseConnection& c, const MaskBits (&groups)[N]) {
  std::uintptr_t result = 0;
  for (std::uint32_t mask : {c.m_dynamicCursorMask, c.m_keysetCursorMask, c.m_staticCursorMask}) {
    for (const MaskBits& group : groups) {
      if ((mask & group.mask) != 0) result |= group.answer;
    }
  }
  return result;
}

// SQL_LOCK_TYPES: lock-no-change supported or emulated, exclusive lock, unlock.
constexpr MaskBits kLockTypes[] = {
    {0x200020, SQL_LCK_NO_CHANGE}, {0x80, SQL_LCK_EXCLUSIVE}, {0x100, SQL_LCK_UNLOCK}};

// SQL_POS_OPERATIONS: each operation counts when it is supported or emulated (its own bit or
// its emulation bit).
constexpr MaskBits kPositionOperations[] = {{0x20002, SQL_POS_DELETE},
                                            {0x80008, SQL_POS_POSITION},
                                            {0x10001, SQL_POS_UPDATE},
                                            {0x100010, SQL_POS_ADD},
                                            {0x40004, SQL_POS_REFRESH}};

std::uintptr_t positionOperations(const BaseConnection& c) {
  std::uintptr_t result = fromScrollMasks(c, kPositionOperations);
  if ((c.m_forwardOnlyCursorMask & 0x100010u) != 0) result |= SQL_POS_ADD;
  return result;
}

// The answers derived from other answers and the connection's state. *answered stays false
// when `type` is not derived under the present conditions.
NxStatus derive(BaseConnection& c, std::uint16_t type, void** value, BaseInfoValType* kind,
                bool* answered) {
  *answered = true;
  std::uintptr_t limit = 0;
  char first = '\0';
  switch (type) {
    case SQL_DATA_SOURCE_NAME:
      setText(value, kind, c.m_dataSourceName);
      return NxSuccess;
    case SQL_DATABASE_NAME:
      if ((c.m_workArounds & 0x800000u) != 0) {
        if (numberOf(c, SQL_MAX_CATALOG_NAME_LEN, &limit) != NxSuccess) return NxFailure;
        if (limit == 0) {
          setText(value, kind, "");
          return NxSuccess;
        }
      }
      break;
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_PROCEDURES:
    case SQL_PROCEDURE_TERM:
      if (numberOf(c, SQL_MAX_PROCEDURE_NAME_LEN, &limit) != NxSuccess) return NxFailure;
      if (limit == 0) {
        setText(value, kind, type == SQL_PROCEDURE_TERM ? "" : "N");
        return NxSuccess;
      }
      break;
    case SQL_SCHEMA_TERM:
    case SQL_SCHEMA_USAGE:
      if (numberOf(c, SQL_MAX_SCHEMA_NAME_LEN, &limit) != NxSuccess) return NxFailure;
      if (limit == 0) {
        if (type == SQL_SCHEMA_TERM) {
          setText(value, kind, "");
        } else {
          setNumber(value, kind, BaseInfoNumber32, 0);
        }
        return NxSuccess;
      }
      break;
    case SQL_CATALOG_NAME_SEPARATOR:
    case SQL_CATALOG_TERM:
    case SQL_CATALOG_USAGE:
    case SQL_CATALOG_LOCATION:
    case SQL_CATALOG_NAME:
      if (numberOf(c, SQL_MAX_CATALOG_NAME_LEN, &limit) != NxSuccess) return NxFailure;
      if (type == SQL_CATALOG_NAME) {
        setText(value, kind, limit == 0 ? "N" : "Y");
        return NxSuccess;
      }
      if (limit == 0) {
        if (type == SQL_CATALOG_USAGE) {
          setNumber(value, kind, BaseInfoNumber32, 0);
        } else if (type == SQL_CATALOG_LOCATION) {
          setNumber(value, kind, BaseInfoNumber16, 0);
        } else {
          setText(value, kind, "");
        }
        return NxSuccess;
      }
      break;
    case SQL_QUOTED_IDENTIFIER_CASE:
      if (firstCharOf(c, SQL_IDENTIFIER_QUOTE_CHAR, &first) != NxSuccess) return NxFailure;
      if (first == ' ') {
        setNumber(value, kind, BaseInfoNumber16, 0);
        return NxSuccess;
      }
      break;
    case SQL_OJ_CAPABILITIES:
      if (firstCharOf(c, SQL_OUTER_JOINS, &first) != NxSuccess) return NxFailure;
      if (first == 'N') {
        setNumber(value, kind, BaseInfoNumber32, 0);
        return NxSuccess;
      }
      break;
    case SQL_LOCK_TYPES:
      setNumber(value, kind, BaseInfoNumber32, fromScrollMasks(c, kLockTypes));
      return NxSuccess;
    case SQL_POS_OPERATIONS:
      setNumber(value, kind, BaseInfoNumber32, positionOperations(c));
      return NxSuccess;
    case BASE_INFO_THREAD_CAPABILITY:
      setNumber(value, kind, BaseInfoNumber16, c.threadCapability());
      return NxSuccess;
    default:
      break;
  }
  *answered = false;
  return NxSuccess;
}

// Scroll concurrency comes from the driver's first table alone (a linear search that stops at
// the first larger type); without an entry there the framework answers from flag word 1.
void scrollConcurrency(const BaseConnection& c, void** value, BaseInfoValType* kind) {
  if (c.m_infoTable != nullptr) {
    for (std::uint16_t i = 0; i < c.m_infoTable->count; ++i) {
      const BaseInfoEntry& entry = c.m_infoTable->entries[i];
      if (entry.type > SQL_SCROLL_CONCURRENCY) break;
      if (entry.type == SQL_SCROLL_CONCURRENCY) {
        copyEntry(entry, value, kind);
        return;
      }
    }
  }
  bool positioned =
      (c.m_flags1 & (BaseConnFlags1::PositionedUpdate | BaseConnFlags1::PositionedDelete)) != 0;
  setNumber(value, kind, BaseInfoNumber32,
            positioned ? kScrollConcurrencyPositioned : kScrollConcurrencyDefault);
}

// The concatenation of a list of texts, allocated for the caller.
NxStatus joinList(const char* const* list, void** value) {
  std::size_t length = 0;
  for (const char* const* item = list; item != nullptr && *item != nullptr; ++item) {
    length += std::strlen(*item);
  }
  auto* text = static_cast<char*>(ramAlloc(length + 1));
  if (text == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  std::size_t at = 0;
  for (const char* const* item = list; item != nullptr && *item != nullptr; ++item) {
    std::size_t n = std::strlen(*item);
    std::memcpy(text + at, *item, n);
    at += n;
  }
  text[at] = '\0';
  *value = text;
  return NxSuccess;
}

// The adjustments of table answers by the connection's settings.
void adjustTableAnswer(const BaseConnection& c, std::uint16_t type, void** value,
                       BaseInfoValType* kind) {
  if (!isNumberKind(*kind)) return;
  std::uintptr_t number = baseInfoNumber(*value);
  switch (type) {
    case SQL_MAX_CATALOG_NAME_LEN:
      if ((c.m_workArounds & 0x2u) != 0) setNumber(value, kind, BaseInfoNumber16, 0);
      break;
    case SQL_MAX_DRIVER_CONNECTIONS:
      if ((c.m_workArounds & 0x100u) != 0 && number == 0) {
        setNumber(value, kind, BaseInfoNumber16, 1);
      }
      break;
    case SQL_SCROLL_OPTIONS:
      if ((c.m_flags2 & BaseConnFlags2::EmulateStaticCursor) != 0) {
        baseInfoSetNumber(value, number | SQL_SO_STATIC);
      }
      break;
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      if (c.m_enlistment != BaseNotEnlisted) baseInfoSetNumber(value, 0);
      break;
    default:
      break;
  }
}

}  // namespace

void lookupInfoTable(const BaseInfoTable* table, std::uint16_t type, void** value,
                     BaseInfoValType* kind) {
  const BaseInfoTable* defaults = &baseDefaultInfoTable();
  const BaseInfoTable* last = nullptr;
  for (const BaseInfoTable* at = table; at != nullptr; at = at->next) {
    const BaseInfoEntry* entry = searchTable(*at, type);
    if (entry != nullptr) {
      copyEntry(*entry, value, kind);
      return;
    }
    last = at;
  }
  if (last != defaults) {
    const BaseInfoEntry* entry = searchTable(*defaults, type);
    if (entry != nullptr) {
      copyEntry(*entry, value, kind);
      return;
    }
  }
  *kind = BaseInfoNotFound;
}

NxStatus findInfoType(std::uint16_t type, BaseInfoValType* kind) {
  switch (type) {
    case SQL_DATABASE_NAME:
    case SQL_DBMS_VER:
    case SQL_USER_NAME:
      *kind = BaseInfoText;
      return NxSuccess;
    case SQL_DEFAULT_TXN_ISOLATION:
    case SQL_STRING_FUNCTIONS:
    case SQL_NUMERIC_FUNCTIONS:
    case SQL_SYSTEM_FUNCTIONS:
    case SQL_TIMEDATE_FUNCTIONS:
    case SQL_TXN_ISOLATION_OPTION:
      *kind = BaseInfoNumber32;
      return NxSuccess;
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN:
      *kind = BaseInfoNumber16;
      return NxSuccess;
    default:
      break;
  }
  void* value = nullptr;
  lookupInfoTable(&baseDefaultInfoTable(), type, &value, kind);
  return *kind == BaseInfoNotFound ? NxFailure : NxSuccess;
}

bool baseInfoTypeOutOfRange(std::uint16_t type) {
  // From 1000 on the numbers are the drivers' own.
  constexpr std::uint16_t kDriverTypesStart = 1000;
  return (type > SQL_CONVERT_GUID && type < kDriverTypesStart) ||
         (type > SQL_MAX_IDENTIFIER_LEN && type < SQL_ASYNC_MODE);
}

NxStatus BaseConnection::getInfo(std::uint16_t type, void** value, BaseInfoValType* kind,
                                 std::uint32_t* mustFree) {
  std::uint32_t unclaimed = 0;
  std::uint32_t* freeFlag = mustFree != nullptr ? mustFree : &unclaimed;
  *freeFlag = 0;

  bool answered = false;
  if (derive(*this, type, value, kind, &answered) != NxSuccess) return NxFailure;
  if (answered) return NxSuccess;

  if ((m_flags1 & BaseConnFlags1::DriverAnswersAllInfo) != 0) {
    *kind = BaseInfoAskDriver;
  } else if (type == SQL_MAX_CATALOG_NAME_LEN &&
             (m_flags1 & BaseConnFlags1::UseLongQualifiers) != 0) {
    setNumber(value, kind, BaseInfoNumber16, kLongQualifierLength);
  } else if (type == SQL_SCROLL_CONCURRENCY) {
    scrollConcurrency(*this, value, kind);
  } else {
    lookupInfoTable(m_infoTable, type, value, kind);
  }

  if (*kind == BaseInfoAskDriver) {
    if (getAskedForInfo(type, value, kind) != NxSuccess) return NxFailure;
    if (*kind == BaseInfoText) *freeFlag = 1;
  }

  switch (*kind) {
    case BaseInfoTextList:
      if (joinList(static_cast<const char* const*>(*value), value) != NxSuccess) {
        return NxFailure;
      }
      *kind = BaseInfoText;
      *freeFlag = 1;
      break;
    case BaseInfoNotFound:
      if (type == SQL_DATABASE_NAME) {
        setText(value, kind, m_databaseName);
      } else if (type == SQL_USER_NAME) {
        setText(value, kind, m_userId);
      } else if (type == SQL_MAX_USER_NAME_LEN) {
        return getInfo(SQL_MAX_SCHEMA_NAME_LEN, value, kind, mustFree);
      } else {
        addOdbcError(baseInfoTypeOutOfRange(type) ? kStateTypeOutOfRange : kStateNotCapable);
        return NxFailure;
      }
      break;
    case BaseInfoResourceText: {
      // The driver writes the text and its terminator (cut to the buffer).
      char text[kResourceTextSize];
      text[0] = '\0';
      auto id = static_cast<std::uint16_t>(baseInfoNumber(*value));
      std::size_t length = getDriverResourceStr(id, text, sizeof text);
      char* copy = ramAllocStr(text, std::min(length, sizeof text - 1));
      if (copy == nullptr) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      *value = copy;
      *kind = BaseInfoText;
      *freeFlag = 1;
      break;
    }
    case BaseInfoNumber16:
    case BaseInfoNumber32:
    case BaseInfoLimit:
    case BaseInfoText:
      break;
    default:
      // A driver's answer of a kind that is no answer.
      if (*freeFlag != 0) ramFree(*value);
      *freeFlag = 0;
      addOdbcError(kStateGeneralError);
      return NxFailure;
  }

  adjustTableAnswer(*this, type, value, kind);
  if (unclaimed != 0) t_unclaimedText.reset(static_cast<char*>(*value));
  return NxSuccess;
}

char BaseConnection::getInfoChar(std::uint16_t type) {
  char first = '\0';
  return firstCharOf(*this, type, &first) == NxSuccess ? first : '\0';
}
