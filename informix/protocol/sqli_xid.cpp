#include "sqli_xid.h"

#include <cstdint>

namespace {

bool fits32(long value) { return value >= INT32_MIN && value <= INT32_MAX; }

}  // namespace

SQLIStatus sqliPutXid(SQLICommunication& c, const XID& xid) {
  if (!fits32(xid.formatID) || !fits32(xid.gtrid_length) || !fits32(xid.bqual_length))
    return SQLI_FAILED;
  SQLIStatus status = c.putInt(static_cast<std::int32_t>(xid.formatID));
  if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(xid.gtrid_length));
  if (status == SQLI_SUCCESS) status = c.putInt(static_cast<std::int32_t>(xid.bqual_length));
  if (status == SQLI_SUCCESS) status = c.putBytes(xid.data, XIDDATASIZE);
  return status;
}
