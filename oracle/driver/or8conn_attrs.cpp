// The Oracle driver's own connection attributes, read at every connect.
#include <cstring>

#include "text/numtext.h"
#include "or8conn.h"

namespace {

// What an attribute's value does to the connection.
enum class Effect {
  Host,
  Port,
  Sid,
  ArraySize,
  SetWhen1,    // the bit is set when the value's first character is '1', cleared otherwise
  SetUnless0,  // the bit is cleared when the first character is '0', set otherwise
  DescribeParam,
  LongColBuffLen,
  LockTimeOut,
  Database,
  AsyncSleepTime,
  ScrollableCursors
};

struct Or8Attribute {
  NxParserKey longKey;
  NxParserKey shortKey;  // null: none
  const char* defaultValue;
  Effect effect;
  std::uint32_t bit;
};

// In reading order.
constexpr Or8Attribute ATTRIBUTES[] = {
    {"HostName", "Host", nullptr, Effect::Host, Or8Option::HostFromDataSource},
    {"PortNumber", "Port", nullptr, Effect::Port, Or8Option::PortFromDataSource},
    {"SID", nullptr, nullptr, Effect::Sid, Or8Option::SidFromDataSource},
    {"ArraySize", "AS", "60000", Effect::ArraySize, 0},
    {"SlowSpecialColumns", "SSC", "0", Effect::SetWhen1, Or8Option::SlowSpecialColumns},
    {"KeepWhiteSpace", "KWS", "1", Effect::SetWhen1, Or8Option::KeepWhiteSpace},
    {"SmallProcColVarchar", "SPCV", "0", Effect::SetWhen1, Or8Option::SmallProcColVarchar},
    {"IgnoreDBAPrivileges", "IDP", "0", Effect::SetWhen1, Or8Option::IgnoreDbaPrivileges},
    {"ParamArray", "PA", "1", Effect::SetWhen1, Or8Option::ParamArray},
    {"EnableDescribeParam", "EDP", "0", Effect::DescribeParam, 0},
    {"ProcedureRetResults", "PRR", "0", Effect::SetWhen1, Or8Option::ProcedureRetResults},
    {"EnableStaticCursorsForLongData", "ESCLD", "0", Effect::SetWhen1,
     Or8Option::StaticCursorsForLongData},
    {"StaticCursorLongColBuffLen", "SCLCBL", "4096", Effect::LongColBuffLen, 0},
    {"ColumnNamesAsSpecified", nullptr, "1", Effect::SetUnless0, Or8Option::ColumnNamesAsSpecified},
    {"NumberAsFloat", "NAF", "1", Effect::SetUnless0, Or8Option::NumberAsFloat},
    {"LockTimeOut", "LTO", "-1", Effect::LockTimeOut, 0},
    {"Database", "DB", "odbc", Effect::Database, 0},
    {"UseCurrentSchema", "UCS", "1", Effect::SetUnless0, Or8Option::UseCurrentSchema},
    {"AsyncSleeptime", "AST", "10", Effect::AsyncSleepTime, 0},
    {"TreatEmptyAsNull", "TEAN", "1", Effect::SetWhen1, Or8Option::TreatEmptyAsNull},
    {"IgnoreCharLength", "ICL", "0", Effect::SetWhen1, Or8Option::IgnoreCharLength},
    {"EnableScrollableCursors", "ESC", "1", Effect::ScrollableCursors, 0},
    {"DescribeAtPrepare", "DAP", "0", Effect::SetUnless0, Or8Option::DescribeAtPrepare},
};

// A choice of the attribute table is written as "<number> - <label>" ("-1 - Wait"): the
// number is the text before the first " - ".
void cutChoiceLabel(char* value) {
  char* label = std::strstr(value, " - ");
  if (label != nullptr) *label = '\0';
}

}  // namespace

