// Bind and define descriptors: the type table of setType, the type-metadata record and the
// element layout of array buffers.
#include "ttc_desc.h"

#include <gtest/gtest.h>

#include "ttc_bind.h"
#include "ttc_define.h"
#include "ttc_value_fixture.h"

using ttctest::Bytes;
using ttctest::FakeOwner;
using ttctest::Message;

TEST(TtcDescriptors, SetTypeTableForBindsAndDefines) {
  const std::int32_t kKeep = 55;  // a define's maximum length before setType
  const struct {
    std::uint8_t type;
    std::int32_t length;
    std::uint8_t bindType;
    std::int32_t bindLength;
    std::uint8_t defineType;
    std::int32_t defineLength;
  } table[] = {
      {1, 300, 1, 300, 1, 300},
      {5, 9, 5, 9, 5, 9},
      {9, 40, 9, 40, 9, 40},
      {15, 40, 15, 40, 15, 40},
      {23, 2000, 23, 2000, 23, 2000},
      {96, 10, 96, 10, 96, 10},
      {97, 11, 97, 11, 97, 11},
      {2, 5, 2, 22, 2, 22},
      {6, 30, 6, 22, 6, 30},
      {3, 99, 3, 4, 3, 4},
      {4, 99, 4, 8, 4, 8},
      {8, 10, 8, 2147483647, 8, 10},
      {24, 10, 24, 2147483647, 24, 10},
      {94, 10, 94, 2147483647, 94, 10},
      {95, 10, 95, 2147483647, 95, 10},
      {11, 0, 11, 18, 11, 18},
      {104, 0, 11, 18, 11, 18},
      {12, 0, 12, 7, 12, 7},
      {102, 9, 102, 1, 102, kKeep},
      {116, 9, 116, 1, 116, kKeep},
      {112, 0, 112, 86, 112, 86},
      {113, 0, 113, 86, 113, 86},
      {114, 0, 114, 86, 114, 86},
  };
  FakeOwner owner;
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.type));
    TTCBind bind(&owner);
    bind.precision = 5;
    bind.scale = 2;
    ASSERT_EQ(bind.setType(row.type, row.length), TTC_SUCCESS);
    EXPECT_EQ(bind.externalType, row.bindType);
    EXPECT_EQ(bind.maxLength, row.bindLength);
    EXPECT_EQ(bind.precision, 0);
    EXPECT_EQ(bind.scale, 0);
    TTCDefine define(&owner);
    define.maxLength = kKeep;
    ASSERT_EQ(define.setType(row.type, row.length), TTC_SUCCESS);
    EXPECT_EQ(define.externalType, row.defineType);
    EXPECT_EQ(define.maxLength, row.defineLength);
  }
  EXPECT_EQ(owner.newest(), nullptr);
}

TEST(TtcDescriptors, UnknownTypeIsRefused) {
  FakeOwner owner;
  TTCBind bind(&owner);
  ASSERT_EQ(bind.setType(1, 10), TTC_SUCCESS);
  bind.precision = 3;
  EXPECT_EQ(bind.setType(7, 10), TTC_FAILED);
  EXPECT_EQ(owner.newestCode(), TTC_FAILED);
  EXPECT_EQ(owner.newestText(), "DataType Not support.");
  EXPECT_EQ(bind.externalType, 1);
  EXPECT_EQ(bind.maxLength, 10);
  EXPECT_EQ(bind.precision, 0);
  EXPECT_EQ(bind.scale, 0);

  // Without an owner the shared record comes back and nothing else happens.
  TTCDefine orphan(nullptr);
  EXPECT_EQ(orphan.setType(7, 10), TTC_FAILED);
  EXPECT_EQ(orphan.addError(TTC_FAILED), ttcNoHandlerError());
  EXPECT_EQ(ttcNoHandlerError()->messageNumber(), static_cast<std::uint32_t>(TTC_MSG_NO_HANDLER));
}

