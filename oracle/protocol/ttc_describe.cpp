/*
 * Asks the server for the columns of a statement and keeps the answer as a list of descriptions.
 * getColumnCount and getColumnDesc describe on demand while m_count is negative, and later calls
 * answer from the list. describe checks the target and empties the list, describeCall sends the
 * request in the form the server version takes, and readReply or readOldReply fills the list in
 * wire order. m_described becomes true only after the whole reply has been read and checkLengths
 * has accepted every column.
 */
#include "ttc_describe.h"

#include <cstdio>
#include <cstring>

#include "memory/ram.h"
#include "ttc_plugged_buffers.h"

namespace {

constexpr std::uint8_t FN_DESCRIBE = 98;
constexpr std::uint8_t FN_DESCRIBE_OLD = 43;
constexpr std::int16_t FIRST_NEW_DESCRIBE_VERSION = 80;
constexpr char NAME_END = '"';

// The statement's owner comes first, then the session, then the thread's shared record, so there
// is a record to set a text on even when the target has neither.
TTCError* push(const TTCDescribeTarget& target, TTCStatus code) {
  if (target.owner != nullptr) return target.owner->addError(code);
  return target.session != nullptr ? target.session->addError(code) : ttcNoHandlerError();
}

// Lets a caller report and return in one statement: success passes through without a record, and a
// failure keeps its own code instead of becoming TTC_FAILED.
TTCStatus pushed(const TTCDescribeTarget& target, TTCStatus status) {
  if (status != TTC_SUCCESS) push(target, status);
  return status;
}

// The longest value of the types whose values are their bytes: no release of the server has
// a longer VARCHAR2, CHAR or RAW.
constexpr std::int32_t MAX_BYTES_LENGTH = 32767;

// True when `desc` has a maximum length its type can have: never negative, and for the types
// whose values are bytes at most MAX_BYTES_LENGTH. The driver sizes its fetch buffers by it.
bool plausibleLength(const TTCDesc& desc) {
  if (desc.maxLength < 0) return false;
  switch (desc.externalType) {
    case TTC_TYPE_VARCHAR2:
    case TTC_TYPE_CHAR:
    case TTC_TYPE_RAW:
      return desc.maxLength <= MAX_BYTES_LENGTH;
    default:
      return true;
  }
}

}  // namespace

TTCColumnList::TTCColumnList() { m_columns.setFlags(NxArray::OwnsObjects); }

void TTCColumnList::clear() {
  m_columns.deleteContents();
  // -1 stands for "not known"; 0 is a valid answer, a statement without columns.
  m_count = -1;
  m_described = false;
}

TTCDesc* TTCColumnList::at(std::int32_t position) const {
  // Positions count from 1. Testing for values below 1 first keeps a negative position from
  // turning into a large unsigned one.
  if (position < 1 || static_cast<std::uint32_t>(position) > m_columns.count()) return nullptr;
  return static_cast<TTCDesc*>(m_columns.at(static_cast<std::uint32_t>(position) - 1));
}

TTCStatus TTCColumnList::describe(const TTCDescribeTarget& target, const char* text,
                                  std::uint32_t length) {
  if (text == nullptr) length = 0;
  // Without a text the server can only describe the cursor, which needs a statement that has been
  // parsed.
  if (length == 0 && !target.parsed) {
    push(target, TTC_FAILED)->setText("Statement Not Executed.");
    return TTC_FAILED;
  }
  if (target.session == nullptr) {
    push(target, TTC_INVALID_ARGUMENT)->setText("Invalid Server Handle.");
    return TTC_FAILED;
  }
  // A describe that follows a failed one must not append to its partial list: positions would
  // point at the stale entries.
  clear();
  // A local object, so it stays in place for the request, the round trip and the reading of the
  // reply, and goes on every return path.
  TTCPluggedBuffers plugged(target.session, target.read, target.write);
  return describeCall(target, text, length);
}

