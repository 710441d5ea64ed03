// The profile-file class over the utility library's profile strings: a plain INI file in a
// temporary directory, a name the library maps to its registry store, the 16-bit reader, and
// the behaviour without a file.
#include "extras/nxini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../bos_fixture.h"
#include "text/numtext.h"

namespace {

using bostest::ErrorCollector;
using bostest::ScopedEnv;
using bostest::TempDir;

class Ini : public ::testing::Test {
 protected:
  std::string get(NxIni& ini, const char* key, std::int32_t size = 64, const char* dflt = "none") {
    std::string buffer(static_cast<std::size_t>(size) + 8, '#');
    EXPECT_EQ(ini.getEntry("Section", key, buffer.data(), size, dflt), NxSuccess);
    // Nothing is written past the size given.
    EXPECT_EQ(buffer.substr(static_cast<std::size_t>(size)), std::string(8, '#'));
    return buffer.substr(0, std::strlen(buffer.c_str()));
  }
  TempDir dir;
  ScopedEnv userRoot{"DRV_USER_CONFIG_DIR", dir / "user"};
  ErrorCollector errors;
};

TEST_F(Ini, WritesReadsAndDeletesEntriesOfAPlainFile) {
  const std::string path = dir / "app.ini";
  NxIni ini;
  ASSERT_EQ(ini.open(path.c_str()), NxSuccess);
  EXPECT_EQ(ini.validState(), NxSuccess);
  ASSERT_EQ(ini.writeEntry("Section", "Key", "value"), NxSuccess);
  ASSERT_EQ(ini.writeEntry("Section", "Other", "2"), NxSuccess);
  EXPECT_NE(bostest::readFile(path).find("Key=value"), std::string::npos);
  EXPECT_EQ(get(ini, "Key"), "value");
  EXPECT_EQ(get(ini, "Key", 6), "value");  // exact fit
  EXPECT_EQ(get(ini, "Key", 5), "valu");   // one short
  EXPECT_EQ(get(ini, "Key", 1), "");
  EXPECT_EQ(get(ini, "Missing"), "none");
  ASSERT_EQ(ini.deleteEntry("Section", "Key"), NxSuccess);
  EXPECT_EQ(get(ini, "Key"), "none");
  EXPECT_EQ(get(ini, "Other"), "2");
  EXPECT_EQ(ini.deleteEntry("Section", "Key"), NxSuccess);  // already gone
  EXPECT_TRUE(errors.empty());
}

TEST_F(Ini, ShortEntriesAreSixteenBitNumbers) {
  const std::string path = dir / "numbers.ini";
  bostest::writeFile(path,
                     "[Section]\nsmall=42\nzero=0\ntop=65535\nwide=70000\nword=abc\namp=&5\n");
  NxIni ini;
  ASSERT_EQ(ini.open(path.c_str()), NxSuccess);
  struct Row {
    const char* key;
    std::int16_t expected;
    int message;  // posted by the number reader, 0 for none
  } const rows[] = {
      {"small", 42, 0},  {"zero", 0, 0}, {"top", -1, 0},  // the 16 bits of 65535
      {"wide", 7, 2701},                 // beyond 16 bits: the default, not the low bits (4464)
      {"word", 7, 2702}, {"amp", 7, 0},  // the text of a missing entry
      {"missing", 7, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    errors.clear();
    std::int16_t value = 1234;
    EXPECT_EQ(ini.getEntry("Section", row.key, &value, 7), NxSuccess);
    EXPECT_EQ(value, row.expected);
    if (row.message != 0) {
      EXPECT_EQ(errors.only(), row.message);
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST_F(Ini, WithoutAFileDefaultsAreBoundedAndTheStateIsPosted) {
  NxIni ini;
  EXPECT_EQ(get(ini, "Key", 4, "defaults"), "def");
  EXPECT_EQ(errors.only(), INI_MSG_NO_FILE);
  errors.clear();
  std::int16_t value = 0;
  EXPECT_EQ(ini.getEntry("Section", "Key", &value, -3), NxSuccess);
  EXPECT_EQ(value, -3);
  EXPECT_EQ(ini.writeEntry("Section", "Key", "v"), NxSuccess);
  EXPECT_EQ(ini.deleteEntry("Section", "Key"), NxSuccess);
  EXPECT_EQ(ini.validState(), NxFailure);
  EXPECT_EQ(errors.numbers(),
            (std::vector<int>{INI_MSG_NO_FILE, INI_MSG_NO_FILE, INI_MSG_NO_FILE, INI_MSG_NO_FILE}));
  // Opening a name and closing it again.
  errors.clear();
  ASSERT_EQ(ini.open("NXLIB.INI"), NxSuccess);
  EXPECT_STREQ(ini.fileName(), "NXLIB.INI");
  EXPECT_EQ(ini.close(), NxSuccess);
  EXPECT_EQ(ini.fileName(), nullptr);
  EXPECT_TRUE(errors.empty());
}

TEST_F(Ini, MappedNamesAreDeletedThoughNoFileOfTheNameExists) {
  // NXLIB.INI lives in the registry store, never as a file in the current directory.
  bostest::ScopedCwd cwd(dir.path());
  NxIni ini;
  ASSERT_EQ(ini.open("NXLIB.INI"), NxSuccess);
  ASSERT_EQ(ini.writeEntry("Section", "Key", "stored"), NxSuccess);
  EXPECT_FALSE(bostest::exists(dir / "NXLIB.INI"));
  EXPECT_EQ(get(ini, "Key"), "stored");
  ASSERT_EQ(ini.deleteEntry("Section", "Key"), NxSuccess);
  EXPECT_EQ(get(ini, "Key"), "none");
  EXPECT_TRUE(errors.empty());
}

TEST_F(Ini, AWriteThatFailsIsReported) {
  NxIni ini;
  ASSERT_EQ(ini.open((dir / "app.ini").c_str()), NxSuccess);
  EXPECT_EQ(ini.writeEntry("Section", "Key", "two\nlines"), NxFailure);
  EXPECT_EQ(errors.only(), INI_MSG_WRITE_FAILED);
  EXPECT_EQ(get(ini, "Key"), "none");
}

}  // namespace
