// The error and status messages of TTCServer (message 4), and the return parameters before
// them: the fields, the server's text, and what the session makes of them.
#include "ttc_server.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "memory/ram.h"

namespace {

// The fields of a message that lies whole in the current packet, decoded as the buffer's reads
// decode them; `ok` turns false at the first field they would not take as it is (a field past
// the packet, an integer out of range), and the caller then reads the message the general way.
// A failure also ends the region, so that every later field fails at its first check.
struct PacketFields {
  const std::uint8_t* at;
  const std::uint8_t* end;
  bool ok;

  void failed() {
    ok = false;
    end = at;
  }
  void byte(std::uint8_t* value) {
    if (at >= end) return failed();
    if (value != nullptr) *value = *at;
    ++at;
  }
  template <typename T>
  void integer(T* value) {
    if (at >= end) return failed();
    std::uint32_t count = at[0];
    bool negative = false;
    if constexpr (std::is_signed_v<T>) {
      negative = (count & 0x80) != 0;
      count &= 0x7F;
    }
    if (count > sizeof(T) || count >= static_cast<std::uint32_t>(end - at)) return failed();
    // A value the caller drops needs its bytes only when they could be out of range: all of
    // them for a signed type.
    if (value != nullptr || (std::is_signed_v<T> && count == sizeof(T))) {
      std::uint32_t v = 0;
      for (std::uint32_t i = 1; i <= count; ++i) v = (v << 8) | at[i];
      if constexpr (std::is_signed_v<T>) {
        const std::uint32_t limit =
            static_cast<std::uint32_t>(std::numeric_limits<T>::max()) + (negative ? 1 : 0);
        if (v > limit) return failed();
        if (negative) v = 0u - v;
      } else if (v > std::numeric_limits<T>::max()) {
        return failed();
      }
      if (value != nullptr) *value = static_cast<T>(v);
    }
    at += count + 1;
  }
};

// The kept fields of a status or error message.
struct StatusFields {
  std::uint32_t first = 0;
  std::uint16_t errorNumber = 0;
  std::uint8_t flagA = 0;
  std::uint8_t flagB = 0;
  TTCStatusRecord out;
};

// The most bytes that readPlainStatus reads from its start: the longest plain status (38 bytes)
// and the four bytes its last integer loads at once.
constexpr std::uint32_t PLAIN_STATUS_READ = 40;

// A variable-length unsigned integer of at most `most` value bytes at *at, with four bytes after
// its length byte that may be read: its value, *at moved past it. False (nothing moved) when the
// length byte is above `most`. The value bytes past the integer's own are shifted out.
template <typename T>
bool plainInteger(const std::uint8_t** at, T* value) {
  const std::uint8_t* p = *at;
  const std::uint32_t count = p[0];
  if (count > sizeof(T)) return false;
  const std::uint64_t word =
      (std::uint32_t{p[1]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 8) | p[4];
  *value = static_cast<T>(word >> (32 - 8 * count));
  *at = p + count + 1;
  return true;
}

// The status of a call that went well, as the server mostly sends it: the error number and
// every integer field that the client drops are 0 (a lone length byte of 0), so that the
// eleven fields after the first and the five after the out record are two runs of single
// bytes, checked at once. The PLAIN_STATUS_READ bytes from `start` must be readable memory;
// the message is decoded without a look at where the packet ends, and counts only when it
// ends at or before `end`, as every field then lay whole in the packet. The bytes it took, or
// 0 for any other message (or one not whole in the packet), which is then read field by field;
// *s may hold a part of it.
std::uint32_t readPlainStatus(const std::uint8_t* start, const std::uint8_t* end, StatusFields* s) {
  const std::uint8_t* at = start;
  if (!plainInteger(&at, &s->first)) return 0;
  // Fields 2 to 12: the error number, two ub2 and two sb2, flag A, a dropped byte, two sb2, a
  // dropped byte and flag B.
  if ((at[0] | at[1] | at[2] | at[3] | at[4] | at[7] | at[8]) != 0) return 0;
  s->flagA = at[5];
  s->flagB = at[10];
  at += 11;
  if (!plainInteger(&at, &s->out.value1) || !plainInteger(&at, &s->out.value2)) return 0;
  s->out.value3 = *at++;
  if (!plainInteger(&at, &s->out.value4) || !plainInteger(&at, &s->out.value5)) return 0;
  // Fields 18 to 22: a ub4, two dropped bytes, a ub2 and a ub4.
  if ((at[0] | at[3] | at[4]) != 0) return 0;
  at += 5;
  return at <= end ? static_cast<std::uint32_t>(at - start) : 0;
}

// Every field of a status or error message that lies whole in the packet, each as the buffer's
// reads take it; f->ok turns false otherwise.
void readStatusInPacket(PacketFields* f, StatusFields* s) {
  f->integer(&s->first);
  f->integer(&s->errorNumber);
  for (int i = 0; i < 2; ++i) f->integer(static_cast<std::uint16_t*>(nullptr));
  for (int i = 0; i < 2; ++i) f->integer(static_cast<std::int16_t*>(nullptr));
  f->byte(&s->flagA);
  f->byte(nullptr);
  for (int i = 0; i < 2; ++i) f->integer(static_cast<std::int16_t*>(nullptr));
  f->byte(nullptr);
  f->byte(&s->flagB);
  f->integer(&s->out.value1);
  f->integer(&s->out.value2);
  f->byte(&s->out.value3);
  f->integer(&s->out.value4);
  f->integer(&s->out.value5);
  f->integer(static_cast<std::uint32_t*>(nullptr));
  f->byte(nullptr);
  f->byte(nullptr);
  f->integer(static_cast<std::uint16_t*>(nullptr));
  f->integer(static_cast<std::uint32_t*>(nullptr));
}

// The fields of a status or error message read one by one, across packets.
TTCStatus readStatusFields(TTCNetReadBuffer* r, StatusFields* s) {
  TTCStatusRecord* out = &s->out;
  TTCStatus status = r->readUB4(&s->first);
  if (status == TTC_SUCCESS) status = r->readUB2(&s->errorNumber);
  if (status == TTC_SUCCESS) status = r->readUB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readSB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readSB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB1(&s->flagA);
  if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
  if (status == TTC_SUCCESS) status = r->readSB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readSB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB1(&s->flagB);
  if (status == TTC_SUCCESS) status = r->readUB4(&out->value1);
  if (status == TTC_SUCCESS) status = r->readUB2(&out->value2);
  if (status == TTC_SUCCESS) status = r->readUB1(&out->value3);
  if (status == TTC_SUCCESS) status = r->readUB4(&out->value4);
  if (status == TTC_SUCCESS) status = r->readUB2(&out->value5);
  if (status == TTC_SUCCESS) status = r->readUB4(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB4(nullptr);
  return status;
}

constexpr std::uint16_t ERROR_NO_DATA = 1403;
constexpr std::uint16_t ERROR_STATUS_FLAGS = 24344;
constexpr std::uint8_t STATUS_FLAG_A = 24;
constexpr std::uint8_t STATUS_FLAG_B = '!';
// The CLR text form: a length byte of 254 starts chunks, each behind its own length byte.
constexpr std::uint8_t CLR_CHUNKED = 254;

}  // namespace

TTCStatus TTCServer::readText(char* text, std::size_t* length) {
  TTCNetReadBuffer* r = m_currentRead;
  std::size_t kept = 0;
  // Keeps what fits, drops the rest of a run of n bytes.
  auto take = [&](std::uint32_t n) -> TTCStatus {
    const std::size_t room = TTCError::MAX_TEXT - kept;
    const std::uint32_t keep = n < room ? n : static_cast<std::uint32_t>(room);
    TTCStatus status = r->readRaw(text + kept, keep);
    kept += keep;
    return status == TTC_SUCCESS ? r->readRaw(nullptr, n - keep) : status;
  };
  std::uint8_t n = 0;
  TTCStatus status = r->readUB1(&n);
  if (status == TTC_SUCCESS && n != CLR_CHUNKED) {
    status = take(n);
  } else {
    while (status == TTC_SUCCESS) {
      status = r->readUB1(&n);
      if (status == TTC_SUCCESS && n == CLR_CHUNKED) status = r->readUB1(&n);
      if (status != TTC_SUCCESS || n == 0) break;
      status = take(n);
    }
  }
  // The server ends its texts with one byte (a line feed) that is not part of the message.
  if (kept > 0) --kept;
  text[kept] = '\0';
  *length = kept;
  return status;
}

TTCStatus TTCServer::readErrorMessage(std::uint32_t* value1, TTCStatusRecord* record,
                                      std::uint8_t* value3) {
  TTCNetReadBuffer* r = m_currentRead;
  StatusFields fields;
  TTCStatus status = TTC_SUCCESS;
  // The usual status lies whole in the packet: its fields are taken in one pass.
  std::uint32_t available = 0;
  const std::uint8_t* start = r->inPacket(&available);
  std::uint32_t plain = 0;
  if (start != nullptr && std::uint32_t{r->size()} - r->position() >= PLAIN_STATUS_READ) {
    plain = readPlainStatus(start, start + available, &fields);
  }
  if (plain != 0) {
    r->skip(plain);
  } else {
    fields = StatusFields();
    PacketFields f{start, start + available, start != nullptr};
    readStatusInPacket(&f, &fields);
    if (f.ok) {
      r->skip(static_cast<std::uint32_t>(f.at - start));
    } else {
      fields = StatusFields();
      status = readStatusFields(r, &fields);
    }
  }
  if (status != TTC_SUCCESS) return pushed(status);
  const std::uint16_t errorNumber = fields.errorNumber;
  if (errorNumber == 0) m_replyOpen = false;  // a plain status ends the reply
  if (value1 != nullptr) *value1 = fields.first;
  if (record != nullptr) *record = fields.out;
  if (value3 != nullptr) *value3 = fields.flagA;

  if (errorNumber == 0) {
    if (fields.flagA == STATUS_FLAG_A && fields.flagB == STATUS_FLAG_B) {
      addError(static_cast<TTCStatus>(ERROR_STATUS_FLAGS))->setText("");
      return TTC_FAILED;
    }
    return TTC_SUCCESS;
  }
  char* text = static_cast<char*>(ramAlloc(TTCError::MAX_TEXT + 1));
  if (text == nullptr) return pushed(TTC_NO_MEMORY);
  std::size_t length = 0;
  status = readText(text, &length);
  if (status != TTC_SUCCESS) {
    ramFree(text);
    return pushed(status);
  }
  m_replyOpen = false;  // an error message ends the reply
  if (errorNumber == ERROR_NO_DATA) {
    ramFree(text);
    return TTC_NO_DATA;
  }
  addError(static_cast<TTCStatus>(errorNumber))->setText(text);
  ramFree(text);
  return TTC_FAILED;
}

TTCStatus TTCServer::skipReturnParameters() {
  std::uint16_t count = 0;
  TTCStatus status = m_currentRead->readUB2(&count);
  for (std::uint16_t i = 0; status == TTC_SUCCESS && i < count; ++i) {
    status = m_currentRead->readSB4(nullptr);
  }
  return status;
}
