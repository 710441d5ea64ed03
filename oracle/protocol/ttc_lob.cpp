// TTCLob, and the dbms_lob calls of TTCStatement: the single BFILE and length calls through
// runPlsqlBlock, the read loop on a temporary cursor of its own, and the read with the length
// and the writes on the session's kept LOB cursor.
#include "ttc_lob.h"

#include <cstring>

#include "memory/ram.h"
#include "ttc_statement.h"

namespace {

constexpr char CALL_FILE_CLOSE[] = "dbms_lob.fileclose (:lob)";
constexpr char CALL_FILE_EXISTS[] = ":rv := dbms_lob.fileexists(:lob)";
constexpr char CALL_FILE_OPEN[] = "dbms_lob.fileopen (:lob, 0)";
constexpr char CALL_GET_LENGTH[] = ":len := dbms_lob.getlength(:lob)";
constexpr char BLOCK_READ[] = "begin dbms_lob.read(:1,:2,:3,:4);end;";
// The block of lobReadWithLength: the length, then up to four reads; while the length is not
// known, each read runs only where its offset lies within it.
constexpr char BLOCK_LENGTH[] = "begin :len := dbms_lob.getlength(:lob);";
constexpr char READ_CALLS[][36] = {
    " dbms_lob.read(:lob,:a1,:o1,:b1);", " dbms_lob.read(:lob,:a2,:o2,:b2);",
    " dbms_lob.read(:lob,:a3,:o3,:b3);", " dbms_lob.read(:lob,:a4,:o4,:b4);"};
constexpr char GUARDED_READ_CALLS[][64] = {
    " if :o1<=:len then dbms_lob.read(:lob,:a1,:o1,:b1); end if;",
    " if :o2<=:len then dbms_lob.read(:lob,:a2,:o2,:b2); end if;",
    " if :o3<=:len then dbms_lob.read(:lob,:a3,:o3,:b3); end if;",
    " if :o4<=:len then dbms_lob.read(:lob,:a4,:o4,:b4); end if;"};
constexpr char BLOCK_CLOSE[] = " end;";
static_assert(sizeof READ_CALLS / sizeof READ_CALLS[0] == TTCStatement::LOB_BLOCK_ROUNDS);
static_assert(sizeof GUARDED_READ_CALLS / sizeof GUARDED_READ_CALLS[0] ==
              TTCStatement::LOB_BLOCK_ROUNDS);

// The empty locator: its header, then zeros.
constexpr std::uint8_t EMPTY_LOCATOR_HEADER[] = {0x00, 0x54, 0x00, 0x00, 0x00, 0x18};

}  // namespace

// ---- TTCLob ----

TTCLob::~TTCLob() { ramFree(m_locator); }

TTCError* TTCLob::addError(TTCStatus nativeCode) {
  return m_owner != nullptr ? m_owner->addError(nativeCode) : ttcNoHandlerError();
}

TTCStatus TTCLob::setAttribute(const void*, std::uint32_t, std::uint16_t attribute) {
  if (attribute != ATTR_EMPTY_LOCATOR) {
    addError(TTC_INVALID_ARGUMENT)->setText("Invalid Attribute Type");
    return TTC_FAILED;
  }
  auto* locator = static_cast<std::uint8_t*>(ramAllocZ(LOCATOR_SIZE));
  if (locator == nullptr) {
    addError(TTC_NO_MEMORY);
    return TTC_FAILED;
  }
  std::memcpy(locator, EMPTY_LOCATOR_HEADER, sizeof EMPTY_LOCATOR_HEADER);
  ramFree(m_locator);
  m_locator = locator;
  m_locatorSize = LOCATOR_SIZE;
  return TTC_SUCCESS;
}

// ---- Failure records of the large-object calls ----

