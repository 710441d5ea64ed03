// Files by handle: open and create, the PATH search, temporary files, pieces and partial writes,
// 64-bit offsets, size changes, byte-range locks between handles, and the system-error messages.
#include "platform/bosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "bos_fixture.h"
#include "platform/boserror.h"

namespace {

using bostest::ErrorCollector;
using bostest::ScopedEnv;
using bostest::TempDir;

TEST(BosFileOpen, MissingFilePostsOpenFailureAndHandleZero) {
  TempDir dir;
  ErrorCollector errors;
  BosFileHandle h = 77;
  EXPECT_EQ(bosFileOpen((dir / "none").c_str(), BOS_OPEN_READWRITE, &h), NxFailure);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(errors.only(), BOS_MSG_OPEN_FAILED);
  errors.clear();
  // Creating in a directory that does not exist is a create failure.
  EXPECT_EQ(bosFileOpen((dir / "no/such").c_str(), BOS_OPEN_CREATE, &h), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_CREATE_FAILED);
}

TEST(BosFileOpen, CreateTruncatesAndReadOnlyRefusesWrites) {
  TempDir dir;
  const std::string name = dir / "f";
  bostest::writeFile(name, "old contents");
  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_CREATE, &h), NxSuccess);
  EXPECT_GT(h, 0);
  EXPECT_EQ(bosFileWrite(h, -1, "new", 3), NxSuccess);
  EXPECT_EQ(bosFileClose(h), NxSuccess);
  EXPECT_EQ(bostest::readFile(name), "new");
  EXPECT_EQ(bosFileClose(0), NxSuccess);

  ErrorCollector errors;
  ASSERT_EQ(bosFileOpen(name.c_str(), 0, &h), NxSuccess);
  EXPECT_EQ(bosFileWrite(h, 0, "x", 1), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_BAD_HANDLE);  // EBADF: not open for writing
  EXPECT_EQ(bosFileClose(h), NxSuccess);
}

TEST(BosFileOpen, NewCreatesOnlyWhatDoesNotExist) {
  TempDir dir;
  const std::string file = dir / "file";
  const std::string link = dir / "link";
  const std::string dangling = dir / "dangling";
  bostest::writeFile(file, "kept");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), dangling.c_str()), 0);
  // Every name that exists in any form is refused, and nothing behind it is touched or made.
  for (const std::string& taken : {file, link, dangling, dir / "."}) {
    ErrorCollector errors;
    BosFileHandle h = 77;
    EXPECT_EQ(bosFileOpen(taken.c_str(), BOS_OPEN_NEW | BOS_OPEN_CREATE, &h), NxFailure) << taken;
    EXPECT_EQ(h, 0) << taken;
    EXPECT_EQ(errors.only(), BOS_MSG_CREATE_FAILED) << taken;
  }
  EXPECT_EQ(bostest::readFile(file), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));

  const std::string fresh = dir / "fresh";
  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen(fresh.c_str(), BOS_OPEN_NEW, &h), NxSuccess);
  EXPECT_EQ(bosFileWrite(h, -1, "new", 3), NxSuccess);
  EXPECT_EQ(bosFileClose(h), NxSuccess);
  EXPECT_EQ(bostest::readFile(fresh), "new");
  // A new file has the mode of any new file (0666 less the umask), not a private one.
  const mode_t mask = umask(022);
  umask(mask);
  struct stat info {};
  ASSERT_EQ(stat(fresh.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(BosFileOpen, SearchesTheDirectoriesOfPath) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "one").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "two").c_str(), 0700), 0);
  bostest::writeFile(dir / "two/data.txt", "found");
  // An empty entry and an over-long one are skipped; the second real directory holds the file.
  const std::string path = ":" + dir / "one" + ":/" + std::string(5000, 'x') + ":" + dir / "two/";
  ScopedEnv env("PATH", path);
  bostest::ScopedCwd cwd(dir.path());

  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen("data.txt", BOS_OPEN_SEARCH_PATH | BOS_OPEN_READWRITE, &h), NxSuccess);
  char buf[8] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(bosFileRead(h, 0, buf, sizeof buf, &got), NxSuccess);
  EXPECT_EQ(std::string(buf, got), "found");
  bosFileClose(h);

  ErrorCollector errors;
  EXPECT_EQ(bosFileOpen("data.txt", BOS_OPEN_READWRITE, &h), NxFailure);  // no search asked
  EXPECT_EQ(bosFileOpen("absent.txt", BOS_OPEN_SEARCH_PATH, &h), NxFailure);
  EXPECT_EQ(errors.numbers(), (std::vector<int>{BOS_MSG_OPEN_FAILED, BOS_MSG_OPEN_FAILED}));
  // A create is never redirected into a PATH directory (here it cannot be made in the current
  // directory, where a directory of the name stands).
  ASSERT_EQ(mkdir((dir / "data.txt").c_str(), 0700), 0);
  errors.clear();
  EXPECT_EQ(bosFileOpen("data.txt", BOS_OPEN_SEARCH_PATH | BOS_OPEN_CREATE, &h), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_CREATE_FAILED);
  EXPECT_EQ(bostest::readFile(dir / "two/data.txt"), "found");
}

