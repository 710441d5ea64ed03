// The test driver of the framework's own tests: a small BaseConnection subclass whose hooks
// record every call and answer as the test tells them, and an environment fixture. The same
// class is the connection of the test driver library that the Driver Manager loads
// (tests/odbc/).
//
// Connecting: connectInit reads the driver's own attribute "SRV"/"Server" (default
// "localhost"); connectLogonDialogStart prompts for a missing logon id or password the way the
// drivers do on Linux: through the installed dialog host, when the completion mode asks for it;
// a host that cannot show dialogs leaves the connect as if no prompt were allowed, and missing
// values then fail the connect with 28000.
//
// The hook log and the answers may be used from several threads at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "connection/baseconn.h"
#include "connection/baseenv.h"
#include "connection/baseinfo.h"
#include "connection/basesecret.h"
#include "ui/dialoghost.h"
#include "hook_recorder.h"
#include "parse/nxvalueparser.h"
#include "sqltext/odbcesc.h"
#include "test_statement.h"

// The information the test driver answers beyond the framework's default table: its version,
// its default isolation (read committed) and the isolation levels it offers (read committed,
// serializable).
inline const BaseInfoTable& testDriverInfoTable() {
  static const BaseInfoEntry entries[] = {
      baseInfoText(SQL_DBMS_VER, "01.00.0000"),
      baseInfoNumber32(SQL_DEFAULT_TXN_ISOLATION, SQL_TXN_READ_COMMITTED),
      baseInfoNumber32(SQL_TXN_ISOLATION_OPTION, SQL_TXN_READ_COMMITTED | SQL_TXN_SERIALIZABLE)};
  static const BaseInfoTable table = {3, nullptr, entries};
  return table;
}

// Information answers a test puts in front of the test driver's table (the entries are sorted
// by type when installed). It must outlive the connection's use of it.
class TestInfoOverride {
 public:
  void install(BaseConnection& connection, std::vector<BaseInfoEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const BaseInfoEntry& a, const BaseInfoEntry& b) { return a.type < b.type; });
    m_entries = std::move(entries);
    m_table = {static_cast<std::uint16_t>(m_entries.size()), &testDriverInfoTable(),
               m_entries.data()};
    connection.m_infoTable = &m_table;
  }

 private:
  std::vector<BaseInfoEntry> m_entries;
  BaseInfoTable m_table = {};
};

class TestConnection : public BaseConnection, public HookRecorder {
 public:
  explicit TestConnection(BaseEnv* env) : BaseConnection(env) {
    m_infoTable = &testDriverInfoTable();
  }