namespace {

// Replaces the newest record of the session's stack (the cause, normally the server's own
// record) by one that carries its code and the operation's text.
void replaceNewest(TTCStatement* statement, TTCStatus status, const char* text) {
  TTCErrorHandler* errors = statement->session()->errorHandler();
  const TTCError* newest = errors->getError();
  const TTCStatus code = newest != nullptr ? newest->nativeCode() : status;
  errors->removeError();
  statement->addError(code)->setText(text);
}

TTCStatus noLob(TTCStatement* statement) {
  statement->addError(TTC_FAILED)->setMessageNumber(TTC_MSG_NO_LOB);
  return TTC_FAILED;
}

}  // namespace

// ---- The single calls ----

TTCStatus TTCStatement::lobSingleCall(const char* callText, const char* failureText, TTCLob* lob,
                                      std::uint8_t lobType, std::int32_t* result) {
  if (lob == nullptr) return noLob(this);
  if (m_session == nullptr) return fail("Invalid Server Handle.");
  PlsqlBindSpec binds[2];
  std::uint32_t n = 0;
  std::int32_t value = 0;
  if (result != nullptr) {
    binds[n].value = &value;
    binds[n].type = TTC_TYPE_INTEGER;
    binds[n].valueLength = sizeof value;
    ++n;
  }
  binds[n].value = lob;
  binds[n].type = lobType;
  binds[n].valueLength = lob->locatorSize();
  ++n;
  const TTCStatus status = runPlsqlBlock(callText, n, binds);
  if (status != TTC_SUCCESS) {
    replaceNewest(this, status, failureText);
    return status;
  }
  if (result != nullptr) *result = value;
  return TTC_SUCCESS;
}

TTCStatus TTCStatement::lobFileOpen(TTCLob* lob, int) {
  return lobSingleCall(CALL_FILE_OPEN, "LobFileOpen Failed.", lob, TTC_TYPE_BFILE, nullptr);
}

TTCStatus TTCStatement::lobFileExists(TTCLob* lob, int* exists) {
  std::int32_t result = 0;
  const TTCStatus status =
      lobSingleCall(CALL_FILE_EXISTS, "LobFileExists Failed.", lob, TTC_TYPE_BFILE, &result);
  if (status == TTC_SUCCESS && exists != nullptr) *exists = result == 1 ? 1 : 0;
  return status;
}

TTCStatus TTCStatement::lobFileClose(TTCLob* lob) {
  const TTCStatus status =
      lobSingleCall(CALL_FILE_CLOSE, "LobFileClose Failed.", lob, TTC_TYPE_BFILE, nullptr);
  if (status != TTC_SUCCESS) return status;
  return lob->setAttribute(nullptr, 0, TTCLob::ATTR_EMPTY_LOCATOR);
}

TTCStatus TTCStatement::lobGetLength(TTCLob* lob, std::uint32_t* length) {
  const char* failed = "LobGetLength Failed.";
  std::int32_t result = 0;
  TTCStatus status =
      lobSingleCall(CALL_GET_LENGTH, failed, lob, lob != nullptr ? lob->type() : 0, &result);
  if (status != TTC_SUCCESS) return status;
  // A length below 0 is no length: it would turn into a huge size in the caller's hands.
  if (result < 0) {
    addError(TTC_PROTOCOL_ERROR)->setText(failed);
    return TTC_FAILED;
  }
  if (length != nullptr) *length = static_cast<std::uint32_t>(result);
  return TTC_SUCCESS;
}

// ---- Read and write loops ----

TTCStatus TTCStatement::lobRead(TTCLob* lob, std::uint32_t* count, std::uint32_t offset,
                                void* buffer, std::uint32_t amount, std::uint32_t room) {
  return lobTransfer(lob, count, offset, static_cast<std::uint8_t*>(buffer), amount,
                     room == 0 ? amount : room);
}

