// Directory searches with their cursors, the current directory, and bounded name buffers.
#include "platform/bosdir.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bos_fixture.h"
#include "platform/boserror.h"

namespace {

using bostest::ErrorCollector;
using bostest::ScopedCwd;
using bostest::TempDir;

std::vector<std::string> findAll(const std::string& pattern) {
  std::vector<std::string> found;
  BosFind* cursor = nullptr;
  char buf[256];
  std::strcpy(buf, pattern.c_str());
  for (int guard = 0; guard < 100; ++guard) {
    EXPECT_EQ(bosFindFiles(&cursor, buf, sizeof buf), NxSuccess);
    if (cursor == nullptr) {
      EXPECT_STREQ(buf, found.empty() ? pattern.c_str() : found.back().c_str());  // unchanged
      break;
    }
    found.push_back(buf);
  }
  std::sort(found.begin(), found.end());
  return found;
}

class BosDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"a.txt", "B.TXT", "c.ini", ".hidden.txt", "README"})
      bostest::writeFile(dir_ / f, "");
    ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir_ / "Other").c_str(), 0700), 0);
  }
  TempDir dir_;
};

TEST_F(BosDirTest, FindFilesMatchesCaseSensitively) {
  using V = std::vector<std::string>;
  EXPECT_EQ(findAll(dir_ / "*.txt"), (V{".hidden.txt", "a.txt"}));
  EXPECT_EQ(findAll(dir_ / "?.TXT"), (V{"B.TXT"}));
  EXPECT_EQ(findAll(dir_ / "nothing*"), V{});
  EXPECT_EQ(findAll(dir_ / "none/*"), V{});     // a missing directory ends the search at once
  EXPECT_EQ(findAll(dir_ / "*.*").size(), 9u);  // everything, "." and ".." included
  ScopedCwd cwd(dir_.path());
  EXPECT_EQ(findAll("c.*"), (V{"c.ini"}));
}

TEST_F(BosDirTest, FindEndReleasesAndLongNamesFail) {
  BosFind* cursor = nullptr;
  char buf[256];
  std::strcpy(buf, (dir_ / "*").c_str());
  ASSERT_EQ(bosFindFiles(&cursor, buf, sizeof buf), NxSuccess);
  ASSERT_NE(cursor, nullptr);
  bosFindEnd(&cursor);
  EXPECT_EQ(cursor, nullptr);
  bosFindEnd(&cursor);

  const std::string longName(200, 'L');
  bostest::writeFile(dir_ / longName, "");
  ErrorCollector errors;
  std::vector<char> small(dir_.path().size() + 40);
  std::strcpy(small.data(), (dir_ / "LL*").c_str());
  EXPECT_EQ(bosFindFiles(&cursor, small.data(), small.size()), NxFailure);
  EXPECT_EQ(cursor, nullptr);
  EXPECT_EQ(errors.only(), BOS_MSG_NAME_TOO_LONG);
}

TEST_F(BosDirTest, DirectoryNamesSkipDotAndKeepCase) {
  ScopedCwd cwd(dir_.path());
  std::vector<std::string> names;
  BosFind* cursor = nullptr;
  char out[64];
  for (int guard = 0; guard < 20; ++guard) {
    ASSERT_EQ(bosGetDirectoryNames(&cursor, out, sizeof out), NxSuccess);
    if (out[0] == '\0') break;
    names.push_back(out);
  }
  EXPECT_EQ(cursor, nullptr);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"..", "Other", "sub"}));

  std::strcpy(out, "x");
  EXPECT_EQ(bosGetFileSystems(&cursor, out, sizeof out), NxSuccess);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(cursor, nullptr);
}

TEST_F(BosDirTest, CurrentDirectoryGetAndSet) {
  ErrorCollector errors;
  ASSERT_EQ(bosstcwd((dir_ / "sub").c_str()), NxSuccess);
  char buf[4096];
  ASSERT_EQ(bosgtcwd(buf, sizeof buf, 1), NxSuccess);
  EXPECT_EQ(std::string(buf), dir_ / "sub/");
  ASSERT_EQ(bosgtcwd(buf, sizeof buf, 0), NxSuccess);
  EXPECT_EQ(std::string(buf), dir_ / "sub");
  char small[8] = "keep";
  EXPECT_EQ(bosgtcwd(small, sizeof small, 0), NxFailure);
  EXPECT_STREQ(small, "keep");
  EXPECT_EQ(bosstcwd((dir_ / "none").c_str()), NxFailure);
  EXPECT_EQ(errors.numbers(), (std::vector<int>{BOS_MSG_NAME_TOO_LONG, BOS_MSG_CHDIR_FAILED}));
  ASSERT_EQ(bosstcwd("/"), NxSuccess);
}

}  // namespace
