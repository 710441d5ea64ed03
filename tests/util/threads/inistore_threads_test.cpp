// Writers of one INI file on several threads lose none of each other's entries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "profile/inistore.h"
#include "time_limit.h"

namespace {

TEST(IniStoreThreads, ConcurrentWritersKeepEveryEntry) {
  // mkdtemp overwrites the X characters in place, so file can only be built after it.
  std::string dir = ::testing::TempDir() + "inithreadsXXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  const std::string file = dir + "/shared.ini";
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  withTimeLimit([&] {
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
      // t is copied because the loop goes on changing it; file can be a reference since the
      // threads are joined before it goes away.
      writers.emplace_back([&, t] {
        const IniCreate create{0600, false, 0};
        for (int k = 0; k < kKeys; ++k) {
          const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
          // Threads 0 and 2 share one section, 1 and 3 the other, and all 100 keys differ. Each
          // key is also its value, so a mixed-up entry shows too.
          EXPECT_EQ(iniSetValue(file.c_str(), t % 2 == 0 ? "Even" : "Odd", key.c_str(), key.c_str(),
                                create),
                    NxSuccess);
        }
      });
    }
    for (std::thread& w : writers) w.join();
  });
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "t" + std::to_string(t) + "k" + std::to_string(k);
      char out[32];
      iniGetString(file.c_str(), t % 2 == 0 ? "Even" : "Odd", key.c_str(), "", out, sizeof out,
                   false);
      EXPECT_EQ(key, out);
    }
  }
  unlink(file.c_str());
  // rmdir removes only an empty directory, so the file has to go first.
  rmdir(dir.c_str());
}

}  // namespace
