// Shared pieces of the diagnostics tests: a stub connection, a list installed as the thread's
// current list, the framework's resource library, and guarded output buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "diagnostics/baseerr.h"
#include "diagnostics/baseres.h"

// A connection with fixed driver texts, product name and data source.
class StubConnection : public BaseDiagConnection {
 public:
  std::size_t getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) override {
    auto found = texts.find(id);
    std::string value = found != texts.end() ? found->second : "";
    std::size_t n = std::min(value.size(), size - 1);
    std::memcpy(text, value.data(), n);
    text[n] = '\0';
    return n;
  }
  const char* getDbmsName() override { return dbms.c_str(); }
  const char* getDataSourceName() override { return dsn.c_str(); }
  bool isOdbc2() override { return odbc2; }

  std::map<std::uint16_t, std::string> texts = {{20112, "Oracle"}, {20101, "ORA"}};
  std::string dbms = "Oracle8";
  std::string dsn = "sales";
  bool odbc2 = false;
};

// Takes a reference to the framework's resource library for the test.
class BaseResources {
 public:
  BaseResources() { loaded = baseLoadResources() == NxSuccess; }
  ~BaseResources() {
    if (loaded) baseFreeResources();
  }
  bool loaded;
};

// A list of the given connection, current on this thread while the object lives.
class CurrentList {
 public:
  explicit CurrentList(BaseDiagConnection* connection) : list(connection) {
    NxErrorKeeper::setErrorList(&list);
  }
  ~CurrentList() { NxErrorKeeper::giveUpErrorList(); }
  BaseErrorList list;
};

// An output buffer of `size` bytes between guard bytes that must stay untouched.
class Guarded {
 public:
  static constexpr std::size_t kGuard = 16;
  static constexpr unsigned char kFill = 0xA5;
  explicit Guarded(std::size_t size) : m_size(size), m_bytes(size + 2 * kGuard, kFill) {}
  unsigned char* data() { return m_bytes.data() + kGuard; }
  char* text() { return reinterpret_cast<char*>(data()); }
  bool guardsIntact() const {
    for (std::size_t i = 0; i < kGuard; ++i) {
      if (m_bytes[i] != kFill || m_bytes[kGuard + m_size + i] != kFill) return false;
    }
    return true;
  }
  // True when byte i of the buffer still holds the fill.
  bool untouched(std::size_t i) const { return m_bytes[kGuard + i] == kFill; }

 private:
  std::size_t m_size;
  std::vector<unsigned char> m_bytes;
};

// SQLSTATE of a record through SQLGetDiagRec.
inline std::string stateOf(BaseErrorList& list, SQLSMALLINT record) {
  SQLCHAR state[6] = {};
  list.SQLGetDiagRec(record, state, nullptr, nullptr, 0, nullptr);
  return reinterpret_cast<char*>(state);
}

// SQLSTATEs of every record of the list, in the list's order.
inline std::vector<std::string> statesOf(BaseErrorList& list) {
  std::vector<std::string> states;
  for (SQLSMALLINT r = 1; r <= list.recordCount(); ++r) states.push_back(stateOf(list, r));
  return states;
}

// Message text of a record through SQLGetDiagRec (a large buffer).
inline std::string messageOf(BaseErrorList& list, SQLSMALLINT record) {
  SQLCHAR text[2048] = {};
  list.SQLGetDiagRec(record, nullptr, nullptr, text, sizeof text, nullptr);
  return reinterpret_cast<char*>(text);
}