namespace {

// The metadata record of the given fields, in wire form.
Bytes record(std::uint8_t type, std::int32_t length, std::int16_t charset = 0,
             std::uint8_t form = 0) {
  Bytes b = {type, 1, 0, 0};
  for (const Bytes& part : {ttctest::sb(length), ttctest::sb(0), ttctest::sb(0), Bytes{0},
                            ttctest::sb(0), ttctest::sb(charset), Bytes{form}}) {
    b.insert(b.end(), part.begin(), part.end());
  }
  return b;
}

}  // namespace

TEST(TtcDescriptors, MetadataRecords) {
  FakeOwner owner;
  std::int16_t nullFirst[] = {-1, -1, 0};
  const struct {
    const char* what;
    std::uint8_t type;
    std::uint32_t valueLength;
    std::int16_t* indicators;
    std::uint32_t rows;
    Bytes expected;
  } binds[] = {
      {"INTEGER as VARNUM", 3, 4, nullptr, 1, record(6, 22)},
      {"FLOAT as VARNUM", 4, 8, nullptr, 1, record(6, 22)},
      {"VARCHAR2", 1, 300, nullptr, 1, record(1, 300)},
      {"LONG of 10 bytes", 8, 10, nullptr, 1, record(1, 4000)},
      {"LONG RAW of 4000 bytes", 24, 4000, nullptr, 1, record(23, 4000)},
      {"LONG VARCHAR of 5000 bytes", 94, 5000, nullptr, 1, record(94, 2147483647)},
      {"NULL LONG VARRAW of 5000 bytes", 95, 5000, nullFirst, 1, record(23, 4000)},
      {"two NULL rows of 5000 bytes", 8, 5000, nullFirst, 2, record(1, 4000)},
      // A later row with a value keeps the long form for the whole array.
      {"NULL then a value", 94, 5000, nullFirst, 3, record(94, 2147483647)},
  };
  for (const auto& row : binds) {
    SCOPED_TRACE(row.what);
    TTCBind bind(&owner);
    ASSERT_EQ(bind.setType(row.type, static_cast<std::int32_t>(row.valueLength)), TTC_SUCCESS);
    bind.valueLength = row.valueLength;
    bind.indicators = row.indicators;
    Message m;
    EXPECT_EQ(bind.writeMetadata(&m.w, row.rows), TTC_SUCCESS);
    EXPECT_EQ(m.bytes(), row.expected);
  }

  // A define carries its character set; INTEGER goes as VARNUM of 22 bytes.
  TTCDefine text(&owner);
  ASSERT_EQ(text.setType(1, 40), TTC_SUCCESS);
  text.charsetId = 31;
  text.charsetForm = 1;
  TTCDefine integer(&owner);
  ASSERT_EQ(integer.setType(3, 4), TTC_SUCCESS);
  Message m;
  text.writeMetadata(&m.w);
  EXPECT_EQ(integer.writeMetadata(&m.w), TTC_SUCCESS);
  EXPECT_EQ(m.bytes(), tnstest::concat({record(1, 40, 31, 1), record(6, 22)}));
}

TEST(TtcDescriptors, ElementsOfArrayBuffers) {
  FakeOwner owner;
  std::uint8_t buffer[64];
  TTCDefine varchar(&owner);
  varchar.setType(9, 12);
  EXPECT_EQ(varchar.elementAt(buffer, 0), buffer);
  EXPECT_EQ(varchar.elementAt(buffer, 3), buffer + 36);
  // The 2-byte prefix is inside the element: the space for data is what is left of it.
  EXPECT_EQ(varchar.elementSpace(100), 10u);
  EXPECT_EQ(varchar.elementSpace(4), 4u);

  TTCDefine lob(&owner);
  lob.setType(113, 0);
  TTCBind longBind(&owner);
  longBind.setType(8, 10);
  TTCDefine cursor(&owner);
  cursor.setType(102, 0);
  // Elements that are objects, and binds of a long type, exist once.
  for (const TTCIxd* single :
       {static_cast<const TTCIxd*>(&lob), static_cast<const TTCIxd*>(&longBind),
        static_cast<const TTCIxd*>(&cursor)}) {
    EXPECT_EQ(single->elementAt(buffer, 0), buffer);
    EXPECT_EQ(single->elementAt(buffer, 1), nullptr);
  }
  EXPECT_EQ(varchar.elementAt(nullptr, 1), nullptr);
}
