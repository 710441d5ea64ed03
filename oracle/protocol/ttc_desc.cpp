/*
 * Fills in and applies the type description that binds, defines and columns share. setTypeFor
 * stores a type with the element length that goes with it; elementAt and elementSpace then derive
 * from these two where a row's value lies and how much fits, and writeMetadataAs puts the
 * description on the wire. Set the type before asking for positions or room, as they depend on it.
 */
#include "ttc_desc.h"

#include <cstring>

#include "memory/ram.h"

std::uint32_t ttcPrefixSize(std::uint8_t type) {
  if (type == TTC_TYPE_VARNUM) return 1;
  if (type == TTC_TYPE_VARCHAR || type == TTC_TYPE_VARRAW) return 2;
  if (ttcIsLongType(type)) return 4;
  return 0;
}

TTCError* ttcNoHandlerError() {
  // Built on a thread's first call. The result is never null, so callers can chain setText on it;
  // a text set that way stays in this thread's record.
  static thread_local TTCError fallback(TTC_MSG_NO_HANDLER, nullptr);
  return &fallback;
}

TTCError* TTCIxd::addError(TTCStatus nativeCode) {
  return owner != nullptr ? owner->addError(nativeCode) : ttcNoHandlerError();
}

void* TTCIxd::elementAt(void* buffer, std::uint32_t row) const {
  // Row 0 is answered before the checks, so single-element types get their buffer too. With a
  // maximum length of 22, row 3 starts at byte 66.
  if (row == 0) return buffer;
  if (buffer == nullptr || maxLength <= 0 || maxLength == LONG_MAX_LENGTH ||
      ttcIsLobType(externalType) || ttcIsCursorType(externalType)) {
    return nullptr;
  }
  return static_cast<std::uint8_t*>(buffer) +
         static_cast<std::size_t>(row) * static_cast<std::size_t>(maxLength);
}

std::uint32_t TTCIxd::elementSpace(std::uint32_t valueLength) const {
  if (maxLength < 0) return 0;
  const std::uint32_t prefix = ttcPrefixSize(externalType);
  const auto element = static_cast<std::uint32_t>(maxLength);
  // An element no larger than its prefix has no room; subtracting without the test would wrap. A
  // VARNUM element of 22 bytes leaves 21, so a valueLength of 30 is cut to 21.
  const std::uint32_t room = element > prefix ? element - prefix : 0;
  return valueLength < room ? valueLength : room;
}

TTCStatus TTCIxd::setTypeFor(bool isDefine, std::uint8_t type, std::int32_t length) {
  precision = 0;
  scale = 0;
  // The new values wait in locals until the type is known to be supported; precision and scale are
  // already 0 even when it is not.
  std::int32_t newLength = length;
  std::uint8_t newType = type;
  switch (type) {
    case TTC_TYPE_VARCHAR2:
    case TTC_TYPE_STRING:
    case TTC_TYPE_VARCHAR:
    case TTC_TYPE_VARRAW:
    case TTC_TYPE_RAW:
    case TTC_TYPE_CHAR:
    case TTC_TYPE_CHARZ:
      break;
    case TTC_TYPE_NUMBER:
      newLength = NUMBER_MAX_LENGTH;
      break;
    case TTC_TYPE_VARNUM:
      if (!isDefine) newLength = NUMBER_MAX_LENGTH;
      break;
    case TTC_TYPE_INTEGER:
      newLength = 4;
      break;
    case TTC_TYPE_FLOAT:
      newLength = 8;
      break;
    case TTC_TYPE_LONG:
    case TTC_TYPE_LONG_RAW:
    case TTC_TYPE_LONG_VARCHAR:
    case TTC_TYPE_LONG_VARRAW:
      // For a bind this length is also the mark by which elementAt recognises a single element.
      if (!isDefine) newLength = LONG_MAX_LENGTH;
      break;
    case TTC_TYPE_ROWID:
      newLength = 18;
      break;
    case TTC_TYPE_ROWID_DESC:
      newLength = 18;
      newType = TTC_TYPE_ROWID;
      break;
    case TTC_TYPE_DATE:
      newLength = 7;
      break;
    case TTC_TYPE_CURSOR:
    case TTC_TYPE_RESULT_CURSOR:
      newLength = isDefine ? maxLength : 1;
      break;
    case TTC_TYPE_CLOB:
    case TTC_TYPE_BLOB:
    case TTC_TYPE_BFILE:
      newLength = 86;
      break;
    default:
      addError(TTC_FAILED)->setText("DataType Not support.");
      return TTC_FAILED;
  }
  externalType = newType;
  maxLength = newLength;
  return TTC_SUCCESS;
}

TTCStatus TTCIxd::writeMetadataAs(TTCNetWriteBuffer* w, std::uint8_t type,
                                  std::int32_t length) const {
  // Four single bytes, five integers and the form byte, gathered and written as one run.
  std::uint8_t block[5 + 5 * TTCNetWriteBuffer::MAX_VARIABLE];
  std::uint8_t* at = block;
  *at++ = type;
  *at++ = typeFlags;
  *at++ = precision;
  *at++ = scale;
  at = TTCNetWriteBuffer::putSB4(at, length);
  at = TTCNetWriteBuffer::putSB4(at, secondLength);
  at = TTCNetWriteBuffer::putSB4(at, columnFlags);
  *at++ = objectFlag;
  at = TTCNetWriteBuffer::putSB4(at, typeVersion);
  at = TTCNetWriteBuffer::putSB4(at, charsetId);
  *at++ = charsetForm;
  return w->writeRaw(block, static_cast<std::uint32_t>(at - block));
}

TTCDesc::~TTCDesc() { ramFree(name); }

bool TTCDesc::setName(const char* text, std::uint32_t length) {
  // Copying before freeing keeps the old name when memory runs out, and lets `text` point into the
  // old name.
  char* copy = ramAllocStr(text, length);
  if (copy == nullptr) return false;
  ramFree(name);
  name = copy;
  nameLength = length;
  return true;
}
