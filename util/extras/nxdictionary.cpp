/*
 * Maps integer or substring keys to integers or objects by storing association records in the
 * slots of the inherited hash table. Each addAssoc wraps its arguments in a new record and hands
 * it to insertRecord, which settles who owns it; the getters go through recordFor, which probes
 * with the bare key and so needs no temporary record. Records are cast without a check, so each
 * stored object must be an NxAssociation.
 */
#include "extras/nxdictionary.h"

#include "errors/err.h"

namespace {

const NxAssociation* asRecord(const NxObject* object) {
  return static_cast<const NxAssociation*>(object);
}

}  // namespace

NxDictionary::~NxDictionary() {
  for (std::uint32_t slot = capacity(); slot-- > 0;) delete objectAt(slot);
  clearSlots();
}

// Must agree with the hash that recordFor passes to probe for the same key: the integer itself, or
// key.hash() for a substring.
std::uint32_t NxDictionary::doHash(const NxObject* object) const {
  return asRecord(object)->hashKey();
}

int NxDictionary::areEqual(const NxObject* stored, const NxObject* other) const {
  const NxAssociation* a = asRecord(stored);
  const NxAssociation* b = asRecord(other);
  return ((m_dictionaryFlags & CaseInsensitive) != 0 ? a->isEqualCi(*b) : a->isEqual(*b)) ? 1 : 0;
}

NxStatus NxDictionary::insertRecord(NxAssociation* record) {
  if (record == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  NxObject* replaced = nullptr;
  const std::uint32_t before = count();
  NxStatus status = insertObject(record, &replaced);
  // A record displaced by the new one comes back through replaced and is deleted here, without a
  // call to its deleteKeyAndData.
  delete replaced;
  // A failure with nothing displaced and the count unchanged means the record was not stored, so
  // it is freed here. If the count rose, say from 5 to 6, the table holds it and deleting it would
  // leave a dangling slot.
  if (status != NxSuccess && replaced == nullptr && count() == before) delete record;
  return status;
}

NxStatus NxDictionary::addAssoc(std::uint32_t key, std::uint32_t data) {
  return insertRecord(new NxIntIntKey(key, data));
}

NxStatus NxDictionary::addAssoc(std::uint32_t key, NxObject* data) {
  return insertRecord(new NxIntPtrKey(key, data));
}

NxStatus NxDictionary::addAssoc(NxSubString* key, NxObject* data) {
  if (key == nullptr) return NxFailure;
  return insertRecord(new NxSubPtrKey(key, data));
}

NxAssociation* NxDictionary::recordFor(std::uint32_t key) const {
  const std::uint32_t slot =
      probe(key, [key](const NxObject* stored) { return asRecord(stored)->matchIntKey(key); });
  return slot == kNoSlot ? nullptr : static_cast<NxAssociation*>(objectAt(slot));
}

NxAssociation* NxDictionary::recordFor(const NxSubString& key) const {
  const bool ci = (m_dictionaryFlags & CaseInsensitive) != 0;
  // The case flag changes only the comparison; the hash is key.hash() in both modes.
  const std::uint32_t slot = probe(key.hash(), [&key, ci](const NxObject* stored) {
    return ci ? asRecord(stored)->matchSubKeyCi(key) : asRecord(stored)->matchSubKey(key);
  });
  return slot == kNoSlot ? nullptr : static_cast<NxAssociation*>(objectAt(slot));
}

std::uint32_t NxDictionary::getIntForKey(std::uint32_t key) const {
  const NxAssociation* record = recordFor(key);
  // A stored 0 and a missing key look alike here; doesExist tells them apart.
  return record != nullptr ? record->getIntData() : 0;
}

NxObject* NxDictionary::getPtrForKey(std::uint32_t key) const {
  const NxAssociation* record = recordFor(key);
  return record != nullptr ? record->getPtrData() : nullptr;
}

NxObject* NxDictionary::getPtrForKey(const NxSubString& key) const {
  const NxAssociation* record = recordFor(key);
  return record != nullptr ? record->getPtrData() : nullptr;
}

bool NxDictionary::doesExist(std::uint32_t key) const { return recordFor(key) != nullptr; }

bool NxDictionary::doesExist(const NxSubString& key) const { return recordFor(key) != nullptr; }

void NxDictionary::deleteKeyAndData() {
  for (std::uint32_t slot = capacity(); slot-- > 0;) {
    auto* record = static_cast<NxAssociation*>(objectAt(slot));
    if (record == nullptr) continue;
    record->deleteKeyAndData();
    delete record;
  }
  // The slots still point to deleted records; without this the destructor would delete them a
  // second time.
  clearSlots();
}