TTCStatus TTCColumnList::describeCall(const TTCDescribeTarget& target, const char* text,
                                      std::uint32_t length) {
  TTCServer* session = target.session;
  const bool newForm = session->serverVersion() >= FIRST_NEW_DESCRIBE_VERSION;
  // The length travels as a signed 32-bit value. The test stands before the write buffer is reset,
  // so a refused text leaves no half-built request.
  if (length > static_cast<std::uint32_t>(INT32_MAX)) {
    push(target, TTC_INVALID_ARGUMENT)->setText("Invalid Sql String.");
    return TTC_FAILED;
  }
  TTCNetWriteBuffer* w = session->currentWriteBuffer();
  w->reset();
  w->setPacketType(TNS_DATA);
  w->writeFixedUB2(TNS_DATA_FLAG_NONE);
  w->writeUB1(TTC_CODE_FUNCTION);
  TTCStatus status;
  if (newForm) {
    w->writeUB1(FN_DESCRIBE);
    w->writeUB1(0);
    w->writeUB1(7);
    // A text to be parsed goes with cursor 0; without one the statement's own cursor is named.
    w->writeSB2(length > 0 ? 0 : target.cursor);
    w->writePointer(static_cast<std::int32_t>(length));
    w->writeUB4(2);
    w->writeUB1(1);
    // Only the status of the last write is kept: a write buffer holds on to an earlier failure and
    // returns it again.
    status = w->writeUB1(1);
    if (length > 0) status = w->writeRaw(text, length);
  } else {
    w->writeUB1(FN_DESCRIBE_OLD);
    w->writeUB1(0);
    w->writeSB2(target.cursor);
    w->writeSB2(1);
    w->writeUB1(1);
    w->writeUB1(1);
    w->writeSB2(32);
    w->writeUB1(1);
    w->writeUB1(1);
    w->writeSB2(960);
    status = w->writeUB1(1);
  }
  if (status != TTC_SUCCESS) return pushed(target, status);

  if (session->roundTrip(TTC_EXPECT_RETURN) != TTC_SUCCESS) return TTC_FAILED;
  TTCNetReadBuffer* r = session->currentReadBuffer();
  return newForm ? readReply(target, r) : readOldReply(target, r);
}

// Runs once the reply has been read to its end, so a refused length leaves no unread columns
// behind. The message counts from 1 as at() does: a VARCHAR2 of 32768 bytes in the second column
// is reported as column 2.
TTCStatus TTCColumnList::checkLengths(const TTCDescribeTarget& target) const {
  for (std::uint32_t i = 0; i < m_columns.count(); ++i) {
    const auto* desc = static_cast<const TTCDesc*>(m_columns.at(i));
    if (plausibleLength(*desc)) continue;
    char text[128];
    std::snprintf(text, sizeof text, "Column %u is described with a length of %d bytes.", i + 1,
                  static_cast<int>(desc->maxLength));
    push(target, TTC_PROTOCOL_ERROR)->setText(text);
    return TTC_FAILED;
  }
  return TTC_SUCCESS;
}

// Reads the fields that both reply forms begin a column with; the callers read what follows. Each
// read runs only if the one before succeeded, so the first failure is the one reported.
TTCStatus TTCColumnList::readColumnHead(const TTCDescribeTarget& target, TTCNetReadBuffer* r,
                                        TTCDesc** out) {
  auto* desc = new TTCDesc(target.owner);
  // Adding at the current count appends, which keeps list order equal to select-list order. Until
  // this succeeds the description is not the list's and must be deleted here.
  if (desc == nullptr || m_columns.addAtIndex(desc, m_columns.count()) != NxSuccess) {
    delete desc;
    push(target, TTC_NO_MEMORY);
    return TTC_FAILED;
  }
  // The description belongs to the list from here on, also when a read below fails.
  std::int16_t scale = 0;
  TTCStatus status = r->readUB1(&desc->externalType);
  if (status == TTC_SUCCESS) status = r->readUB1(&desc->typeFlags);
  if (status == TTC_SUCCESS) status = r->readUB1(&desc->precision);
  if (status == TTC_SUCCESS) status = r->readSB2(&scale);
  if (status == TTC_SUCCESS) status = r->readSB4(&desc->maxLength);
  if (status == TTC_SUCCESS) status = r->readSB4(&desc->secondLength);
  if (status == TTC_SUCCESS) status = r->readSB4(&desc->columnFlags);
  // Only the low byte of the scale is kept (-127, "no scale", becomes 0x81).
  desc->scale = static_cast<std::uint8_t>(scale);
  *out = desc;
  return pushed(target, status);
}

