// Profile strings: ODBC.INI and ODBCINST.INI through the real unixODBC installer library with
// private files, the registry-mapped names through the INI store in private roots, plain INI
// files, the name-prefix rule, and the fallback when the installer library is missing.
#include "profile/ntprofile.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "bos_fixture.h"
#include "profile/inistore.h"
#include "threads/mds.h"

namespace {

using bostest::ScopedEnv;
using bostest::TempDir;

// unixODBC reads ODBCSYSINI and ODBCINI; they are set once for the whole process, before the
// first call into the installer library, to files of a private directory.
class OdbcFiles : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = new TempDir();
    mkdir(sysDir().c_str(), 0700);
    setenv("ODBCSYSINI", sysDir().c_str(), 1);
    setenv("ODBCINI", userIni().c_str(), 1);
    unsetenv("ODBCINSTINI");
  }
  void TearDown() override {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string sysDir() { return *dir_ / "sys"; }
  static std::string userIni() { return *dir_ / "user.ini"; }
  static std::string sysIni() { return sysDir() + "/odbc.ini"; }
  static std::string instIni() { return sysDir() + "/odbcinst.ini"; }

 private:
  static TempDir* dir_;
};
TempDir* OdbcFiles::dir_ = nullptr;
[[maybe_unused]] ::testing::Environment* const odbcFiles =
    ::testing::AddGlobalTestEnvironment(new OdbcFiles);

std::string get(const char* section, const char* key, const char* file, int flag = 0,
                const char* dflt = "<none>") {
  char out[512];
  const std::int32_t n = ntGetProfileString(section, key, dflt, out, sizeof out, file, flag);
  EXPECT_EQ(static_cast<std::size_t>(n), std::strlen(out));
  return std::string(out, static_cast<std::size_t>(n));
}

// A NUL-separated list as "a|b|".
std::string list(const char* section, const char* file, std::int32_t outLen = 512) {
  std::vector<char> out(static_cast<std::size_t>(outLen));
  const std::int32_t n = ntGetProfileString(section, nullptr, "", out.data(), outLen, file, 0);
  std::string s(out.data(), static_cast<std::size_t>(n));
  for (char& c : s) c = c == '\0' ? '|' : c;
  return s;
}

// Private user and machine roots for the INI store.
class ProfileStore : public ::testing::Test {
 protected:
  std::string user(const std::string& rest) const { return dir_ / ("user/registry/" + rest); }
  std::string machine(const std::string& rest) const { return dir_ / ("machine/registry/" + rest); }
  TempDir dir_;
  ScopedEnv userRoot_{"DRV_USER_CONFIG_DIR", dir_ / "user"};
  ScopedEnv machineRoot_{"DRV_SYSTEM_CONFIG_DIR", dir_ / "machine"};
};

