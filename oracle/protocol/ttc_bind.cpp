#include "ttc_bind.h"

std::uint32_t TTCBind::outSpace() const {
  if (ttcIsLobType(externalType) || ttcIsCursorType(externalType)) return valueLength;
  if (ttcIsLongType(externalType))
    return longOutSpace != OUT_SPACE_UNSET ? longOutSpace : valueLength;
  return elementSpace(UINT32_MAX);
}

bool TTCBind::sendsLongAsShort(std::uint32_t rows) const {
  if (!ttcIsLongType(externalType)) return false;
  if (valueLength <= static_cast<std::uint32_t>(SHORT_LONG_LIMIT)) return true;
  if (indicators == nullptr) return false;
  const std::uint32_t n = rows > 0 ? rows : 1;
  for (std::uint32_t r = 0; r < n; ++r) {
    if (indicators[r] != -1) return false;
  }
  return true;
}

TTCStatus TTCBind::writeMetadata(TTCNetWriteBuffer* w, std::uint32_t rows) const {
  std::uint8_t type = 0;
  std::int32_t length = 0;
  wireType(rows, &type, &length);
  return writeMetadataAs(w, type, length);
}