TTCStatus TTCStatement::startTransfer(TTCLob* lob, std::uint32_t* count, std::uint32_t amount,
                                      const void* buffer) {
  m_lobBytes = 0;
  if (lob == nullptr) return noLob(this);
  if (amount == 0) {
    if (count != nullptr) *count = 0;
    return TTC_SUCCESS;
  }
  if (m_session == nullptr) return fail("Invalid Server Handle.");
  if (buffer == nullptr) return fail("Invalid Buffer.");
  return TTC_SUCCESS;
}

TTCStatus TTCStatement::lobTransfer(TTCLob* lob, std::uint32_t* count, std::uint32_t offset,
                                    std::uint8_t* buffer, std::uint32_t amount,
                                    std::uint32_t room) {
  const TTCStatus started = startTransfer(lob, count, amount, buffer);
  if (started != TTC_SUCCESS || amount == 0) return started;
  const char* failed = "LobRead Failed.";
  const bool isClob = lob->type() == TTC_TYPE_CLOB;

  TTCStatement block;
  TTCStatus status = block.openCursor(m_session);
  if (status == TTC_SUCCESS) {
    status = block.prepare(BLOCK_READ, static_cast<std::uint32_t>(std::strlen(BLOCK_READ)));
  }
  block.setPlsql(true);

  const std::uint32_t first = amount < LOB_CHUNK ? amount : LOB_CHUNK;
  // A read whose units take more than a byte each gets that many bytes a unit of the room.
  const std::uint32_t perUnit = room <= amount ? 1 : (room + amount - 1) / amount;
  const std::uint64_t wanted = static_cast<std::uint64_t>(first) * perUnit;
  const std::uint32_t roundSpace = wanted > room ? room : static_cast<std::uint32_t>(wanted);
  std::uint32_t round = first;
  std::uint32_t done = 0;   // units the server handled
  std::uint32_t bytes = 0;  // bytes of the buffer used
  std::int32_t amountValue = 0;
  std::int32_t offsetValue = 0;
  TTCBind* handles[4] = {};
  std::int16_t indicators[4] = {};
  std::uint16_t lengths[4] = {};
  bool more = status == TTC_SUCCESS;
  while (more) {
    // The offset travels as a 32-bit integer.
    if (static_cast<std::uint64_t>(offset) + done > INT32_MAX) {
      status = TTC_INVALID_ARGUMENT;
      addError(status)->setText("Invalid Offset.");
      break;
    }
    amountValue = static_cast<std::int32_t>(round);
    offsetValue = static_cast<std::int32_t>(offset + done);
    // Reads receive at most what is left of the buffer, whatever the server sends.
    const std::uint32_t left = room - bytes;
    const std::uint8_t dataType = isClob ? TTC_TYPE_VARCHAR2 : TTC_TYPE_RAW;
    status = block.bindByPos(&handles[0], 1, lob, lob->locatorSize(), lob->type(), &indicators[0],
                             &lengths[0], nullptr);
    if (status == TTC_SUCCESS) {
      status = block.bindByPos(&handles[1], 2, &amountValue, sizeof amountValue, TTC_TYPE_INTEGER,
                               &indicators[1], &lengths[1], nullptr);
    }
    if (status == TTC_SUCCESS) {
      status = block.bindByPos(&handles[2], 3, &offsetValue, sizeof offsetValue, TTC_TYPE_INTEGER,
                               &indicators[2], &lengths[2], nullptr);
    }
    if (status == TTC_SUCCESS) {
      status = block.bindByPos(&handles[3], 4, buffer + bytes, roundSpace, dataType, &indicators[3],
                               &lengths[3], nullptr);
    }
    if (status != TTC_SUCCESS) break;
    handles[3]->valueLength = left < roundSpace ? left : roundSpace;
    indicators[3] = 0;
    lengths[3] = 0;

    const TTCStatus result = block.execute(1, MODE_EXECUTE);
    if (result != TTC_SUCCESS && result != TTC_NO_DATA) {
      status = result;
      break;
    }
    // The amount is an in/out bind: it now holds what the server handled. More than the round
    // asked for would move the buffer past its end.
    const std::int32_t handled = amountValue;
    if (handled < 0 || static_cast<std::uint32_t>(handled) > round) {
      status = TTC_PROTOCOL_ERROR;
      addError(status);
      break;
    }
    done += static_cast<std::uint32_t>(handled);
    // The buffer advances by the bytes that arrived, which for a CLOB in a multi-byte
    // character set are more than the characters counted; bytes beyond the room are an error,
    // and so are bytes that do not match the units the server says it read: a unit takes one
    // byte, or for multi-byte characters at least one and at most perUnit.
    const std::uint32_t received = indicators[3] == -1 ? 0 : lengths[3];
    const auto units = static_cast<std::uint64_t>(handled);
    const bool matches =
        perUnit == 1 ? received == units : received >= units && received <= units * perUnit;
    if (received > handles[3]->valueLength || !matches) {
      status = TTC_PROTOCOL_ERROR;
      addError(status)->setText("The server's LOB read amount does not match its data.");
      break;
    }
    bytes += received;
    more =
        result != TTC_NO_DATA && done < amount && static_cast<std::uint32_t>(handled) >= LOB_CHUNK;
    if (more) round = amount - done < LOB_CHUNK ? amount - done : LOB_CHUNK;
  }
  if (status == TTC_SUCCESS) {
    block.cancelCursor();
    status = block.closeCursor();
  }
  if (status != TTC_SUCCESS) {
    replaceNewest(this, status, failed);
    block.closeCursor();
    return status;
  }
  if (count != nullptr) *count = done;
  m_lobBytes = bytes;
  return TTC_SUCCESS;
}

