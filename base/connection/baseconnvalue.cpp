// Configuration values of a connection: where each value comes from (connection string, data
// source, the driver's default source, default) and the framework's own set of them.
#include <climits>
#include <cstring>

#include "connection/baseconn.h"
#include "diagnostics/baseres.h"
#include "connection/basesecret.h"
#include "platform/bosres.h"
#include "text/but.h"
#include "profile/ntprofile.h"
#include "text/numtext.h"
#include "codepage/nxdbcs.h"
#include "parse/nxvalueparser.h"
#include "codepage/ucwchar.h"

namespace {

constexpr char kOdbcIni[] = "ODBC.INI";
// Room for a value read from a data source (255 bytes and the terminator).
constexpr std::int32_t kProfileValueRoom = 256;
// State index of a general error.
constexpr std::uint16_t kStateGeneralError = 60;
// The utility library's message of a number beyond its type's range.
constexpr std::uint16_t kMsgNumberRange = 2701;
constexpr std::uint16_t kMsgNoCodePage = 6095;
// The WorkArounds bits that hold the use count of a connection shared within the process.
constexpr std::uint32_t kWaSharedUseCount = 0xF000;

// True when the view starts and ends (its last character, by the current character rules) with
// the same quote character, ' or ".
bool isQuoted(const NxSubString& value) {
  const char* text = value.text();
  std::uint32_t length = value.length();
  if (length < 2 || (text[0] != '\'' && text[0] != '"')) return false;
  std::uint32_t last = 0;
  for (std::uint32_t pos = 0; pos < length;) {
    last = pos;
    pos += strCharLength(text + pos, text + length);
  }
  return last > 0 && last == length - 1 && text[last] == text[0];
}

// An owned NUL-terminated copy of `length` bytes; the memory error posted when it fails.
char* copyValue(const char* text, std::uint32_t length) {
  char* copy = ramAllocStr(text, length);
  if (copy == nullptr) NxErrorKeeper::addMemoryError();
  return copy;
}

// The value of the short or long key in `parser` (only the long key without a short one).
NxStatus lookUp(NxValueParser* parser, const NxParserKey& shortKey, const NxParserKey& longKey,
                NxSubString** value) {
  *value = nullptr;
  if (shortKey.length == 0) {
    *value = parser->getAttributeValue(longKey);
    return NxSuccess;
  }
  return parser->getAttributeValue(longKey, shortKey, value);
}

// A decimal text as an unsigned number of at most `limit`; 2701 beyond it, 2702 for no number.
NxStatus toNumber(const char* text, std::uint32_t limit, std::uint32_t* out) {
  std::uint32_t value = 0;
  if (convert(text != nullptr ? text : "", &value) != NxSuccess) return NxFailure;
  if (value > limit) {
    errPostMessage(kMsgNumberRange) << text;
    return NxFailure;
  }
  *out = value;
  return NxSuccess;
}

// The C library's atoi on a decimal text: white space, an optional sign, the leading digits; 0
// without digits. Values beyond 32 bits are held at the limit.
std::int32_t leadingInteger(const char* text) {
  if (text == nullptr) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::int64_t value = 0;
  while (*text >= '0' && *text <= '9') {
    value = value * 10 + (*text++ - '0');
    if (value > static_cast<std::int64_t>(INT32_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

// The directory of the framework library, where its resource library lies; empty when it cannot
// be found. Looked up once (the library does not move while loaded): the lookup walks every
// loaded object and would otherwise be a large part of a connect.
// Also its UCS-2 form when the path is 7-bit text (length 0 otherwise), which a connect copies.
struct FrameworkDirectory {
  char path[BOS_MAX_PATH] = {};
  char16_t wide[BOS_MAX_PATH] = {};
  std::uint32_t wideLength = 0;  // units before the terminator; 0: no wide form kept
};

const FrameworkDirectory& frameworkDirectory() {
  static const FrameworkDirectory found = [] {
    FrameworkDirectory d;
    char fileName[BOS_MAX_PATH];
    if (getDllFileNameAndDirectory(baseModule(), d.path, sizeof d.path, fileName,
                                   sizeof fileName) != NxSuccess) {
      d.path[0] = '\0';
    }
    std::uint32_t length = 0;
    bool ascii = true;
    for (; d.path[length] != '\0'; ++length) {
      ascii = ascii && static_cast<unsigned char>(d.path[length]) < 0x80;
      d.wide[length] = static_cast<char16_t>(static_cast<unsigned char>(d.path[length]));
    }
    d.wideLength = ascii ? length : 0;
    return d;
  }();
  return found;
}

// The framework's settings: the short and the long key.
struct Setting {
  NxParserKey shortKey;
  NxParserKey longKey;
};
constexpr Setting kUserId{"UID", "LogonID"};
constexpr Setting kPassword{"PWD", "Password"};
constexpr Setting kModifySql{"MS", "ModifySql"};
constexpr Setting kWorkArounds{"WA", "WorkArounds"};
constexpr Setting kWorkArounds2{"WA2", "WorkArounds2"};
constexpr Setting kWorkArounds3{"WA3", "WorkArounds3"};
constexpr Setting kDefaultLongDataBuffLen{"DLDBL", "DefaultLongDataBuffLen"};
constexpr Setting kEnlistRetryTimeout{"ERT", "EnlistRetryTimeout"};
constexpr Setting kCatalogOptions{"CO", "CatalogOptions"};
constexpr Setting kMaxRowsetSize{"MRS", "MaxRowsetSize"};
constexpr Setting kFileHandles{"FH", "FileHandles"};
constexpr Setting kStaticToKeyset{"STK", "StaticToKeyset"};
constexpr Setting kDriverCompatibility{"DCOMP", "DriverCompatibility"};
constexpr Setting kUseLongQualifiers{"ULQ", "UseLongQualifiers"};
constexpr Setting kUsePositiveScale{"UPS", "UsePositiveScale"};
constexpr Setting kApplicationUsingThreads{"AUT", "ApplicationUsingThreads"};
constexpr Setting kSetUnicodeWorkarounds{"SUW", "SetUnicodeWorkarounds"};
constexpr Setting kThreadCapability{"TCA", "ThreadCapability"};
constexpr Setting kStaticCursorLongColBuffLen{"SCLCBL", "StaticCursorLongColBuffLen"};
constexpr Setting kAppCodePage{"ACP", "AppCodePage"};
constexpr Setting kConversionTableLocation{"CTL", "ConversionTableLocation"};

}  // namespace

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, const char* shortKey,
                                            const char* longKey, const char* defaultValue,
                                            char** value, std::uint16_t* source) {
  return getConnectionValue(parser, NxParserKey(shortKey), NxParserKey(longKey), defaultValue,
                            value, source);
}

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, const NxParserKey& shortKey,
                                            const NxParserKey& longKey, const char* defaultValue,
                                            char** value, std::uint16_t* source) {
  const char* found = nullptr;
  if (getConnectionValue(parser, shortKey, longKey, defaultValue, &found, value, source) !=
      NxSuccess) {
    return NxFailure;
  }
  if (*value == nullptr && found != nullptr) {
    *value = copyValue(found, static_cast<std::uint32_t>(std::strlen(found)));
    if (*value == nullptr) return NxFailure;
  }
  return NxSuccess;
}

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, const char* shortKey,
                                            const char* longKey, const char* defaultValue,
                                            const char** view, char** value,
                                            std::uint16_t* source) {
  return getConnectionValue(parser, NxParserKey(shortKey), NxParserKey(longKey), defaultValue, view,
                            value, source);
}

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, const NxParserKey& shortName,
                                            const NxParserKey& longName, const char* defaultValue,
                                            const char** view, char** value,
                                            std::uint16_t* source) {
  NxValueParser* driverSource = nullptr;
  if (getDriverValueParser(&driverSource) != NxSuccess) {
    *view = nullptr;
    *value = nullptr;
    return NxFailure;
  }
  return getConnectionValue(parser, driverSource, shortName, longName, defaultValue, view, value,
                            source);
}

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, NxValueParser* driverSource,
                                            const NxParserKey& shortName,
                                            const NxParserKey& longName, const char* defaultValue,
                                            const char** view, char** value,
                                            std::uint16_t* source) {
  *view = nullptr;
  *value = nullptr;
  // Most settings are in neither the string (the parser's key filter tells without a look-up)
  // nor a data source: only the driver's own source is asked.
  if (parser == nullptr || m_dataSourceName != nullptr || parser->mayHold(longName) ||
      (shortName.length != 0 && parser->mayHold(shortName))) {
    return lookUpConnectionValue(parser, driverSource, shortName, longName, defaultValue, view,
                                 value, source);
  }
  return driverOrDefaultValue(driverSource, shortName, longName, defaultValue, view, value, source);
}