TTCStatus TTCColumnList::readReply(const TTCDescribeTarget& target, TTCNetReadBuffer* r) {
  std::uint16_t count = 0;
  TTCStatus status = r->readUB2(&count);
  if (status != TTC_SUCCESS) return pushed(target, status);
  m_count = count;
  for (std::uint16_t i = 0; i < count; ++i) {
    TTCDesc* desc = nullptr;
    if (readColumnHead(target, r, &desc) != TTC_SUCCESS) return TTC_FAILED;
    std::uint32_t nameLength = 0;
    status = r->readUB1(&desc->objectFlag);
    if (status == TTC_SUCCESS) status = r->readSB2(&desc->typeVersion);
    if (status == TTC_SUCCESS) status = r->readSB2(&desc->charsetId);
    if (status == TTC_SUCCESS) status = r->readUB1(&desc->charsetForm);
    if (status == TTC_SUCCESS) status = r->readUB1(&desc->nullable);
    if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
    if (status == TTC_SUCCESS) status = r->readUB4(&nameLength);
    if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
    if (status != TTC_SUCCESS) return pushed(target, status);
    // The length comes from the server as a ub4: anything beyond a column name's size is a
    // broken reply, not an allocation to attempt.
    if (nameLength > TTCDesc::MAX_NAME_LENGTH) return pushed(target, TTC_PROTOCOL_ERROR);
    // The limit above also keeps the addition from wrapping; the extra byte is for the terminator.
    char* name = static_cast<char*>(ramAlloc(nameLength + 1));
    if (name == nullptr) {
      push(target, TTC_NO_MEMORY);
      return TTC_FAILED;
    }
    status = r->readRaw(name, nameLength);
    // The name is terminated and handed to the description before the status is looked at, so a
    // failed read does not leak it: the list frees it with the column.
    name[nameLength] = '\0';
    ramFree(desc->name);
    desc->name = name;
    desc->nameLength = nameLength;
    if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
    if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
    if (status != TTC_SUCCESS) return pushed(target, status);
  }
  std::uint8_t code = 0;
  status = r->readUB1(&code);
  if (status != TTC_SUCCESS) {
    push(target, status);
    return TTC_FAILED;
  }
  if (code != TTC_CODE_STATUS) {
    push(target, TTC_PROTOCOL_ERROR);
    return TTC_FAILED;
  }
  // A failure here is returned as it is, with no further record pushed; the lengths are checked
  // only after success.
  status = target.session->readErrorMessage();
  if (status == TTC_SUCCESS) status = checkLengths(target);
  if (status == TTC_SUCCESS) m_described = true;
  return status;
}

