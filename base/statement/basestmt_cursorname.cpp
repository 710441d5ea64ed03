// Cursor names: SQLSetCursorName and SQLGetCursorName, the names the framework generates, and
// the lookup of the statement that a positioned UPDATE or DELETE names.
//
// Names are compared without regard to case everywhere, so the statement a WHERE CURRENT OF
// finds is always the one statement that holds the name. A statement's name changes, and other
// statements' names are read, under the connection's handle-list lock (a leaf: no hook, no
// allocation and no other lock inside it).
#include <cstring>

#include "connection/baseconn.h"
#include "statement/basestmt.h"
#include "convert/basestr.h"
#include "text/but.h"
#include "memory/ram.h"
#include "codepage/ucwchar.h"

namespace {

constexpr std::uint16_t kStateBadCursorName = 47;
constexpr std::uint16_t kStateNullPointer = 66;
constexpr std::uint16_t kStateNoCursorName = 72;
constexpr std::uint16_t kStateInvalidLength = 82;

// The longest name an application may set, in bytes (SQL_MAX_CURSOR_NAME_LEN).
constexpr std::size_t kMaxCursorName = 18;
// A generated name: the prefix and eight hexadecimal digits.
constexpr char kGeneratedPrefix[] = "SQL_CUR";
constexpr std::size_t kGeneratedLength = sizeof kGeneratedPrefix - 1 + 8;

// Whether `name` (`length` bytes) equals `other` without regard to case.
bool sameName(const char* name, std::size_t length, const char* other) {
  return other != nullptr && strEqualCi(name, static_cast<std::uint32_t>(length), other,
                                        static_cast<std::uint32_t>(std::strlen(other))) != 0;
}

// The first statement of the connection other than `except` that holds `name`; the caller
// holds the handle-list lock.
BaseStatement* holderOf(const BaseConnection& connection, const char* name, std::size_t length,
                        const BaseStatement* except) {
  for (NxNode* node = connection.m_statements.first(); node != nullptr;
       node = connection.m_statements.nodeAfter(node)) {
    auto* statement = static_cast<BaseStatement*>(node);
    if (statement != except && sameName(name, length, statement->m_cursorName)) {
      return statement;
    }
  }
  return nullptr;
}

// "SQL_CUR" and the four bytes of `bits` from the least significant, two upper-case hexadecimal
// digits each, high half first; `out` has room for kGeneratedLength + 1 bytes.
void formatGeneratedName(std::uint32_t bits, char* out) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::memcpy(out, kGeneratedPrefix, sizeof kGeneratedPrefix - 1);
  char* at = out + sizeof kGeneratedPrefix - 1;
  for (int byte = 0; byte < 4; ++byte) {
    const auto value = static_cast<unsigned>((bits >> (8 * byte)) & 0xFF);
    *at++ = kDigits[value >> 4];
    *at++ = kDigits[value & 0xF];
  }
  *at = '\0';
}

}  // namespace

BaseStatement* BaseConnection::findStmtByCursorName(const NxSubString& name) {
  const char* text = name.text();
  std::uint32_t length = name.length();
  // No name the connection holds is longer than a generated one or the application's maximum,
  // so a UCS-2 name that does not convert into this room matches none.
  char converted[4 * kMaxCursorName];
  if (name.isWide()) {
    std::uint32_t written = 0;
    if (length == 0 || ucUCS2ToAnsi(converted, sizeof converted, name.wideText(), length, '?',
                                    &written, 0) != CONVERT_OK) {
      return nullptr;
    }
    text = converted;
    length = written;
  }
  if (text == nullptr || length == 0) return nullptr;
  NxLockGuard guard(m_handleListLock);
  return holderOf(*this, text, length, nullptr);
}

NxStatus BaseStatement::generateCursorName() {
  if (m_cursorName != nullptr) return NxSuccess;
  auto* name = static_cast<char*>(ramAlloc(kGeneratedLength + 1));
  if (name == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // Addresses of two statements can share their low four bytes on a 64-bit system: the next
  // value that no statement of the connection holds is taken then.
  auto bits = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
  NxLockGuard guard(m_connection->m_handleListLock);
  for (;;) {
    formatGeneratedName(bits, name);
    if (holderOf(*m_connection, name, kGeneratedLength, this) == nullptr) break;
    ++bits;
  }
  m_cursorName = name;
  return NxSuccess;
}

SQLRETURN BaseStatement::SQLGetCursorName(SQLCHAR* name, SQLSMALLINT bufferLength,
                                          SQLSMALLINT* nameLength) {
  if (standardEntrance(BASE_API_SQLGETCURSORNAME, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  if (m_cursorName == nullptr) {
    // An ODBC 3 statement always has a name: the one its execution would give it, given now
    // and kept. ODBC 2 has none before it is set or the statement is executed.
    if (isOdbc2()) {
      addOdbcError(kStateNoCursorName);
      return standardExit(SQL_ERROR, 0);
    }
    if (generateCursorName() != NxSuccess) return standardExit(SQL_ERROR, 0);
  }
  BaseOutString out(name, bufferLength);
  out.m_length16 = nameLength;
  const NxStatus status = out.setStrValue(m_cursorName);
  return standardExit(status == NxSuccess ? SQL_SUCCESS : SQL_ERROR, 0);
}

SQLRETURN BaseStatement::SQLSetCursorName(SQLCHAR* name, SQLSMALLINT length) {
  if (standardEntrance(BASE_API_SQLSETCURSORNAME, 0) != NxSuccess) {
    return standardExit(SQL_ERROR, 0);
  }
  auto fail = [this](std::uint16_t index) {
    if (index != 0) addOdbcError(index);
    return standardExit(SQL_ERROR, 0);
  };
  if (name == nullptr) return fail(kStateNullPointer);
  const char* text = reinterpret_cast<const char*>(name);
  // A NUL byte ends the name, so that the name kept is the name checked.
  std::size_t size = 0;
  if (length == SQL_NTS) {
    size = std::strlen(text);
  } else if (length > 0) {
    size = strnlen(text, static_cast<std::size_t>(length));
  }
  if (size == 0) return fail(kStateInvalidLength);
  if (size > kMaxCursorName) return fail(kStateBadCursorName);
  // The generated names' prefixes are reserved, in the letter case written here.
  if ((size >= 6 && std::strncmp(text, "SQLCUR", 6) == 0) ||
      (size >= 7 && std::strncmp(text, "SQL_CUR", 7) == 0)) {
    return fail(kStateBadCursorName);
  }
  char* copy = ramAllocStr(text, size);
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    return fail(0);
  }
  char* old = nullptr;
  bool taken = false;
  {
    NxLockGuard guard(m_connection->m_handleListLock);
    if (holderOf(*m_connection, copy, size, this) == nullptr) {
      old = m_cursorName;
      m_cursorName = copy;
      taken = true;
    }
  }
  if (!taken) {
    ramFree(copy);
    return fail(kStateBadCursorName);
  }
  ramFreeIfSet(old);
  return standardExit(SQL_SUCCESS, 0);
}
