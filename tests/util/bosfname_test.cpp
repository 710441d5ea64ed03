// Operations by name: attributes, existence, delete and rename results, date and size.
#include "platform/bosfname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "bos_fixture.h"
#include "platform/boserror.h"

namespace {

using bostest::ErrorCollector;
using bostest::TempDir;

// Both functions run over one table because they disagree on directories: "sub" has
// BOS_ATTR_DIRECTORY, yet bosexist gives 0 for it. A missing name gives 0 from both.
TEST(BosFattr, BitsForFilesDirectoriesAndMissingNames) {
  TempDir dir;
  bostest::writeFile(dir / "rw", "x");
  bostest::writeFile(dir / "ro", "x");
  ASSERT_EQ(chmod((dir / "ro").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  const struct {
    std::string name;
    int attr;
    int exists;
  } cases[] = {
      {dir / "rw", BOS_ATTR_FILE, 1},
      {dir / "ro", BOS_ATTR_FILE | BOS_ATTR_READ_ONLY, 1},
      {dir / "sub", BOS_ATTR_DIRECTORY, 0},
      {dir / "sub/..", BOS_ATTR_DIRECTORY, 0},
      {dir / "RW", 0, 0},  // names are case-sensitive
      {dir / "none", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bosfattr(c.name.c_str()), c.attr) << c.name;
    EXPECT_EQ(bosexist(c.name.c_str()), c.exists) << c.name;
  }
  // No file of this name is made here; the result is 1 all the same.
  EXPECT_EQ(bosftest("anything"), 1);
}

TEST(BosFileDelete, MissingIsSuccessAndFailureIsReported) {
  TempDir dir;
  bostest::writeFile(dir / "f", "x");
  // Lives across all three deletes, so the empty check below covers both successes before the
  // directory's failure adds its code.
  ErrorCollector errors;
  EXPECT_EQ(bosFileDelete((dir / "f").c_str()), NxSuccess);
  EXPECT_FALSE(bostest::exists(dir / "f"));
  EXPECT_EQ(bosFileDelete((dir / "f").c_str()), NxSuccess);
  EXPECT_TRUE(errors.empty());
  // The directory is empty, so its contents cannot be the reason the delete fails.
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0700), 0);
  EXPECT_EQ(bosFileDelete((dir / "d").c_str()), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_DELETE_FAILED);
}

TEST(BosRename, MovesAndReportsBothNames) {
  TempDir dir;
  bostest::writeFile(dir / "a", "A");
  ErrorCollector errors;
  ASSERT_EQ(bosrname((dir / "a").c_str(), (dir / "b").c_str()), NxSuccess);
  EXPECT_EQ(bostest::readFile(dir / "b"), "A");
  // The first rename took "a" away, so this one has no source.
  EXPECT_EQ(bosrname((dir / "a").c_str(), (dir / "c").c_str()), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_RENAME_FAILED);
}

TEST(BosFileDateSize, UtcDateAndFullSize) {
  TempDir dir;
  const std::string name = dir / "f";
  bostest::writeFile(name, std::string(1234, 'z'));
  struct tm when = {};
  when.tm_year = 2021 - 1900;
  when.tm_mon = 2;  // March
  when.tm_mday = 4;
  // Half past eleven at night in UTC is already 5 March one zone to the east (00:30), so a date
  // taken in local time would show there.
  when.tm_hour = 23;
  when.tm_min = 30;
  // timegm reads the fields as UTC; mktime would shift them by the machine's zone.
  const time_t t = timegm(&when);
  // Access and modification time, in that order.
  struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  char date[BOS_DATE_SIZE];
  std::uint64_t size = 0;
  ASSERT_EQ(bosFileDateSize(name.c_str(), date, &size), NxSuccess);
  EXPECT_STREQ(date, "03/04/2021");
  EXPECT_EQ(size, 1234u);
  // Unlike delete and rename, a missing file here fails without reporting a message.
  ErrorCollector errors;
  EXPECT_EQ(bosFileDateSize((dir / "none").c_str(), date, &size), NxFailure);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
