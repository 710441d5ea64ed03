// BaseConnection::SQLGetInfo: the application's view of the information values (the answers the
// framework adjusts for the application, and their widths in its buffer), and the form of a
// text answer for a wide-character caller.
#include <algorithm>
#include <iterator>

#include "connection/baseinfo.h"
#include "convert/basestr.h"

namespace {

constexpr std::uint16_t kStateBufferLength = 82;

// Room for the driver library's file name.
constexpr std::size_t kDllNameSize = 4096;

// Information types the Windows Driver Manager used as aliases.
constexpr std::uint16_t kKeywordsAlias = 1011;
constexpr std::uint16_t kFileUsageAlias = 65002;

// Capability-mask bits (see the connection's cursor capability masks): the emulation bits.
constexpr std::uint32_t kEmulatedBookmark = 0x400000;
constexpr std::uint32_t kEmulatedBulkAdd = 0x100000;
constexpr std::uint32_t kEmulatedStatic = 0x800000;

// The ODBC value of these types is a handle: written as SQLULEN.
bool isHandleType(std::uint16_t type) {
  return type == SQL_DRIVER_HDBC || type == SQL_DRIVER_HENV || type == SQL_DRIVER_HSTMT ||
         type == SQL_DRIVER_HLIB || type == SQL_DRIVER_HDESC;
}

bool anyScrollMaskHas(const BaseConnection& c, std::uint32_t bits) {
  return ((c.m_dynamicCursorMask | c.m_keysetCursorMask | c.m_staticCursorMask) & bits) != 0;
}

// SQL_*_CURSOR_ATTRIBUTES1 gains the capabilities that the framework emulates for that cursor.
std::uintptr_t emulatedAttributes1(std::uint32_t mask, bool staticCursor) {
  std::uintptr_t added = 0;
  if ((mask & 0x10000u) != 0) added |= SQL_CA1_POS_UPDATE;
  if ((mask & 0x20000u) != 0) added |= SQL_CA1_POS_DELETE;
  if ((mask & 0x40000u) != 0) added |= SQL_CA1_POS_REFRESH;
  if ((mask & 0x80000u) != 0) added |= SQL_CA1_POS_POSITION;
  if ((mask & 0x100000u) != 0) added |= SQL_CA1_BULK_ADD;
  if ((mask & 0x200000u) != 0) added |= SQL_CA1_LOCK_NO_CHANGE;
  if ((mask & 0x400000u) != 0) added |= SQL_CA1_BOOKMARK;
  if (staticCursor && (mask & kEmulatedStatic) != 0) added |= 0xE007;
  return added;
}

// The adjustments of the application's answers by workaround bits and cursor capabilities.
// A text answer may be replaced (a replaced allocated text is freed, *mustFree cleared).
void adjustForApplication(const BaseConnection& c, std::uint16_t type, void** value,
                          BaseInfoValType kind, std::uint32_t* mustFree) {
  if (kind == BaseInfoText) {
    if (type == SQL_MULT_RESULT_SETS && (c.m_workArounds2 & 0x400u) != 0 && *value != nullptr &&
        *static_cast<const char*>(*value) == 'Y') {
      if (*mustFree != 0) ramFree(*value);
      *mustFree = 0;
      *value = const_cast<char*>("N");
    }
    return;
  }
  std::uintptr_t n = baseInfoNumber(*value);
  const bool emulatedStatic = (c.m_flags2 & BaseConnFlags2::EmulateStaticCursor) != 0;
  switch (type) {
    case SQL_MAX_DRIVER_CONNECTIONS:
      if (n == 1 && (c.m_workArounds & (0x4u | 0x100u)) != 0) n = 0;
      break;
    case SQL_MAX_CONCURRENT_ACTIVITIES:
      if ((c.m_workArounds2 & 0x80u) != 0) n = 0;
      break;
    case SQL_FETCH_DIRECTION:
      if (anyScrollMaskHas(c, kEmulatedBookmark)) n |= SQL_FD_FETCH_BOOKMARK;
      if (emulatedStatic) {
        n |= SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
             SQL_FD_FETCH_RELATIVE;
      }
      break;
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      if (n == SQL_CB_DELETE && (c.m_workArounds & 0x1u) != 0) n = SQL_CB_CLOSE;
      break;
    case SQL_SCROLL_OPTIONS:
      if (emulatedStatic) n |= SQL_SO_STATIC;
      break;
    case SQL_BOOKMARK_PERSISTENCE:
      if (anyScrollMaskHas(c, kEmulatedBookmark)) n |= SQL_BP_UPDATE | SQL_BP_SCROLL;
      break;
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
      n |= emulatedAttributes1(c.m_dynamicCursorMask, false);
      break;
    case SQL_KEYSET_CURSOR_ATTRIBUTES1:
      n |= emulatedAttributes1(c.m_keysetCursorMask, false);
      break;
    case SQL_STATIC_CURSOR_ATTRIBUTES1:
      n |= emulatedAttributes1(c.m_staticCursorMask, true);
      break;
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1:
      if ((c.m_forwardOnlyCursorMask & kEmulatedBulkAdd) != 0) n |= SQL_CA1_BULK_ADD;
      break;
    case SQL_STATIC_CURSOR_ATTRIBUTES2:
      if ((c.m_staticCursorMask & kEmulatedStatic) != 0) n |= 0x9009;
      break;
    default:
      break;
  }
  baseInfoSetNumber(value, n);
}

// Writes a number in its ODBC width: whatever the buffer length says, the width is the buffer's
// size (ODBC fixes the size of numeric information values).
NxStatus writeNumber(SQLPOINTER buffer, SQLSMALLINT* stringLength, std::uintptr_t n,
                     std::size_t width) {
  BaseOutString out(buffer, static_cast<SQLLEN>(width));
  out.m_length16 = stringLength;
  if (width == sizeof(SQLULEN)) {
    SQLULEN wide = n;
    return out.setBufValue(&wide, sizeof wide);
  }
  if (width == sizeof(SQLUINTEGER)) {
    auto word = static_cast<SQLUINTEGER>(n);
    return out.setBufValue(&word, sizeof word);
  }
  auto half = static_cast<SQLUSMALLINT>(n);
  return out.setBufValue(&half, sizeof half);
}

}  // namespace

