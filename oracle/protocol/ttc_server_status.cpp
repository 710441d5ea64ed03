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
  // The next n bytes as one run, or null (and a failure) when the packet holds fewer.
  const std::uint8_t* run(std::uint32_t n) {
    if (static_cast<std::uint32_t>(end - at) < n) {
      failed();
      return nullptr;
    }
    const std::uint8_t* bytes = at;
    at += n;
    return bytes;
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

// The status of a call that went well, as the server mostly sends it: the error number and
// every integer field that the client drops are 0 (a lone length byte of 0), so that the
// eleven fields after the first and the five after the out record are two runs of single
// bytes, checked at once. False for any other message (or one not whole in the packet), which
// is then read field by field; *s may hold a part of it.
bool readPlainStatus(PacketFields* f, StatusFields* s) {
  f->integer(&s->first);
  // Fields 2 to 12: the error number, two ub2 and two sb2, flag A, a dropped byte, two sb2, a
  // dropped byte and flag B.
  const std::uint8_t* head = f->run(11);
  if (head == nullptr ||
      (head[0] | head[1] | head[2] | head[3] | head[4] | head[7] | head[8]) != 0) {
    return false;
  }
  s->flagA = head[5];
  s->flagB = head[10];
  f->integer(&s->out.value1);
  f->integer(&s->out.value2);
  f->byte(&s->out.value3);
  f->integer(&s->out.value4);
  f->integer(&s->out.value5);
  // Fields 18 to 22: a ub4, two dropped bytes, a ub2 and a ub4.
  const std::uint8_t* tail = f->run(5);
  return tail != nullptr && (tail[0] | tail[3] | tail[4]) == 0 && f->ok;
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
  PacketFields plain{start, start + available, start != nullptr};
  if (readPlainStatus(&plain, &fields)) {
    r->skip(static_cast<std::uint32_t>(plain.at - start));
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