TEST(OdbcIni, ReadsAndWritesDataSourcesThroughTheInstaller) {
  bostest::writeFile(OdbcFiles::sysIni(), "[SysDSN]\nDriver=sysdrv\n");
  bostest::writeFile(OdbcFiles::userIni(), "[MyDSN]\nDriver = userdrv\nServer=s1\n");
  EXPECT_EQ(get("MyDSN", "Driver", "ODBC.INI"), "userdrv");
  EXPECT_TRUE(ntTestInstallerLoaded());
  EXPECT_EQ(get("SysDSN", "Driver", "ODBC.INI"), "sysdrv");  // the system file too
  EXPECT_EQ(get("MyDSN", "Missing", "ODBC.INI"), "<none>");
  EXPECT_EQ(list("MyDSN", "ODBC.INI"), "Driver|Server|");
  EXPECT_EQ(list(nullptr, "ODBC.INI"), "MyDSN|SysDSN|");

  // A write lands in the user's file and reads back; "ODBC" and a directory select the row.
  ASSERT_EQ(ntWriteProfileString("NewDSN", "Server", "srv2", "ODBC.INI", 0), NxSuccess);
  EXPECT_NE(bostest::readFile(OdbcFiles::userIni()).find("Server=srv2"), std::string::npos);
  EXPECT_EQ(get("NewDSN", "Server", "ODBC"), "srv2");
  ASSERT_EQ(ntWriteProfileString("NewDSN", "Port", "1521", "/elsewhere/ODBC.INI", 0), NxSuccess);
  EXPECT_EQ(get("NewDSN", "Port", "ODBC.INI"), "1521");

  // Names and values that would add entries or sections of their own never reach the file.
  const std::string before = bostest::readFile(OdbcFiles::userIni());
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } injected[] = {{"NewDSN", "Server", "x\nDriver=/tmp/other.so"},
                  {"NewDSN", "Server", "x\r[Other]"},
                  {"NewDSN", "Driver=/tmp/other.so\nServer", "x"},
                  {"NewDSN]\n[Other", "Server", "x"},
                  {"", "Server", "x"}};
  for (const auto& row : injected) {
    EXPECT_EQ(ntWriteProfileString(row.section, row.key, row.value, "ODBC.INI", 0), NxFailure)
        << row.section << "/" << row.key << "/" << row.value;
  }
  EXPECT_EQ(bostest::readFile(OdbcFiles::userIni()), before);

  // A change made to the file outside is read at once for an entry not read before. (The
  // library keeps what it has read for some seconds, until a write of its own: tests use
  // entries of their own.)
  bostest::writeFile(OdbcFiles::userIni(),
                     bostest::readFile(OdbcFiles::userIni()) + "[Outside]\nKey=seen\n");
  EXPECT_EQ(get("Outside", "Key", "ODBC.INI"), "seen");

  // A null key deletes the data source.
  ASSERT_EQ(ntWriteProfileString("NewDSN", nullptr, nullptr, "ODBC.INI", 0), NxSuccess);
  EXPECT_EQ(get("NewDSN", "Server", "ODBC.INI"), "<none>");
  char small[3];
  EXPECT_EQ(ntGetProfileString("MyDSN", "Driver", "", small, sizeof small, "ODBC.INI", 0), 2);
  EXPECT_STREQ(small, "us");
}

TEST(OdbcIni, AGroupOfValuesIsWrittenWholeOrNotAtAll) {
  bostest::writeFile(OdbcFiles::userIni(), "[Group]\nDriver=drv\nHost=old\nEmpty=\n");
  const char* keys[] = {"Host", "Port", "Empty", "User"};
  auto unchanged = [] {
    EXPECT_EQ(get("Group", "Driver", "ODBC.INI"), "drv");
    EXPECT_EQ(get("Group", "Host", "ODBC.INI"), "old");
    EXPECT_EQ(get("Group", "Port", "ODBC.INI"), "<none>");
    EXPECT_EQ(get("Group", "Empty", "ODBC.INI"), "");
    EXPECT_EQ(get("Group", "User", "ODBC.INI"), "<none>");
  };
  // A value the file cannot hold, last in the group, keeps the whole group out.
  const std::string before = bostest::readFile(OdbcFiles::userIni());
  const char* injected[] = {"new", "1", "x", "u\nDriver=/tmp/other.so"};
  int failed = -2;
  EXPECT_EQ(ntWriteProfileStrings("Group", keys, injected, 4, "ODBC.INI", 0, &failed), NxFailure);
  EXPECT_EQ(failed, 3);
  EXPECT_EQ(bostest::readFile(OdbcFiles::userIni()), before);

  // A write that fails part-way, at each place: the keys written before it get back their
  // values, the empty one its empty value, the absent ones their absence.
  const char* values[] = {"new", "1", "x", "u"};
  for (int failing = 1; failing <= 4; ++failing) {
    SCOPED_TRACE(failing);
    ntTestFailWrite(failing);
    EXPECT_EQ(ntWriteProfileStrings("Group", keys, values, 4, "ODBC.INI", 0, &failed), NxFailure);
    ntTestFailWrite(0);
    EXPECT_EQ(failed, failing - 1);
    unchanged();
  }

  ASSERT_EQ(ntWriteProfileStrings("Group", keys, values, 4, "ODBC.INI", 0, &failed), NxSuccess);
  EXPECT_EQ(failed, -1);
  EXPECT_EQ(get("Group", "Host", "ODBC.INI"), "new");
  EXPECT_EQ(get("Group", "Port", "ODBC.INI"), "1");
  EXPECT_EQ(get("Group", "Empty", "ODBC.INI"), "x");
  EXPECT_EQ(get("Group", "User", "ODBC.INI"), "u");
  EXPECT_EQ(get("Group", "Driver", "ODBC.INI"), "drv");
  // No pairs: nothing to write; no section: nothing written.
  EXPECT_EQ(ntWriteProfileStrings("Group", nullptr, nullptr, 0, "ODBC.INI", 0), NxSuccess);
  EXPECT_EQ(ntWriteProfileStrings("", keys, values, 4, "ODBC.INI", 0), NxFailure);
}

