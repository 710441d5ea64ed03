// The INI-file store: where roots and key files are, exact round trips of values, the rules for
// repeated and differently cased names, the permissions of what it creates, and rewrites that
// replace a file whole (a crash before the rename, permissions, symbolic links).
#include "profile/inistore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "bos_fixture.h"

namespace {

using bostest::ScopedEnv;
using bostest::TempDir;

// A failure becomes a text that no expected path equals, so it shows up in the comparison.
std::string root(IniRoot which) {
  char out[4096];
  return iniRootDirectory(which, out, sizeof out) == NxSuccess ? out : "<failed>";
}

TEST(IniStoreRoots, EnvironmentChoosesTheDirectories) {
  // Both overrides must be unset first, because they win over XDG_CONFIG_HOME, HOME and the
  // built-in machine directory.
  ScopedEnv u("DRV_USER_CONFIG_DIR", std::nullopt);
  ScopedEnv m("DRV_SYSTEM_CONFIG_DIR", std::nullopt);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::string("/x/cfg"));
    EXPECT_EQ(root(INI_ROOT_USER), "/x/cfg/pelmor");
  }
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::string("relative"));  // not absolute: ignored
    ScopedEnv home("HOME", std::string("/home/someone"));
    EXPECT_EQ(root(INI_ROOT_USER), "/home/someone/.config/pelmor");
  }
  EXPECT_EQ(root(INI_ROOT_MACHINE), "/etc/pelmor");
  // An override is taken as it stands, without the "pelmor" directory that is added to the other
  // user locations.
  ScopedEnv ours("DRV_USER_CONFIG_DIR", std::string("/private/u"));
  ScopedEnv sys("DRV_SYSTEM_CONFIG_DIR", std::string("/private/m"));
  EXPECT_EQ(root(INI_ROOT_USER), "/private/u");
  EXPECT_EQ(root(INI_ROOT_MACHINE), "/private/m");

  char out[4096];
  // A key becomes a directory path in lower case, with doubled and trailing backslashes dropped;
  // its values live in subkeys.ini inside that directory.
  ASSERT_EQ(iniKeyFile(INI_ROOT_USER, "SOFTWARE\\\\Vendor\\Key.INI\\", out, sizeof out), NxSuccess);
  EXPECT_STREQ(out, "/private/u/registry/software/vendor/key.ini/subkeys.ini");
  ASSERT_EQ(iniPlainFile("name.ini", out, sizeof out), NxSuccess);
  EXPECT_STREQ(out, "/private/u/name.ini");
  ASSERT_EQ(iniPlainFile("/abs/Name.INI", out, sizeof out), NxSuccess);
  EXPECT_STREQ(out, "/abs/Name.INI");
  // Too small for either result: "/private/u/name.ini" needs 19 characters and a terminator. The
  // call fails instead of handing out a cut path.
  char small[16];
  EXPECT_EQ(iniKeyFile(INI_ROOT_USER, "a", small, sizeof small), NxFailure);
  EXPECT_EQ(iniPlainFile("name.ini", small, sizeof small), NxFailure);
}

class IniFile : public ::testing::Test {
 protected:
  std::string get(const char* section, const char* key) {
    char out[256];
    const std::int32_t n =
        iniGetString(file_.c_str(), section, key, "<none>", out, sizeof out, false);
    return std::string(out, static_cast<std::size_t>(n));
  }
  // Must stay declared before file_, whose initialiser uses it.
  TempDir dir_;
  std::string file_ = dir_ / "sub/dir/test.ini";
  IniCreate create_{0600, true, 0700};
};

