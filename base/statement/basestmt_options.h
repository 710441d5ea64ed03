// The block of statement attributes that a connection holds as the defaults of its statements
// (set at connection level with SQLSetConnectAttr) and that every statement copies.
//
// Values that ODBC defines as SQLULEN or as pointers are kept pointer-sized. Attributes that
// live in a statement's descriptors are not part of the block: at connection level they are
// checked and passed on to the statements, not stored.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

struct BaseStmtOptions {
  // Bits of flags.
  static constexpr std::uint32_t AsyncEnable = 0x1;
  static constexpr std::uint32_t NoScan = 0x2;
  static constexpr std::uint32_t RetrieveData = 0x4;
  static constexpr std::uint32_t CursorAttrsSet = 0x8;
  static constexpr std::uint32_t MetadataId = 0x10;

  SQLULEN maxLength = 0;
  SQLULEN queryTimeout = 0;
  SQLULEN maxRows = 0;
  SQLULEN cursorType = SQL_CURSOR_FORWARD_ONLY;
  SQLULEN concurrency = 0;
  SQLULEN ownConcurrency = 0;  // the statement's own use, not an attribute
  SQLULEN rowsetSize = 1;
  SQLULEN keysetSize = 0;
  SQLULEN useBookmarks = 0;
  SQLPOINTER fetchBookmarkPtr = nullptr;
  std::uint32_t flags = RetrieveData;

  // What a connection's reset restores: read-only concurrency, forward-only cursor, rowset size
  // 1, retrieve-data on, metadata id off.
  void resetForConnection() {
    concurrency = SQL_CONCUR_READ_ONLY;
    cursorType = SQL_CURSOR_FORWARD_ONLY;
    rowsetSize = 1;
    flags = (flags | RetrieveData) & ~MetadataId;
  }

  // Stores the attribute when the block holds it (flags: value 1 is on); the others are
  // ignored. Cursor attributes mark CursorAttrsSet. SQL_KEYSET_SIZE only marks it: the keyset
  // size is set by the ODBC 2 scroll options alone.
  void setOption(SQLINTEGER attribute, SQLULEN value) {
    switch (attribute) {
      case SQL_MAX_LENGTH:
        maxLength = value;
        break;
      case SQL_QUERY_TIMEOUT:
        queryTimeout = value;
        break;
      case SQL_MAX_ROWS:
        maxRows = value;
        break;
      case SQL_CURSOR_TYPE:
        cursorType = value;
        flags |= CursorAttrsSet;
        break;
      case SQL_CONCURRENCY:
        concurrency = value;
        flags |= CursorAttrsSet;
        break;
      case SQL_ROWSET_SIZE:
        rowsetSize = value;
        flags |= CursorAttrsSet;
        break;
      case SQL_KEYSET_SIZE:
        flags |= CursorAttrsSet;
        break;
      case SQL_USE_BOOKMARKS:
        useBookmarks = value;
        break;
      case SQL_ATTR_FETCH_BOOKMARK_PTR:
        fetchBookmarkPtr = reinterpret_cast<SQLPOINTER>(value);
        break;
      case SQL_ASYNC_ENABLE:
        setFlag(AsyncEnable, value == 1);
        break;
      case SQL_NOSCAN:
        setFlag(NoScan, value == 1);
        break;
      case SQL_RETRIEVE_DATA:
        setFlag(RetrieveData, value == 1);
        break;
      case SQL_ATTR_METADATA_ID:
        setFlag(MetadataId, value == 1);
        break;
      default:
        break;
    }
  }
  // The stored value; 0 for attributes the block does not hold.
  SQLULEN getOption(SQLINTEGER attribute) const {
    switch (attribute) {
      case SQL_MAX_LENGTH:
        return maxLength;
      case SQL_QUERY_TIMEOUT:
        return queryTimeout;
      case SQL_MAX_ROWS:
        return maxRows;
      case SQL_CURSOR_TYPE:
        return cursorType;
      case SQL_CONCURRENCY:
        return concurrency;
      case SQL_ROWSET_SIZE:
        return rowsetSize;
      case SQL_KEYSET_SIZE:
        return keysetSize;
      case SQL_USE_BOOKMARKS:
        return useBookmarks;
      case SQL_ATTR_FETCH_BOOKMARK_PTR:
        return reinterpret_cast<SQLULEN>(fetchBookmarkPtr);
      case SQL_ASYNC_ENABLE:
        return (flags & AsyncEnable) != 0;
      case SQL_NOSCAN:
        return (flags & NoScan) != 0;
      case SQL_RETRIEVE_DATA:
        return (flags & RetrieveData) != 0;
      case SQL_ATTR_METADATA_ID:
        return (flags & MetadataId) != 0;
      default:
        return 0;
    }
  }

 private:
  void setFlag(std::uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};
