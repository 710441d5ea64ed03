// Path building, completion and splitting in POSIX form, and their bounded buffers.
#include "platform/bospath.h"

#include <cstring>
#include <string>

#include "bos_fixture.h"
#include "platform/boserror.h"

namespace {

using bostest::ErrorCollector;
using bostest::ScopedCwd;
using bostest::TempDir;

TEST(BosFpath, CompletesAndResolvesDotDot) {
  TempDir dir;
  // Relative names are completed from the current directory, so it must be a known one. Being
  // declared after dir, this object is destroyed before it.
  ScopedCwd cwd(dir.path());
  const std::string here = dir.path();
  const struct {
    const char* in;
    std::string out;
  } cases[] = {
      {"/a/b/../c", "/a/c"},
      {"x.txt", here + "/x.txt"},
      {"./sub/./y", here + "/sub/y"},
      {"//a///b/", "/a/b/"},  // repeated slashes fold, a trailing one stays
      {"/a/b/..", "/a"},
      {"/../..", "/"},  // the root's ".." is the root
      {"/", "/"},
      {"Mixed/CASE.Txt", here + "/Mixed/CASE.Txt"},  // letters unchanged
  };
  for (const auto& c : cases) {
    char buf[4096];
    // bosfpath replaces the name in place, so the literal needs a writable copy with room for the
    // longer result.
    std::strcpy(buf, c.in);
    ASSERT_EQ(bosfpath(buf, sizeof buf, 1), NxSuccess) << c.in;
    EXPECT_EQ(buf, c.out) << c.in;
  }
}

TEST(BosFpath, ResultThatDoesNotFitIsRefused) {
  ErrorCollector errors;
  char buf[8] = "/a/b/c";
  EXPECT_EQ(bosfpath(buf, sizeof buf, 0), NxSuccess);  // fits exactly with its NUL
  // The name itself fits, but completion puts the directory and a slash before it: "/relative" and
  // the NUL take 10 bytes, so a directory of three characters is already too long for 12.
  char small[12] = "relative";
  TempDir dir;
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(bosfpath(small, sizeof small, 0), NxFailure);
  EXPECT_STREQ(small, "relative");  // untouched
  EXPECT_EQ(errors.only(), BOS_MSG_NAME_TOO_LONG);
  // Intermediate text may be longer than the buffer when ".." shortens it.
  std::string longer = "/a/" + std::string(100, 'x') + "/../b";
  // Holds the whole input of 108 characters, while the call is told a size of 8. Only the result
  // counts against that limit: "/a/b" and its NUL need 5 bytes.
  char out[128];
  std::strcpy(out, longer.c_str());
  EXPECT_EQ(bosfpath(out, 8, 0), NxSuccess);
  EXPECT_STREQ(out, "/a/b");
}

// A null or empty directory means the current one, and a relative directory is completed from it
// too. A null or empty extension adds no dot. The name "." loses its dot and becomes empty, which
// leaves just ".txt" after the slash.
TEST(BosPath, BuildsFromDirectoryNameAndExtension) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  const std::string here = dir.path();
  const struct {
    const char* dir;
    const char* name;
    const char* ext;
    std::string out;
  } cases[] = {
      {"/dir", "file", "txt", "/dir/file.txt"},
      {"/dir/", "File", "txt", "/dir/File.txt"},
      {"/dir", "file.", "txt", "/dir/file.txt"},  // the dot goes, the extension comes
      {"/dir", "file..", "txt", "/dir/file.."},   // a dot behind a dot stays; it has a "."
      {"/dir", "a.b  ", "txt", "/dir/a.b"},       // trailing blanks go; it has an extension
      {"/dir", "/abs/n", "x", "/abs/n.x"},        // an absolute name ignores the directory
      {nullptr, "rel", nullptr, here + "/rel"},
      {"", "rel", "", here + "/rel"},
      {"sub", "n", "e", here + "/sub/n.e"},
      {"/d.x/", "n", "e", "/d.x/n.e"},  // only the last component counts
      {"/dir", ".", "txt", "/dir/.txt"},
  };
  for (const auto& c : cases) {
    char out[256];
    ASSERT_EQ(bospath(out, sizeof out, c.dir, c.name, c.ext), NxSuccess) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  ErrorCollector errors;
  // "/dir/longname.txt" needs 18 bytes with its NUL. The old text shows that a refused call leaves
  // the output as it was.
  char small[10] = "keep";
  EXPECT_EQ(bospath(small, sizeof small, "/dir", "longname", "txt"), NxFailure);
  EXPECT_STREQ(small, "keep");
  EXPECT_EQ(errors.only(), BOS_MSG_NAME_TOO_LONG);
}

// The name ends at its first dot, and the extension at the next dot or after three characters,
// whichever comes first: "arch.tar.gz" gives "arch" and "tar", and "gz" is dropped. The three are
// a limit of the function, as ext has room for nine. Losing this text is no failure, even with the
// last argument 1.
TEST(BosParseName, SplitsDirectoryNameAndExtension) {
  const struct {
    const char* in;
    const char* dir;
    const char* name;
    const char* ext;
  } cases[] = {
      {"/d/name.ext", "/d/", "name", "ext"},
      {"/d/name.extension", "/d/", "name", "ext"},
      {"/d/arch.tar.gz", "/d/", "arch", "tar"},
      {"plain", "", "plain", ""},
      {"/d/", "/d/", "", ""},
      {"/d/.hidden", "/d/", "", "hid"},
  };
  for (const auto& c : cases) {
    // Input and output at once: the call leaves only the directory in it, with its trailing slash.
    char path[64];
    char name[BOS_NAME_MAX + 1];
    char ext[10];
    std::strcpy(path, c.in);
    ASSERT_EQ(bosParseName(path, name, sizeof name, ext, sizeof ext, 1), NxSuccess) << c.in;
    EXPECT_STREQ(path, c.dir) << c.in;
    EXPECT_STREQ(name, c.name) << c.in;
    EXPECT_STREQ(ext, c.ext) << c.in;
  }
}

// The name is cut to BOS_NAME_MAX either way; the last argument decides only whether the cut is
// reported and returned as NxFailure.
TEST(BosParseName, LongNamesAreCutAndReportedOnRequest) {
  const std::string longName = std::string(200, 'n') + ".e";
  std::string path = "/d/" + longName;
  char name[BOS_NAME_MAX + 1];
  char ext[10];
  {
    ErrorCollector errors;
    EXPECT_EQ(bosParseName(path.data(), name, sizeof name, ext, sizeof ext, 0), NxSuccess);
    EXPECT_EQ(std::strlen(name), BOS_NAME_MAX);
    EXPECT_TRUE(errors.empty());
  }
  // The first call cut the path down to its directory, so the full name has to be put back.
  path = "/d/" + longName;
  ErrorCollector errors;
  EXPECT_EQ(bosParseName(path.data(), name, sizeof name, ext, sizeof ext, 1), NxFailure);
  EXPECT_EQ(errors.only(), BOS_MSG_NAME_TOO_LONG);
  // Both parts are filled in even though the call failed.
  EXPECT_EQ(std::strlen(name), BOS_NAME_MAX);
  EXPECT_STREQ(ext, "e");
  // Smaller buffers than the limits bound the copies.
  path = "/d/abcdef.xyz";
  // Three characters and the NUL, so "abcdef" becomes "abc"; ext2 likewise keeps two of "xyz".
  char tiny[4];
  char ext2[3];
  EXPECT_EQ(bosParseName(path.data(), tiny, sizeof tiny, ext2, sizeof ext2, 0), NxSuccess);
  EXPECT_STREQ(tiny, "abc");
  EXPECT_STREQ(ext2, "xy");
}

// The slash after the directory goes with it, so the result is relative. The directory alone, with
// nothing behind it, stays as it is.
TEST(BosMpath, RemovesTheCurrentDirectoryOnlyAsAWholePrefix) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  const std::string here = dir.path();
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {here + "/b/c.txt", "b/c.txt"},
      {"/x/y", "/x/y"},
      {here + "2/z", here + "2/z"},  // shares characters, not the directory
      {here, here},
  };
  for (const auto& c : cases) {
    std::string buf = c.in;
    bosmpath(buf.data());
    // The call shortens the text inside the string's own storage and size() keeps the old length,
    // so the result is read up to its NUL.
    EXPECT_EQ(std::string(buf.c_str()), c.out) << c.in;
  }
}

TEST(ApplyOEMConvert, CopiesUnchangedWithinItsBuffer) {
  char out[8];
  EXPECT_EQ(applyOEMConvert("/a/Bc", out, sizeof out, 1), NxSuccess);
  EXPECT_STREQ(out, "/a/Bc");
  // Eight characters fill the buffer and leave no byte for the NUL, so the copy is refused and not
  // cut.
  EXPECT_EQ(applyOEMConvert("/toolong", out, sizeof out, 0), NxFailure);
  EXPECT_EQ(applyOEMConvert(nullptr, out, sizeof out, 0), NxFailure);
}

}  // namespace