TEST_F(IniFile, ValuesReadBackExactly) {
  // Values that a plain INI reader would change: outer blanks and tabs, quotes in pairs, alone or
  // mixed, and an equals sign inside the value.
  const char* values[] = {"plain", "  spaced  ", "\"quoted\"", "'single'", "\"",
                          "a = b", "",           "x\t",        "'mixed\""};
  int i = 0;
  for (const char* v : values) {
    const std::string key = "k" + std::to_string(i++);
    ASSERT_EQ(iniSetValue(file_.c_str(), "S", key.c_str(), v, create_), NxSuccess) << v;
    EXPECT_EQ(get("S", key.c_str()), v) << v;
  }
  struct stat st;
  ASSERT_EQ(stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_ / "sub/dir").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IniFile, NamesIgnoreCaseAndOnlyTheFirstSectionCounts) {
  // This first write creates sub/dir, so that the text below can be put there.
  ASSERT_EQ(iniSetValue(file_.c_str(), "S", "x", "0", create_), NxSuccess);
  bostest::writeFile(
      file_, "top=ignored\n[Sec]\nKey=first\nkey=second\n\n[Other]\nA=1\n[SEC]\nKey=third\n");
  EXPECT_EQ(get("sec", "KEY"), "first");
  EXPECT_EQ(get("Sec", "top"), "<none>");  // entries before any section belong to none
  // Blanks around a section name are ignored. The new entry goes after the section's last one,
  // before the blank line that closes it.
  ASSERT_EQ(iniSetValue(file_.c_str(), " sec ", "New", "n", create_), NxSuccess);
  // Only the first matching line changes, and it takes the caller's spelling of the key;
  // key=second stays.
  ASSERT_EQ(iniSetValue(file_.c_str(), "Sec", "KEY", "changed", create_), NxSuccess);
  EXPECT_EQ(
      bostest::readFile(file_),
      "top=ignored\n[Sec]\nKEY=changed\nkey=second\nNew=n\n\n[Other]\nA=1\n[SEC]\nKey=third\n");
  EXPECT_EQ(iniDeleteValue(file_.c_str(), "SEC", "new"), INI_DELETED);
  EXPECT_EQ(iniDeleteValue(file_.c_str(), "Sec", "new"), INI_NO_VALUE);
  EXPECT_EQ(iniDeleteValue(file_.c_str(), "None", "new"), INI_NO_SECTION);
  ASSERT_EQ(iniDeleteSection(file_.c_str(), "sec", false), NxSuccess);  // both of the name
  EXPECT_EQ(bostest::readFile(file_), "top=ignored\n[Other]\nA=1\n");
  // Deleting from a file that does not exist counts as a missing section and must not create the
  // file.
  EXPECT_EQ(iniDeleteValue((dir_ / "missing.ini").c_str(), "S", "k"), INI_NO_SECTION);
  EXPECT_FALSE(bostest::exists(dir_ / "missing.ini"));
}

TEST_F(IniFile, ListsNamesOnceInFileOrder) {
  // With the last argument true, a section name is listed only up to its backslash: "a\sub" gives
  // "a", and the later [A] and [b] are repeats. The returned length counts the terminator of each
  // name, hence 4.
  bostest::writeFile(dir_ / "l.ini", "[B]\nx=1\nX=2\ny=3\n[a\\sub]\n[A]\n[b]\n");
  char out[64];
  const std::int32_t n =
      iniGetString((dir_ / "l.ini").c_str(), nullptr, nullptr, "", out, sizeof out, true);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), std::string("B\0a\0", 4));
  const std::int32_t keys =
      iniGetString((dir_ / "l.ini").c_str(), "b", "", "", out, sizeof out, false);
  EXPECT_EQ(std::string(out, static_cast<std::size_t>(keys)), std::string("x\0y\0", 4));
  // An empty list gives the default.
  EXPECT_EQ(iniGetString((dir_ / "l.ini").c_str(), "A", nullptr, "d", out, sizeof out, false), 1);
  // For the default, the returned length of 1 leaves out the terminator, unlike the lengths of the
  // lists above.
  EXPECT_STREQ(out, "d");
}

// The names in `dir` that begin with `prefix`.
std::vector<std::string> namesStartingWith(const std::string& dir, const std::string& prefix) {
  // A directory that cannot be opened gives an empty list. The order is that of readdir, so
  // callers should not rely on it.
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  closedir(d);
  return names;
}