// This form sends the names apart from the columns: first all column heads, then one block with
// every name, which is split up at the end.
TTCStatus TTCColumnList::readOldReply(const TTCDescribeTarget& target, TTCNetReadBuffer* r) {
  std::uint16_t count = 0;
  TTCStatus status = r->readUB2(nullptr);
  if (status == TTC_SUCCESS) status = r->readUB2(&count);
  if (status != TTC_SUCCESS) return pushed(target, status);
  m_count = count;
  for (std::uint16_t i = 0; i < count; ++i) {
    TTCDesc* desc = nullptr;
    if (readColumnHead(target, r, &desc) != TTC_SUCCESS) return TTC_FAILED;
    status = r->readUB1(&desc->nullable);
    if (status == TTC_SUCCESS) status = r->readUB1(nullptr);
    if (status != TTC_SUCCESS) return pushed(target, status);
  }

  std::int16_t blockLength = 0;
  status = r->readSB2(&blockLength);
  if (status != TTC_SUCCESS) return pushed(target, status);
  // Must come before the cast: -1 would become a size of 4294967295.
  if (blockLength < 0) return pushed(target, TTC_PROTOCOL_ERROR);
  const auto size = static_cast<std::uint32_t>(blockLength);
  char* block = static_cast<char*>(ramAlloc(size));
  if (block == nullptr) {
    push(target, TTC_NO_MEMORY);
    return TTC_FAILED;
  }
  std::uint8_t end = 0;
  status = r->readRaw(block, size);
  if (status == TTC_SUCCESS) status = r->readUB1(&end);
  if (status != TTC_SUCCESS) {
    ramFree(block);
    return pushed(target, status);
  }
  if (end != TTC_CODE_END_OF_CALL) {
    ramFree(block);
    push(target, TTC_FAILED);
    return TTC_FAILED;
  }
  // The end code was the last byte to read; what follows works only on the block in memory.
  target.session->replyRead();
  // The names stand one after the other, each ended by a double quote.
  std::uint32_t at = 0;
  for (std::uint32_t i = 0; i < m_columns.count(); ++i) {
    // The search covers only the rest of the block. For ID"NAME" (8 bytes) the first quote gives
    // length 2 and moves `at` to 3, the second gives 4 and moves it to 8. A third column would
    // search 0 bytes, find no quote and fail. `at` cannot pass `size`, so the subtraction does not
    // wrap.
    const void* quote = std::memchr(block + at, NAME_END, size - at);
    if (quote == nullptr) {
      ramFree(block);
      push(target, TTC_FAILED);
      return TTC_FAILED;
    }
    const auto nameLength =
        static_cast<std::uint32_t>(static_cast<const char*>(quote) - (block + at));
    auto* desc = static_cast<TTCDesc*>(m_columns.at(i));
    // setName makes its own copy, so the block can be freed after the loop.
    if (!desc->setName(block + at, nameLength)) {
      ramFree(block);
      push(target, TTC_NO_MEMORY);
      return TTC_FAILED;
    }
    at += nameLength + 1;
  }
  ramFree(block);
  if (checkLengths(target) != TTC_SUCCESS) return TTC_FAILED;
  m_described = true;
  return TTC_SUCCESS;
}

std::int32_t TTCColumnList::getColumnCount(const TTCDescribeTarget& target) {
  if (m_count < 0 && describe(target, nullptr, 0) != TTC_SUCCESS) {
    // A reply that broke off may already have stored its count; resetting it makes the next call
    // describe again instead of returning that number.
    m_count = -1;
    return -1;
  }
  return m_count;
}

TTCStatus TTCColumnList::getColumnDesc(const TTCDescribeTarget& target, TTCDesc** out,
                                       std::int32_t position) {
  if (out == nullptr) {
    push(target, TTC_PROTOCOL_ERROR);
    return TTC_FAILED;
  }
  // After a failed describe this record comes on top of those that describe pushed itself.
  if (m_count < 0 && describe(target, nullptr, 0) != TTC_SUCCESS) {
    push(target, TTC_PROTOCOL_ERROR);
    return TTC_FAILED;
  }
  if (position < 1 || position > m_count) {
    push(target, TTC_INVALID_ARGUMENT)->setText("Invalid Position.");
    return TTC_FAILED;
  }
  // m_count is the number the server announced, while at() checks against the descriptions really
  // in the list, hence the separate test for null.
  TTCDesc* desc = at(position);
  if (desc == nullptr) {
    push(target, TTC_FAILED)->setText("Null Descriptor.");
    return TTC_FAILED;
  }
  *out = desc;
  return TTC_SUCCESS;
}
