// What the worker threads of a test found wrong, kept for the test thread to report: how often
// and the first failure.
#pragma once

#include <mutex>
#include <string>

class Failures {
 public:
  void add(const std::string& what) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_first.empty()) m_first = what;
    ++m_count;
  }
  int count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
  }
  std::string first() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_first;
  }

 private:
  std::mutex m_mutex;
  int m_count = 0;
  std::string m_first;
};
