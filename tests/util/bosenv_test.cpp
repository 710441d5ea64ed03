// The environment as owned copies, machine and user names cut to their buffers, time, process.
#include "bosenv.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bos_fixture.h"
#include "bosmail.h"
#include "bostime.h"

namespace {

using bostest::ScopedEnv;

TEST(BosGetEnv, ReturnsOwnedCopiesOfAnyLength) {
  const std::string big(100000, 'v');  // far beyond any fixed buffer
  ScopedEnv a("BOSTEST_A", big);
  ScopedEnv b("BOSTEST_B", std::string("second"));
  ScopedEnv e("BOSTEST_EMPTY", std::string(""));
  ScopedEnv u("BOSTEST_UNSET", std::nullopt);
  char* first = bosGetEnv("BOSTEST_A");
  char* second = bosGetEnv("BOSTEST_B");  // does not overwrite the first
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::string(first), big);
  EXPECT_STREQ(second, "second");
  ramFree(first);
  ramFree(second);
  EXPECT_EQ(bosGetEnv("BOSTEST_EMPTY"), nullptr);
  EXPECT_EQ(bosGetEnv("BOSTEST_UNSET"), nullptr);
}

TEST(BosNames, MachineAndUserNamesAreCutToTheirLength) {
  char host[HOST_NAME_MAX + 1];
  ASSERT_EQ(gethostname(host, sizeof host), 0);
  char buf[300];
  ASSERT_EQ(bosGetMachineName(buf, sizeof buf - 1), 0);
  EXPECT_STREQ(buf, host);
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(bosGetMachineName(buf, 1), 0);
  EXPECT_EQ(buf[0], host[0]);
  EXPECT_EQ(buf[1], '\0');
  EXPECT_EQ(buf[2], '#');  // buf holds len + 1 bytes, no more are touched
  EXPECT_EQ(bosGetMachineName(nullptr, 5), 0);
  buf[0] = '#';
  EXPECT_EQ(bosGetMachineName(buf, 0), 0);
  EXPECT_EQ(buf[0], '#');

  // The user's entry, or the numeric id where the user has none.
  std::string expected = std::to_string(geteuid());
  if (const passwd* pw = getpwuid(geteuid())) expected = pw->pw_name;
  ASSERT_EQ(bosGetHostUser(buf, sizeof buf - 1), 0);
  EXPECT_EQ(std::string(buf), expected);
  std::memset(buf, '#', sizeof buf);
  ASSERT_EQ(bosGetHostUser(buf, 2), 0);
  EXPECT_EQ(std::string(buf), expected.substr(0, 2));
  EXPECT_EQ(buf[3], '#');
}

TEST(BosTime, LocalDateMatchesTheClock) {
  ScopedEnv tz("TZ", std::string("UTC"));
  tzset();
  os_time now = {};
  const time_t before = time(nullptr);
  bosdate(&now);
  struct tm utc = {};
  gmtime_r(&before, &utc);
  EXPECT_EQ(now.year, utc.tm_year + 1900);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.milliseconds, 999);
  EXPECT_LE(now.hour, 23);
  bossleep(0);
  bossleep(1);
}

TEST(BosProcess, IdAbortAndMail) {
  std::uint32_t id = 0;
  bostskid(&id);
  EXPECT_EQ(id, static_cast<std::uint32_t>(getpid()));
  EXPECT_EQ(bosabort(), 0);
  EXPECT_EQ(bosSendMail(nullptr, "p", "pw", "to", nullptr, "s", "t", nullptr, nullptr),
            MAIL_NOT_CONFIGURED);
}

}  // namespace
