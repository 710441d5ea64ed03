// Shared pieces of the value-conversion tests: a current error list with the framework's
// resource library, the flag sets of the four callers, values as bytes, and one call of a
// conversion into a guarded target.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/baseinternal.h"
#include "convert/basenum.h"
#include "diag_fixture.h"

// The flag sets: an ODBC 3 or ODBC 2 application, a value travelling to it or from it.
inline constexpr std::uint32_t kApp3 = BaseConvOdbc3 | BaseConvToApp;
inline constexpr std::uint32_t kApp2 = BaseConvOdbc2 | BaseConvToApp;
inline constexpr std::uint32_t kParam3 = BaseConvOdbc3 | BaseConvToServer;
inline constexpr std::uint32_t kParam2 = BaseConvOdbc2 | BaseConvToServer;

// The SQLSTATEs the conditions carry for an ODBC 3 application.
inline const std::vector<std::string> kNoDiag;
inline const std::vector<std::string> kFraction = {"01S07"};
inline const std::vector<std::string> kRightTruncation = {"22001"};
inline const std::vector<std::string> kOutOfRange = {"22003"};
inline const std::vector<std::string> kBadDate = {"22007"};
inline const std::vector<std::string> kDateOverflow = {"22008"};
inline const std::vector<std::string> kIntervalOverflow = {"22015"};
inline const std::vector<std::string> kBadChar = {"22018"};
inline const std::vector<std::string> kNotAllowed = {"07006"};

// The bytes of a value in the platform's form.
template <typename T>
std::string bytesOf(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// A source or expected value: its internal type and its bytes.
struct Value {
  InternalType type;
  std::string bytes;
};
inline Value text(const std::string& t) { return {IT_TEXT, t}; }
template <typename T>
Value value(InternalType type, T v) {
  return {type, bytesOf(v)};
}

// What one conversion did.
struct Converted {
  NxStatus status = NxFailure;
  std::string bytes;    // the target's bytes up to the result length (all of them when cut)
  SQLLEN length = -99;  // the result length; -99 when it was not written
  std::vector<std::string> states;
};

// The bytes a target of the type occupies (text: the capacity).
inline std::size_t targetSize(InternalType type, SQLLEN capacity) {
  switch (type) {
    case IT_TEXT:
    case IT_UTF8:
    case IT_WIDE:
    case IT_UCS2:
      return static_cast<std::size_t>(capacity);
    case IT_BIT:
    case IT_SINT8:
    case IT_UINT8:
      return 1;
    case IT_SINT16:
    case IT_UINT16:
      return 2;
    case IT_SINT32:
    case IT_UINT32:
    case IT_FLOAT:
      return 4;
    case IT_SINT64:
    case IT_UINT64:
    case IT_DOUBLE:
      return 8;
    case IT_PACKED:
      return static_cast<std::size_t>((capacity + 2) / 2);
    case IT_DIGITS:
      return sizeof(BaseDecimalDigitRecord);
    case IT_DATE:
    case IT_TIME:
      return 6;
    case IT_TIMESTAMP:
      return 16;
    default:
      return 32;
  }
}

class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(resources.loaded); }

  // The SQLSTATEs posted since the last call, and a clean list.
  std::vector<std::string> takeStates() {
    std::vector<std::string> states = statesOf(current.list);
    current.list.clear();
    return states;
  }

  using Converter = NxStatus (*)(InternalType, const void*, SQLLEN, InternalType, void*, SQLLEN*,
                                 SQLLEN, std::int16_t, int, std::uint32_t);

  // Runs `fn` into a target of exactly the type's size between guard bytes, which must stay
  // untouched, as must every byte of the target beyond the result length.
  Converted run(Converter fn, const Value& source, InternalType target, SQLLEN capacity,
                std::int16_t scale, int mode, std::uint32_t flags) {
    const std::size_t size = targetSize(target, capacity);
    Guarded buffer(size);
    Converted out;
    out.status = fn(source.type, source.bytes.data(), static_cast<SQLLEN>(source.bytes.size()),
                    target, buffer.data(), &out.length, capacity, scale, mode, flags);
    EXPECT_TRUE(buffer.guardsIntact());
    if (out.status == NxSuccess) {
      std::size_t written = std::min(size, static_cast<std::size_t>(out.length));
      out.bytes.assign(buffer.text(), written);
      for (std::size_t i = written; i < size; ++i) EXPECT_TRUE(buffer.untouched(i)) << i;
    } else {
      EXPECT_EQ(out.length, -99) << "result length written on failure";
    }
    out.states = takeStates();
    return out;
  }

  Converted num(const Value& source, InternalType target, SQLLEN capacity = 0,
                std::int16_t scale = 0, int mode = BaseModeAppBinary, std::uint32_t flags = kApp3) {
    return run(BaseConvertNum, source, target, capacity, scale, mode, flags);
  }

  BaseResources resources;
  CurrentList current{nullptr};
};

// UCS-2 bytes of ASCII text.
inline std::string ucs2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    char16_t unit = static_cast<unsigned char>(c);
    out += bytesOf(unit);
  }
  return out;
}
