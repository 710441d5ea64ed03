// Helpers of the operating-system layer's tests: a private temporary directory, environment
// variables set for one scope, an error list that collects what a call posts, and a test
// fixture with all three for the code that spills into temporary files.
#pragma once

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "errors/err.h"

namespace bostest {

// Installs a keep-all list as the thread's current list for the life of the object.
class ErrorCollector {
 public:
  ErrorCollector() : list_(nullptr, true) { NxErrorKeeper::setErrorList(&list_); }
  ~ErrorCollector() { NxErrorKeeper::giveUpErrorList(); }
  ErrorCollector(const ErrorCollector&) = delete;
  ErrorCollector& operator=(const ErrorCollector&) = delete;

  // Message numbers posted so far, in order.
  std::vector<int> numbers() const {
    std::vector<int> out;
    for (std::uint32_t i = 0; i < list_.count(); ++i)
      out.push_back(list_.errorAt(i)->messageNumber());
    return out;
  }
  // The number of the only record, or -1 when there is not exactly one.
  int only() const { return list_.count() == 1 ? list_.errorAt(0)->messageNumber() : -1; }
  bool empty() const { return list_.count() == 0; }
  void clear() {
    while (list_.count() > 0) delete list_.removeLastError();
  }

 private:
  NxErrorList list_;
};

// A directory made with mkdtemp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ::testing::TempDir() + "bostestXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const char* made = mkdtemp(buf.data());
    EXPECT_NE(made, nullptr);
    // The directory's real path, so that results of path functions compare as text.
    char real[PATH_MAX];
    path_ = realpath(buf.data(), real) != nullptr ? real : buf.data();
  }
  ~TempDir() {
    nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Changes the current directory until the end of the scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir) {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() {
    if (!old_.empty()) (void)!chdir(old_.c_str());
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string old_;
};

// A test with a temporary directory of its own as $TMPDIR that collects what is posted, for the
// temporary-file store and the sort that spills into it.
class TempDirTest : public ::testing::Test {
 protected:
  // The number of the last message posted on this thread.
  std::uint16_t last() const { return NxErrorKeeper::getLastErrorNumber(); }
  // Names left in the temporary directory.
  std::ptrdiff_t filesLeft() const {
    return std::distance(std::filesystem::directory_iterator(dir.path()), {});
  }
  TempDir dir;
  ScopedEnv tmpdir{"TMPDIR", dir.path()};
  ErrorCollector errors;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace bostest
