// The test driver of the framework's own tests: a small BaseConnection subclass whose hooks
// record every call and answer as the test tells them, and an environment fixture.
//
// The hook log and the answers may be used from several threads at once.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "baseconn.h"
#include "baseenv.h"

class TestConnection : public BaseConnection {
 public:
  explicit TestConnection(BaseEnv* env) : BaseConnection(env) {}

  // How often the named hook ran.
  int calls(const std::string& hook) const {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_calls.find(hook);
    return found != m_calls.end() ? found->second : 0;
  }
  // The hooks in the order they ran.
  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_log;
  }
  void clearLog() {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_calls.clear();
    m_log.clear();
  }
  // Makes the named hook answer `result` from now on (every hook answers success until told).
  // A failing hook posts nothing.
  void answer(const std::string& hook, NxStatus result) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answers[hook] = result;
  }
  // Runs `action` inside the named hook, before it answers.
  void onHook(const std::string& hook, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_actions[hook] = std::move(action);
  }

  // Texts of the driver's resource library.
  std::map<std::uint16_t, std::string> resourceTexts = {{20112, "Test"}, {20101, "TST"}};

  NxStatus allocStatement(BaseStatement** statement) override {
    *statement = nullptr;
    return hook("allocStatement");
  }
  std::size_t getDllName(char* text, std::size_t size) override {
    hook("getDllName");
    return copyOut("libdrvtest.so", text, size);
  }
  NxStatus connectInit(NxValueParser*) override { return hook("connectInit"); }
  NxStatus connectLogon() override { return hook("connectLogon"); }
  NxStatus setToAllocatedState() override { return hook("setToAllocatedState"); }
  NxStatus connectLogonDialogStart(WinWindow*, std::uint16_t, NxValueParser*) override {
    return hook("connectLogonDialogStart");
  }
  std::size_t getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) override {
    auto found = resourceTexts.find(id);
    return copyOut(found != resourceTexts.end() ? found->second.c_str() : "", text, size);
  }

  NxStatus driverStandardEntrance() override { return hook("driverStandardEntrance"); }
  NxStatus driverStandardExit() override { return hook("driverStandardExit"); }
  // The DTC hooks keep the framework's locking when they answer success.
  NxStatus dtcStandardEntrance() override {
    NxStatus status = hook("dtcStandardEntrance");
    return status == NxSuccess ? BaseConnection::dtcStandardEntrance() : status;
  }
  NxStatus dtcStandardExit() override {
    NxStatus status = hook("dtcStandardExit");
    return status == NxSuccess ? BaseConnection::dtcStandardExit() : status;
  }

 private:
  NxStatus hook(const std::string& name) {
    std::function<void()> action;
    NxStatus result = NxSuccess;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      ++m_calls[name];
      m_log.push_back(name);
      auto found = m_answers.find(name);
      if (found != m_answers.end()) result = found->second;
      auto act = m_actions.find(name);
      if (act != m_actions.end()) action = act->second;
    }
    if (action) action();
    return result;
  }

  static std::size_t copyOut(const char* value, char* text, std::size_t size) {
    if (size == 0) return 0;
    std::size_t n = std::min(std::strlen(value), size - 1);
    std::memcpy(text, value, n);
    text[n] = '\0';
    return n;
  }

  mutable std::mutex m_mutex;
  std::map<std::string, int> m_calls;
  std::vector<std::string> m_log;
  std::map<std::string, NxStatus> m_answers;
  std::map<std::string, std::function<void()>> m_actions;
};

// An environment of the given driver with one test connection of the given thread capability.
struct TestDriver {
  explicit TestDriver(std::uint32_t capability = ThreadPerConnection,
                      OdbcDriverNumber driver = OdbcDriverOracle)
      : env(driver), connection(&env) {
    connection.setThreadCapability(capability);
  }
  BaseEnv env;
  TestConnection connection;
};

// A warning and an error posted on the thread's current list (index 2 general warning, 60
// general error).
inline void postWarning() { addOdbcWarning(2); }
inline void postError() { addOdbcError(60); }