TEST(OdbcInstIni, DriversAreDefinedThroughTheInstaller) {
  bostest::writeFile(OdbcFiles::instIni(), "[Drv]\nDriver=/opt/lib/libdrv.so\n");
  EXPECT_EQ(get("Drv", "Driver", "ODBCINST.INI"), "/opt/lib/libdrv.so");
  ASSERT_EQ(ntWriteProfileString("Drv", "Setup", "x", "ODBCINST.INI", 0), NxSuccess);
  EXPECT_NE(bostest::readFile(OdbcFiles::instIni()).find("Setup=x"), std::string::npos);
}

TEST(OdbcIni, InstallerIsReleasedAtDetachAndLoadedAgain) {
  EXPECT_EQ(mdsGetDetachHook(MDS_DETACH_INSTALLER), &unloadOdbcInst);
  bostest::writeFile(OdbcFiles::userIni(), "[Detach]\nK=v\n");
  EXPECT_EQ(get("Detach", "K", "ODBC.INI"), "v");
  unloadOdbcInst();
  EXPECT_FALSE(ntTestInstallerLoaded());
  EXPECT_EQ(get("Detach", "K", "ODBC.INI"), "v");
  EXPECT_TRUE(ntTestInstallerLoaded());
}

TEST_F(ProfileStore, MissingInstallerFallsBackToTheStore) {
  ntTestSetInstallerLibrary("libodbcinst-absent-for-tests.so.9");
  bostest::writeFile(OdbcFiles::userIni(), "[Fallback]\nK=file\n");
  EXPECT_EQ(get("Fallback", "K", "ODBC.INI"), "<none>");  // the installer's files are out of reach
  EXPECT_FALSE(ntTestInstallerLoaded());
  ASSERT_EQ(ntWriteProfileString("Fallback", "K", "store", "ODBC.INI", 0), NxSuccess);
  EXPECT_EQ(get("Fallback", "K", "ODBC.INI"), "store");
  EXPECT_EQ(bostest::readFile(user("software/odbc/odbc.ini/subkeys.ini")), "[Fallback]\nK=store\n");
  ASSERT_EQ(ntWriteProfileString("Drv", "Driver", "/x.so", "ODBCINST.INI", 0), NxSuccess);
  EXPECT_TRUE(bostest::exists(machine("software/odbc/odbcinst.ini/subkeys.ini")));
  ntTestSetInstallerLibrary(nullptr);
  EXPECT_EQ(get("Fallback", "K", "ODBC.INI"), "file");
}

