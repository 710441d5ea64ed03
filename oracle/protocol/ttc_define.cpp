#include "ttc_define.h"

TTCStatus TTCDefine::writeMetadata(TTCNetWriteBuffer* w) const {
  if (externalType == TTC_TYPE_INTEGER || externalType == TTC_TYPE_FLOAT) {
    return writeMetadataAs(w, TTC_TYPE_VARNUM, NUMBER_MAX_LENGTH);
  }
  return writeMetadataAs(w, externalType, maxLength);
}

void TTCDefine::planFetch() {
  const std::uint8_t type = externalType;
  fetchStride = elementAt(buffer, 1) != nullptr ? static_cast<std::uint32_t>(maxLength) : 0;
  // A define of a single element (large objects, cursors, the binds' long form, elements of no
  // size) goes the general way for every row.
  if (buffer == nullptr || fetchStride == 0 || ttcIsLongType(type) || ttcIsLobType(type) ||
      ttcIsCursorType(type)) {
    fetchKind = FETCH_GENERAL;
  } else if (type == TTC_TYPE_INTEGER) {
    fetchKind = FETCH_INTEGER;
  } else if (type == TTC_TYPE_FLOAT) {
    fetchKind = FETCH_FLOAT;
  } else {
    fetchKind = FETCH_BYTES;
  }
  fetchPrefix = static_cast<std::uint8_t>(ttcPrefixSize(type));
  fetchSpace = elementSpace(valueLength);
}
