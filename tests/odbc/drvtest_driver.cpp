// The test driver library's part of the shared ODBC entry points: its number and its connection
// class, the framework's test connection as the Driver Manager sees it.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "odbc_driver.h"
#include "testdriver/test_driver.h"

namespace {

// The ODBC function ids the library exports (drvtest.map); its connections report exactly these
// as supported, so the Driver Manager's answer agrees with the exports.
const std::vector<std::uint16_t> kExportedFunctions = {
    SQL_API_SQLALLOCHANDLE,     SQL_API_SQLFREEHANDLE,
    SQL_API_SQLSETENVATTR,      SQL_API_SQLGETENVATTR,
    SQL_API_SQLCONNECT,         SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLDISCONNECT,      SQL_API_SQLGETINFO,
    SQL_API_SQLGETFUNCTIONS,    SQL_API_SQLGETCONNECTATTR,
    SQL_API_SQLSETCONNECTATTR,  SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETDIAGFIELD,    SQL_API_SQLNATIVESQL,
    SQL_API_SQLFREESTMT,        SQL_API_SQLCANCEL,
    SQL_API_SQLCLOSECURSOR,     SQL_API_SQLGETSTMTATTR,
    SQL_API_SQLSETSTMTATTR,     SQL_API_SQLCOPYDESC,
    SQL_API_SQLGETDESCFIELD,    SQL_API_SQLSETDESCFIELD,
    SQL_API_SQLGETDESCREC,      SQL_API_SQLSETDESCREC,
    SQL_API_SQLBROWSECONNECT,   SQL_API_SQLSETSCROLLOPTIONS,
    SQL_API_SQLGETCURSORNAME,   SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLPREPARE,         SQL_API_SQLENDTRAN,
    SQL_API_SQLNUMRESULTCOLS,   SQL_API_SQLDESCRIBECOL,
    SQL_API_SQLCOLATTRIBUTE,    SQL_API_SQLCOLATTRIBUTES,
    SQL_API_SQLBINDCOL,         SQL_API_SQLBINDPARAMETER,
    SQL_API_SQLDESCRIBEPARAM,   SQL_API_SQLNUMPARAMS,
    SQL_API_SQLPARAMDATA,       SQL_API_SQLPUTDATA,
    SQL_API_SQLEXECUTE,         SQL_API_SQLEXECDIRECT,
    SQL_API_SQLROWCOUNT,        SQL_API_SQLMORERESULTS,
    SQL_API_SQLTABLES,          SQL_API_SQLCOLUMNS,
    SQL_API_SQLPRIMARYKEYS,     SQL_API_SQLFOREIGNKEYS,
    SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLCOLUMNPRIVILEGES,
    SQL_API_SQLPROCEDURES,      SQL_API_SQLPROCEDURECOLUMNS,
    SQL_API_SQLSTATISTICS,      SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLGETTYPEINFO,     SQL_API_SQLFETCH,
    SQL_API_SQLFETCHSCROLL,     SQL_API_SQLEXTENDEDFETCH,
    SQL_API_SQLGETDATA,         SQL_API_SQLSETPOS,
    SQL_API_SQLBULKOPERATIONS};

// What the catalog functions read of the data source: schemas and tables of at most 30
// characters, no catalogs, double-quoted identifiers.
const BaseInfoEntry kCatalogInfo[] = {
    baseInfoText(SQL_IDENTIFIER_QUOTE_CHAR, "\""), baseInfoNumber16(SQL_MAX_COLUMN_NAME_LEN, 30),
    baseInfoNumber16(SQL_MAX_SCHEMA_NAME_LEN, 30), baseInfoNumber16(SQL_MAX_TABLE_NAME_LEN, 30),
    baseInfoNumber16(SQL_CATALOG_LOCATION, 0)};
const BaseInfoTable kCatalogInfoTable = {sizeof kCatalogInfo / sizeof kCatalogInfo[0],
                                         &testDriverInfoTable(), kCatalogInfo};

// The attributes SQLBrowseConnect asks for: the server and the logon id on the first level, with
// the password; an optional choice list.
const BaseConnectAttr kConnectAttrs[] = {
    {"Server", 300, 0, nullptr, "SRV", 1, 0, nullptr, 80},
    {"LogonID", 301, 0, nullptr, "UID", 1, 0, nullptr, 30},
    {"Mode", 302, 4, "fast,safe", "MODE", 1, 1, "fast", 0},
};

// Every exported function is supported, logon time-outs are accepted, and browsing has one level.
class DrvTestConnection : public TestConnection {
 public:
  explicit DrvTestConnection(BaseEnv* env) : TestConnection(env) {
    supportedFunctions = &kExportedFunctions;
    m_connectAttrs = kConnectAttrs;
    m_connectAttrCount = sizeof kConnectAttrs / sizeof kConnectAttrs[0];
    m_askPassword = 1;
    m_passwordRequired = 1;
    m_passwordBrowseLevel = 1;
    m_flags2 |= BaseConnFlags2::LoginTimeout;
    m_infoTable = &kCatalogInfoTable;
    setThreadCapability(ThreadPerConnection);
  }
  // A server named "fail:TEXT" refuses the logon with TEXT as the server's message, so that a
  // client shows a text of its own choosing as a diagnostic. The server "sample" accepts only the
  // user kSampleUser (Latin-1, CJK and a surrogate pair, as UTF-8, the form of the clients'
  // UTF-8 locale), so that a client shows that the name reached the driver intact.
  NxStatus connectLogon() override {
    static constexpr char kFail[] = "fail:";
    if (server.rfind(kFail, 0) == 0) {
      addNativeError(kStateGeneral, kServerCode, server.c_str() + sizeof kFail - 1);
      return NxFailure;
    }
    if (server == "sample" && (m_userId == nullptr || std::strcmp(m_userId, kSampleUser) != 0)) {
      addNativeError(kStateGeneral, kServerCode, "not the sample user");
      return NxFailure;
    }
    return TestConnection::connectLogon();
  }

 private:
  static constexpr std::uint16_t kStateGeneral = 60;
  static constexpr std::int32_t kServerCode = 4711;
  static constexpr char kSampleUser[] = "J\xC3\xBCrgen\xE5\x90\x8D\xF0\x9F\x98\x80";
};

}  // namespace

// The number under which the test driver's environments lock (no real driver uses it).
OdbcDriverNumber odbcDriverNumber() { return static_cast<OdbcDriverNumber>(1); }

BaseConnection* odbcNewConnection(BaseEnv* env) { return new DrvTestConnection(env); }