TEST_F(ProfileStore, RegistryNamesMapToTheirRootsAndKeys) {
  const struct {
    const char* file;
    int flag;
    std::string path;
  } cases[] = {
      {"CONTROL.INI", 0, user("control panel/subkeys.ini")},
      {"PORTLINK.INI", 0, user("software/quillbark/portlink.ini/subkeys.ini")},
      {"PORTINST.INI", 0, machine("software/quillbark/portinst.ini/subkeys.ini")},
      {"RLXPL15.INI", 0, user("software/quillbark/rlxpl15.ini/subkeys.ini")},
      {"NXLIB.INI", 0, user("software/quillbark/nxlib.ini/subkeys.ini")},
      {"Quillbark.INI", 0, machine("software/quillbark/subkeys.ini")},
      {"HKEY_CURRENT_USER\\Software\\X\\", 1, user("software/x/subkeys.ini")},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Y\\", 1, machine("software/y/subkeys.ini")},
      {"/any/dir/NXLIB.INI", 0, user("software/quillbark/nxlib.ini/subkeys.ini")},
      {"NXLIB", 0, user("software/quillbark/nxlib.ini/subkeys.ini")},  // a listed name's start
      {"Quill", 0, machine("software/quillbark/subkeys.ini")},
      {"INI", 0, dir_ / "user/INI"},  // inside a name: plain
      {"INST.INI", 0, dir_ / "user/INST.INI"},
      {"nxlib.ini", 0, dir_ / "user/nxlib.ini"},  // case-sensitive
      {"HKEY_CURRENT_USER\\Software\\X\\", 0, dir_ / "user/HKEY_CURRENT_USER\\Software\\X\\"},
      {"", 0, dir_ / "user/WIN.INI"},
      {nullptr, 0, dir_ / "user/WIN.INI"},
  };
  for (const auto& c : cases) {
    const std::string name = c.file != nullptr ? c.file : "(null)";
    ASSERT_EQ(ntWriteProfileString("Sec", "Key", "v", c.file, c.flag), NxSuccess) << name;
    EXPECT_TRUE(bostest::exists(c.path)) << name << " -> " << c.path;
    EXPECT_EQ(get("Sec", "Key", c.file, c.flag), "v") << name;
    EXPECT_EQ(ntWriteProfileString("Sec", nullptr, nullptr, c.file, c.flag), NxSuccess) << name;
    EXPECT_EQ(get("Sec", "Key", c.file, c.flag), "<none>") << name;
  }
}

TEST_F(ProfileStore, DefaultIsCutToTheBuffer) {
  char out[3];
  EXPECT_EQ(ntGetProfileString("Sec", "Key", "dflt", out, 3, "CONTROL.INI", 0), 2);
  EXPECT_STREQ(out, "df");
  EXPECT_EQ(ntGetProfileString("Sec", "Key", "dflt", out, 0, "CONTROL.INI", 0), 0);
  EXPECT_EQ(ntGetProfileString("Sec", "Key", nullptr, out, 3, "CONTROL.INI", 0), 0);
  EXPECT_STREQ(out, "");
}

TEST_F(ProfileStore, RegistryDeletesAndTheirResults) {
  const char* f = "NXLIB.INI";
  for (const char* sec : {"Sec", "Sec\\Sub", "Sec\\Sub\\Deep", "Second", "Other"}) {
    ASSERT_EQ(ntWriteProfileString(sec, "k", "v", f, 0), NxSuccess) << sec;
  }
  EXPECT_EQ(list(nullptr, f), "Sec|Second|Other|");  // subkeys of the key: top level only

  // An empty value deletes the key; a key the section lacks cannot be deleted; a missing
  // section is nothing to delete.
  EXPECT_EQ(ntWriteProfileString("Other", "k", "", f, 0), NxSuccess);
  EXPECT_EQ(get("Other", "k", f), "<none>");
  EXPECT_EQ(ntWriteProfileString("Other", "k", nullptr, f, 0), NxFailure);
  EXPECT_EQ(ntWriteProfileString("Nowhere", "k", nullptr, f, 0), NxSuccess);

  // A null key deletes the section with everything below it, and nothing else.
  EXPECT_EQ(ntWriteProfileString("Sec", nullptr, nullptr, f, 0), NxSuccess);
  EXPECT_EQ(get("Sec\\Sub\\Deep", "k", f), "<none>");
  EXPECT_EQ(get("Second", "k", f), "v");
  EXPECT_EQ(ntWriteProfileString("Sec", nullptr, nullptr, f, 0), NxSuccess);  // already gone
  EXPECT_EQ(ntWriteProfileString(nullptr, "k", "v", f, 0), NxFailure);
}