TEST(BosFileOpen, TemporaryFileIsPrivateAbsoluteAndBounded) {
  TempDir dir;
  ScopedEnv env("TMPDIR", dir.path() + "//");
  char name[256] = "ignored";
  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen(name, sizeof name, BOS_OPEN_TEMPORARY | BOS_OPEN_CREATE, &h), NxSuccess);
  const std::string made = name;
  EXPECT_EQ(made.rfind(dir.path() + "/nx", 0), 0u) << made;
  struct stat st;
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(bosFileWrite(h, 0, "abc", 3), NxSuccess);
  bosFileClose(h);

  // A second temporary name differs; ELSEWHERE is the same on a system without drives.
  char other[256] = "";
  ASSERT_EQ(bosFileOpen(other, sizeof other, BOS_OPEN_TEMPORARY_ELSEWHERE | BOS_OPEN_READWRITE, &h),
            NxSuccess);
  EXPECT_NE(made, other);
  bosFileClose(h);

  // A name buffer too small for the path: 1524, and no file is left behind.
  ErrorCollector errors;
  const std::size_t room = dir.path().size() + 4;
  std::vector<char> small(room, 'q');
  small[room - 1] = '\0';
  EXPECT_EQ(bosFileOpen(small.data(), room, BOS_OPEN_TEMPORARY | BOS_OPEN_CREATE, &h), NxFailure);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(errors.only(), BOS_MSG_NAME_TOO_LONG);
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 2);  // the two made before

  // The read-only form cannot write the name back.
  errors.clear();
  EXPECT_EQ(bosFileOpen("x", BOS_OPEN_TEMPORARY, &h), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_CREATE_FAILED);
}

TEST(BosFileOpen, TemporaryDirectoryFallsBackToTmp) {
  ScopedEnv env("TMPDIR", std::string("relative/dir"));
  char name[256] = "";
  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen(name, sizeof name, BOS_OPEN_TEMPORARY | BOS_OPEN_CREATE, &h), NxSuccess);
  EXPECT_EQ(std::string(name).rfind("/tmp/nx", 0), 0u) << name;
  bosFileClose(h);
  unlink(name);
}

TEST(BosFileOpen, ExclusiveOpensExcludeEachOther) {
  TempDir dir;
  const std::string name = dir / "x";
  bostest::writeFile(name, "keep");
  BosFileHandle first = 0;
  BosFileHandle second = 0;
  ASSERT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_READWRITE | BOS_OPEN_EXCLUSIVE, &first), NxSuccess);
  ErrorCollector errors;
  // Refused before truncating: the contents stay.
  EXPECT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_CREATE | BOS_OPEN_EXCLUSIVE, &second), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_CREATE_FAILED);
  EXPECT_EQ(bostest::readFile(name), "keep");
  ASSERT_EQ(bosFileOpen(name.c_str(), 0, &second), NxSuccess);  // not exclusive: allowed
  bosFileClose(second);
  bosFileClose(first);
  ASSERT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_EXCLUSIVE, &second), NxSuccess);
  bosFileClose(second);
}

