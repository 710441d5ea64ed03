// The server routines of smart large objects: lookup (101) and call (102) of open, close, create
// and release, with their arguments in the bind-list form and their replies (103).
#include <cstring>

#include "sqli_codes.h"
#include "sqli_error.h"
#include "sqli_lob.h"
#include "sqli_session.h"
#include "sqli_statement.h"

namespace {

// The lookup reply opens with this same code, so lookupRoutine checks against it; a call is
// answered with a code of its own, kCallReply.
constexpr std::int16_t kLookupRequest = 101;
constexpr std::int16_t kCallRequest = 102;
constexpr std::int16_t kCallReply = 103;
constexpr std::int32_t kIntegerHead = 0x0A00;  // the precision short of an INTEGER value

// Chains puts into one request. The first failure stays in `status` and turns every later put into
// a no-op, so a whole chain needs only one check at its end.
struct Writer {
  SQLICommunication& c;
  SQLIStatus status = SQLI_SUCCESS;
  Writer& s16(std::int32_t v) {
    if (status == SQLI_SUCCESS) status = c.putShort(v);
    return *this;
  }
  Writer& s32(std::int32_t v) {
    if (status == SQLI_SUCCESS) status = c.putInt(v);
    return *this;
  }
  Writer& text(const char* v) {
    if (status == SQLI_SUCCESS) status = c.putStringPadded(v);
    return *this;
  }
  Writer& bytes(const void* p, std::uint32_t n) {
    if (status == SQLI_SUCCESS) status = c.putBytes(p, n);
    return *this;
  }
  // An argument of a named extended type (owner empty), not null, with `n` bytes of value.
  Writer& named(const char* name, const void* value, std::uint32_t n) {
    s16(SQLI_SMART_LOB).text("").text(name).s16(0);
    return s16(0).s32(static_cast<std::int32_t>(n)).bytes(value, n);
  }
  // An INTEGER argument, not null.
  Writer& integer(std::int32_t v) { return s16(SQLI_INTEGER).s16(0).s16(kIntegerHead).s32(v); }
};

// The index is the numeric value of a Routine, unchecked, so the table must keep the order of that
// enum's values: a swapped entry would look up one routine and send it another's arguments.
const char* signatureOf(int routine) {
  static const char* const kSignatures[] = {SQLI_LO_OPEN, SQLI_LO_CLOSE, SQLI_LO_CREATE,
                                            SQLI_LO_RELEASE};
  return kSignatures[routine];
}

}  // namespace

// Returns a block built on the first call and kept until the program ends; callers share it and
// must not free it.
const std::uint8_t* sqliDefaultLobCreateParams() {
  struct CreateParams {
    std::uint8_t bytes[SQLI_LO_CREATE_PARAMS_SIZE] = {};
    CreateParams() {
      const std::uint8_t head[] = {0xED, 0xFE, 0xDA, 0xDA};
      // The array starts zeroed, so only the bytes that differ from zero are set from here on.
      std::memcpy(bytes, head, sizeof head);
      bytes[10] = bytes[12] = bytes[24] = 1;
      bytes[20] = bytes[21] = bytes[32] = bytes[33] = 0xFF;
      std::memset(bytes + 36, 0xFF, 4);
      // The last bytes set are 572 to 579, so SQLI_LO_CREATE_PARAMS_SIZE must be at least 580.
      std::memset(bytes + 572, 0xFF, 8);
    }
  };
  static const CreateParams params;
  return params.bytes;
}

// Gets the handle that callRoutine puts into its call request. Failures while the request is built
// go to requestFailed, those from the flush onwards to replyFailed.
SQLIStatus SQLICMDStatement::lookupRoutine(const char* signature, std::int32_t* handle) {
  SQLIStatus status = sqliStartRequest(m_buffer, {kLookupRequest});
  if (status == SQLI_SUCCESS) status = m_buffer.putStringPadded(signature);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(0);
  if (status == SQLI_SUCCESS) status = m_buffer.putShort(SQLI_CODE_END);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  // The reply is the code and the handle, with nothing after them.
  std::int16_t code = 0;
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != kLookupRequest) status = SQLI_FAILED;
  if (status == SQLI_SUCCESS) status = m_buffer.getInt(handle);
  return status == SQLI_SUCCESS ? status : replyFailed(status);
}

// `locator` is read for OPEN and RELEASE only, and `descriptor` for CLOSE only, so callers pass
// nullptr or 0 for the one that doesn't apply. An error is only returned: callRoutine reports it.
SQLIStatus SQLICMDStatement::putRoutineArguments(Routine routine, const std::uint8_t* locator,
                                                 std::int32_t descriptor) {
  static const std::uint8_t kEmptyLocator[SQLI_LOCATOR_SIZE] = {};
  Writer w{m_buffer};
  // Must equal the number of arguments the switch below writes: three for CREATE, two for OPEN,
  // one for CLOSE and RELEASE. It is sent twice, before and after the bind code.
  const std::int16_t count = routine == Routine::CREATE ? 3 : routine == Routine::OPEN ? 2 : 1;
  w.s16(count).s16(0).s16(SQLI_REQ_BIND).s16(count);
  switch (routine) {
    case Routine::OPEN:
      w.named("blob", locator, SQLI_LOCATOR_SIZE).integer(SQLI_LO_READ);
      break;
    case Routine::CLOSE:
      w.integer(descriptor);
      break;
    case Routine::CREATE:
      w.named("ifx_lo_spec", sqliDefaultLobCreateParams(), SQLI_LO_CREATE_PARAMS_SIZE);
      // The locator goes out empty; the new object's locator comes back in the reply.
      w.integer(SQLI_LO_CREATE_FLAGS).named("blob", kEmptyLocator, SQLI_LOCATOR_SIZE);
      break;
    case Routine::RELEASE:
      w.named("blob", locator, SQLI_LOCATOR_SIZE);
      break;
  }
  return w.s16(SQLI_CODE_END).status;
}

