#include "or8typeinfo.h"

const Or8TypeInfoRow or8TypeInfoTable[11] = {
    {"BLOB", 20123, -4, 2147483647, "{b '", "'}", 0, 1, 0, 0, 0, 0, 0},
    {"LONG RAW", 20120, -4, 2147483647, "{b '", "'}", 0, 1, 0, 0, 0, 0, 0},
    {"BFILE", 20125, -4, 2147483647, "'", "'", 0, 1, 0, 0, 0, 0, 0},
    {"RAW", 20119, -3, 2000, "{b '", "'}", 20109, 1, 3, 0, 0, 0, 0},
    {"CLOB", 20124, -1, 2147483647, "'", "'", 0, 1, 0, 4, 0, 0, 0},
    {"LONG", 20116, -1, 2147483647, "'", "'", 0, 1, 0, 4, 0, 0, 0},
    {"CHAR", 20115, 1, 2000, "'", "'", 20108, 1, 3, 4, 0, 0, 0},
    {"NUMBER", 20117, 3, 38, nullptr, nullptr, 20111, 1, 3, 0, -84, 127, 0},
    {"NUMBER", 20117, 8, 15, nullptr, nullptr, 0, 1, 3, 0, 0, 0, 0},
    {"VARCHAR2", 20121, 12, 4000, "'", "'", 20109, 1, 3, 4, 0, 0, 0},
    {"DATE", 20118, 93, 19, "{ts '", "'}", 0, 1, 3, 0, 0, 0, 0},
};

const Or8TypeInfoRow or8RowIdTypeInfo = {"ROWID", 20122, 12, 18, "'", "'", 0, 0, 3, 0, 0, 0, 0};
const Or8TypeInfoRow or8UnknownTypeInfo = {"UNKNOWN", 20121, 0, 0, "'", "'", 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr int RAW_ROW = 3, LONG_ROW = 5, CHAR_ROW = 6, VARCHAR2_ROW = 9;

// Table rows below release 8.0, and from 8.0 on in wide mode (without CLOB).
constexpr int OLD_ROWS[] = {1, 3, 5, 6, 7, 8, 9, 10};
constexpr int WIDE_ROWS[] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};

}  // namespace

std::uint16_t or8ChooseTypeInfo(bool below8, bool wide, Or8TypeInfoRow* rows) {
  std::uint16_t count = 0;
  if (wide) {
    // The wide character types come first: SQL_WLONGVARCHAR, SQL_WVARCHAR, SQL_WCHAR.
    const int wideFrom[] = {LONG_ROW, VARCHAR2_ROW, CHAR_ROW};
    for (int i = 0; i < 3; ++i) {
      rows[count] = or8TypeInfoTable[wideFrom[i]];
      rows[count].sqlType = static_cast<std::int16_t>(i - 10);
      ++count;
    }
  }
  if (below8) {
    for (int row : OLD_ROWS) rows[count++] = or8TypeInfoTable[row];
  } else if (wide) {
    for (int row : WIDE_ROWS) rows[count++] = or8TypeInfoTable[row];
  } else {
    for (const Or8TypeInfoRow& row : or8TypeInfoTable) rows[count++] = row;
  }
  if (below8) {
    // Release 7 limits: RAW and CHAR hold 255 bytes, VARCHAR2 2000.
    for (std::uint16_t i = 0; i < count; ++i) {
      if (rows[i].localNameId == or8TypeInfoTable[RAW_ROW].localNameId ||
          rows[i].localNameId == or8TypeInfoTable[CHAR_ROW].localNameId) {
        rows[i].columnSize = 255;
      } else if (rows[i].localNameId == or8TypeInfoTable[VARCHAR2_ROW].localNameId) {
        rows[i].columnSize = 2000;
      }
    }
  }
  return count;
}
