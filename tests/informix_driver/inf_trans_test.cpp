// The Informix connection's XA open string and library path without a server: which items the
// string carries and in what form, the values it cannot carry, and the module path it names.
#include <limits.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "connection/baseenv.h"
#include "connection/basesecret.h"
#include "infconn.h"
#include "memory/ram.h"

namespace {

class InfXaText : public ::testing::Test {
 protected:
  InfXaText() : env(OdbcDriverInformix), connection(&env) {
    connection.standardEntrance(BASE_API_SQLCONNECT, 0);
  }
  ~InfXaText() override {
    connection.standardExit(SQL_SUCCESS, 0);
    for (char** text :
         {&connection.m_databaseName, &connection.m_serverName, &connection.m_userName,
          &connection.m_password, &connection.m_hostName, &connection.m_portNumber}) {
      baseFreeText(*text, false);
    }
  }

  // Sets the six values the string is made of; null leaves one unset.
  void set(const char* database, const char* server, const char* user, const char* password,
           const char* host, const char* port) {
    const char* values[] = {database, server, user, password, host, port};
    char** fields[] = {&connection.m_databaseName, &connection.m_serverName,
                       &connection.m_userName,     &connection.m_password,
                       &connection.m_hostName,     &connection.m_portNumber};
    for (int i = 0; i < 6; ++i) {
      baseFreeText(*fields[i], false);
      if (values[i] != nullptr) {
        *fields[i] = ramAllocStr(values[i]);
        ASSERT_NE(*fields[i], nullptr);
      }
    }
  }

  BaseEnv env;
  InfConnection connection;
};

TEST_F(InfXaText, ItemsInOrderEachOnlyWhenSetThePortFollowedByABlank) {
  struct Case {
    const char* values[6];  // database, server, user, password, host, port
    const char* expected;
  };
  const Case cases[] = {
      {{"stores", "ol_srv", "tester", "secret", "dbhost", "1526"},
       "DB=stores;RM=ol_srv;USER=tester;PASSWD=secret;HOST=dbhost;PORT=1526 "},
      // No server name: no RM item at all.
      {{"stores", nullptr, "tester", "secret", "dbhost", "1526"},
       "DB=stores;USER=tester;PASSWD=secret;HOST=dbhost;PORT=1526 "},
      // An empty value counts as unset.
      {{"stores", "", "tester", "", "dbhost", "1526"},
       "DB=stores;USER=tester;HOST=dbhost;PORT=1526 "},
      // Without a database the string starts with the ';' of its first item.
      {{nullptr, "ol_srv", "tester", "secret", nullptr, "9088"},
       ";RM=ol_srv;USER=tester;PASSWD=secret;PORT=9088 "},
      // Without a port, no blank at the end.
      {{"stores", "ol_srv", "tester", "secret", "dbhost", nullptr},
       "DB=stores;RM=ol_srv;USER=tester;PASSWD=secret;HOST=dbhost"},
      {{nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, ""},
  };
  for (const Case& test : cases) {
    set(test.values[0], test.values[1], test.values[2], test.values[3], test.values[4],
        test.values[5]);
    char* open = nullptr;
    char* library = nullptr;
    ASSERT_EQ(connection.getXaStr(&open, &library), NxSuccess) << test.expected;
    ASSERT_NE(open, nullptr);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(open, test.expected);
    baseFreeText(open, true);
    ramFree(library);
  }
  EXPECT_EQ(connection.m_errorList.recordCount(), 0);
}

TEST_F(InfXaText, AValueWithASemicolonOrABlankIsRefusedWithNothingHandedOut) {
  // Read back, "a;HOST=x" would become a host of its own and "a b" would be cut at the blank.
  const char* bad[] = {"se;HOST=elsewhere", "se cret", ";", " "};
  for (const char* password : bad) {
    set("stores", "ol_srv", "tester", password, "dbhost", "1526");
    char* open = reinterpret_cast<char*>(1);
    char* library = reinterpret_cast<char*>(1);
    connection.m_errorList.clear();
    EXPECT_EQ(connection.getXaStr(&open, &library), NxFailure) << password;
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(library, nullptr);
    ASSERT_EQ(connection.m_errorList.recordCount(), 1) << password;
    EXPECT_EQ(connection.m_errorList.getErrorAtPos(1)->stateIndex(), 60);
  }
  // The same holds for every item, the database first and the port last.
  set("st ores", "ol_srv", "tester", "secret", "dbhost", "1526");
  char* open = nullptr;
  char* library = nullptr;
  EXPECT_EQ(connection.getXaStr(&open, &library), NxFailure);
  set("stores", "ol_srv", "tester", "secret", "dbhost", "1526;");
  EXPECT_EQ(connection.getXaStr(&open, &library), NxFailure);
  EXPECT_EQ(open, nullptr);
}

TEST_F(InfXaText, TheLibraryIsTheFullPathOfTheModuleThatHoldsTheDriver) {
  set("stores", nullptr, "tester", "secret", nullptr, nullptr);
  char* open = nullptr;
  char* library = nullptr;
  ASSERT_EQ(connection.getXaStr(&open, &library), NxSuccess);
  // Linked into this test program, the driver's code lies in the program's own file.
  char self[PATH_MAX];
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
  EXPECT_STREQ(library, self);
  baseFreeText(open, true);
  ramFree(library);
}

}  // namespace
