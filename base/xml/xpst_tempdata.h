// XPstTempData: the rows of a result set kept for the XML writer while the schema is written
// ahead of them.
//
// Values are appended in order (row by row, the columns of each row in order) to three
// temporary-file stores, each behind a 32768-byte cache: the values' bytes one after another,
// and per value its 32-bit offset in the values store and its 32-bit length (-1 for NULL). The
// stores hold up to 4 GiB each; beyond that an append fails with the store's message 2714. A
// reader opened over another store's files reads the values back in the order they came; the
// stores belong to the object that made them and go with it.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"
#include "tempstore/tmp.h"

class XPstTempData : public NxObject {
 public:
  // A store with three stores of its own.
  XPstTempData();
  // A reader over the stores of `source`, positioned on its first value; `source` must outlive
  // it and not grow while it reads.
  explicit XPstTempData(XPstTempData* source);
  ~XPstTempData() override;
  XPstTempData(const XPstTempData&) = delete;
  XPstTempData& operator=(const XPstTempData&) = delete;

  // Appends a value of `length` bytes, or NULL for length -1. NxFailure with the store's
  // message; the value is then not counted.
  NxStatus add(const void* data, std::int64_t length);
  // The next value into *data (a buffer of the reader's, valid until the next call) and
  // *length (-1 for NULL). NxFailure when no value is left (nothing posted: the caller says
  // what it was reading), or with the store's message or the memory error.
  NxStatus next(const unsigned char** data, std::int64_t* length);

  // False when the stores could not be made (no memory).
  bool isUsable() const {
    return m_values != nullptr && m_offsets != nullptr && m_lengths != nullptr;
  }
  std::uint32_t valueCount() const { return m_count; }
  std::uint64_t totalSize() const { return m_totalSize; }

 private:
  NxTmpFile* m_values;
  NxTmpFile* m_offsets;
  NxTmpFile* m_lengths;
  std::uint64_t m_totalSize = 0;
  std::uint32_t m_count = 0;
  // The reader's position and its buffer (a reader shares the stores of its source).
  std::uint32_t m_readIndex = 0;
  unsigned char* m_buffer = nullptr;  // ramAlloc
  std::uint32_t m_bufferSize = 0;
  bool m_owner = true;
};
