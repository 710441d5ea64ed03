// A transaction branch identifier (XID) as the XA requests of the SQLI protocol carry it.
//
// On the wire an XID is three 32-bit big-endian ints (formatID, gtrid_length, bqual_length) and
// the 128 data bytes, whatever the width of the platform's `long`.
#pragma once

#include "dtc/basexa.h"
#include "sqli_communication.h"

// Appends `xid` to the request in `c`. SQLI_FAILED, with nothing written, when one of the three
// numbers does not fit in 32 bits; SQLI_NO_MEMORY when the buffer cannot grow.
SQLIStatus sqliPutXid(SQLICommunication& c, const XID& xid);
