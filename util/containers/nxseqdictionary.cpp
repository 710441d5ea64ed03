/*
 * Finds data by key through a linear scan over association objects held in the array's slots. The
 * dictionary asks each association whether it matches, and the virtual match methods let integer
 * and text keys share one dictionary without type checks. Additions go through appendAssociation,
 * look-ups and changes through getIndexForKey, whose result equals the count when nothing matched.
 * Destroying an association frees neither key nor data; that takes deleteKeyAndData, which must
 * run while the association still exists.
 */
#include "containers/nxseqdictionary.h"

#include <cstring>

#include "text/but.h"
#include "codepage/codepage.h"

namespace {

// Text keys: the stored key decides the width; a match needs equal lengths.
bool keysMatch(const NxSubString& key, const NxSubString& text, bool ignoreCase) {
  if (key.length() != text.length()) return false;
  if (key.isWide()) {
    const char16_t* a = key.wideText();
    const char16_t* b = text.wideText();
    for (std::uint32_t i = 0; i < key.length(); ++i) {
      if (a[i] == b[i]) continue;
      // Case folding is tried only for units that differ, so equal units cost no conversion.
      if (!ignoreCase || cpWideToUpper(a[i]) != cpWideToUpper(b[i])) return false;
    }
    return true;
  }
  if (ignoreCase) return strEqualCi(key.text(), key.length(), text.text(), text.length()) == 1;
  // Empty keys of equal length match without a memcmp call, which must not be given a null pointer
  // even for zero bytes.
  return key.length() == 0 || std::memcmp(key.text(), text.text(), key.length()) == 0;
}

}  // namespace

NxAssociation::~NxAssociation() = default;
std::int16_t NxAssociation::compare(const NxObject*) const { return 0; }
// These defaults are the answers of a kind that does not hold what is asked for: a text look-up
// passing an integer association gets false and moves on.
bool NxAssociation::matchIntKey(std::uint32_t) const { return false; }
bool NxAssociation::matchSubKey(const NxSubString&) const { return false; }
bool NxAssociation::matchSubKeyCi(const NxSubString&) const { return false; }
bool NxAssociation::isEqualCi(const NxAssociation&) const { return false; }
std::uint32_t NxAssociation::getIntKey() const { return 0; }
std::uint32_t NxAssociation::getIntData() const { return 0; }
NxSubString* NxAssociation::getSubKey() const { return nullptr; }
NxObject* NxAssociation::getPtrData() const { return nullptr; }
void NxAssociation::changePtrData(NxObject*) {}
void NxAssociation::changeIntData(std::uint32_t) {}

bool NxIntIntKey::matchIntKey(std::uint32_t n) const { return getIntKey() == n; }
bool NxIntIntKey::isEqual(const NxAssociation& other) const {
  // Lets the other association compare, so an integer/integer and an integer/object association
  // with the same number are equal, while a text key answers false.
  return other.matchIntKey(getIntKey());
}
// The constructor widened a 32-bit value into the pointer-sized field, so narrowing it back loses
// nothing.
std::uint32_t NxIntIntKey::getIntKey() const { return static_cast<std::uint32_t>(m_key); }
std::uint32_t NxIntIntKey::getIntData() const { return static_cast<std::uint32_t>(m_data); }
void NxIntIntKey::changeIntData(std::uint32_t data) { m_data = data; }
std::uint32_t NxIntIntKey::hashKey() const { return getIntKey(); }
void NxIntIntKey::deleteKeyAndData() {}

bool NxIntPtrKey::matchIntKey(std::uint32_t n) const { return getIntKey() == n; }
bool NxIntPtrKey::isEqual(const NxAssociation& other) const {
  return other.matchIntKey(getIntKey());
}
std::uint32_t NxIntPtrKey::getIntKey() const { return static_cast<std::uint32_t>(m_key); }
NxObject* NxIntPtrKey::getPtrData() const { return reinterpret_cast<NxObject*>(m_data); }
std::uint32_t NxIntPtrKey::hashKey() const { return getIntKey(); }
void NxIntPtrKey::deleteKeyAndData() {
  delete getPtrData();
  // Cleared so that a repeated call deletes null, and getPtrData no longer returns the deleted
  // object.
  m_data = 0;
}

