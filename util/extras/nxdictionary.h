// NxDictionary: a hashed dictionary of key/data association records (nxseqdictionary.h): integer or
// text keys, integer or object data, looked up by key through NxSet's table.
//
// Integer keys hash to their own value, text keys to NxSubString::hash; a lookup by integer key
// matches only integer-keyed records (matchIntKey), a lookup by text only text-keyed ones, so a
// text record never answers for the integer 0. Keys are compared with their case unless the
// case-insensitive flag is set (no operation here sets it).
//
// Ownership: the dictionary owns its records. A record's key and data objects are deleted only
// by deleteKeyAndData(): the destructor deletes the records and leaves their key and data objects
// alone, so an owner whose keys or data belong to the dictionary calls deleteKeyAndData() first.
// Adding a key that is present already replaces that record: the old record is deleted, its key
// and data objects stay with the caller, and the count does not change.
//
// A new dictionary has no slots; the first insertion gives it some, and lookups before that find
// nothing. Not locked; one thread at a time.
#pragma once

#include <cstdint>

#include "containers/nxseqdictionary.h"
#include "extras/nxset.h"

class DRVUTIL_API NxDictionary : public NxSet {
 public:
  static constexpr std::uint32_t CaseInsensitive = 0x1;

  NxDictionary() = default;
  // Deletes every record, last slot first, without calling their deleteKeyAndData.
  ~NxDictionary() override;

  std::uint32_t doHash(const NxObject* object) const override;
  int areEqual(const NxObject* stored, const NxObject* other) const override;

  // A new record, inserted. NxFailure when the record cannot be made, the key is null, or the
  // table cannot take it (nothing of the caller's is kept then), or when the table could not
  // grow after storing it (the record stays).
  NxStatus addAssoc(std::uint32_t key, std::uint32_t data);
  NxStatus addAssoc(std::uint32_t key, NxObject* data);
  // The record keeps the key object given.
  NxStatus addAssoc(NxSubString* key, NxObject* data);

  // The data of the record with the key: 0 or null when there is none (or it holds no such
  // data).
  std::uint32_t getIntForKey(std::uint32_t key) const;
  NxObject* getPtrForKey(std::uint32_t key) const;
  NxObject* getPtrForKey(const NxSubString& key) const;
  bool doesExist(std::uint32_t key) const;
  bool doesExist(const NxSubString& key) const;

  // For every record from the last slot to the first: its deleteKeyAndData, then the record.
  // The count becomes 0; the capacity stays.
  void deleteKeyAndData();

  std::uint32_t dictionaryFlags() const { return m_dictionaryFlags; }

 private:
  NxStatus insertRecord(NxAssociation* record);
  NxAssociation* recordFor(std::uint32_t key) const;
  NxAssociation* recordFor(const NxSubString& key) const;

  std::uint32_t m_dictionaryFlags = 0;
};
