// The descriptor of one defined select-list position: the caller's buffer that fetched values
// land in (layouts in ttc_values.h), with the character set the caller asks for.
#pragma once

#include <cstdint>

#include "ttc_desc.h"

class TTCDefine : public TTCIxd {
 public:
  explicit TTCDefine(TTCDescOwner* owner) : TTCIxd(owner) {}

  // As TTCBind::setType, except that VARNUM and the long types take the length given and the
  // cursor types keep the maximum length as it is.
  TTCStatus setType(std::uint8_t type, std::int32_t length) {
    return setTypeFor(true, type, length);
  }

  // Writes the type-metadata record: INTEGER and FLOAT are announced as VARNUM of 22 bytes (the
  // client converts the NUMBER itself), every other type as itself. The write status.
  TTCStatus writeMetadata(TTCNetWriteBuffer* w) const;

  // How a fetched value lands in an element: its bytes behind the length prefix, a NUMBER
  // converted to INTEGER or FLOAT, or the general way (long types, large objects, cursors, no
  // buffer, a single element).
  enum FetchKind : std::uint8_t { FETCH_BYTES, FETCH_INTEGER, FETCH_FLOAT, FETCH_GENERAL };

  // Works out the fetch facts below from the type, the buffer and the lengths; the fetch calls
  // it once before its rows, so that the row loop does not work them out for every value.
  void planFetch();

  void* buffer = nullptr;         // the caller's, not owned
  std::uint32_t valueLength = 0;  // space for data in one element

  // Set by planFetch.
  FetchKind fetchKind = FETCH_GENERAL;
  std::uint8_t fetchPrefix = 0;   // bytes of the length prefix
  std::uint32_t fetchStride = 0;  // bytes from one element to the next (not FETCH_GENERAL)
  std::uint32_t fetchSpace = 0;   // room for data in one element (elementSpace)
};