  // Makes the named hook answer `result` from now on (every hook answers success until told).
  // A failing hook posts nothing.
  void answer(const std::string& hook, NxStatus result) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answers[hook] = result;
  }
  // Texts of the driver's resource library.
  std::map<std::uint16_t, std::string> resourceTexts = {{20112, "Test"}, {20101, "TST"}};

  // Makes a TestStatement (counted in statementsDestroyed when it goes) and initialises it.
  NxStatus allocStatement(BaseStatement** statement) override {
    *statement = nullptr;
    if (hook("allocStatement") != NxSuccess) return NxFailure;
    auto* made = new TestStatement(this, &statementsDestroyed);
    if (made == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    if (made->initialize() != NxSuccess) {
      delete made;
      return NxFailure;
    }
    *statement = made;
    if (onStatementMade) onStatementMade(made);
    return NxSuccess;
  }
  // Called with every statement allocStatement made (the framework's child statements too).
  std::function<void(TestStatement*)> onStatementMade;
  // The statements of this connection destroyed so far.
  std::atomic<int> statementsDestroyed{0};
  std::size_t getDllName(char* text, std::size_t size) override {
    hook("getDllName");
    return copyOut("libdrvtest.so", text, size);
  }
  NxStatus connectInit(NxValueParser* parser) override {
    NxStatus status = hook("connectInit");
    if (status != NxSuccess) return status;
    char* value = nullptr;
    if (getConnectionValue(parser, "SRV", "Server", "localhost", &value, &serverSource) !=
        NxSuccess) {
      return NxFailure;
    }
    server = value != nullptr ? value : "";
    ramFreeIfSet(value);
    return NxSuccess;
  }
  NxStatus connectLogon() override { return hook("connectLogon"); }
  NxStatus setToAllocatedState() override { return hook("setToAllocatedState"); }
  NxStatus connectLogonDialogStart(WinWindow* window, std::uint16_t completion,
                                   NxValueParser* parser) override {
    NxStatus status = hook("connectLogonDialogStart");
    if (status != NxSuccess) return status;
    lastCompletion = completion;
    const bool missing = m_userId == nullptr || m_password == nullptr;
    const bool ask = completion == SQL_DRIVER_PROMPT ||
                     (missing && (completion == SQL_DRIVER_COMPLETE ||
                                  completion == SQL_DRIVER_COMPLETE_REQUIRED));
    if (ask) {
      DialogRequest dialog(kLogonDialog, "Logon");
      if (dialog.addField("UID", m_userId, DialogRequest::Required) != NxSuccess ||
          dialog.addField("PWD", m_password, DialogRequest::Secret | DialogRequest::Required) !=
              NxSuccess ||
          dialog.addField("SRV", server.c_str(), 0) != NxSuccess) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      switch (dialogRun(window, dialog)) {
        case DialogCancel:
          return NxSuccess;  // not connected: the framework answers SQL_NO_DATA
        case DialogOk:
          if (takeDialogValue(dialog, "UID", &m_userId) != NxSuccess ||
              takeDialogValue(dialog, "PWD", &m_password) != NxSuccess) {
            return NxFailure;
          }
          server = dialog.fieldValue("SRV");
          // What the user typed goes into the output connection string.
          if (parser != nullptr &&
              parser->addAttribute("SRV", server.c_str(), "Server") != NxSuccess) {
            NxErrorKeeper::addMemoryError();
            return NxFailure;
          }
          break;
        case DialogCannotShow:
        case DialogHelp:  // the stub dialog has no help and closes on it
          break;          // as without a prompt
      }
    }
    if (requireLogon && (m_userId == nullptr || m_password == nullptr)) {
      addOdbcError(kStateAuthorization, kMsgLogonMissing);
      return NxFailure;
    }
    return finishConnect();
  }
  std::size_t getDriverResourceStr(std::uint16_t id, char* text, std::size_t size) override {
    auto found = resourceTexts.find(id);
    return copyOut(found != resourceTexts.end() ? found->second.c_str() : "", text, size);
  }

  // Native escape texts, when a test installs a writer (without one the framework's default
  // answers: not handled).
  using EscapeWriter =
      std::function<NxStatus(NxReplaceString*, std::size_t, EscapeType, EscapeFunctionType)>;
  EscapeWriter nativeEscape;
  NxStatus expandNativeEscape(NxReplaceString* writer, std::size_t length, EscapeType type,
                              EscapeFunctionType function) override {
    if (nativeEscape) return nativeEscape(writer, length, type, function);
    return BaseConnection::expandNativeEscape(writer, length, type, function);
  }

  NxStatus startTransaction() override { return hook("startTransaction"); }
  NxStatus endTransaction(std::uint16_t kind) override {
    return hook(kind == 0 ? "commit" : "rollback");
  }
  NxStatus enlistInNativeDTC(void* transaction) override {
    lastTransaction = transaction;
    return hook("enlistInNativeDTC");
  }
  NxStatus getDriverValueParser(NxValueParser** parser) override {
    *parser = driverSource;
    return NxSuccess;
  }
  NxStatus isFunctionSupported(std::uint16_t functionId, std::uint16_t* supported) override {
    if (supported != nullptr) {
      *supported = supportedFunctions == nullptr ||
                           std::find(supportedFunctions->begin(), supportedFunctions->end(),
                                     functionId) != supportedFunctions->end()
                       ? 1
                       : 0;
    }
    return NxSuccess;
  }

  // The dialog id of the logon prompt; state and message of missing logon values.
  static constexpr std::uint32_t kLogonDialog = 1;
  static constexpr std::uint16_t kStateAuthorization = 46;
  static constexpr std::uint16_t kMsgLogonMissing = 6013;

  // The driver's attribute read by connectInit, and where it came from.
  std::string server;
  std::uint16_t serverSource = 0;
  // The completion mode connectLogonDialogStart was given last.
  std::uint16_t lastCompletion = 0xFFFF;
  // Whether the logon needs a user id and a password.
  bool requireLogon = true;
  // The driver's default source of values (not owned), null for none.
  NxValueParser* driverSource = nullptr;
  // The transaction enlistInNativeDTC was given last.
  void* lastTransaction = nullptr;
  // The function ids the driver supports; null: all.
  const std::vector<std::uint16_t>* supportedFunctions = nullptr;

  // ---- Browsing.

  // What modifyBrowse answers, by key (absent: nothing, the framework's default).
  std::map<std::string, std::string> browseLists;
  // The levels processBrowse ran, each with the accepted attributes it was given.
  std::vector<std::pair<std::uint16_t, std::string>> browsedLevels;

  NxStatus modifyBrowse(const char* key, NxString* list) override {
    NxStatus status = hook(std::string("modifyBrowse ") + key);
    if (status != NxSuccess) return status;
    auto found = browseLists.find(key);
    return found != browseLists.end() ? list->concat(found->second.c_str()) : NxSuccess;
  }
  // The first level is the framework's default (the logon); later levels only record.
  NxStatus processBrowse(NxValueParser* parser) override {
    NxString text;
    if (parser != nullptr && parser->buildString(&text) != NxSuccess) return NxFailure;
    browsedLevels.emplace_back(m_browseLevel, text.text() != nullptr ? text.text() : "");
    NxStatus status = hook("processBrowse");
    if (status != NxSuccess || m_browseLevel > 1) return status;
    return BaseConnection::processBrowse(parser);
  }

  // ---- Distributed transactions.

  // What getXaStr answers: both texts, or none when xaLibrary is empty.
  std::string xaOpenString;
  std::string xaLibrary;
  // The driver's worker thread for XA calls (not owned); null for none.
  NxWorkerThread* worker = nullptr;

  NxStatus getXaStr(char** openString, char** xaLibraryName) override {
    *openString = nullptr;
    *xaLibraryName = nullptr;
    NxStatus status = hook("getXaStr");
    if (status != NxSuccess || xaLibrary.empty()) return status;
    *openString = ramAllocStr(xaOpenString.c_str());
    *xaLibraryName = ramAllocStr(xaLibrary.c_str());
    return NxSuccess;
  }
  NxStatus dtcPreConnect() override { return hook("dtcPreConnect"); }
  NxStatus dtcPostConnect(const char*) override { return hook("dtcPostConnect"); }
  NxStatus dtcTranCompleted() override { return hook("dtcTranCompleted"); }
  NxStatus finalEnlistInDtc() override { return hook("finalEnlistInDtc"); }
  NxStatus finalUnenlistInDtc() override { return hook("finalUnenlistInDtc"); }
  NxStatus preXaEndEntry() override { return hook("preXaEndEntry"); }
  NxStatus xaWorkerPreStart() override { return hook("xaWorkerPreStart"); }
  NxStatus xaWorkerPostStart() override { return hook("xaWorkerPostStart"); }
  NxWorkerThread* getWorkerThread() override { return worker; }
  NxStatus enlistInXa() override { return hook("enlistInXa"); }
  NxStatus unEnlistInXa() override { return hook("unEnlistInXa"); }

  NxStatus driverStandardEntrance() override { return hook("driverStandardEntrance"); }
  NxStatus driverStandardExit() override { return hook("driverStandardExit"); }
  // The DTC hooks keep the framework's locking when they answer success.
  NxStatus dtcStandardEntrance() override {
    NxStatus status = hook("dtcStandardEntrance");
    return status == NxSuccess ? BaseConnection::dtcStandardEntrance() : status;
  }
  NxStatus dtcStandardExit() override {
    NxStatus status = hook("dtcStandardExit");
    return status == NxSuccess ? BaseConnection::dtcStandardExit() : status;
  }

 private:
  // Replaces *text by a copy of the dialog field's value (null when it is empty); the old text
  // is wiped when it may be a password.
  static NxStatus takeDialogValue(const DialogRequest& dialog, const char* field, char** text) {
    const char* value = dialog.fieldValue(field);
    char* copy = nullptr;
    if (value != nullptr && value[0] != '\0') {
      copy = ramAllocStr(value);
      if (copy == nullptr) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
    }
    baseFreeText(*text, true);
    *text = copy;
    return NxSuccess;
  }

  NxStatus hook(const std::string& name) {
    std::function<void()> action;
    NxStatus result = NxSuccess;
    {
      std::lock_guard<std::mutex> guard(m_mutex);
      ++m_calls[name];
      m_log.push_back(name);
      auto found = m_answers.find(name);
      if (found != m_answers.end()) result = found->second;
      action = actionOf(name);
    }
    if (action) action();
    return result;
  }

  static std::size_t copyOut(const char* value, char* text, std::size_t size) {
    if (size == 0) return 0;
    std::size_t n = std::min(std::strlen(value), size - 1);
    std::memcpy(text, value, n);
    text[n] = '\0';
    return n;
  }

  std::map<std::string, NxStatus> m_answers;
};

// An environment of the given driver with one test connection of the given thread capability.
struct TestDriver {
  explicit TestDriver(std::uint32_t capability = ThreadPerConnection,
                      OdbcDriverNumber driver = OdbcDriverOracle)
      : env(driver), connection(&env) {
    connection.setThreadCapability(capability);
  }
  BaseEnv env;
  TestConnection connection;
};

// A warning and an error posted on the thread's current list (index 2 general warning, 60
// general error).
inline void postWarning() { addOdbcWarning(2); }
inline void postError() { addOdbcError(60); }