NxStatus BaseConnection::lookUpConnectionValue(NxValueParser* parser, NxValueParser* driverSource,
                                               const NxParserKey& shortName,
                                               const NxParserKey& longName,
                                               const char* defaultValue, const char** view,
                                               char** value, std::uint16_t* source) {
  const char* shortKey = shortName.text;
  const char* longKey = longName.text;
  bool dataSourceAllowed = true;
  if (parser != nullptr) {
    NxSubString* found = nullptr;
    const bool hasShortKey = shortKey != nullptr && shortKey[0] != '\0';
    if ((parser->mayHold(longName) || (hasShortKey && parser->mayHold(shortName))) &&
        lookUp(parser, shortName, longName, &found) != NxSuccess) {
      return NxFailure;
    }
    if (found != nullptr) {
      if (isQuoted(*found)) {
        NxString unquoted;
        if (unquoted.initialize(static_cast<std::uint32_t>(found->length()), 0) != NxSuccess ||
            found->copyQuotedStr(&unquoted) != NxSuccess) {
          baseWipe(unquoted.text(), unquoted.capacity());
          NxErrorKeeper::addMemoryError();
          return NxFailure;
        }
        *value = copyValue(unquoted.text(), unquoted.length());
        baseWipe(unquoted.text(), unquoted.capacity());
      } else {
        *value = copyValue(found->text(), found->length());
      }
      if (*value == nullptr) return NxFailure;
      *view = *value;
      if (source != nullptr) *source = BaseFromConnectionString;
      return NxSuccess;
    }
    // Asked only when there is a data source to read: the look-up runs for every value.
    dataSourceAllowed = m_dataSourceName != nullptr && longKey != nullptr &&
                        parser->isAttributeValue("DRIVER") == 0;
  }

  if (dataSourceAllowed && m_dataSourceName != nullptr && longKey != nullptr) {
    char buffer[kProfileValueRoom];
    std::int32_t length =
        ntGetProfileString(m_dataSourceName, longKey, "", buffer, kProfileValueRoom, kOdbcIni, 0);
    if (length > 0) {
      *value = copyValue(buffer, static_cast<std::uint32_t>(length));
      // The section may hold a password.
      baseWipe(buffer, sizeof buffer);
      if (*value == nullptr) return NxFailure;
      *view = *value;
      if (source != nullptr) *source = BaseFromDataSource;
      return NxSuccess;
    }
  }
  return driverOrDefaultValue(driverSource, shortName, longName, defaultValue, view, value, source);
}