TTCStatus TTCStatement::keptLobCursor(const char* failed, TTCStatement** cursor) {
  *cursor = m_session->lobCursor();
  if (*cursor != nullptr) return TTC_SUCCESS;
  auto* opening = new TTCStatement();
  if (opening == nullptr) {
    addError(TTC_NO_MEMORY)->setText(failed);
    return TTC_FAILED;
  }
  const TTCStatus opened = opening->openCursor(m_session);
  if (opened != TTC_SUCCESS) {
    delete opening;
    replaceNewest(this, opened, failed);
    return opened;
  }
  m_session->setLobCursor(opening);
  *cursor = opening;
  return TTC_SUCCESS;
}

TTCStatus TTCStatement::lobWrite(TTCLob* lob, std::uint32_t* count, std::uint32_t offset,
                                 const void* buffer, std::uint32_t amount, std::uint32_t bytes) {
  const TTCStatus started = startTransfer(lob, count, amount, buffer);
  if (started != TTC_SUCCESS || amount == 0) return started;
  const char* failed = "LobWrite Failed.";
  // Units of more than a byte go in one round: where a round would end in the buffer is not
  // known here.
  const bool wide = bytes != 0 && bytes != amount;
  if (wide && (amount > LOB_CHUNK || bytes > LOB_CHUNK || bytes < amount)) {
    addError(TTC_INVALID_ARGUMENT)->setText(failed);
    return TTC_INVALID_ARGUMENT;
  }
  // The offsets travel as 32-bit integers.
  if (static_cast<std::uint64_t>(offset) + amount - 1 > INT32_MAX) {
    addError(TTC_INVALID_ARGUMENT)->setText("Invalid Offset.");
    return TTC_INVALID_ARGUMENT;
  }
  lob->forgetLength();
  TTCStatement* writer = nullptr;
  TTCStatus status = keptLobCursor(failed, &writer);
  if (status != TTC_SUCCESS) return status;

  const auto* data = static_cast<const std::uint8_t*>(buffer);
  const std::uint8_t dataType = lob->type() == TTC_TYPE_CLOB ? TTC_TYPE_VARCHAR2 : TTC_TYPE_RAW;
  std::uint32_t done = 0;  // units written, and for single-byte units the bytes
  while (done < amount && status == TTC_SUCCESS) {
    const std::uint32_t left = amount - done;
    std::uint32_t rounds = left / LOB_CHUNK + (left % LOB_CHUNK != 0 ? 1 : 0);
    if (rounds > LOB_WRITE_ROUNDS) rounds = LOB_WRITE_ROUNDS;
    // begin dbms_lob.write(:lob,32512,:o,:b1); dbms_lob.write(:lob,32512,:o+32512,:b2); ...
    // end; with each round's amount written out: the binds are the locator, the first
    // round's offset and each round's data.
    char text[16 + LOB_WRITE_ROUNDS * 64];
    std::size_t used = 0;
    auto append = [&text, &used](const char* part, std::size_t n) {
      std::memcpy(text + used, part, n);
      used += n;
    };
    auto number = [&append](std::uint32_t value) {
      char digits[10];
      std::size_t n = 0;
      do {
        digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      append(digits + sizeof digits - n, n);
    };
    std::uint32_t given[LOB_WRITE_ROUNDS] = {};
    append("begin", 5);
    for (std::uint32_t i = 0; i < rounds; ++i) {
      const std::uint32_t at = i * LOB_CHUNK;
      given[i] = left - at < LOB_CHUNK ? left - at : LOB_CHUNK;
      append(" dbms_lob.write(:lob,", 21);
      number(given[i]);
      append(",:o", 3);
      if (i > 0) {
        append("+", 1);
        number(at);
      }
      append(",:b", 3);
      number(i + 1);
      append(");", 2);
    }
    append(BLOCK_CLOSE, sizeof BLOCK_CLOSE - 1);
    status = writer->prepare(text, static_cast<std::uint32_t>(used));
    writer->setPlsql(true);

    constexpr std::uint32_t maxBinds = 2 + LOB_WRITE_ROUNDS;
    TTCBind* handles[maxBinds] = {};
    std::int16_t indicators[maxBinds] = {};
    std::uint16_t lengths[maxBinds] = {};
    std::int32_t offsetValue = static_cast<std::int32_t>(offset + done);
    auto bind = [&](std::uint32_t position, const void* value, std::uint32_t size,
                    std::uint8_t type) {
      if (status == TTC_SUCCESS) {
        status =
            writer->bindByPos(&handles[position - 1], position, const_cast<void*>(value), size,
                              type, &indicators[position - 1], &lengths[position - 1], nullptr);
      }
    };
    bind(1, lob, lob->locatorSize(), lob->type());
    bind(2, &offsetValue, sizeof offsetValue, TTC_TYPE_INTEGER);
    for (std::uint32_t i = 0; i < rounds; ++i) {
      bind(3 + i, data + done + i * LOB_CHUNK, wide ? bytes : given[i], dataType);
    }
    if (status != TTC_SUCCESS) break;
    const TTCStatus result = writer->execute(1, MODE_EXECUTE);
    if (result != TTC_SUCCESS && result != TTC_NO_DATA) {
      status = result;
      break;
    }
    for (std::uint32_t i = 0; i < rounds; ++i) done += given[i];
    if (result == TTC_NO_DATA) break;
  }
  if (status != TTC_SUCCESS) {
    replaceNewest(this, status, failed);
    m_session->dropLobCursor();
    return status;
  }
  if (count != nullptr) *count = done;
  return TTC_SUCCESS;
}

TTCStatus TTCStatement::lobReadWithLength(TTCLob* lob, std::uint32_t* length, std::uint32_t* count,
                                          std::uint32_t offset, void* buffer, std::uint32_t amount,
                                          std::uint32_t room) {
  m_lobBytes = 0;
  if (lob == nullptr) return noLob(this);
  if (m_session == nullptr) return fail("Invalid Server Handle.");
  if (buffer == nullptr && amount > 0) return fail("Invalid Buffer.");
  const char* failed = "LobRead Failed.";
  TTCStatement* reader = nullptr;
  const TTCStatus opened = keptLobCursor(failed, &reader);
  if (opened != TTC_SUCCESS) return opened;

  constexpr std::uint32_t maxBinds = 2 + 3 * LOB_BLOCK_ROUNDS;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint8_t dataType = lob->type() == TTC_TYPE_CLOB ? TTC_TYPE_VARCHAR2 : TTC_TYPE_RAW;
  // No unit takes less than a byte: a room smaller than the amount holds only that many.
  if (room == 0) room = amount;
  if (room < amount) amount = room;
  // Units of more than a byte (a CLOB's characters in a multi-byte set) take up to that many
  // bytes each; where a round of them ends in the buffer is known only after it, so a block
  // reads one such round.
  const std::uint32_t perUnit = amount == 0 || room == amount ? 1 : (room + amount - 1) / amount;
  std::uint32_t done = 0;   // units read
  std::uint32_t bytes = 0;  // bytes of the buffer used
  std::int32_t lengthValue = 0;
  std::uint32_t kept = 0;
  bool lengthKnown = lob->keptLength(&kept) && kept <= INT32_MAX;
  if (lengthKnown) lengthValue = static_cast<std::int32_t>(kept);
  TTCStatus status = TTC_SUCCESS;
  for (bool more = true; more;) {
    const std::uint32_t left = amount - done;
    std::uint32_t rounds = left / LOB_CHUNK + (left % LOB_CHUNK != 0 ? 1 : 0);
    if (rounds > LOB_BLOCK_ROUNDS) rounds = LOB_BLOCK_ROUNDS;
    if (perUnit > 1 && rounds > 1) rounds = 1;
    // A read that starts past the end raises NO_DATA_FOUND on a server, which ends the whole
    // block and its out values: with the length known, a block reads only the rounds it
    // holds; before that, each read tests its offset against the length the block asked.
    const bool guarded = !lengthKnown;
    if (lengthKnown) {
      const std::uint64_t next = static_cast<std::uint64_t>(offset) + done;
      const std::uint64_t length = static_cast<std::uint32_t>(lengthValue);
      if (next > length) break;
      const std::uint64_t remaining = length - next + 1;
      const std::uint64_t needed = remaining / LOB_CHUNK + (remaining % LOB_CHUNK != 0 ? 1 : 0);
      if (needed < rounds) rounds = static_cast<std::uint32_t>(needed);
    }
    // The offsets travel as 32-bit integers.
    if (rounds > 0 &&
        static_cast<std::uint64_t>(offset) + done + (rounds - 1) * LOB_CHUNK > INT32_MAX) {
      status = TTC_INVALID_ARGUMENT;
      addError(status)->setText("Invalid Offset.");
      break;
    }
    // The length, then each round's read into its part of the buffer.
    char text[sizeof BLOCK_LENGTH + sizeof GUARDED_READ_CALLS + sizeof BLOCK_CLOSE];
    std::size_t used = 0;
    auto append = [&text, &used](const char* part) {
      const std::size_t n = std::strlen(part);
      std::memcpy(text + used, part, n);
      used += n;
    };
    append(BLOCK_LENGTH);
    for (std::uint32_t i = 0; i < rounds; ++i)
      append(guarded ? GUARDED_READ_CALLS[i] : READ_CALLS[i]);
    append(BLOCK_CLOSE);
    status = reader->prepare(text, static_cast<std::uint32_t>(used));
    reader->setPlsql(true);

    TTCBind* handles[maxBinds] = {};
    std::int16_t indicators[maxBinds] = {};
    std::uint16_t lengths[maxBinds] = {};
    std::int32_t amounts[LOB_BLOCK_ROUNDS] = {};
    std::int32_t offsets[LOB_BLOCK_ROUNDS] = {};
    std::uint32_t asked[LOB_BLOCK_ROUNDS] = {};
    std::uint32_t space[LOB_BLOCK_ROUNDS] = {};
    lengthValue = 0;
    auto bind = [&](std::uint32_t position, void* value, std::uint32_t size, std::uint8_t type) {
      if (status == TTC_SUCCESS) {
        status = reader->bindByPos(&handles[position - 1], position, value, size, type,
                                   &indicators[position - 1], &lengths[position - 1], nullptr);
      }
    };
    bind(1, &lengthValue, sizeof lengthValue, TTC_TYPE_INTEGER);
    bind(2, lob, lob->locatorSize(), lob->type());
    for (std::uint32_t i = 0; i < rounds; ++i) {
      const std::uint32_t at = done + i * LOB_CHUNK;
      asked[i] = amount - at < LOB_CHUNK ? amount - at : LOB_CHUNK;
      const std::uint64_t wanted = static_cast<std::uint64_t>(asked[i]) * perUnit;
      space[i] = wanted > room - bytes ? room - bytes : static_cast<std::uint32_t>(wanted);
      amounts[i] = static_cast<std::int32_t>(asked[i]);
      offsets[i] = static_cast<std::int32_t>(offset + at);
      // Positions follow the placeholders' first appearance: a guarded read names its offset
      // before its amount.
      bind(guarded ? 4 + 3 * i : 3 + 3 * i, &amounts[i], sizeof amounts[i], TTC_TYPE_INTEGER);
      bind(guarded ? 3 + 3 * i : 4 + 3 * i, &offsets[i], sizeof offsets[i], TTC_TYPE_INTEGER);
      bind(5 + 3 * i, out + (perUnit == 1 ? at : bytes), space[i], dataType);
    }
    if (status != TTC_SUCCESS) break;
    const TTCStatus result = reader->execute(1, MODE_EXECUTE);
    if (result != TTC_SUCCESS && result != TTC_NO_DATA) {
      status = result;
      break;
    }
    if (lengthValue < 0) {
      status = TTC_PROTOCOL_ERROR;
      addError(status);
      break;
    }
    // Each amount is an in/out bind: it now holds the units the server read, which took the
    // bytes that came (one a unit, or for multi-byte units at least one and at most perUnit).
    // A round short of its amount reached the end: the rounds behind it read nothing, and so
    // does a guarded round past the end (it did not run: its amount is still the one sent).
    bool ended = false;
    for (std::uint32_t i = 0; i < rounds && status == TTC_SUCCESS; ++i) {
      const std::uint32_t data = 4 + 3 * i;
      const std::uint32_t received = indicators[data] == -1 ? 0 : lengths[data];
      if (guarded && offsets[i] > lengthValue) {
        if (received > 0) status = TTC_PROTOCOL_ERROR;
        ended = true;
        continue;
      }
      const auto units = static_cast<std::uint64_t>(amounts[i] < 0 ? 0 : amounts[i]);
      const bool matches =
          perUnit == 1 ? received == units : received >= units && received <= units * perUnit;
      if (amounts[i] < 0 || units > asked[i] || !matches || received > space[i] ||
          (ended && units > 0)) {
        status = TTC_PROTOCOL_ERROR;
        break;
      }
      done += static_cast<std::uint32_t>(units);
      bytes += received;
      ended = ended || units < asked[i];
    }
    if (status != TTC_SUCCESS) {
      addError(status);
      break;
    }
    lengthKnown = true;
    lob->keepLength(static_cast<std::uint32_t>(lengthValue));
    more = result != TTC_NO_DATA && !ended && done < amount;
  }
  if (status != TTC_SUCCESS) {
    replaceNewest(this, status, failed);
    m_session->dropLobCursor();
    return status;
  }
  if (length != nullptr) *length = static_cast<std::uint32_t>(lengthValue);
  if (count != nullptr) *count = done;
  m_lobBytes = bytes;
  return TTC_SUCCESS;
}