ino_t inodeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Includes the set-id and sticky bits; 0 stands for a failed stat.
unsigned modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Differs from the child's normal exit code 0, so the parent can tell that the hook really ran.
constexpr int kCrashed = 42;

TEST_F(IniFile, ARewriteInterruptedBeforeItsRenameLeavesTheOldFileWhole) {
  ASSERT_EQ(iniSetValue(file_.c_str(), "S", "keep", "1", create_), NxSuccess);
  const std::string old = "[S]\nkeep=1\n; a comment\n\n[T]\nx=2\n";
  bostest::writeFile(file_, old);
  // Differs from the 0600 in create_, so the checks below show that the bits come from the old
  // file and not from the creation settings.
  ASSERT_EQ(chmod(file_.c_str(), 0640), 0);

  // The writer dies once the new text is on disk, before it takes the file's name.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The hook is set in the child alone, so the parent's later rewrite runs normally. Both ways
    // out use _exit, which keeps the child from running on into the rest of the test.
    iniTestSetRenameHook([](const char*, const char*) { _exit(kCrashed); });
    iniSetValue(file_.c_str(), "S", "keep", "changed", create_);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), kCrashed);

  EXPECT_EQ(bostest::readFile(file_), old);
  EXPECT_EQ(modeOf(file_), 0640u);
  // The complete new text lies in the stray file beside it, with the old permission bits.
  const std::string dir = dir_ / "sub/dir";
  // The new text is written in the same directory because a rename is atomic only within one file
  // system.
  const std::vector<std::string> stray = namesStartingWith(dir, "test.ini.");
  ASSERT_EQ(stray.size(), 1u);
  EXPECT_EQ(bostest::readFile(dir + "/" + stray[0]),
            "[S]\nkeep=changed\n; a comment\n\n[T]\nx=2\n");
  EXPECT_EQ(modeOf(dir + "/" + stray[0]), 0640u);

  // The next rewrite replaces the file by a new one that keeps its permission bits.
  const ino_t before = inodeOf(file_);
  ASSERT_EQ(iniSetValue(file_.c_str(), "T", "x", "3", create_), NxSuccess);
  EXPECT_EQ(bostest::readFile(file_), "[S]\nkeep=1\n; a comment\n\n[T]\nx=3\n");
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number; a different number proves a replacement and not a write in place.
  EXPECT_NE(inodeOf(file_), before);
  EXPECT_EQ(modeOf(file_), 0640u);
  EXPECT_EQ(namesStartingWith(dir, "test.ini.").size(), 1u);  // only the crash's stray file
}

// A rename onto the link's own path would put a regular file in its place and leave the target
// stale, so each kind of change is made through the link.
TEST_F(IniFile, EveryRewriteKeepsTheFileBehindASymbolicLink) {
  const std::string target = dir_ / "real.ini";
  const std::string link = dir_ / "link.ini";
  bostest::writeFile(target, "[S]\na=1\nb=2\n");
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(iniSetValue(link.c_str(), "S", "a", "9", create_), NxSuccess);
  EXPECT_EQ(iniDeleteValue(link.c_str(), "S", "b"), INI_DELETED);
  ASSERT_EQ(iniSetValue(link.c_str(), "New", "c", "3", create_), NxSuccess);
  ASSERT_EQ(iniDeleteSection(link.c_str(), "New", false), NxSuccess);
  struct stat st;
  // lstat looks at the link itself, where stat would follow it to the target.
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(bostest::readFile(target), "[S]\na=9\n\n");  // the blank line before [New] stays
  EXPECT_EQ(modeOf(target), 0604u);
  EXPECT_TRUE(namesStartingWith(dir_.path(), "real.ini.").empty());
  EXPECT_TRUE(namesStartingWith(dir_.path(), "link.ini.").empty());
}

}  // namespace
