// The Informix driver's own connection attributes, read at every connect, and the list of
// databases a data source offers.
#include <cstring>

#include "codepage/nxdbcs.h"
#include "connection/basesecret.h"
#include "errors/err.h"
#include "infconn.h"
#include "profile/ntprofile.h"
#include "sqli_session.h"
#include "text/numtext.h"

namespace {

// What an attribute's value does to the connection.
enum class Effect {
  Database,
  Host,
  Port,
  Server,
  CancelDetectInterval,
  ShowAllTables,
  IntervalsSupported,
  TrimBlankFromIndexName,
  EmulateCofC
};

struct InfAttribute {
  NxParserKey longKey;
  NxParserKey shortKey;
  const char* defaultValue;  // null: none
  Effect effect;
};

// In reading order.
constexpr InfAttribute ATTRIBUTES[] = {
    {"Database", "DB", nullptr, Effect::Database},
    {"HostName", "HOST", nullptr, Effect::Host},
    {"PortNumber", "PORT", nullptr, Effect::Port},
    {"ServerName", "SRVR", nullptr, Effect::Server},
    {"CancelDetectInterval", "CDI", "0", Effect::CancelDetectInterval},
    {"ShowAllTables", "SAT", "0", Effect::ShowAllTables},
    {"IntervalsSupported", "INTSUP", "1", Effect::IntervalsSupported},
    {"TrimBlankFromIndexName", "TBFIN", "1", Effect::TrimBlankFromIndexName},
    {"EmulateCofC", "ECOFC", "0", Effect::EmulateCofC},
};

// The capability bits that EmulateCofC other than "0" clears.
constexpr std::uint32_t POSITIONED_BITS =
    BaseConnFlags1::PositionedUpdate | BaseConnFlags1::PositionedDelete;

// The most bytes of the data source's "Databases" value that are read.
constexpr std::int32_t DATABASES_SIZE = 2000;

// Replaces *kept by a copy of `text`. NxFailure (posted) when memory runs out.
NxStatus keepCopy(char** kept, const char* text) {
  char* copy = ramAllocStr(text);
  if (copy == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  baseFreeText(*kept, false);
  *kept = copy;
  return NxSuccess;
}

bool isAsciiBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space at `at` (the full-width blank of a double-byte code page
// counts), 0 when there is none.
std::size_t blankAt(const char* at, const char* end) {
  if (isAsciiBlank(*at)) return 1;
  if (static_cast<unsigned char>(at[0]) == 0x81 && at + 1 < end &&
      static_cast<unsigned char>(at[1]) == 0x40 && strCharLength(at, end) == 2) {
    return 2;
  }
  return 0;
}

}  // namespace

NxStatus InfConnection::connectInit(NxValueParser* parser) {
  // A session left from an earlier attempt goes with its socket; each connect starts afresh.
  // The logon gives the session the connection's error handler.
  delete m_session;
  m_session = new SQLIClientAPI(nullptr, false);
  if (m_session == nullptr) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  // The driver's own source is asked once for all the attributes.
  NxValueParser* driverSource = nullptr;
  if (getDriverValueParser(&driverSource) != NxSuccess) return NxFailure;
  for (const InfAttribute& attribute : ATTRIBUTES) {
    // The value as given (a copy the connection may keep) or the default, which is copied only
    // where the connection keeps it.
    BaseOwnedText owned;
    const char* value = nullptr;
    std::uint16_t source = BaseFromNowhere;
    if (getConnectionValue(parser, driverSource, attribute.shortKey, attribute.longKey,
                           attribute.defaultValue, &value, owned.out(), &source) != NxSuccess) {
      return NxFailure;
    }
    char** kept = nullptr;
    NxStatus status = NxSuccess;
    switch (attribute.effect) {
      case Effect::Database:
        kept = &m_databaseName;
        break;
      case Effect::Host:
        kept = &m_hostName;
        break;
      case Effect::Port:
        kept = &m_portNumber;
        break;
      case Effect::Server:
        kept = &m_serverName;
        break;
      case Effect::ShowAllTables:
        kept = &m_showAllTables;
        break;
      case Effect::EmulateCofC:
        if (std::strcmp(value, "0") != 0) m_flags1 &= ~POSITIONED_BITS;
        kept = &m_emulateCofC;
        break;
      case Effect::CancelDetectInterval: {
        // The number of a choice of the list ("05 Sec.") is its text before the blank. It is
        // checked, but the connection runs without cancel detection.
        std::uint16_t interval = 0;
        status = convert(value, static_cast<std::uint32_t>(std::strcspn(value, " ")), &interval);
        m_cancelDetectInterval = 0;
        break;
      }
      case Effect::IntervalsSupported:
        if (value[0] != '0') {
          m_flags |= InfFlags::IntervalsSupported;
        } else {
          m_flags &= ~InfFlags::IntervalsSupported;
        }
        break;
      case Effect::TrimBlankFromIndexName:
        status = convert(value, &m_trimBlankFromIndexName);
        break;
    }
    if (status != NxSuccess) {
      baseNameConnectionAttribute(attribute.longKey.text);
      return NxFailure;
    }
    if (kept != nullptr) {
      if (owned.get() == nullptr && value != nullptr && keepCopy(owned.out(), value) != NxSuccess) {
        return NxFailure;
      }
      baseFreeText(*kept, false);
      *kept = owned.release();
    }
  }
  m_databaseRequired = 1;
  m_holdCursors = "1";
  m_quoteSetting = "0";
  m_tablesSetting = "R";
  return keepCopy(&m_userName, m_userId != nullptr ? m_userId : "");
}

NxStatus InfConnection::fillDatabaseNames() {
  if (m_databaseNames.count() > 0) return NxSuccess;
  char list[DATABASES_SIZE] = "";
  if (m_dataSourceName != nullptr && *m_dataSourceName != '\0') {
    ntGetProfileString(m_dataSourceName, "Databases", "", list, sizeof list, "ODBC.INI", 0);
  }
  auto add = [&](const char* text, std::size_t length) {
    auto* name = new NxString();
    if (name == nullptr ||
        name->initialize(text, static_cast<std::uint32_t>(length)) != NxSuccess ||
        m_databaseNames.addAtIndex(name, m_databaseNames.count()) != NxSuccess) {
      delete name;
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    return NxSuccess;
  };
  const char* const end = list + std::strlen(list);
  for (const char* item = list; item < end;) {
    // The item runs to the next comma outside quotes.
    const char* stop = item;
    char quote = '\0';
    while (stop < end && (quote != '\0' || *stop != ',')) {
      if (quote == '\0' && (*stop == '\'' || *stop == '"')) {
        quote = *stop;
      } else if (*stop == quote) {
        quote = '\0';
      }
      stop += strCharLength(stop, end);
    }
    const char* first = item;
    for (std::size_t blank = 0; first < stop && (blank = blankAt(first, stop)) != 0;) {
      first += blank;
    }
    const char* last = stop;
    while (last > first && isAsciiBlank(last[-1])) --last;
    if (last - first >= 2 && (*first == '\'' || *first == '"') && last[-1] == *first) {
      ++first;
      --last;
    }
    if (last > first && add(first, static_cast<std::size_t>(last - first)) != NxSuccess) {
      return NxFailure;
    }
    item = stop < end ? stop + 1 : end;
  }
  if (m_databaseNames.count() == 0 && m_databaseName != nullptr && *m_databaseName != '\0') {
    return add(m_databaseName, std::strlen(m_databaseName));
  }
  return NxSuccess;
}
