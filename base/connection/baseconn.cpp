// The connection's construction and destruction, and the framework's default hook bodies.
#include "connection/baseconn.h"

#include <cstring>

#include "connection/baseconnattr.h"
#include "dtc/basedtc.h"
#include "connection/baseinfo.h"
#include "connection/basesecret.h"
#include "parse/nxvalueparser.h"
#include "threads/nxworker.h"

namespace {

// State index of "driver not capable" (HYC00).
constexpr std::uint16_t kStateNotCapable = 102;
// State index of a general error.
constexpr std::uint16_t kStateGeneralError = 60;
// The connection attributes of the two Unicode mode words.
constexpr SQLINTEGER kAttrUnicodeMode2 = 1061;
constexpr SQLINTEGER kAttrUnicodeMode1 = 1062;

}  // namespace

BaseConnection::BaseConnection(BaseEnv* env) : m_env(env), m_errorList(this) {
  m_flags2 &= ~BaseConnFlags2::ClearedAtConstruction;
  // The array holds attribute objects that belong to the connection; the destructor deletes them
  // through deleteContents.
  m_bufferedAttrs.setFlags(NxArray::OwnsObjects);
  // Linking comes last, so the environment's list never holds a connection whose members here are
  // unset.
  m_env->addConnection(this);
}

// The driver's part of the object is already destroyed when this body runs, so its hooks,
// setToAllocatedState among them, can no longer be called. That is why the session must be ended
// before the delete.
BaseConnection::~BaseConnection() {
  // Handles left on a connection that never connected (or whose reset failed) go with it.
  deleteHandles();
  // Normally gone with the resource manager at the disconnect; a request thread still running
  // ends before the connection does.
  delete m_transactionResource;
  m_transactionResource = nullptr;
  m_bufferedAttrs.deleteContents();
  freeTranslationLibrary();
  // The environment is used here, so it must still exist.
  m_env->delConnection(this);
  baseFreeText(m_dataSourceName, false);
  baseFreeText(m_userId, false);
  // The flag true has the password wiped before its memory is freed; the other texts are simply
  // freed.
  baseFreeText(m_password, true);
  baseFreeText(m_databaseName, false);
  baseFreeText(m_dbmsName, false);
  // Still set when a browse was begun and neither completed nor ended by a disconnect.
  delete m_browseParser;
  m_browseParser = nullptr;
  ramFreeIfSet(m_conversionTableLocation);
}