NxStatus BaseConnection::driverOrDefaultValue(NxValueParser* driverSource,
                                              const NxParserKey& shortName,
                                              const NxParserKey& longName, const char* defaultValue,
                                              const char** view, char** value,
                                              std::uint16_t* source) {
  if (driverSource != nullptr) {
    NxSubString* found = nullptr;
    if (lookUp(driverSource, shortName, longName, &found) != NxSuccess) return NxFailure;
    if (found != nullptr) {
      *value = copyValue(found->text(), found->length());
      if (*value == nullptr) return NxFailure;
      *view = *value;
      if (source != nullptr) *source = BaseFromDriverSource;
      return NxSuccess;
    }
  }

  *view = defaultValue;
  if (source != nullptr) *source = defaultValue != nullptr ? BaseFromDefault : BaseFromNowhere;
  return NxSuccess;
}

NxStatus BaseConnection::getConnectionValue(NxValueParser* parser, std::uint16_t attributeId,
                                            const char* defaultValue, char** value,
                                            std::uint16_t* source) {
  *value = nullptr;
  for (std::uint16_t i = 0; m_connectAttrs != nullptr && i < m_connectAttrCount; ++i) {
    const BaseConnectAttr& row = m_connectAttrs[i];
    if (row.attributeId == attributeId) {
      return getConnectionValue(parser, row.shortName, row.longName, defaultValue, value, source);
    }
  }
  return NxFailure;
}