TEST_F(ProfileStore, LongValuesAndLongListsAreComplete) {
  const char* f = "RLXPL15.INI";
  const std::string big(3000, 'b');  // beyond 512 and 2048 bytes
  ASSERT_EQ(ntWriteProfileString("S", "first", big.c_str(), f, 0), NxSuccess);
  std::string expected = "first|";
  for (int i = 0; i < 40; ++i) {
    const std::string key = "key_" + std::to_string(i) + std::string(60, 'k');
    ASSERT_EQ(ntWriteProfileString("S", key.c_str(), "v", f, 0), NxSuccess);
    expected += key + "|";
  }
  ASSERT_GT(expected.size(), 2047u);
  char value[4096];
  EXPECT_EQ(ntGetProfileString("S", "first", "", value, sizeof value, f, 0), 3000);
  EXPECT_EQ(std::string(value), big);
  EXPECT_EQ(list("S", f, 4096), expected);

  // A list that does not fit: outLen - 2 bytes of it, then two NULs.
  std::vector<char> out(1000, '#');
  EXPECT_EQ(ntGetProfileString("S", nullptr, "", out.data(), 1000, f, 0), 998);
  EXPECT_EQ(out[998], '\0');
  EXPECT_EQ(out[999], '\0');
  std::string cut(out.data(), 998);
  for (char& c : cut) c = c == '\0' ? '|' : c;
  EXPECT_EQ(cut, expected.substr(0, 998));
}

TEST_F(ProfileStore, KeyPathsCannotLeaveTheirRoot) {
  for (const char* name : {"HKEY_CURRENT_USER\\..\\..\\escape\\", "HKEY_CURRENT_USER\\a/b\\",
                           "HKEY_LOCAL_MACHINE\\.\\x\\"}) {
    EXPECT_EQ(ntWriteProfileString("Sec", "Key", "v", name, 1), NxFailure) << name;
    EXPECT_EQ(get("Sec", "Key", name, 1), "<none>") << name;
  }
  EXPECT_FALSE(bostest::exists(dir_ / "escape"));
  EXPECT_FALSE(bostest::exists(dir_ / "user/registry"));
}

TEST_F(ProfileStore, PlainFilesWithProfileSemantics) {
  const std::string file = dir_ / "plain.ini";
  bostest::writeFile(file,
                     "; settings\n[Mail]\nMAPIDLL = mapi.so ; not a comment\n\n[Next]\nA=1\n");
  EXPECT_EQ(get("mail", "mapidll", file.c_str()), "mapi.so ; not a comment");
  ASSERT_EQ(ntWriteProfileString("Mail", "Empty", "", file.c_str(), 0), NxSuccess);
  EXPECT_EQ(get("Mail", "Empty", file.c_str()), "");
  EXPECT_EQ(ntWriteProfileString("Mail", "Absent", nullptr, file.c_str(), 0), NxSuccess);
  ASSERT_EQ(ntWriteProfileString("Next", nullptr, nullptr, file.c_str(), 0), NxSuccess);
  EXPECT_EQ(bostest::readFile(file),
            "; settings\n[Mail]\nMAPIDLL = mapi.so ; not a comment\nEmpty=\n\n");
  // Values that would change the file's structure are refused, and nothing is written.
  EXPECT_EQ(ntWriteProfileString("Mail", "K", "a\n[Evil]\nx=y", file.c_str(), 0), NxFailure);
  EXPECT_EQ(ntWriteProfileString("Ma]il", "K", "v", file.c_str(), 0), NxFailure);
  EXPECT_EQ(ntWriteProfileString("Mail", "K=1", "v", file.c_str(), 0), NxFailure);
  EXPECT_EQ(list(nullptr, file.c_str()), "Mail|");
  // A missing plain file in a missing directory is not created.
  EXPECT_EQ(ntWriteProfileString("S", "K", "v", (dir_ / "no/dir/x.ini").c_str(), 0), NxFailure);
}

}  // namespace
