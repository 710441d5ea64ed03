// The insertion-ordered dictionary and its association kinds.
#include "containers/nxseqdictionary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Counts its destructions.
class Counted : public NxObject {
 public:
  explicit Counted(int* deleted) : m_deleted(deleted) {}
  ~Counted() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

// A view of a C string (the dictionary never copies its keys).
NxSubString view(const char* text) {
  return NxSubString(text, static_cast<std::uint32_t>(std::strlen(text)));
}

TEST(SeqDictionary, IntegerKeys) {
  NxSeqDictionary dict;
  int deleted = 0;
  auto* object = new Counted(&deleted);
  ASSERT_EQ(dict.addAssoc(7u, 70u), NxSuccess);
  ASSERT_EQ(dict.addAssoc(7u, 71u), NxSuccess);  // same key again: appended behind the first
  ASSERT_EQ(dict.addAssoc(9u, object), NxSuccess);
  EXPECT_EQ(dict.count(), 3u);

  EXPECT_EQ(dict.getIndexForKey(7u), 0u);
  EXPECT_EQ(dict.getIntForKey(7u), 70u);
  EXPECT_EQ(dict.getIndexForKey(8u), 3u);  // absent: the count
  EXPECT_EQ(dict.doesExist(9u), 1);
  EXPECT_EQ(dict.doesExist(8u), 0);
  EXPECT_EQ(dict.getIntForKey(8u), 0u);
  // Each kind answers only for the data it holds.
  EXPECT_EQ(dict.getPtrForKey(7u), nullptr);
  EXPECT_EQ(dict.getPtrForKey(9u), object);
  EXPECT_EQ(dict.getIntForKey(9u), 0u);
  EXPECT_EQ(dict.getSubKeyAtIndex(0), nullptr);
  EXPECT_EQ(dict.getIntKeyAtIndex(2), 9u);

  dict.changeData(7u, 77u);
  EXPECT_EQ(dict.getIntDataAtIndex(0), 77u);
  EXPECT_EQ(dict.getIntDataAtIndex(1), 71u);
  dict.changeData(8u, 1u);  // absent: nothing changes
  dict.changeData(9u, 5u);  // integer/object data cannot be changed
  EXPECT_EQ(dict.getPtrForKey(9u), object);

  // isEqual asks the other association by key.
  NxIntIntKey a(9, 0);
  EXPECT_TRUE(a.isEqual(*dict.assocAt(2)));
  EXPECT_FALSE(a.isEqual(*dict.assocAt(0)));

  dict.deleteKeyAndDataAtIndex(2);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(dict.count(), 2u);
}

TEST(SeqDictionary, StringKeysAndTheCaseFlag) {
  struct Case {
    bool caseInsensitive;
    const char* asked;
    bool found;
  } cases[] = {
      {false, "Uid", true}, {false, "UID", false},  {true, "UID", true}, {true, "uid", true},
      {true, "Ui", false},  {false, "Uidx", false}, {true, "", false},   {true, "PWD", true},
  };
  for (const Case& c : cases) {
    NxSeqDictionary dict;
    dict.setCaseInsensitive(c.caseInsensitive);
    NxSubString uid = view("Uid");
    NxSubString pwd = view("pwd");
    int deleted = 0;
    Counted uidValue(&deleted);
    Counted pwdValue(&deleted);
    ASSERT_EQ(dict.addAssoc(&uid, &uidValue), NxSuccess);
    ASSERT_EQ(dict.addAssoc(&pwd, &pwdValue), NxSuccess);
    NxSubString asked = view(c.asked);
    EXPECT_EQ(dict.doesExist(&asked), c.found ? 1 : 0) << c.asked << " ci=" << c.caseInsensitive;
    if (c.found) {
      NxObject* expected = std::strlen(c.asked) == 3 && (c.asked[0] | 0x20) == 'u'
                               ? static_cast<NxObject*>(&uidValue)
                               : &pwdValue;
      EXPECT_EQ(dict.getPtrForKey(&asked), expected) << c.asked;
    } else {
      EXPECT_EQ(dict.getPtrForKey(&asked), nullptr) << c.asked;
    }
  }
}

TEST(SeqDictionary, WideKeysMatchWholeTextsOnly) {
  static const char16_t key[] = u"Uid";
  static const char16_t longer[] = u"UidX";
  static const char16_t upper[] = u"UID";
  NxSubString k(reinterpret_cast<const char*>(key), 3);
  k.m_flags |= NxSubString::WideText;
  NxSubPtrKey association(&k, nullptr);
  auto wide = [](const char16_t* text, std::uint32_t n) {
    NxSubString v(reinterpret_cast<const char*>(text), n);
    v.m_flags |= NxSubString::WideText;
    return v;
  };
  EXPECT_TRUE(association.matchSubKey(wide(key, 3)));
  EXPECT_FALSE(association.matchSubKey(wide(longer, 4)));  // the key is a prefix of the text
  EXPECT_FALSE(association.matchSubKey(wide(longer, 2)));  // the text is a prefix of the key
  EXPECT_FALSE(association.matchSubKey(wide(key, 0)));     // the empty text
  EXPECT_FALSE(association.matchSubKey(wide(upper, 3)));
  EXPECT_TRUE(association.matchSubKeyCi(wide(upper, 3)));
}

TEST(SeqDictionary, ChangeDataAndOwnership) {
  int deleted = 0;
  auto* dict = new NxSeqDictionary;
  auto* key = new NxString;
  ASSERT_EQ(key->initialize("Driver"), NxSuccess);
  auto* first = new Counted(&deleted);
  auto* second = new Counted(&deleted);
  ASSERT_EQ(dict->addAssoc(key, first), NxSuccess);
  ASSERT_EQ(dict->addAssoc(3u, 4u), NxSuccess);

  NxSubString absent = view("Server");
  dict->changeData(absent, second);  // absent: nothing changes
  EXPECT_EQ(dict->getPtrDataAtIndex(0), first);
  dict->changeData(view("Driver"), second);  // the old data is not deleted
  EXPECT_EQ(dict->getPtrDataAtIndex(0), second);
  EXPECT_EQ(deleted, 0);
  delete first;
  EXPECT_EQ(deleted, 1);

  // The destructor deletes the associations only; deleteKeyAndData releases keys and data.
  dict->deleteKeyAndData();
  EXPECT_EQ(dict->count(), 0u);
  EXPECT_EQ(deleted, 2);
  delete dict;

  NxSeqDictionary plain;
  Counted kept(&deleted);
  ASSERT_EQ(plain.addAssoc(1u, &kept), NxSuccess);
  // leaves `kept` alone when `plain` goes out of scope
}

TEST(SeqDictionary, AddWithoutMemory) {
  NxSeqDictionary dict;
  int deleted = 0;
  Counted value(&deleted);
  for (std::uint32_t n = 1; n <= 2; ++n) {  // the association, then the array's buffer
    ramTestFailNth(n);
    EXPECT_EQ(dict.addAssoc(1u, &value), NxFailure) << n;
    ramTestFailNth(0);
    EXPECT_EQ(dict.count(), 0u);
  }
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(dict.addAssoc(1u, &value), NxSuccess);
}

}  // namespace
