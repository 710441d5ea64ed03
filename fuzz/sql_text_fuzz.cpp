// Feeds arbitrary statement text to the escape expansion and the statement analysis.
//
// Input layout: byte 0 holds the connection's settings (bits 0-1 the outer-join form the hook
// asks for, bit 2 WorkArounds 0x40000, bit 3 FULL OUTER JOIN allowed, bit 4 the driver takes
// {?= call}, bit 5 native mode as for SQLNativeSql, bits 6-7 the code page: 1252, 932, 65001
// with UTF-8 character rules, 949); byte 1 the analysis (bit 0 markers, bit 1 WHERE CURRENT OF,
// bit 2 the ORDER BY rewrite, bit 3 only the apostrophe quotes, bit 4 the driver's extra clause
// keywords); the rest is the text, in a buffer of exactly its size.
//
// The hook writes every kind of clause through the framework's building blocks: scalar functions
// through copyEscapeArgument, outer joins through processOuterJoinEscape, other clauses as a
// keyword and their argument.
//
// Checked beyond the sanitizers: the caller's text is never written; a failed expansion has
// posted its reason; the expanded text (and the original) scans: every recorded marker is a "?"
// of the text, in order; the FOR UPDATE and WHERE CURRENT OF positions lie inside it; numbering
// the markers replaces exactly them; the describe-only form and a copy can be made.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connection/baseconn.h"
#include "connection/baseenv.h"
#include "diagnostics/baseerr.h"
#include "sqltext/basesql.h"
#include "convert/basestr.h"
#include "codepage/codepage.h"
#include "threads/mds.h"
#include "sqltext/odbcesc.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

class FuzzConnection : public BaseConnection {
 public:
  explicit FuzzConnection(BaseEnv* env) : BaseConnection(env) {}
  NxStatus allocStatement(BaseStatement** statement) override {
    *statement = nullptr;
    return NxFailure;
  }
  std::size_t getDllName(char* text, std::size_t size) override {
    if (size > 0) text[0] = '\0';
    return 0;
  }
  NxStatus connectInit(NxValueParser*) override { return NxSuccess; }
  NxStatus connectLogon() override { return NxSuccess; }
  NxStatus setToAllocatedState() override { return NxSuccess; }
  NxStatus connectLogonDialogStart(WinWindow*, std::uint16_t, NxValueParser*) override {
    return NxSuccess;
  }
  std::size_t getDriverResourceStr(std::uint16_t, char* text, std::size_t size) override {
    if (size > 0) text[0] = '\0';
    return 0;
  }

  // The framework's members themselves, not a copy reached through the library's table.
  NxStatus expandNativeEscape(NxReplaceString* writer, std::size_t length, EscapeType type,
                              EscapeFunctionType function) override {
    switch (type) {
      case EscapeOuterJoin:
        return BaseConnection::processOuterJoinEscape(writer, length, style);
      case EscapeFunction: {
        std::size_t left = length;
        if (writer->concat("F", 1) != NxSuccess) return NxFailure;
        if (function % 3 == 0) {  // two arguments, the second first, the first kept
          return BaseConnection::copyEscapeArgument(writer, &left, 2, EscapeArg::OpenFirst) ==
                             NxSuccess &&
                         BaseConnection::copyEscapeArgument(
                             writer, &left, 1,
                             EscapeArg::CommaFirst | EscapeArg::Keep | EscapeArg::CloseAfter) ==
                             NxSuccess
                     ? BaseConnection::copyEscapeArgument(writer, &left, 1,
                                                          EscapeArg::NoArgument | EscapeArg::Last)
                     : NxFailure;
        }
        if (function % 3 == 1) {
          return BaseConnection::copyEscapeArgument(writer, &left, 1,
                                                    EscapeArg::Parenthesised | EscapeArg::Last);
        }
        writer->passThrough(static_cast<std::uint32_t>(length));  // the argument list as it is
        return NxSuccess;
      }
      default: {
        char keyword[8];
        int n = std::snprintf(keyword, sizeof keyword, "K%d ", static_cast<int>(type));
        if (writer->concat(keyword, static_cast<std::uint32_t>(n)) != NxSuccess) return NxFailure;
        writer->passThrough(static_cast<std::uint32_t>(length));
        return NxSuccess;
      }
    }
  }
  BaseOuterJoinTypes style = OuterJoinPlusMarkers;
};

void colonNumber(char* buffer, std::uint32_t number) {
  std::snprintf(buffer, BASE_MARKER_BUFFER, ":%u", number);
}

std::uint32_t digits(std::uint32_t n) {
  std::uint32_t count = 1;
  while (n >= 10) {
    n /= 10;
    ++count;
  }
  return count;
}

