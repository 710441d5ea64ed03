// Key/data associations and the insertion-ordered dictionary built on them.
//
// An association holds a key (an unsigned 32-bit integer or an NxSubString) and data (an
// unsigned 32-bit integer or an NxObject); both are stored as given, never copied. The kinds
// answer only for what they hold: asking an integer/integer association for object data gives
// null, asking an integer-keyed one for a text key gives null, and so on.
//
// NxSeqDictionary keeps associations in the order they were added and finds them by linear
// search; a key added twice is found at its first association. String keys are matched exactly
// (case-sensitive) unless the dictionary's case flag is set.
//
// No locking; owners guard their dictionaries.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "text/nxstring.h"

class DRVUTIL_API NxAssociation : public NxObject {
 public:
  ~NxAssociation() override;
  // Associations are not ordered among themselves.
  std::int16_t compare(const NxObject* other) const override;

  virtual bool matchIntKey(std::uint32_t n) const;
  // The key equals the text, with (matchSubKey) or without (matchSubKeyCi) regard to case.
  virtual bool matchSubKey(const NxSubString& text) const;
  // Same key as the other association.
  virtual bool isEqual(const NxAssociation& other) const = 0;
  virtual bool matchSubKeyCi(const NxSubString& text) const;
  virtual bool isEqualCi(const NxAssociation& other) const;
  virtual std::uint32_t getIntKey() const;
  virtual std::uint32_t getIntData() const;
  virtual NxSubString* getSubKey() const;
  virtual NxObject* getPtrData() const;
  // Replace the data; kinds that do not hold that kind of data ignore the call. The old data
  // object is not deleted.
  virtual void changePtrData(NxObject* data);
  virtual void changeIntData(std::uint32_t data);
  virtual std::uint32_t hashKey() const = 0;
  // Releases what the association owns besides itself (its key and data objects).
  virtual void deleteKeyAndData() = 0;

 protected:
  NxAssociation(std::uintptr_t key, std::uintptr_t data) : m_key(key), m_data(data) {}

  // Pointer-sized: an integer or a pointer.
  std::uintptr_t m_key;
  std::uintptr_t m_data;
};

class DRVUTIL_API NxIntIntKey : public NxAssociation {
 public:
  NxIntIntKey(std::uint32_t key, std::uint32_t data) : NxAssociation(key, data) {}
  bool matchIntKey(std::uint32_t n) const override;
  bool isEqual(const NxAssociation& other) const override;
  std::uint32_t getIntKey() const override;
  std::uint32_t getIntData() const override;
  void changeIntData(std::uint32_t data) override;
  std::uint32_t hashKey() const override;
  void deleteKeyAndData() override;
};

// Owns its data object once deleteKeyAndData is called. Its data cannot be changed.
class DRVUTIL_API NxIntPtrKey : public NxAssociation {
 public:
  NxIntPtrKey(std::uint32_t key, NxObject* data)
      : NxAssociation(key, reinterpret_cast<std::uintptr_t>(data)) {}
  bool matchIntKey(std::uint32_t n) const override;
  bool isEqual(const NxAssociation& other) const override;
  std::uint32_t getIntKey() const override;
  NxObject* getPtrData() const override;
  std::uint32_t hashKey() const override;
  void deleteKeyAndData() override;
};

// A text key: 8-bit keys compare as counted bytes, 16-bit keys (the key's WideText flag) as
// 16-bit units; either way the lengths must be equal. deleteKeyAndData deletes the key and data.
class DRVUTIL_API NxSubPtrKey : public NxAssociation {
 public:
  NxSubPtrKey(NxSubString* key, NxObject* data)
      : NxAssociation(reinterpret_cast<std::uintptr_t>(key),
                      reinterpret_cast<std::uintptr_t>(data)) {}
  bool matchSubKey(const NxSubString& text) const override;
  bool matchSubKeyCi(const NxSubString& text) const override;
  bool isEqual(const NxAssociation& other) const override;
  bool isEqualCi(const NxAssociation& other) const override;
  NxSubString* getSubKey() const override;
  NxObject* getPtrData() const override;
  void changePtrData(NxObject* data) override;
  std::uint32_t hashKey() const override;
  void deleteKeyAndData() override;

  // The key without the virtual call, for owners that know every association is of this kind.
  NxSubString* key() const { return reinterpret_cast<NxSubString*>(m_key); }
};

class DRVUTIL_API NxSeqDictionary : public NxArray {
 public:
  NxSeqDictionary() = default;
  // Deletes the associations, last to first, but not their keys and data: owners that own those
  // call deleteKeyAndData() first.
  ~NxSeqDictionary() override;

  // Appends a new association (no check for an existing key). NxFailure when memory runs out;
  // the key and data then stay the caller's.
  NxStatus addAssoc(std::uint32_t key, std::uint32_t data);
  NxStatus addAssoc(std::uint32_t key, NxObject* data);
  NxStatus addAssoc(NxSubString* key, NxObject* data);

  // Index of the first association whose key matches, the count when none does.
  std::uint32_t getIndexForKey(std::uint32_t key) const;
  std::uint32_t getIndexForKey(const NxSubString& key) const;
  std::uint32_t getIndexForKey(const NxSubString* key) const { return getIndexForKey(*key); }

  int doesExist(std::uint32_t key) const { return getIndexForKey(key) < m_count ? 1 : 0; }
  int doesExist(const NxSubString* key) const { return getIndexForKey(*key) < m_count ? 1 : 0; }

  // Data of the first match; 0 or null when the key is absent (or the kind holds no such data).
  std::uint32_t getIntForKey(std::uint32_t key) const;
  NxObject* getPtrForKey(std::uint32_t key) const;
  NxObject* getPtrForKey(const NxSubString* key) const;

  // The association at `index` (below the count).
  NxAssociation* assocAt(std::uint32_t index) const {
    return static_cast<NxAssociation*>(at(index));
  }
  std::uint32_t getIntKeyAtIndex(std::uint32_t index) const { return assocAt(index)->getIntKey(); }
  std::uint32_t getIntDataAtIndex(std::uint32_t index) const {
    return assocAt(index)->getIntData();
  }
  NxSubString* getSubKeyAtIndex(std::uint32_t index) const { return assocAt(index)->getSubKey(); }
  NxObject* getPtrDataAtIndex(std::uint32_t index) const { return assocAt(index)->getPtrData(); }

  // Changes the data of the first match; nothing when the key is absent.
  void changeData(std::uint32_t key, std::uint32_t data);
  void changeData(const NxSubString& key, NxObject* data);

  // Releases the keys and data of the association at `index`, then deletes it.
  void deleteKeyAndDataAtIndex(std::uint32_t index);
  // The same for every association, last to first; the count becomes 0.
  void deleteKeyAndData();

  bool caseInsensitive() const { return m_caseInsensitive != 0; }
  void setCaseInsensitive(bool on) { m_caseInsensitive = on ? 1 : 0; }

 private:
  std::uint32_t m_caseInsensitive = 0;
};
