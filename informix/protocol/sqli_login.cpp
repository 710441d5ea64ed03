#include "sqli_login.h"

#include <cstring>

namespace {

// The header up to the client serial number: the request kind, "IEEEI", "sqlexec" and the client
// version "9.201", then the serial number's length (11 characters and the NUL).
constexpr std::uint8_t kHeaderStart[] = {
    0x01, 0x3C, 0x00, 0x00, 0x00, 0x64, 0x00, 0x65, 0x00, 0x00, 0x00, 0x3D, 0x00, 0x06, 'I',
    'E',  'E',  'E',  'I',  0x00, 0x00, 0x6C, 's',  'q',  'l',  'e',  'x',  'e',  'c',  0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x06, '9',  '.',  '2',  '0',  '1',  0x00, 0x00, 0x0C};
// The header after the serial number: "sqli" and the fixed bytes that end it.
constexpr std::uint8_t kHeaderEnd[] = {0x00, 0x05, 's',  'q',  'l',  'i',  0x00,
                                       0x00, 0x00, 0x01, '1',  0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
static_assert(sizeof kHeaderStart + sizeof SQLI_CLIENT_SERIAL + sizeof kHeaderEnd == 77);

// The protocol block between the password and the server name: "ol", "=tlitcp" and the fixed
// numbers around them.
constexpr std::uint8_t kProtocolBlock[] = {
    'o', 'l', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, '=',  't',  'l',  'i',  't',
    'c', 'p', 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x68, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x03};
static_assert(sizeof kProtocolBlock == 32);

// The environment the session asks for: described parameters (IFX_UPDDESC), the date order of
// date texts (DBDATE) and the server's locking and access defaults.
constexpr const char* kEnvironment[][2] = {
    {"IFX_UPDDESC", "1"}, {"SKINHIBIT", "0"}, {"SINGLELEVEL", "no"}, {"LKNOTIFY", "yes"},
    {"SKSHOW", "0"},      {"SKALL", "0"},     {"LOCKDOWN", "no"},    {"DBDATE", "MDY4/"},
    {"NODEFDAC", "no"},   {"DBPATH", "."}};
constexpr std::int16_t kEnvironmentStart = 106;
constexpr std::int16_t kEnvironmentEnd = 127;

constexpr std::size_t constexprLength(const char* s) {
  std::size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The environment block: eight zero bytes, the start code, the count, the pairs, the end code.
constexpr std::size_t environmentBlockLength() {
  std::size_t n = 8 + 2 + 2 + 2;
  for (const auto& variable : kEnvironment)
    n += 2 + constexprLength(variable[0]) + 1 + 2 + constexprLength(variable[1]) + 1;
  return n;
}
static_assert(environmentBlockLength() == 171);

// The message without the characters of its texts: the length field, the header, the protocol
// and environment blocks, and the length short and NUL of each of the four texts. The XA form
// has a bare short for the database, one byte less.
constexpr std::size_t kFixedLength = 2 + 77 + 32 + environmentBlockLength() + 4 * 3;
static_assert(kFixedLength == 294);

// Stores the short v big-endian at `at`; the byte after it.
constexpr std::uint8_t* storeShort(std::uint8_t* at, std::size_t v) {
  at[0] = static_cast<std::uint8_t>(v >> 8);
  at[1] = static_cast<std::uint8_t>(v);
  return at + 2;
}

// Stores a text as the message carries it (short length + 1, the characters, NUL); the byte
// after it.
constexpr std::uint8_t* storeText(std::uint8_t* at, const char* s, std::size_t length) {
  at = storeShort(at, length + 1);
  for (std::size_t i = 0; i < length; ++i) at[i] = static_cast<std::uint8_t>(s[i]);
  at[length] = 0;
  return at + length + 1;
}

template <std::size_t N>
struct Block {
  std::uint8_t bytes[N] = {};
};

// The whole header, the serial number in its place.
constexpr Block<77> kHeader = [] {
  Block<77> b;
  std::size_t n = 0;
  for (std::uint8_t c : kHeaderStart) b.bytes[n++] = c;
  for (char c : SQLI_CLIENT_SERIAL) b.bytes[n++] = static_cast<std::uint8_t>(c);
  for (std::uint8_t c : kHeaderEnd) b.bytes[n++] = c;
  return b;
}();

// The environment block as it is sent.
constexpr Block<environmentBlockLength()> kEnvironmentBlock = [] {
  Block<environmentBlockLength()> b;
  std::uint8_t* at = b.bytes + 8;
  at = storeShort(at, kEnvironmentStart);
  at = storeShort(at, sizeof kEnvironment / sizeof kEnvironment[0]);
  for (const auto& variable : kEnvironment) {
    at = storeText(at, variable[0], constexprLength(variable[0]));
    at = storeText(at, variable[1], constexprLength(variable[1]));
  }
  storeShort(at, kEnvironmentEnd);
  return b;
}();

// The reply's header after its length: 34 bytes, of which those at 4 and 6 are the protocol
// markers of the message's own header; then the texts and 50 bytes before the status.
constexpr std::uint32_t kReplyHeader = 34;
constexpr std::uint32_t kReplyMarkers = 4;
constexpr std::uint32_t kReplyFiller = 50;
constexpr std::int16_t kVersionMarkers[2] = {100, 101};
static_assert(kHeaderStart[4] == 0 && kHeaderStart[5] == kVersionMarkers[0] &&
              kHeaderStart[6] == 0 && kHeaderStart[7] == kVersionMarkers[1]);

}  // namespace

SQLIStatus sqliWriteLogin(SQLICommunication& c, const SQLILoginValues& v) {
  c.startRequest();
  const std::size_t user = std::strlen(v.user);
  const std::size_t password = std::strlen(v.password);
  const std::size_t server = std::strlen(v.server);
  const std::size_t database = v.database != nullptr ? std::strlen(v.database) : 0;
  std::size_t total = kFixedLength + user + password + server;
  if (v.database != nullptr) {
    total += database;
  } else {
    total -= 1;
  }
  if (total > INT16_MAX) return SQLI_FAILED;

  // The message is written in one piece into room reserved for all of it.
  std::uint8_t* at = c.reserve(static_cast<std::uint32_t>(total));
  if (at == nullptr) return SQLI_NO_MEMORY;
  at = storeShort(at, total);
  std::memcpy(at, kHeader.bytes, sizeof kHeader.bytes);
  at += sizeof kHeader.bytes;
  at = storeText(at, v.user, user);
  at = storeText(at, v.password, password);
  std::memcpy(at, kProtocolBlock, sizeof kProtocolBlock);
  at += sizeof kProtocolBlock;
  at = storeText(at, v.server, server);
  at = v.database != nullptr ? storeText(at, v.database, database) : storeShort(at, 0);
  std::memcpy(at, kEnvironmentBlock.bytes, sizeof kEnvironmentBlock.bytes);
  c.commit(at + sizeof kEnvironmentBlock.bytes);
  return SQLI_SUCCESS;
}

SQLIStatus sqliReadLoginReply(SQLICommunication& c, SQLILoginReply* reply) {
  reply->wellFormed = false;
  reply->banner[0] = '\0';
  // The reply's fields after its length, the texts' characters aside: the header (its markers
  // at 4 and 6), the three text lengths, the filler, the status and the capability.
  constexpr std::uint32_t kFixed = kReplyHeader + 3 * 2 + kReplyFiller + 2 + 4;
  std::int16_t declared = 0;
  SQLIStatus status = c.getShort(&declared);
  if (status != SQLI_SUCCESS) return status;
  const auto total = static_cast<std::uint16_t>(declared);
  if (total < 2 + kFixed) return SQLI_SUCCESS;
  std::uint32_t room = total - 2 - kFixed;  // for the texts' characters
  std::int16_t markers[2] = {};
  status = c.skip(kReplyMarkers);
  for (std::int16_t& marker : markers) {
    if (status == SQLI_SUCCESS) status = c.getShort(&marker);
  }
  if (status == SQLI_SUCCESS) status = c.skip(kReplyHeader - kReplyMarkers - 4);
  if (status != SQLI_SUCCESS) return status;
  if (markers[0] != kVersionMarkers[0] || markers[1] != kVersionMarkers[1]) return SQLI_SUCCESS;
  // The banner, then the server and database names as the server took them.
  for (int text = 0; text < 3; ++text) {
    std::int16_t n = 0;
    status = c.getShort(&n);
    if (status != SQLI_SUCCESS) return status;
    if (n < 0 || static_cast<std::uint32_t>(n) > room) return SQLI_SUCCESS;
    room -= static_cast<std::uint32_t>(n);
    // The length checked, the text is read as any other (only the banner is kept).
    status = c.stepBack(2);
    if (status == SQLI_SUCCESS) {
      status =
          text == 0 ? c.getString(reply->banner, sizeof reply->banner) : c.getString(nullptr, 0);
    }
    if (status != SQLI_SUCCESS) return status;
  }
  if (room != 0) return SQLI_SUCCESS;
  status = c.skip(kReplyFiller);
  if (status == SQLI_SUCCESS) status = c.getShort(&reply->status);
  if (status == SQLI_SUCCESS) status = c.getInt(&reply->capability);
  if (status == SQLI_SUCCESS) reply->wellFormed = true;
  return status;
}

bool sqliIsServer92(const char* banner) {
  const char* at = std::strstr(banner, "Server Version");
  if (at == nullptr || std::strlen(at) <= 17) return false;
  return at[15] == '9' && static_cast<unsigned char>(at[17]) > '1';
}