// The write function the tests put under bosFileWrite.
struct WriteScript {
  std::vector<std::size_t> asked;  // sizes asked for, in order
  int interruptEvery = 0;          // every n-th call fails with EINTR
  std::size_t takeAtMost = 0;      // 0: everything asked
  int zeroAfter = -1;              // from this call on, nothing is taken
  int calls = 0;
};
WriteScript* script = nullptr;

ssize_t scriptedWrite(int fd, const void* data, std::size_t n) {
  WriteScript& s = *script;
  ++s.calls;
  s.asked.push_back(n);
  if (s.interruptEvery > 0 && s.calls % s.interruptEvery == 0) {
    errno = EINTR;
    return -1;
  }
  if (s.zeroAfter >= 0 && s.calls > s.zeroAfter) return 0;
  if (s.takeAtMost > 0 && n > s.takeAtMost) n = s.takeAtMost;
  return ::write(fd, data, n);
}

class BosFileWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    bosTestSetWriteFunction(scriptedWrite);
    ASSERT_EQ(bosFileOpen(name_.c_str(), BOS_OPEN_CREATE, &h_), NxSuccess);
  }
  void TearDown() override {
    bosTestSetWriteFunction(nullptr);
    script = nullptr;
    bosFileClose(h_);
  }
  std::vector<char> pattern(std::size_t n) {
    std::vector<char> data(n);
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>(i * 7 + 3);
    return data;
  }
  TempDir dir_;
  std::string name_ = dir_ / "w";
  BosFileHandle h_ = 0;
  WriteScript script_;
};

TEST_F(BosFileWriteTest, WritesInPiecesOf65534Bytes) {
  const std::vector<char> data = pattern(200000);
  ASSERT_EQ(bosFileWrite(h_, 0, data.data(), 200000), NxSuccess);
  EXPECT_EQ(script_.asked, (std::vector<std::size_t>{65534, 65534, 65534, 3398}));
  EXPECT_EQ(bostest::readFile(name_), std::string(data.begin(), data.end()));
}

TEST_F(BosFileWriteTest, PartialAndInterruptedWritesAreContinued) {
  script_.takeAtMost = 10000;
  script_.interruptEvery = 3;
  const std::vector<char> data = pattern(70000);
  ASSERT_EQ(bosFileWrite(h_, 0, data.data(), 70000), NxSuccess);
  EXPECT_EQ(bostest::readFile(name_), std::string(data.begin(), data.end()));
  EXPECT_EQ(script_.asked.front(), 65534u);
}

TEST_F(BosFileWriteTest, NoProgressIsAnError) {
  ErrorCollector errors;
  script_.zeroAfter = 0;
  EXPECT_EQ(bosFileWrite(h_, 0, "abc", 3), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_NOTHING_WRITTEN);
  errors.clear();
  script_.zeroAfter = 1;
  script_.calls = 0;
  script_.takeAtMost = 2;
  EXPECT_EQ(bosFileWrite(h_, 0, "abc", 3), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_IO_ERROR);
}

TEST(BosFileHandle, ReadSeekSizeBeyond4GiB) {
  TempDir dir;
  BosFileHandle h = 0;
  ASSERT_EQ(bosFileOpen((dir / "big").c_str(), BOS_OPEN_CREATE, &h), NxSuccess);
  const std::int64_t far = (std::int64_t{5} << 30) + 17;  // sparse: nothing but the tail is stored
  ASSERT_EQ(bosFileWrite(h, far, "tail", 4), NxSuccess);
  EXPECT_EQ(bosFileSeek(h, 0, 2), far + 4);
  EXPECT_EQ(bosFileSeek(h, far, 0), far);
  char buf[8] = {};
  std::uint32_t got = 0;
  ASSERT_EQ(bosFileRead(h, -1, buf, sizeof buf, &got), NxSuccess);  // current position
  EXPECT_EQ(std::string(buf, got), "tail");                         // short only at the end
  EXPECT_EQ(bosFileSeek(h, -1, 1), far + 3);
  EXPECT_EQ(bosFileSeek(h, 0, 9), -1);

  // Shrinking, then growing with zero bytes.
  ASSERT_EQ(bosFileSize(h, 2), NxSuccess);
  ASSERT_EQ(bosFileSize(h, 6), NxSuccess);
  ASSERT_EQ(bosFileRead(h, 0, buf, sizeof buf, &got), NxSuccess);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::memcmp(buf, "\0\0\0\0\0\0", 6), 0);
  EXPECT_EQ(bosflush(h), NxSuccess);
  bosFileClose(h);
}

