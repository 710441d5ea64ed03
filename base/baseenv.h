// The ODBC environment handle.
//
// A driver's SQLAllocHandle for an environment constructs a BaseEnv with the driver's number,
// calls initialize and hands the object out as the handle. The environment owns the list of
// its connections and its own diagnostics, and answers the environment attributes.
//
// It also manages, for the whole process, two resources that the first environment takes and
// the last one releases: the per-driver lock table (one lock for each driver number, used by
// connections whose thread capability is ThreadPerDriver) and a reference to the framework's
// resource library. The count of live environments is shared by every driver loaded into the
// process, so both drivers use one table, each its own entry. The environment lock, a static
// lock of the framework, serialises the count, the table and the reference.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>

#include "base_export.h"
#include "baseerr.h"
#include "nxcritse.h"
#include "nxlist.h"

class BaseConnection;

// The number of a driver: it selects the driver's entry of the per-driver lock table.
enum OdbcDriverNumber : std::uint16_t {
  OdbcDriverInformix = 7,
  OdbcDriverOracle = 14,
  OdbcDriverNumberCount = 27  // numbers run from 0 to 26
};

// ODBC function ids of the environment's own operations.
constexpr std::uint16_t BASE_API_SQLGETENVATTR = 1012;
constexpr std::uint16_t BASE_API_SQLSETENVATTR = 1019;

class DRVBASE_API BaseEnv : public NxObject {
 public:
  // Bits of m_behaviour.
  static constexpr std::uint32_t Odbc2Behaviour = 0x1;  // SQL_ATTR_ODBC_VERSION was set to 2

  // Links the environment into the process count; the first environment of the process creates
  // the per-driver lock table (a failed allocation leaves it absent: ThreadPerDriver then falls
  // back to each connection's own lock) and takes the framework's resource library. Posts
  // nothing and cannot fail.
  explicit BaseEnv(OdbcDriverNumber driver);
  // The last environment of the process frees the lock table and releases the resource
  // library. The connections must have been freed before: they are not destroyed here.
  ~BaseEnv() override;

  BaseEnv(const BaseEnv&) = delete;
  BaseEnv& operator=(const BaseEnv&) = delete;

  // ODBC SQLGetEnvAttr: writes one SQLINTEGER to `value` (nothing when it is null):
  // SQL_ATTR_ODBC_VERSION 2 or 3, SQL_ATTR_OUTPUT_NTS true, 0 for every other attribute.
  // The buffer length and the string length are not used. SQL_SUCCESS.
  virtual SQLRETURN SQLGetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                                  SQLINTEGER* stringLength);
  // ODBC SQLSetEnvAttr: SQL_ATTR_ODBC_VERSION carries its value in the pointer argument; 2
  // selects ODBC 2 behaviour, every other value ODBC 3. Every other attribute is accepted and
  // ignored. SQL_SUCCESS.
  virtual SQLRETURN SQLSetEnvAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength);
  // Called by the driver right after construction; success.
  virtual NxStatus initialize();

  // The connection list. The connection's constructor and destructor call these; one thread at
  // a time changes the connections of an environment.
  void addConnection(BaseConnection* connection);
  void delConnection(BaseConnection* connection);

  // The bracket of every environment operation: the entrance empties the environment's
  // diagnostics and makes them the thread's current list; the exit turns SQL_SUCCESS into
  // SQL_SUCCESS_WITH_INFO when only warnings were posted, gives the thread its previous list
  // back and puts the records in reading order. No lock is taken; `wide` is not used. Every
  // entrance is followed by exactly one exit on the same thread.
  NxStatus standardEntrance(std::uint16_t functionId, std::uint32_t wide);
  SQLRETURN standardExit(SQLRETURN rc, std::uint32_t wide);

  bool isOdbc2() const { return (m_behaviour & Odbc2Behaviour) != 0; }
  OdbcDriverNumber driverNumber() const { return m_driverNumber; }

  BaseErrorList m_errorList;
  std::uint16_t m_connectionCount = 0;
  OdbcDriverNumber m_driverNumber;
  NxList m_connections;  // in creation order; not owned
  std::uint32_t m_behaviour = 0;
};

// The per-driver lock of `driver`; null while no environment lives, when the table could not be
// allocated, or for a number outside the table. Valid while any environment lives.
DRVBASE_API NxCriticalSection* baseDriverLock(OdbcDriverNumber driver);
