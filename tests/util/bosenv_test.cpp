// The environment as owned copies, machine and user names cut to their buffers, time, process.
#include "platform/bosenv.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bos_fixture.h"
#include "platform/bosmail.h"
#include "platform/bostime.h"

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

// Without an entry for the user: $USER when set and not empty, else the number, both cut to the
// length. The check runs in a child whose effective id (root switches it) has no entry.
TEST(BosNames, UserWithoutAnEntryFallsBackToUserThenTheId) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to an id without an entry needs root";
  {
    // With an entry, $USER does not count.
    ScopedEnv user("USER", std::string("other"));
    char buf[64];
    ASSERT_EQ(bosGetHostUser(buf, 30), 0);
    EXPECT_STREQ(buf, "root");
  }
  uid_t orphan = 3999999999u;
  while (getpwuid(orphan) != nullptr) --orphan;
  const std::string id = std::to_string(orphan);
  const struct {
    std::optional<std::string> user;
    std::size_t len;
    std::string expected;
  } table[] = {
      {"fromenv", 30, "fromenv"},
      {std::string(40, 'u'), 30, std::string(30, 'u')},
      {"", 30, id},
      {std::nullopt, 30, id},
      {std::nullopt, 3, id.substr(0, 3)},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (seteuid(orphan) != 0) std::_Exit(2);
        for (const auto& row : table) {
          ScopedEnv user("USER", row.user);
          char buf[64];
          EXPECT_EQ(bosGetHostUser(buf, row.len), 0);
          EXPECT_EQ(std::string(buf), row.expected) << "USER " << row.user.value_or("unset");
        }
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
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
