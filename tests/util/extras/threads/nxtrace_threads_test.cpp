// Trace lines written by several threads at once arrive whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bos_fixture.h"
#include "extras/nxtrace.h"
#include "time_limit.h"

namespace {

constexpr int kThreads = 4;

TEST(NxTraceThreads, LinesOfSeveralThreadsNeverMix) {
  withTimeLimit([] {
    bostest::TempDir dir;
    const std::string path = dir / "threads.txt";
    constexpr int kLines = 400;
    NxTrace trace;
    ASSERT_EQ(trace.initialize(nullptr, 0, path.c_str()), NxSuccess);
    // Lines are not flushed one by one here, so the file is read only after resetTrace below.
    trace.m_flags &= static_cast<std::uint8_t>(~NxTrace::FlushEachLine);
    auto lineOf = [](int t, int i) {
      return "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
             std::string(40 + (i % 17), static_cast<char>('a' + t));
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i)
          EXPECT_EQ(trace.writeLine(lineOf(t, i).c_str()), NxSuccess);
      });
    }
    for (auto& t : threads) t.join();
    trace.resetTrace();
    const std::string text = bostest::readFile(path);
    // The number each thread's next line must carry; a lost, doubled or swapped line breaks the
    // sequence.
    std::vector<int> next(kThreads, 0);
    std::size_t at = 0;
    int lines = 0;
    while (at < text.size()) {
      std::size_t end = text.find("\r\n", at);
      ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
      const std::string line = text.substr(at, end - at);
      int t = -1, i = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
      ASSERT_TRUE(t >= 0 && t < kThreads) << line;
      // Each thread's lines arrive whole and in its own order.
      ASSERT_EQ(i, next[t]) << line;
      ASSERT_EQ(line, lineOf(t, i));
      ++next[t];
      ++lines;
      at = end + 2;
    }
    // The loop cannot notice lines missing from the end of a thread's sequence; the total of 1600
    // does.
    EXPECT_EQ(lines, kThreads * kLines);
  });
}

}  // namespace