TEST(BosFileHandle, InvalidHandlesPostBadHandle) {
  ErrorCollector errors;
  char buf[4];
  std::uint32_t got = 9;
  EXPECT_EQ(bosFileRead(5000, 0, buf, 4, &got), NxFailure);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(bosFileWrite(5000, -1, buf, 4), NxFailure);
  EXPECT_EQ(bosFileSize(5000, 0), NxFailure);
  EXPECT_EQ(bosflush(5000), NxFailure);
  EXPECT_EQ(bosFileClose(5000), NxFailure);
  EXPECT_EQ(errors.numbers(), std::vector<int>(5, BOS_MSG_BAD_HANDLE));
}

TEST(BosRegionLock, SecondDescriptorConflictsUntilUnlockedOrClosed) {
  TempDir dir;
  const std::string name = dir / "locked";
  bostest::writeFile(name, std::string(100, 'x'));
  BosFileHandle a = 0;
  BosFileHandle b = 0;
  ASSERT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_READWRITE, &a), NxSuccess);
  ASSERT_EQ(bosFileOpen(name.c_str(), BOS_OPEN_READWRITE, &b), NxSuccess);
  ErrorCollector errors;

  ASSERT_EQ(bosRegionLock(a, 0, 10, 20), NxSuccess);
  EXPECT_EQ(bosFileSeek(a, 0, 1), 10);                // the position moved to the region
  EXPECT_EQ(bosRegionLock(b, 0, 25, 10), NxFailure);  // overlaps 10..29
  EXPECT_EQ(errors.only(), BOS_MSG_LOCK_CONFLICT);
  EXPECT_EQ(bosRegionLock(b, 0, 30, 10), NxSuccess);  // next to it
  EXPECT_EQ(bosRegionLock(a, 0, 0, 0), NxSuccess);    // nothing to lock

  ASSERT_EQ(bosRegionLock(a, 1, 10, 20), NxSuccess);
  EXPECT_EQ(bosRegionLock(b, 0, 25, 5), NxSuccess);
  ASSERT_EQ(bosRegionLock(a, 0, 0, 5), NxSuccess);
  bosFileClose(a);  // closing drops the handle's locks
  EXPECT_EQ(bosRegionLock(b, 0, 0, 5), NxSuccess);
  bosFileClose(b);

  errors.clear();
  BosFileHandle ro = 0;
  ASSERT_EQ(bosFileOpen(name.c_str(), 0, &ro), NxSuccess);
  EXPECT_EQ(bosRegionLock(ro, 0, 0, 5), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_BAD_HANDLE);
  bosFileClose(ro);
}

TEST(BosError, SystemErrorsMapByName) {
  const struct {
    int error;
    int message;
  } cases[] = {
      {ENOENT, BOS_MSG_NO_SUCH_FILE},
      {EBADF, BOS_MSG_BAD_HANDLE},
      {ENOMEM, BOS_MSG_NO_MEMORY},
      {EACCES, BOS_MSG_ACCESS_DENIED},
      {EPERM, BOS_MSG_ACCESS_DENIED},
      {EMFILE, BOS_MSG_TOO_MANY_FILES},
      {ENFILE, BOS_MSG_TOO_MANY_FILES},
      {EDEADLK, BOS_MSG_LOCK_CONFLICT},
      {ENAMETOOLONG, BOS_MSG_NAME_TOO_LONG},
      {ENOSPC, BOS_MSG_IO_ERROR},
      {EIO, BOS_MSG_IO_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bosMessageForErrno(c.error), c.message) << c.error;
    ErrorCollector errors;
    EXPECT_EQ(bosPostErrno(c.error, "name"), NxFailure);
    EXPECT_EQ(errors.only(), c.message);
  }
}

}  // namespace