// Returns a bare status, which callRoutine passes to replyFailed. Only CREATE fills
// result->locator.
SQLIStatus SQLICMDStatement::readRoutineReply(Routine routine, RoutineResult* result) {
  std::int16_t code = 0;
  SQLIStatus status = m_buffer.getShort(&code);
  // A transaction reply may come first; its 6 bytes are dropped and the next code is taken as the
  // call's.
  if (status == SQLI_SUCCESS && code == SQLI_REPLY_TRANSACTION) {
    status = m_buffer.skip(6);
    if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  }
  if (status != SQLI_SUCCESS) return status;
  if (code != kCallReply) return SQLI_FAILED;
  std::int16_t values = 0;
  status = m_buffer.getShort(&values);
  if (status != SQLI_SUCCESS) return status;
  // CREATE returns a locator and an integer, the others just an integer. Another count would make
  // the fixed skips below land on the wrong bytes.
  if (values != (routine == Routine::CREATE ? 2 : 1)) return SQLI_FAILED;
  if (routine == Routine::CREATE) {
    // The locator: its type, three zero shorts and a short, then its length, which must be the
    // locator's.
    std::int32_t length = 0;
    status = m_buffer.skip(10);
    if (status == SQLI_SUCCESS) status = m_buffer.getInt(&length);
    // The read below takes exactly SQLI_LOCATOR_SIZE bytes, so another length would leave the rest
    // of the reply out of step.
    if (status == SQLI_SUCCESS && length != static_cast<std::int32_t>(SQLI_LOCATOR_SIZE))
      return SQLI_FAILED;
    if (status == SQLI_SUCCESS)
      status = m_buffer.getBytesPadded(result->locator, SQLI_LOCATOR_SIZE);
  }
  // The integer result: its type, indicator and precision shorts, then the value.
  if (status == SQLI_SUCCESS) status = m_buffer.skip(6);
  // For OPEN and CREATE this is the descriptor that later reads, writes and the close use.
  if (status == SQLI_SUCCESS) status = m_buffer.getInt(&result->value);
  if (status == SQLI_SUCCESS) status = m_buffer.getShort(&code);
  if (status == SQLI_SUCCESS && code != SQLI_CODE_END) status = SQLI_FAILED;
  return status;
}

// Takes two round trips, since the handle is looked up anew on each call. It leaves begin() and
// end() to its callers, so writeSmartLob can use it in the middle of a larger operation.
SQLIStatus SQLICMDStatement::callRoutine(Routine routine, const std::uint8_t* locator,
                                         std::int32_t descriptor, RoutineResult* result) {
  std::int32_t handle = 0;
  SQLIStatus status = lookupRoutine(signatureOf(static_cast<int>(routine)), &handle);
  if (status != SQLI_SUCCESS) return status;
  status = sqliStartRequest(m_buffer, {kCallRequest});
  if (status == SQLI_SUCCESS) status = m_buffer.putInt(handle);
  if (status == SQLI_SUCCESS) status = putRoutineArguments(routine, locator, descriptor);
  if (status != SQLI_SUCCESS) return requestFailed(status);
  status = m_buffer.flush(true);
  if (status == SQLI_SUCCESS) status = readRoutineReply(routine, result);
  return status == SQLI_SUCCESS ? status : replyFailed(status);
}

// `*lob` is written only once the descriptor has passed its range check (65535 is accepted, 65536
// refused), so a failed open leaves the caller's object as it was.
SQLIStatus SQLICMDStatement::openSmartLob(const std::uint8_t* locator, SQLISmartLob* lob) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  if (locator == nullptr || lob == nullptr) {
    m_errors->add(SQLI_MSG_CANNOT_SEND, 0, 0, this);
    return end(SQLI_FAILED);
  }
  RoutineResult result;
  status = callRoutine(Routine::OPEN, locator, 0, &result);
  if (status != SQLI_SUCCESS) return end(status);
  // A descriptor travels as a short in every later request.
  if (result.value < 0 || result.value > 0xFFFF) return end(refusedReply());
  *lob = SQLISmartLob{};
  lob->descriptor = result.value;
  return end(SQLI_SUCCESS);
}

// Takes the bare descriptor, so a caller's SQLISmartLob still holds the old number afterwards. The
// integer in the reply is read but not used.
SQLIStatus SQLICMDStatement::closeSmartLob(std::int32_t descriptor) {
  SQLIStatus status = begin();
  if (status != SQLI_SUCCESS) return status;
  RoutineResult result;
  return end(callRoutine(Routine::CLOSE, nullptr, descriptor, &result));
}

// Has no begin() or end() of its own because releaseLobParams calls it in a loop. `locator` must
// point to SQLI_LOCATOR_SIZE bytes and isn't checked here; that loop skips the slots that were
// never filled.
SQLIStatus SQLICMDStatement::releaseSmartLob(const std::uint8_t* locator) {
  RoutineResult result;
  return callRoutine(Routine::RELEASE, locator, 0, &result);
}