SQLRETURN BaseConnection::SQLGetInfo(SQLUSMALLINT type, SQLPOINTER buffer, SQLSMALLINT bufferLength,
                                     SQLSMALLINT* stringLength) {
  if (standardEntrance(BASE_API_SQLGETINFO, 0) != NxSuccess) return standardExit(SQL_ERROR, 0);
  if (bufferLength < 0) {
    addOdbcError(kStateBufferLength);
    return standardExit(SQL_ERROR, 0);
  }

  char dllName[kDllNameSize];
  void* value = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (type == SQL_DRIVER_NAME) {
    dllName[0] = '\0';
    getDllName(dllName, sizeof dllName);
    dllName[sizeof dllName - 1] = '\0';
    value = dllName;
    kind = BaseInfoText;
  } else if (type == SQL_IDENTIFIER_QUOTE_CHAR && (m_workArounds2 & 0x1u) != 0) {
    value = const_cast<char*>("`");
    kind = BaseInfoText;
  } else {
    if (type == kKeywordsAlias) type = SQL_KEYWORDS;
    if (type == kFileUsageAlias) type = SQL_FILE_USAGE;
    if (getInfo(type, &value, &kind, &mustFree) != NxSuccess) return standardExit(SQL_ERROR, 0);
  }

  adjustForApplication(*this, type, &value, kind, &mustFree);

  NxStatus status = NxSuccess;
  if (kind == BaseInfoText) {
    BaseOutString out(buffer, bufferLength);
    out.m_length16 = stringLength;
    status = out.setStrValue(static_cast<const char*>(value));
    if (mustFree != 0) ramFree(value);
  } else {
    std::size_t width = isHandleType(type)         ? sizeof(SQLULEN)
                        : kind == BaseInfoNumber16 ? sizeof(SQLUSMALLINT)
                                                   : sizeof(SQLUINTEGER);
    status = writeNumber(buffer, stringLength, baseInfoNumber(value), width);
  }
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

BaseInfoWideForm baseInfoWideForm(const BaseConnection& connection, std::uint16_t type) {
  // The text information types: ODBC's, and the framework's own text items.
  static constexpr std::uint16_t kTextTypes[] = {
      2,    6,    7,    10,   11,   13,   14,   16,   17,    18,    19,    20,
      21,   25,   27,   29,   36,   37,   38,   39,   40,    41,    42,    45,
      47,   73,   77,   87,   89,   90,   94,   103,  111,   113,   1011,  1012,
      1013, 1014, 1015, 1016, 1018, 1019, 1023, 1027, 10000, 10002, 10003, 10004};
  if (!std::binary_search(std::begin(kTextTypes), std::end(kTextTypes), type)) {
    return BaseInfoWideNotText;
  }
  if (type >= kKeywordsAlias && (connection.m_flags1 & BaseConnFlags1::AnsiApplication) != 0) {
    return BaseInfoWideUnchanged;
  }
  return BaseInfoWideConverted;
}