NxStatus BaseConnection::getConnectionAttributes(NxValueParser* parser) {
  // One value whose default is read where it stands: *value is the default itself or the copy
  // that `text` owns.
  // The driver's own source is asked once for the whole read.
  NxValueParser* driverSource = nullptr;
  if (getDriverValueParser(&driverSource) != NxSuccess) return NxFailure;
  auto view = [&](const Setting& setting, const char* defaultValue, BaseOwnedText& text,
                  const char** value, std::uint16_t* source = nullptr) {
    return getConnectionValue(parser, driverSource, setting.shortKey, setting.longKey, defaultValue,
                              value, text.out(), source);
  };
  // One value without a default; the owned copy goes to `text`.
  auto read = [&](const Setting& setting, BaseOwnedText& text, std::uint16_t* source = nullptr) {
    const char* value = nullptr;
    return view(setting, nullptr, text, &value, source);
  };
  // One numeric value of at most `limit`. The default, a number of this file, needs no checks.
  auto number = [&](const Setting& setting, const char* defaultValue, std::uint32_t limit,
                    std::uint32_t* out) {
    BaseOwnedText text;
    const char* value = nullptr;
    if (view(setting, defaultValue, text, &value) != NxSuccess) return NxFailure;
    if (value == defaultValue && text.get() == nullptr) {
      std::uint32_t n = 0;
      for (const char* digit = defaultValue; *digit != '\0'; ++digit) n = n * 10 + (*digit - '0');
      *out = n;
      return NxSuccess;
    }
    if (toNumber(value, limit, out) == NxSuccess) return NxSuccess;
    baseNameConnectionAttribute(setting.longKey.text);
    return NxFailure;
  };
  auto setBit = [](std::uint32_t& word, std::uint32_t bit, bool on) {
    word = on ? (word | bit) : (word & ~bit);
  };

  std::uint16_t source = BaseFromNowhere;
  if (m_userId == nullptr) {
    BaseOwnedText text;
    if (read(kUserId, text, &source) != NxSuccess) return NxFailure;
    m_userId = text.release();
    setBit(m_flags1, BaseConnFlags1::UserIdFromDataSource,
           m_userId != nullptr && source == BaseFromDataSource);
  }
  if (m_password == nullptr) {
    BaseOwnedText text(true);
    if (read(kPassword, text, &source) != NxSuccess) return NxFailure;
    m_password = text.release();
    setBit(m_flags1, BaseConnFlags1::PasswordFromDataSource,
           m_password != nullptr && source == BaseFromDataSource);
  }
  {
    BaseOwnedText text;
    const char* value = nullptr;
    if (view(kModifySql, "1", text, &value) != NxSuccess) return NxFailure;
    setBit(m_flags1, BaseConnFlags1::ModifySql, value[0] != '0');
  }
  {
    // Bits 12 to 15 of WorkArounds count the extra holders of a connection shared within the
    // process: driver state, never taken from the user's value (a count set from outside would
    // keep the connection alive for ever and turn connect and disconnect into no-ops).
    std::uint32_t workArounds = 0;
    if (number(kWorkArounds, "0", UINT32_MAX, &workArounds) != NxSuccess ||
        number(kWorkArounds2, "0", UINT32_MAX, &m_workArounds2) != NxSuccess ||
        number(kWorkArounds3, "0", UINT32_MAX, &m_workArounds3) != NxSuccess) {
      return NxFailure;
    }
    m_workArounds = (workArounds & ~kWaSharedUseCount) | (m_workArounds & kWaSharedUseCount);
  }
  std::uint32_t kilobytes = 0;
  if (number(kDefaultLongDataBuffLen, "1024", UINT32_MAX / 1024, &kilobytes) != NxSuccess) {
    return NxFailure;
  }
  m_defaultLongDataBuffLen = kilobytes * 1024;
  {
    // A text that is not a number gives 30 seconds, without a diagnostic.
    BaseOwnedText text;
    const char* value = nullptr;
    if (view(kEnlistRetryTimeout, nullptr, text, &value) != NxSuccess) return NxFailure;
    std::uint32_t seconds = 30;
    NxError* lastBefore = NxErrorKeeper::getLastError();
    if (value != nullptr && convert(value, &seconds) != NxSuccess) {
      if (NxErrorKeeper::getLastError() != lastBefore) NxErrorKeeper::clearLastError();
      seconds = 30;
    }
    std::uint64_t milliseconds = static_cast<std::uint64_t>(seconds) * 1000;
    m_enlistRetryTimeout =
        milliseconds > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(milliseconds);
  }
  if (number(kCatalogOptions, "0", UINT32_MAX, &m_catalogOptions) != NxSuccess ||
      number(kMaxRowsetSize, "0", UINT32_MAX, &m_maxRowsetSize) != NxSuccess) {
    return NxFailure;
  }
  if (m_maxRowsetSize == 0) m_maxRowsetSize = 10000;
  std::uint32_t value = 0;
  // The process's descriptor limit is not the driver's to change (SetHandleCount has no Linux
  // counterpart); the setting is read and checked.
  if (number(kFileHandles, "0", UINT16_MAX, &value) != NxSuccess) return NxFailure;
  m_fileHandles = static_cast<std::uint16_t>(value);

  // The translation library is named by the data source only.
  if (m_dataSourceName != nullptr &&
      (parser == nullptr || parser->isAttributeValue("DRIVER") == 0)) {
    char library[257];
    std::int32_t length = ntGetProfileString(m_dataSourceName, "TranslationDLL", "", library,
                                             sizeof library, kOdbcIni, 0);
    if (length > 0) {
      char option[9];
      ntGetProfileString(m_dataSourceName, "TranslationOption", "", option, sizeof option, kOdbcIni,
                         0);
      std::uint32_t translationOption = 0;
      if (toNumber(option, UINT32_MAX, &translationOption) != NxSuccess) {
        baseNameConnectionAttribute("TranslationOption");
        return NxFailure;
      }
      m_translationOption = translationOption;
      if (loadTranslationLibrary(library) != NxSuccess) return NxFailure;
    }
  }

  if (number(kStaticToKeyset, "0", UINT16_MAX, &value) != NxSuccess) return NxFailure;
  setBit(m_flags2, BaseConnFlags2::StaticToKeyset, value != 0);
  if (number(kDriverCompatibility, "0", UINT16_MAX, &value) != NxSuccess) {
    return NxFailure;
  }
  m_driverCompatibility = static_cast<std::uint16_t>(value);
  if (number(kUseLongQualifiers, "0", UINT32_MAX, &value) != NxSuccess) return NxFailure;
  setBit(m_flags1, BaseConnFlags1::UseLongQualifiers, value != 0);
  if (number(kUsePositiveScale, "1", UINT16_MAX, &value) != NxSuccess) return NxFailure;
  m_usePositiveScale = value != 0 ? 1 : 0;
  if (number(kApplicationUsingThreads, "1", UINT32_MAX, &value) != NxSuccess) {
    return NxFailure;
  }
  setBit(m_flags1, BaseConnFlags1::ApplicationUsingThreads, value != 0);
  {
    BaseOwnedText text;
    const char* unicodeDefault = (m_flags2 & BaseConnFlags2::UnicodeModes) != 0 ? "1" : "0";
    const char* value = nullptr;
    if (view(kSetUnicodeWorkarounds, unicodeDefault, text, &value) != NxSuccess) {
      return NxFailure;
    }
    setBit(m_flags1, BaseConnFlags1::SetUnicodeWorkarounds, std::strcmp(value, "1") == 0);
  }
  {
    BaseOwnedText text;
    if (read(kThreadCapability, text) != NxSuccess) return NxFailure;
    if (text.get() != nullptr) {
      if (strEqualCi(text.get(), "ThreadSafe")) {
        setThreadCapability(ThreadSafe);
      } else if (strEqualCi(text.get(), "ThreadPerDriver")) {
        setThreadCapability(ThreadPerDriver);
      } else if (strEqualCi(text.get(), "ThreadPerConnection")) {
        setThreadCapability(ThreadPerConnection);
      }
    }
    if ((m_flags1 & BaseConnFlags1::ApplicationUsingThreads) == 0) disableCallLocking();
  }
  if (number(kStaticCursorLongColBuffLen, "4096", UINT32_MAX, &m_staticCursorLongColBuffLen) !=
      NxSuccess) {
    return NxFailure;
  }
  if (m_staticCursorLongColBuffLen < 80) m_staticCursorLongColBuffLen = 80;
  {
    BaseOwnedText text;
    const char* value = nullptr;
    if (view(kAppCodePage, "-999", text, &value) != NxSuccess) return NxFailure;
    m_appCodePage = leadingInteger(value);
    if (m_appCodePage == -999) {
      // Nobody named a code page: the [ODBC] section's setting, else the OEM code page (1).
      char profile[11];
      ntGetProfileString("ODBC", "AppCodePage", "-999", profile, sizeof profile, kOdbcIni, 0);
      m_appCodePage = leadingInteger(profile);
      if (m_appCodePage == -999) m_appCodePage = 1;
    }
    // A Windows code page number names the code page of the application's 8-bit text, which
    // every conversion of the connection's calls then uses; 0 (the ANSI page) and 1 (the OEM
    // page) keep the process's, the locale's.
    std::uint32_t codePage = 0;
    if (m_appCodePage != 0 && m_appCodePage != 1) {
      if (m_appCodePage < 0 || !ucCodePageConverts(static_cast<std::uint32_t>(m_appCodePage))) {
        addOdbcError(kStateGeneralError, kMsgNoCodePage) << m_appCodePage;
        return NxFailure;
      }
      codePage = static_cast<std::uint32_t>(m_appCodePage);
    }
    m_unicodeInfo.codePage = codePage;
  }
  {
    BaseOwnedText text;
    if (read(kConversionTableLocation, text) != NxSuccess) return NxFailure;
    char location[BOS_MAX_PATH];
    if (text.get() != nullptr) {
      std::size_t length = std::strlen(text.get());
      if (length >= sizeof location) {
        addOdbcError(kStateGeneralError);
        return NxFailure;
      }
      std::memcpy(location, text.get(), length + 1);
    } else {
      ntGetProfileString("ODBC", "ConversionTableLocation", "", location, 257, kOdbcIni, 0);
      if (location[0] == '\0') {
        const FrameworkDirectory* framework = &frameworkDirectory();
        if (framework->path[0] == '\0') {
          addOdbcError(kStateGeneralError);
          return NxFailure;
        }
        if (framework->wideLength != 0) {
          // The framework's own directory, its UCS-2 form made once.
          const std::size_t bytes = 2 * static_cast<std::size_t>(framework->wideLength) + 2;
          auto* wide = static_cast<char16_t*>(ramAlloc(bytes));
          if (wide == nullptr) {
            NxErrorKeeper::addMemoryError();
            return NxFailure;
          }
          std::memcpy(wide, framework->wide, bytes);
          ramFreeIfSet(m_conversionTableLocation);
          m_conversionTableLocation = wide;
          return NxSuccess;
        }
        std::memcpy(location, framework->path, std::strlen(framework->path) + 1);
      }
    }
    std::uint32_t length = 0;
    bool ascii = true;
    for (; location[length] != '\0'; ++length) {
      ascii = ascii && static_cast<unsigned char>(location[length]) < 0x80;
    }
    auto* wide = static_cast<char16_t*>(ramAllocZ(2 * static_cast<std::size_t>(length) + 2));
    if (wide == nullptr) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    std::uint32_t units = 0;
    // A 7-bit path, the common one, is its own UCS-2 text.
    if (ascii) {
      for (std::uint32_t i = 0; i <= length; ++i) {
        wide[i] = static_cast<char16_t>(static_cast<unsigned char>(location[i]));
      }
    } else if (ucUTF8ToUCS2(wide, length + 1, location, length + 1, &units) >=
               CONVERT_BAD_ARGUMENT) {
      ramFree(wide);
      addOdbcError(kStateGeneralError);
      return NxFailure;
    }
    ramFreeIfSet(m_conversionTableLocation);
    m_conversionTableLocation = wide;
  }
  return NxSuccess;
}
