// The SQLGetTypeInfo rows chosen by server release and Unicode mode.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "or8typeinfo.h"

namespace {

struct Row {
  std::string name;
  int sqlType;
  SQLULEN size;
};

std::vector<Row> choose(bool below8, bool wide) {
  Or8TypeInfoRow rows[13];
  const std::uint16_t count = or8ChooseTypeInfo(below8, wide, rows);
  std::vector<Row> out;
  for (std::uint16_t i = 0; i < count; ++i) {
    out.push_back({rows[i].typeName, rows[i].sqlType, rows[i].columnSize});
  }
  return out;
}

bool operator==(const Row& a, const Row& b) {
  return a.name == b.name && a.sqlType == b.sqlType && a.size == b.size;
}
std::ostream& operator<<(std::ostream& out, const Row& r) {
  return out << r.name << "/" << r.sqlType << "/" << r.size;
}

constexpr unsigned BIG = 2147483647;

TEST(Or8TypeInfo, RowsByReleaseAndMode) {
  const std::vector<Row> release8 = {
      {"BLOB", -4, BIG}, {"LONG RAW", -4, BIG},  {"BFILE", -4, BIG}, {"RAW", -3, 2000},
      {"CLOB", -1, BIG}, {"LONG", -1, BIG},      {"CHAR", 1, 2000},  {"NUMBER", 3, 38},
      {"NUMBER", 8, 15}, {"VARCHAR2", 12, 4000}, {"DATE", 93, 19}};
  EXPECT_EQ(choose(false, false), release8);

  const std::vector<Row> release7 = {{"LONG RAW", -4, BIG},  {"RAW", -3, 255},  {"LONG", -1, BIG},
                                     {"CHAR", 1, 255},       {"NUMBER", 3, 38}, {"NUMBER", 8, 15},
                                     {"VARCHAR2", 12, 2000}, {"DATE", 93, 19}};
  EXPECT_EQ(choose(true, false), release7);

  // Wide: the three wide character types first; from release 8.0 on without CLOB.
  const std::vector<Row> wide8 = {
      {"LONG", -10, BIG},    {"VARCHAR2", -9, 4000}, {"CHAR", -8, 2000}, {"BLOB", -4, BIG},
      {"LONG RAW", -4, BIG}, {"BFILE", -4, BIG},     {"RAW", -3, 2000},  {"LONG", -1, BIG},
      {"CHAR", 1, 2000},     {"NUMBER", 3, 38},      {"NUMBER", 8, 15},  {"VARCHAR2", 12, 4000},
      {"DATE", 93, 19}};
  EXPECT_EQ(choose(false, true), wide8);

  const std::vector<Row> wide7 = {{"LONG", -10, BIG},     {"VARCHAR2", -9, 2000}, {"CHAR", -8, 255},
                                  {"LONG RAW", -4, BIG},  {"RAW", -3, 255},       {"LONG", -1, BIG},
                                  {"CHAR", 1, 255},       {"NUMBER", 3, 38},      {"NUMBER", 8, 15},
                                  {"VARCHAR2", 12, 2000}, {"DATE", 93, 19}};
  EXPECT_EQ(choose(true, true), wide7);
}

}  // namespace
