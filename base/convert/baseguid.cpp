// GUID text.
#include "convert/baseguid.h"

#include <cstdint>
#include <cstring>

#include "diagnostics/baseerr.h"
#include "text/numtext.h"

namespace {

// The big-endian value of `bytes` bytes.
std::uint32_t bigEndian(const unsigned char* bytes, std::size_t count) {
  std::uint32_t value = 0;
  // Each step moves the earlier bytes up, so 12 34 gives 0x1234 on any byte order. Four bytes are
  // the most that fit.
  for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
  return value;
}

}  // namespace

void BaseGuidToStr(const SQLGUID& guid, char* text) {
  char* p = text;
  *p++ = '{';
  hexify(p, static_cast<std::uint32_t>(guid.Data1), std::uint16_t{8});
  p += 8;
  *p++ = '-';
  hexify(p, static_cast<std::uint32_t>(guid.Data2), std::uint16_t{4});
  p += 4;
  *p++ = '-';
  hexify(p, static_cast<std::uint32_t>(guid.Data3), std::uint16_t{4});
  p += 4;
  *p++ = '-';
  // The last eight bytes are an array and not a number, so they are written in memory order, split
  // two and six.
  p += hexify(p, guid.Data4, 2);
  *p++ = '-';
  p += hexify(p, guid.Data4 + 2, 6);
  *p++ = '}';
  *p = '\0';
}

NxStatus BaseStrToGuid(const char* text, std::size_t length, SQLGUID* guid) {
  // The digit groups: their position in the text and their length in digits.
  static constexpr struct {
    std::size_t at;
    std::uint32_t digits;
  } kGroups[] = {{1, 8}, {10, 4}, {15, 4}, {20, 4}, {25, 12}};
  // The length check also covers the reads below: the last group ends at position 36.
  if (text == nullptr || length < BaseGuidTextLength || text[0] != '{') {
    addOdbcError(41);
    return NxFailure;
  }
  // The 32 digits become 16 bytes here first, so a flaw in a late group leaves the caller's GUID
  // untouched.
  unsigned char bytes[16];
  unsigned char* out = bytes;
  for (const auto& group : kGroups) {
    if (isHexString(text + group.at, group.digits) == 0 ||
        dehexify(out, text + group.at, group.digits) != NxSuccess) {
      addOdbcError(41);
      return NxFailure;
    }
    out += group.digits / 2;
  }
  SQLGUID value;
  // The numeric parts are assembled by value because the text has their most significant byte
  // first.
  value.Data1 = bigEndian(bytes, 4);
  value.Data2 = static_cast<decltype(value.Data2)>(bigEndian(bytes + 4, 2));
  value.Data3 = static_cast<decltype(value.Data3)>(bigEndian(bytes + 6, 2));
  std::memcpy(value.Data4, bytes + 8, 8);
  *guid = value;
  return NxSuccess;
}
