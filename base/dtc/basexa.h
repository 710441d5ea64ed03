// The X/Open XA interface between a transaction manager and a resource manager, as the framework
// drives it and the Informix driver offers it: the transaction branch identifier (XID), the
// resource manager's switch of entry points (xa_switch_t), and the flags and results that pass
// through it.
//
// The layout is the X/Open one, so that a transaction manager built against the standard can use
// the driver's switch: `long` fields and flags, `int` resource-manager ids and results, C linkage.
// On LP64 Linux a `long` is 64 bits; a wire format that carries 32-bit fields (the Informix
// protocol does) converts each field explicitly and refuses values that do not fit.
#pragma once

#include <cstdint>

extern "C" {

constexpr int XIDDATASIZE = 128;  // gtrid and bqual, one after the other
constexpr int RMNAMESZ = 32;

// A transaction branch: formatID -1 is the null XID; data holds gtrid_length bytes of the
// global transaction id followed by bqual_length bytes of the branch qualifier.
struct xid_t {
  long formatID;
  long gtrid_length;
  long bqual_length;
  char data[XIDDATASIZE];
};
typedef struct xid_t XID;

// The switch a resource manager hands out. Every entry returns an XA result (below).
struct xa_switch_t {
  char name[RMNAMESZ];
  long flags;
  long version;
  int (*xa_open)(char* openString, int rmid, long flags);
  int (*xa_close)(char* closeString, int rmid, long flags);
  int (*xa_start)(XID* xid, int rmid, long flags);
  int (*xa_end)(XID* xid, int rmid, long flags);
  int (*xa_rollback)(XID* xid, int rmid, long flags);
  int (*xa_prepare)(XID* xid, int rmid, long flags);
  int (*xa_commit)(XID* xid, int rmid, long flags);
  int (*xa_recover)(XID* xids, long count, int rmid, long flags);
  int (*xa_forget)(XID* xid, int rmid, long flags);
  int (*xa_complete)(int* handle, int* result, int rmid, long flags);
};

// The export through which the framework obtains a driver library's switch: the first argument
// is not used (the framework passes 0); the switch's address is stored through the second; 0 on
// success.
typedef int (*BaseGetXaSwitchFunction)(std::uint32_t unused, xa_switch_t** xaSwitch);

}  // extern "C"

// Flags of the entries.
constexpr long TMNOFLAGS = 0;
constexpr long TMSUCCESS = 0x04000000L;   // xa_end: the work of the branch succeeded
constexpr long TMONEPHASE = 0x40000000L;  // xa_commit: one-phase commit, no prepare before it

// Results of the entries.
constexpr int XA_OK = 0;
constexpr int XA_RDONLY = 3;    // xa_prepare: the branch was read-only and is already complete
constexpr int XAER_RMERR = -3;  // the resource manager failed
constexpr int XAER_INVAL = -5;  // invalid arguments
constexpr int XAER_PROTO = -6;  // called in an improper context
