// The transaction coordinator: who runs distributed transactions that a connection may take part
// in, on a system without a coordinator service of its own.
//
// A connection takes part in a distributed transaction as an X/Open XA resource manager: it asks
// the coordinator's XA integration (NxDtcToXa) to create a resource manager for its XA library
// and open string, to translate the application's transaction into a branch identifier (XID),
// and to enlist it in the transaction. From then on the coordinator ends the branch in one of
// two ways, chosen by the kind of integration the connection asks for:
//   - single pipe (NxXaSinglePipe): the connection is the coordinator's resource. It hands over
//     an NxTransactionResource, on which the coordinator calls prepareRequest, commitRequest,
//     abortRequest and tmDown, and receives an NxTransactionEnlistment through which it answers
//     each request (asynchronously, from a thread of its own) with ...RequestDone.
//   - mapper (NxXaMapper): the coordinator drives the XA library itself; the connection only
//     enlists and leaves.
//
// The transaction handle the application passes (SQL_ATTR_ENLIST_IN_DTC) is opaque: only the
// coordinator knows what it points at.
//
// By default no coordinator is installed: txCoordinator() answers null and enlistment is not
// available. A program (or a test) installs one with txSetCoordinator. The pointer is
// process-wide and may be swapped from any thread; a coordinator must outlive every connection
// that may still use it.
//
// Results (NxTxResult) follow the coordinator's convention: 0 and positive values are success
// (NX_TX_READ_ONLY is a success with a meaning), negative values are failures.
#pragma once

#include <cstdint>

#include "export.h"

using NxTxResult = std::int32_t;

constexpr NxTxResult NX_TX_OK = 0;
// Replies of a resource beyond success, in the coordinator's codes.
constexpr NxTxResult NX_TX_READ_ONLY = 0x0004D002;  // prepared branch was read-only: complete
constexpr NxTxResult NX_TX_HEURISTIC_ABORT = static_cast<NxTxResult>(0x8004D004);
constexpr NxTxResult NX_TX_HEURISTIC_COMMIT = static_cast<NxTxResult>(0x8004D005);
constexpr NxTxResult NX_TX_HEURISTIC_DAMAGE = static_cast<NxTxResult>(0x8004D006);
constexpr NxTxResult NX_TX_HEURISTIC_DANGER = static_cast<NxTxResult>(0x8004D007);
constexpr NxTxResult NX_TX_NO_TRANSACTION = static_cast<NxTxResult>(0x8004D00E);
constexpr NxTxResult NX_TX_PROTOCOL = static_cast<NxTxResult>(0x8004D105);
constexpr NxTxResult NX_TX_RESOURCE_FAILED = static_cast<NxTxResult>(0x8004D106);
constexpr NxTxResult NX_TX_DUPLICATE = static_cast<NxTxResult>(0x8004D10B);
constexpr NxTxResult NX_TX_UNEXPECTED = static_cast<NxTxResult>(0x8000FFFF);
constexpr NxTxResult NX_TX_FAIL = static_cast<NxTxResult>(0x80004005);

// A transaction branch as the coordinator identifies it: the X/Open XID with 32-bit counters, the
// global transaction id (gtridLength bytes) and the branch qualifier (bqualLength bytes) one
// after the other in data. 140 bytes.
struct NxTxXid {
  std::int32_t formatId;
  std::int32_t globalTransactionIdLength;
  std::int32_t branchQualifierLength;
  char data[128];
};
static_assert(sizeof(NxTxXid) == 140);

// The coordinator's side of one enlistment (single pipe): where the resource answers the
// requests. Each answer carries the outcome (NX_TX_OK, NX_TX_READ_ONLY or a failure). May be
// called from any thread. The connection calls release() once it no longer answers through it.
class NxTransactionEnlistment {
 public:
  virtual void prepareRequestDone(NxTxResult result) = 0;
  virtual void commitRequestDone(NxTxResult result) = 0;
  virtual void abortRequestDone(NxTxResult result) = 0;
  virtual void release() = 0;

 protected:
  ~NxTransactionEnlistment() = default;
};

// The connection's side of an enlistment (single pipe): the requests the coordinator sends for
// the branch. Each request is taken and answered later through the enlistment; its own result
// says only whether it was taken (NX_TX_OK) or refused. The coordinator sends commit or abort
// only after the prepare it sent has been answered, and stops calling once the resource manager
// has been released (releaseResourceManager has returned).
class NxTransactionResource {
 public:
  // Phase one; `singlePhase` when this branch is the transaction's only one (the commit then
  // follows as a one-phase commit).
  virtual NxTxResult prepareRequest(bool singlePhase) = 0;
  virtual NxTxResult commitRequest() = 0;
  virtual NxTxResult abortRequest() = 0;
  // The coordinator is going away: the outcome of a prepared branch is not coming.
  virtual NxTxResult tmDown() = 0;

 protected:
  ~NxTransactionResource() = default;
};

// The kinds of XA integration.
enum NxDtcToXaKind : int {
  NxXaSinglePipe = 0,  // the connection's resource answers the coordinator's requests
  NxXaMapper = 1       // the coordinator drives the XA library itself
};

// The coordinator's XA integration of one kind, held by one connection until it releases it.
// Called by one thread at a time per connection.
class NxDtcToXa {
 public:
  // Creates a resource manager for the XA library `xaLibrary` opened with `openString` (which
  // may hold logon values: the coordinator must not show or keep it beyond its use); *cookie
  // names it from then on.
  virtual NxTxResult createResourceManager(const char* openString, const char* xaLibrary,
                                           std::uint32_t* cookie) = 0;
  // The branch identifier of the resource manager in `transaction`.
  virtual NxTxResult transactionToXid(void* transaction, std::uint32_t cookie, NxTxXid* xid) = 0;
  // Enlists the resource manager in `transaction`. Single pipe: `resource` receives the
  // requests and *enlistment (set on success) takes the answers. Mapper: both are null.
  virtual NxTxResult enlist(std::uint32_t cookie, void* transaction,
                            NxTransactionResource* resource,
                            NxTransactionEnlistment** enlistment) = 0;
  // Ends the resource manager; the coordinator sends no request for it afterwards.
  virtual NxTxResult releaseResourceManager(std::uint32_t cookie) = 0;
  // The connection no longer uses this object.
  virtual void release() = 0;

 protected:
  ~NxDtcToXa() = default;
};

class NxTransactionCoordinator {
 public:
  // The XA integration of the kind asked for, for one connection (released by it); null when the
  // coordinator does not offer it.
  virtual NxDtcToXa* getDtcToXa(NxDtcToXaKind kind) = 0;

 protected:
  ~NxTransactionCoordinator() = default;
};

// The installed coordinator; null when none is (the default).
DRVUTIL_API NxTransactionCoordinator* txCoordinator();
// Installs `coordinator` (null: none) and returns the one installed before.
DRVUTIL_API NxTransactionCoordinator* txSetCoordinator(NxTransactionCoordinator* coordinator);