NxStatus Or8Connection::connectInit(NxValueParser* parser) {
  if ((m_flags1 & BaseConnFlags1::ApplicationUsingThreads) == 0 ||
      threadCapability() != ThreadSafe) {
    if (!m_internalCursorLock.isDisabled()) m_internalCursorLock.disable();
  }
  // The driver's own source is asked once for all the attributes.
  NxValueParser* driverSource = nullptr;
  if (getDriverValueParser(&driverSource) != NxSuccess) return NxFailure;
  for (const Or8Attribute& attribute : ATTRIBUTES) {
    // A default is read where it stands; the texts the connection keeps, and the one that is cut,
    // are copies.
    const char* value = nullptr;
    char* owned = nullptr;
    std::uint16_t source = BaseFromNowhere;
    if (getConnectionValue(parser, driverSource, attribute.shortKey, attribute.longKey,
                           attribute.defaultValue, &value, &owned, &source) != NxSuccess) {
      return NxFailure;
    }
    // A choice's label is cut from a copy; a value without one is read where it stands.
    const bool copied = attribute.effect == Effect::Host || attribute.effect == Effect::Port ||
                        attribute.effect == Effect::Sid || attribute.effect == Effect::Database ||
                        (attribute.effect == Effect::LockTimeOut && value != nullptr &&
                         std::strstr(value, " - ") != nullptr);
    if (copied && owned == nullptr && value != nullptr) {
      owned = ramAllocStr(value);
      if (owned == nullptr) {
        NxErrorKeeper::addMemoryError();
        return NxFailure;
      }
      value = owned;
    }
    const char first = value != nullptr ? value[0] : '\0';
    NxStatus status = NxSuccess;
    char** kept = nullptr;
    switch (attribute.effect) {
      case Effect::Host:
        kept = &m_hostName;
        break;
      case Effect::Port:
        kept = &m_portNumber;
        break;
      case Effect::Sid:
        kept = &m_sid;
        break;
      case Effect::Database:
        kept = &m_database;
        break;
      case Effect::ArraySize:
        status = convert(value != nullptr ? value : "", &m_arraySize);
        break;
      case Effect::DescribeParam:
        status = convert(value != nullptr ? value : "", &m_enableDescribeParam);
        break;
      case Effect::LockTimeOut:
        if (owned != nullptr) cutChoiceLabel(owned);
        status = convert(value != nullptr ? value : "", &m_lockTimeOut);
        break;
      case Effect::LongColBuffLen: {
        std::uint32_t length = 4096;
        if (convert(value != nullptr ? value : "", &length) != NxSuccess) length = 4096;
        m_staticCursorLongColBuffLen = length;
        break;
      }
      case Effect::AsyncSleepTime:
        if (convert(value != nullptr ? value : "", &m_asyncSleepTime) != NxSuccess) {
          m_asyncSleepTime = 10;
        }
        break;
      case Effect::ScrollableCursors:
        m_enableScrollableCursors = first != '0' ? 1 : 0;
        break;
      case Effect::SetWhen1:
        if (first == '1') {
          m_optionFlags |= attribute.bit;
        } else {
          m_optionFlags &= ~attribute.bit;
        }
        break;
      case Effect::SetUnless0:
        if (first == '0') {
          m_optionFlags &= ~attribute.bit;
        } else {
          m_optionFlags |= attribute.bit;
        }
        break;
    }
    if (kept != nullptr) {
      // The texts the connection keeps; the bit tells that the value came from the data source.
      ramFree(*kept);
      *kept = owned;
      owned = nullptr;
      if (attribute.bit != 0) {
        if (source == BaseFromDataSource) {
          m_optionFlags |= attribute.bit;
        } else {
          m_optionFlags &= ~attribute.bit;
        }
      }
    }
    ramFree(owned);
    if (status != NxSuccess) {
      baseNameConnectionAttribute(attribute.longKey.text);
      return NxFailure;
    }
  }
  return NxSuccess;
}
