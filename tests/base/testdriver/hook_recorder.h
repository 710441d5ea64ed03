// What the test driver's classes share: a log of the hooks that ran, counted by name, and the
// actions a test runs inside a hook. Any thread may use it; the classes guard their own hook
// state with the same mutex.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class HookRecorder {
 public:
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
  // Whether the hooks' names are kept in the log (a test of a long result counts them only).
  void keepLog(bool keep) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_keepLog = keep;
  }
  // Runs `action` inside the named hook (on the hook's thread) before it answers.
  void onHook(const std::string& hook, std::function<void()> action) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_actions[hook] = std::move(action);
  }

 protected:
  // Under m_mutex: the action of the named hook, empty without one.
  std::function<void()> actionOf(const std::string& hook) const {
    auto found = m_actions.find(hook);
    return found != m_actions.end() ? found->second : std::function<void()>();
  }

  mutable std::mutex m_mutex;
  std::map<std::string, int> m_calls;
  std::vector<std::string> m_log;
  bool m_keepLog = true;
  std::map<std::string, std::function<void()>> m_actions;
};