// The statement analysis over `length` bytes at `text`, with its invariants.
void analyse(const char* text, std::uint32_t length, std::uint8_t settings) {
  BaseSqlString sql(reinterpret_cast<const unsigned char*>(text), static_cast<long>(length));
  if (settings & 8) {
    sql.m_quoteChars[1] = '\0';
    sql.m_quoteChars[2] = '\0';
  }
  sql.getVerb();
  check(sql.m_verb >= NxVerbAlter && sql.m_verb <= NxVerbNone);
  check(sql.m_objectKind >= BaseObjectTable && sql.m_objectKind <= BaseObjectNone);
  std::uint32_t flags = (settings & 1 ? BaseSqlScan::Markers : 0) |
                        (settings & 2 ? BaseSqlScan::CurrentOf : 0) |
                        (settings & 4 ? BaseSqlScan::OrderByNumbers : 0);
  std::uint16_t added = 0;
  if (sql.scanSql(flags, &added) != NxSuccess) return;
  const char* now = sql.text();
  const std::uint32_t size = sql.length();
  std::uint32_t previous = 0;
  std::uint64_t grown = 0;
  for (std::uint32_t i = 0; i < sql.markerCount(); ++i) {
    const std::uint32_t at = sql.markerPosition(i);
    check(at < size && now[at] == '?');
    check(i == 0 || at > previous);
    previous = at;
    grown += digits(i + 1);
  }
  check(sql.m_forUpdatePosition == 0 || sql.m_forUpdatePosition + 3 <= size);
  check(sql.m_currentOfPosition == 0 || sql.m_currentOfPosition + sql.m_currentOfLength <= size);

  NxString numbered;
  check(sql.paramSubstFmtCnt(&numbered, colonNumber, 0) == NxSuccess);
  check(numbered.length() == size + grown);
  NxString stripped;
  check(sql.stripParams(&stripped) == NxSuccess);
  BaseSqlString copy;
  check(copy.copyConstruct(&sql) == NxSuccess);
  check(copy.length() == size && std::memcmp(copy.getText(0), now, size) == 0);
  if (sql.m_forUpdatePosition != 0) {
    sql.stripForUpdate();
    check(sql.length() == sql.m_forUpdatePosition);
  }
  const char* terminated = sql.getText(0);
  check(terminated != nullptr && terminated[sql.length()] == '\0');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  static const std::uint32_t kCodePages[] = {1252, 932, 65001, 949};
  static const std::uint32_t kUtf8Info[3] = {2, 0, 0};
  static BaseEnv env(OdbcDriverOracle);
  static FuzzConnection connection(&env);
  const std::uint8_t settings = data[0];
  const std::uint8_t analysis = data[1];
#if DRV_TEST_HOOKS
  cpTestSetCodePage(kCodePages[settings >> 6]);
#endif
  mdsSetPerThreadData(PTH_UNICODE_INFO, (settings >> 6) == 2 ? kUtf8Info : nullptr);
  connection.style = static_cast<BaseOuterJoinTypes>(settings & 3);
  connection.m_workArounds = (settings & 4) ? 0x40000 : 0;
  connection.m_flags1 = ((settings & 8) ? BaseConnFlags1::FullOuterJoin : 0) |
                        ((settings & 16) ? BaseConnFlags1::DriverTakesReturnCall : 0);
  connection.m_clauseKeywords = (analysis & 16) ? "CONNECT BY\0START WITH\0MINUS\0" : nullptr;
  connection.m_quoteChars[1] = (analysis & 8) ? '\0' : '"';
  connection.m_quoteChars[2] = (analysis & 8) ? '\0' : '`';

  const std::size_t length = size - 2;
  char* text = static_cast<char*>(std::malloc(length != 0 ? length : 1));
  std::memcpy(text, data + 2, length);

  BaseErrorList list(nullptr);
  NxErrorKeeper::setErrorList(&list);
  analyse(text, static_cast<std::uint32_t>(length), analysis);
  {
    BaseInString in(reinterpret_cast<const SQLCHAR*>(text), static_cast<SQLINTEGER>(length));
    std::uint32_t markers = 0;
    std::uint32_t returnMarker = 0;
    std::uint32_t callKind = 9;
    list.clear();
    const NxStatus status = connection.BaseConnection::expandEscapes(
        &in, (settings & 32) ? 1 : 0, &markers, &returnMarker, 0, &callKind);
    check(callKind == 0 || callKind == 1 || callKind == 3);
    if (status == NxSuccess) {
      analyse(in.text(), in.length(), analysis);
    } else {
      check(list.recordCount() > 0);
    }
  }
  check(std::memcmp(text, data + 2, length) == 0);
  NxErrorKeeper::giveUpErrorList();
  mdsSetPerThreadData(PTH_UNICODE_INFO, nullptr);
  std::free(text);
  return 0;
}
