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
  TTCStatus setType(std::uint8_t type, std::int32_t length) { return setTypeFor(true, type, length); }

  // Writes the type-metadata record: INTEGER and FLOAT are announced as VARNUM of 22 bytes (the
  // client converts the NUMBER itself), every other type as itself. The write status.
  TTCStatus writeMetadata(TTCNetWriteBuffer* w) const;

  void* buffer = nullptr;          // the caller's, not owned
  std::uint32_t valueLength = 0;   // space for data in one element
};
