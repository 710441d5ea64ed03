#include "codepage/nxdbcs.h"

#include "threads/mds.h"

bool strUtf8Mode() {
  const auto* info = static_cast<const std::uint32_t*>(mdsGetPerThreadData(PTH_UNICODE_INFO));
  return info != nullptr && info[0] == 2;
}

std::uint32_t strCharLength(const char* p) {
  auto byte = static_cast<unsigned char>(*p);
  if (strUtf8Mode()) {
    if (byte >= 0xC0 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    return 1;
  }
  return cpIsLeadByte(byte) ? 2 : 1;
}
