// A protocol simulator of sim/ as a child process of a test, and a command runner with a time
// limit.
//
// SimProcess writes the test's JSON settings into a private temporary folder, starts the
// simulator's server script on free loopback ports with a log file there, and reads the ports it
// prints, one "NAME n" line each. The simulator's watchdog closes every connection after
// kWatchdogSeconds, so a client that waits for a reply that never comes is freed in time. The
// destructor stops the process (SIGTERM, then SIGKILL) and removes the folder.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace simtest {

constexpr int kStartMillis = 15000;
constexpr int kWaitMillis = 10000;
constexpr int kWatchdogSeconds = 30;

class SimProcess {
 public:
  // Runs `python` on `script` with `config` (a JSON object of settings) and the further options
  // `args`, in a folder named after `name`; waits for one line for each of `portNames`.
  SimProcess(const std::string& python, const std::string& script, const std::string& name,
             const std::string& config, const std::vector<std::string>& args,
             const std::vector<std::string>& portNames)
      : portNames_(portNames), ports_(portNames.size(), 0) {
    std::string pattern = "/tmp/" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::ofstream(dir_ + "/config.json") << config;

    std::vector<std::string> argv = {python,       script,
                                     "--port",     "0",
                                     "--config",   dir_ + "/config.json",
                                     "--log",      logPath(),
                                     "--watchdog", std::to_string(kWatchdogSeconds)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int spawned = posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      pid_ = -1;
      close(out[0]);
      return;
    }
    readPorts(out[0]);
    close(out[0]);
  }

  ~SimProcess() {
    stop();
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }

  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // True once every port was read.
  bool started() const {
    for (int p : ports_)
      if (p <= 0) return false;
    return !ports_.empty();
  }
  // The port of the i-th of the names given at the start.
  int port(std::size_t i = 0) const { return i < ports_.size() ? ports_[i] : 0; }
  const std::string& dir() const { return dir_; }
  std::string logPath() const { return dir_ + "/sim.log"; }

  std::string log() const {
    std::ifstream in(logPath());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // How often `text` occurs in the log.
  int count(const std::string& text) const {
    const std::string all = log();
    int n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  // Waits until `text` occurs at least `times` times in the log; false when it does not in time.
  bool waitLog(const std::string& text, int times = 1) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMillis);
    while (std::chrono::steady_clock::now() < until) {
      if (count(text) >= times) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Ends the process (its log is complete afterwards); true when it exited in time.
  bool stop() {
    if (pid_ <= 0) return true;
    kill(pid_, SIGTERM);
    bool exited = waitExit(kWaitMillis);
    if (!exited) {
      kill(pid_, SIGKILL);
      waitExit(kWaitMillis);
    }
    pid_ = -1;
    return exited;
  }

  // Kills the process (SIGKILL: nothing of it runs any more) and waits for its end, by which
  // the system has closed its sockets; true when it ended in time.
  bool killNow() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    const bool ended = waitExit(kWaitMillis);
    pid_ = -1;
    return ended;
  }

 protected:
  // Sends `sig` to the running process; false when it is not running.
  bool signal(int sig) { return pid_ > 0 && kill(pid_, sig) == 0; }

 private:
  // Reads standard output until every "NAME n" line has come, or the start time is up.
  void readPorts(int fd) {
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMillis);
    while (!parsePorts(text)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          until - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return;
      char chunk[256];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got <= 0) return;
      text.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Fills the ports from the complete lines of `text`; true when every one was found.
  bool parsePorts(const std::string& text) {
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::string name;
    int value = 0;
    while (lines >> name >> value) {
      for (std::size_t i = 0; i < portNames_.size(); ++i)
        if (portNames_[i] == name) ports_[i] = value;
    }
    return started();
  }

  bool waitExit(int millis) {
    for (int waited = 0; waited < millis; waited += 10) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_ || done < 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::vector<std::string> portNames_;
  std::vector<int> ports_;
  std::string dir_;
  pid_t pid_ = -1;
};

// Runs a command (argv form) with a time limit; its exit status, or -1 when it could not be
// started or did not end in time. Standard output and error go to `output`.
inline int runCommand(const std::vector<std::string>& command, std::string* output,
                      int millis = 120000) {
  std::vector<std::string> argv = command;
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return -1;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) {
      timedOut = true;
      break;
    }
    char chunk[4096];
    const ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got <= 0) break;
    if (output != nullptr) output->append(chunk, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (timedOut) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (timedOut || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace simtest
