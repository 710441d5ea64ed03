#include "ttc_define.h"

TTCStatus TTCDefine::writeMetadata(TTCNetWriteBuffer* w) const {
  if (externalType == TTC_TYPE_INTEGER || externalType == TTC_TYPE_FLOAT) {
    return writeMetadataAs(w, TTC_TYPE_VARNUM, NUMBER_MAX_LENGTH);
  }
  return writeMetadataAs(w, externalType, maxLength);
}
