/*
 * Creates and frees the test driver's environments and connections and reads their diagnostics. A
 * handle is the object's address, so the handle type passed with it decides which class it is cast
 * back to. An environment is made first and serves as the parent of its connections, which
 * advertise the function list defined here. Both diagnostic calls find the handle's error list
 * through one helper and leave the formatting to the framework.
 */
#include "drvtest_handles.h"

#include <vector>

#include "testdriver/test_driver.h"

namespace {

// The number under which the test driver's environments lock (no real driver uses it).
constexpr OdbcDriverNumber kTestDriverNumber = static_cast<OdbcDriverNumber>(1);
constexpr std::uint16_t kApiAllocHandle = 1001;
constexpr std::uint16_t kStateNotCapable = 102;

// The test driver as the Driver Manager sees it: every exported function is supported, logon
// timeouts are accepted.
class DrvTestConnection : public TestConnection {
 public:
  explicit DrvTestConnection(BaseEnv* env) : TestConnection(env) {
    // The connection keeps the list's address, so the list must outlive it; a namespace-scope
    // vector does. The flag below is added with |= to keep those the base class set.
    supportedFunctions = &drvtestFunctions;
    m_flags2 |= BaseConnFlags2::LoginTimeout;
    setThreadCapability(ThreadPerConnection);
  }
};

// Returns a pointer into the handle's object, valid as long as the handle is. For null or another
// type it returns null and leaves *odbc2 alone, so callers initialise it.
BaseErrorList* listOf(SQLSMALLINT type, SQLHANDLE handle, bool* odbc2) {
  if (handle == nullptr) return nullptr;
  if (type == SQL_HANDLE_ENV) {
    *odbc2 = drvtestEnv(handle)->isOdbc2();
    return &drvtestEnv(handle)->m_errorList;
  }
  if (type == SQL_HANDLE_DBC) {
    *odbc2 = drvtestConnection(handle)->isOdbc2();
    return &drvtestConnection(handle)->m_errorList;
  }
  return nullptr;
}

}  // namespace

// A const at namespace scope is local to its file by default; the extern declaration in the header
// is what makes this one visible elsewhere.
const std::vector<std::uint16_t> drvtestFunctions = {
    SQL_API_SQLALLOCHANDLE,    SQL_API_SQLFREEHANDLE,     SQL_API_SQLSETENVATTR,
    SQL_API_SQLGETENVATTR,     SQL_API_SQLCONNECT,        SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLDISCONNECT,     SQL_API_SQLGETINFO,        SQL_API_SQLGETFUNCTIONS,
    SQL_API_SQLGETCONNECTATTR, SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETDIAGFIELD};

SQLRETURN drvtestAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output) {
  // Past this check the output is cleared first, so every later failure leaves the caller a null
  // handle.
  if (output == nullptr) return SQL_ERROR;
  *output = SQL_NULL_HANDLE;
  if (type == SQL_HANDLE_ENV) {
    auto* env = new BaseEnv(kTestDriverNumber);
    if (env == nullptr) return SQL_ERROR;
    // Construction and initialization are separate steps; an object that fails the second is
    // deleted and its address is not handed out.
    if (env->initialize() != NxSuccess) {
      delete env;
      return SQL_ERROR;
    }
    *output = env;
    return SQL_SUCCESS;
  }
  // Tested after the environment case, which needs no parent.
  if (input == nullptr) return SQL_INVALID_HANDLE;
  if (type == SQL_HANDLE_DBC) {
    auto* connection = new DrvTestConnection(drvtestEnv(input));
    if (connection == nullptr) return SQL_ERROR;
    // On success the pointer is converted to BaseConnection* before it becomes untyped, because
    // drvtestConnection casts back to exactly that type.
    if (connection->initialize() != NxSuccess) {
      delete connection;
      return SQL_ERROR;
    }
    *output = static_cast<BaseConnection*>(connection);
    return SQL_SUCCESS;
  }
  if (type == SQL_HANDLE_STMT) {
    BaseConnection* connection = drvtestConnection(input);
    if (connection->standardEntrance(kApiAllocHandle, 0) == NxSuccess)
      addOdbcError(kStateNotCapable);
    return connection->standardExit(SQL_ERROR, 0);
  }
  return SQL_ERROR;
}

SQLRETURN drvtestFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
  if (handle == nullptr) return SQL_INVALID_HANDLE;
  if (type == SQL_HANDLE_ENV) {
    delete drvtestEnv(handle);
    return SQL_SUCCESS;
  }
  if (type == SQL_HANDLE_DBC) {
    // Only SQL_ERROR from the disconnect stops the free; the object then survives, so its
    // diagnostics can still be read and the free repeated. A disconnect with a warning goes on to
    // the delete.
    BaseConnection* connection = drvtestConnection(handle);
    // A connection is freed disconnected.
    if (connection->isConnected() && connection->SQLDisconnect() == SQL_ERROR) return SQL_ERROR;
    delete connection;
    return SQL_SUCCESS;
  }
  return SQL_ERROR;
}

SQLRETURN drvtestGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR* state,
                            SQLINTEGER* native, SQLCHAR* text, SQLSMALLINT bufferLength,
                            SQLSMALLINT* textLength) {
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  // A null handle is invalid, while a non-null handle of a type without a list here, such as a
  // statement, simply has no records.
  if (list == nullptr) return handle == nullptr ? SQL_INVALID_HANDLE : SQL_NO_DATA;
  return baseGetDiagRec(*list, odbc2, record, state, native, text, bufferLength, textLength);
}

SQLRETURN drvtestGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record,
                              SQLSMALLINT identifier, SQLPOINTER value, SQLSMALLINT bufferLength,
                              SQLSMALLINT* stringLength) {
  bool odbc2 = false;
  BaseErrorList* list = listOf(type, handle, &odbc2);
  if (list == nullptr) return handle == nullptr ? SQL_INVALID_HANDLE : SQL_NO_DATA;
  return baseGetDiagField(*list, odbc2, record, identifier, value, bufferLength, stringLength);
}