// getInfo returns a number inside the pointer variable itself, so `answer` is converted and not
// dereferenced. *value is written only on success.
NxStatus BaseConnection::infoNumber(std::uint16_t type, std::uint32_t* value) {
  void* answer = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (getInfo(type, &answer, &kind, &mustFree) != NxSuccess) return NxFailure;
  if (kind == BaseInfoText) {
    // The text is of no use here, but if it was allocated for this call it must still be freed
    // before failing.
    if (mustFree != 0) ramFree(answer);
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  *value = static_cast<std::uint32_t>(baseInfoNumber(answer));
  // Only the low half counts for a 16-bit answer: 0x00050002 gives 2.
  if (kind == BaseInfoNumber16) *value &= 0xFFFF;
  return NxSuccess;
}

NxStatus BaseConnection::infoTextView(std::uint16_t type, const char** text, void** toFree) {
  *text = "";
  *toFree = nullptr;
  void* answer = nullptr;
  BaseInfoValType kind = BaseInfoNotFound;
  std::uint32_t mustFree = 0;
  if (getInfo(type, &answer, &kind, &mustFree) != NxSuccess) return NxFailure;
  // Nothing is freed on this path: for a number the pointer variable holds the value, not an
  // address.
  if (kind != BaseInfoText) {
    addOdbcError(kStateGeneralError);
    return NxFailure;
  }
  // A null text leaves the empty string set above, so callers can read *text without a test.
  if (answer != nullptr) *text = static_cast<const char*>(answer);
  if (mustFree != 0) *toFree = answer;
  return NxSuccess;
}

// Whichever way the text comes, the caller ends up owning it: an allocated answer is handed over
// as it is, a text belonging to the driver is copied. A null answer becomes an owned empty string.
NxStatus BaseConnection::infoText(std::uint16_t type, char** text) {
  *text = nullptr;
  const char* value = nullptr;
  void* toFree = nullptr;
  if (infoTextView(type, &value, &toFree) != NxSuccess) return NxFailure;
  // An answer made for this call is the caller's copy already.
  if (toFree != nullptr && toFree == value) {
    *text = static_cast<char*>(toFree);
    return NxSuccess;
  }
  *text = ramAllocStr(value);
  ramFree(toFree);
  if (*text == nullptr) {
    // This failure arises here and so is posted here; when infoTextView fails, the reason has been
    // posted already.
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  return NxSuccess;
}

// From here on stand the hook defaults. Optional steps succeed without doing anything, while work
// that only a driver can do fails.
NxStatus BaseConnection::expandNativeEscape(NxReplaceString*, std::size_t, EscapeType,
                                            EscapeFunctionType) {
  return NxFailure;
}

NxStatus BaseConnection::startTransaction() { return NxSuccess; }

// Fails although startTransaction succeeds: a driver that supports manual commit must replace this
// one, because endTransactionAll keeps the transaction open when it fails.
NxStatus BaseConnection::endTransaction(std::uint16_t) { return NxFailure; }

NxStatus BaseConnection::getAskedForInfo(std::uint16_t, void**, BaseInfoValType*) {
  return NxFailure;
}

std::uint32_t BaseConnection::connectAttrCanBeSetNow(std::uint32_t connected,
                                                     SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_LOGIN_TIMEOUT:
    case SQL_ATTR_PACKET_SIZE:
      // These two shape the logon itself, so they belong to the replay that finishConnect makes
      // before connectLogon; the default case waits for the replay after it.
      return connected == 0 ? 1 : 0;
    case kAttrUnicodeMode2:
    case kAttrUnicodeMode1:
      // The Unicode modes pass in both replays, before the logon and after it.
      return 1;
    default:
      return connected != 0 ? 1 : 0;
  }
}

std::uint16_t BaseConnection::isBinaryCTypeHandled(SQLSMALLINT) { return 0; }

NxStatus BaseConnection::isFunctionSupported(std::uint16_t, std::uint16_t* supported) {
  // The pointer may be null because SQLGetFunctions asks the driver even when the application gave
  // no place for the answer.
  if (supported != nullptr) *supported = 1;
  return NxSuccess;
}

NxStatus BaseConnection::initialize() { return NxSuccess; }

NxStatus BaseConnection::modifyBrowse(const char*, NxString*) { return NxSuccess; }

NxStatus BaseConnection::processBrowse(NxValueParser* parser) {
  NxStatus status = connectInit(parser);
  if (status == NxSuccess && finishConnect() != NxSuccess) {
    // The browse asks for the level again: nothing of the failed logon may stay open.
    setToAllocatedState();
    // The post-logon steps set this bit before they are finished, so a failure in a later one can
    // leave it set on a session that is now closed.
    m_flags1 &= ~BaseConnFlags1::Connected;
  }
  // After a failed logon this is still success; the caller learns of the failure from the posted
  // records and asks for the level again.
  return status;
}

NxStatus BaseConnection::initDriverValueParser(WinWindow*, std::uint16_t, std::uint32_t* cancelled,
                                               NxValueParser*) {
  if (cancelled != nullptr) *cancelled = 0;
  return NxSuccess;
}

NxStatus BaseConnection::getDriverValueParser(NxValueParser** parser) {
  if (parser != nullptr) *parser = nullptr;
  return NxSuccess;
}

// Null for both tells enlistInDTC that the driver offers no XA, and the enlistment then fails as
// not capable.
NxStatus BaseConnection::getXaStr(char** openString, char** xaLibraryName) {
  if (openString != nullptr) *openString = nullptr;
  if (xaLibraryName != nullptr) *xaLibraryName = nullptr;
  return NxSuccess;
}

NxStatus BaseConnection::enlistInNativeDTC(void*) {
  // Unlike expandNativeEscape and getAskedForInfo, which fail silently and leave the posting to
  // their caller, this default gives its own reason; so do the two XA enlistment hooks below.
  addOdbcError(kStateNotCapable);
  return NxFailure;
}

NxStatus BaseConnection::dtcPreConnect() { return NxSuccess; }
NxStatus BaseConnection::dtcTranCompleted() { return NxSuccess; }
NxStatus BaseConnection::dtcPostConnect(const char*) { return NxSuccess; }
NxStatus BaseConnection::finalEnlistInDtc() { return NxSuccess; }
NxStatus BaseConnection::finalUnenlistInDtc() { return NxSuccess; }
NxStatus BaseConnection::driverStandardEntrance() { return NxSuccess; }
NxStatus BaseConnection::driverStandardExit() { return NxSuccess; }

NxStatus BaseConnection::xaWorkerPreStart() { return NxSuccess; }
NxStatus BaseConnection::xaWorkerPostStart() { return NxSuccess; }
NxStatus BaseConnection::preXaEndEntry() { return NxSuccess; }

NxWorkerThread* BaseConnection::getWorkerThread() { return nullptr; }

NxStatus BaseConnection::enlistInXa() {
  addOdbcError(kStateNotCapable);
  return NxFailure;
}

NxStatus BaseConnection::unEnlistInXa() {
  addOdbcError(kStateNotCapable);
  return NxFailure;
}