// The two matches read the key without the virtual accessor and compare lengths first: a
// look-up runs them for every association it passes.
bool NxSubPtrKey::matchSubKey(const NxSubString& text) const {
  const auto* key = reinterpret_cast<const NxSubString*>(m_key);
  return key != nullptr && key->length() == text.length() && keysMatch(*key, text, false);
}
bool NxSubPtrKey::matchSubKeyCi(const NxSubString& text) const {
  const auto* key = reinterpret_cast<const NxSubString*>(m_key);
  return key != nullptr && key->length() == text.length() && keysMatch(*key, text, true);
}
bool NxSubPtrKey::isEqual(const NxAssociation& other) const {
  // Here this key is the text argument, so the other association's key decides the width of the
  // comparison. A null key equals nothing, not even another null key.
  return getSubKey() != nullptr && other.matchSubKey(*getSubKey());
}
bool NxSubPtrKey::isEqualCi(const NxAssociation& other) const {
  return getSubKey() != nullptr && other.matchSubKeyCi(*getSubKey());
}
NxSubString* NxSubPtrKey::getSubKey() const { return reinterpret_cast<NxSubString*>(m_key); }
NxObject* NxSubPtrKey::getPtrData() const { return reinterpret_cast<NxObject*>(m_data); }
void NxSubPtrKey::changePtrData(NxObject* data) { m_data = reinterpret_cast<std::uintptr_t>(data); }
std::uint32_t NxSubPtrKey::hashKey() const {
  return getSubKey() != nullptr ? getSubKey()->hash() : 0;
}
void NxSubPtrKey::deleteKeyAndData() {
  delete getSubKey();
  delete getPtrData();
  // With the key null, the match methods return false and hashKey gives 0 instead of reading the
  // deleted string.
  m_key = 0;
  m_data = 0;
}

NxSeqDictionary::~NxSeqDictionary() {
  for (std::uint32_t i = m_count; i > 0; --i) {
    NxObject* association = at(i - 1);
    // Nulling the slots and zeroing the count keep the base destructor from deleting the same
    // associations again when OwnsObjects is set.
    m_items[i - 1] = nullptr;
    delete association;
  }
  m_count = 0;
}

namespace {

// Appends a freshly made association; deletes it again when the array cannot grow.
NxStatus appendAssociation(NxSeqDictionary& dictionary, NxAssociation* association) {
  // Allocation yields null instead of throwing, so the result of the caller's `new` is checked
  // here once for all three addAssoc forms.
  if (association == nullptr) return NxFailure;
  if (dictionary.addAtIndex(association, dictionary.count()) != NxSuccess) {
    // Frees the association alone; its destructor leaves the key and data untouched for the
    // caller.
    delete association;
    return NxFailure;
  }
  return NxSuccess;
}

}  // namespace

NxStatus NxSeqDictionary::addAssoc(std::uint32_t key, std::uint32_t data) {
  return appendAssociation(*this, new NxIntIntKey(key, data));
}

NxStatus NxSeqDictionary::addAssoc(std::uint32_t key, NxObject* data) {
  return appendAssociation(*this, new NxIntPtrKey(key, data));
}

NxStatus NxSeqDictionary::addAssoc(NxSubString* key, NxObject* data) {
  return appendAssociation(*this, new NxSubPtrKey(key, data));
}

std::uint32_t NxSeqDictionary::getIndexForKey(std::uint32_t key) const {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (assocAt(i)->matchIntKey(key)) return i;
  }
  // The count serves as "not found". For keys 7, 9, 7 a search for 7 gives 0 and one for 5 gives
  // 3, which callers reject with i < m_count.
  return m_count;
}

std::uint32_t NxSeqDictionary::getIndexForKey(const NxSubString& key) const {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    NxAssociation* association = assocAt(i);
    if (m_caseInsensitive ? association->matchSubKeyCi(key) : association->matchSubKey(key))
      return i;
  }
  return m_count;
}

std::uint32_t NxSeqDictionary::getIntForKey(std::uint32_t key) const {
  std::uint32_t i = getIndexForKey(key);
  // A stored 0 and an absent key look the same to the caller; doesExist tells them apart.
  return i < m_count ? assocAt(i)->getIntData() : 0;
}

NxObject* NxSeqDictionary::getPtrForKey(std::uint32_t key) const {
  std::uint32_t i = getIndexForKey(key);
  return i < m_count ? assocAt(i)->getPtrData() : nullptr;
}

NxObject* NxSeqDictionary::getPtrForKey(const NxSubString* key) const {
  // The key is dereferenced unchecked, so it must not be null.
  std::uint32_t i = getIndexForKey(*key);
  return i < m_count ? assocAt(i)->getPtrData() : nullptr;
}

void NxSeqDictionary::changeData(std::uint32_t key, std::uint32_t data) {
  std::uint32_t i = getIndexForKey(key);
  if (i < m_count) assocAt(i)->changeIntData(data);
}

void NxSeqDictionary::changeData(const NxSubString& key, NxObject* data) {
  std::uint32_t i = getIndexForKey(key);
  // The previous data object is only replaced, so a caller that owns it must fetch it beforehand
  // to delete it.
  if (i < m_count) assocAt(i)->changePtrData(data);
}

void NxSeqDictionary::deleteKeyAndDataAtIndex(std::uint32_t index) {
  if (index >= m_count) return;
  // Has to come first, because deleteAtIndex destroys the association that holds the two pointers.
  // Later associations then move down by one index.
  assocAt(index)->deleteKeyAndData();
  deleteAtIndex(index);
}

void NxSeqDictionary::deleteKeyAndData() {
  for (std::uint32_t i = m_count; i > 0; --i) {
    NxAssociation* association = assocAt(i - 1);
    association->deleteKeyAndData();
    delete association;
    m_items[i - 1] = nullptr;
  }
  // The buffer stays for new additions, and the destructor's own walk finds no association left.
  m_count = 0;
}
