#include "errors/nxerror.h"

#include <cstring>

#include "errors/err.h"
#include "threads/mds.h"

namespace {

constexpr char kMemoryText[] = "Out Of Memory";

}  // namespace

NxError::NxError(std::uint16_t number, const char* text, ErrorType type, std::uint16_t secondNumber,
                 std::int32_t nativeError)
    : m_nativeError(nativeError), m_messageNumber(number), m_secondNumber(secondNumber) {
  if (type == ErrorTypeWarning) m_flags |= Warning;
  m_text.initialize(text);  // on failure the text is empty and marked failed
}

NxError::NxError(ErrSpecialError kind) {
  if (kind == ErrMemoryError) {
    m_messageNumber = ERR_OUT_OF_MEMORY;
    m_flags = Static | Memory;
  } else {
    m_flags = Static | Dummy;
  }
  // The static records carry no text of their own: nothing to allocate, nothing to change.
  m_text.setFailed();
}

NxError::~NxError() = default;

const char* NxError::getErrorText() const {
  if (m_flags & Memory) return kMemoryText;
  return m_text.cText();
}

void NxError::appendText(const char* text) {
  if (isStatic()) return;
  m_text.appendText(text);
}

void NxError::setType(ErrorType type) {
  if (isStatic()) return;
  if (type == ErrorTypeWarning) {
    m_flags |= Warning;
  } else {
    m_flags &= ~Warning;
  }
}

template <typename T>
NxError& NxError::fill(T value) {
  if (isStatic() || m_text.failed()) return *this;
  if (m_text.setParam(value) != NxSuccess) return NxErrorKeeper::getDummyError();
  return *this;
}

NxError& NxError::operator<<(const char* text) { return fill(text); }
NxError& NxError::operator<<(std::uint32_t number) { return fill(number); }
NxError& NxError::operator<<(std::int32_t number) { return fill(number); }
NxError& NxError::operator<<(const NxSubString& text) { return fill<const NxSubString&>(text); }

namespace {

// The static records live for the whole process: built in place on first use and never
// destroyed, so that the process detach (which runs after the C++ exit handlers) and threads
// still running at exit can use them.
NxError& staticRecord(ErrSpecialError kind) {
  alignas(NxError) static unsigned char memoryStorage[sizeof(NxError)];
  alignas(NxError) static unsigned char dummyStorage[sizeof(NxError)];
  static NxError* const memory = new (memoryStorage) NxError(ErrMemoryError);
  static NxError* const dummy = new (dummyStorage) NxError(ErrDummyError);
  return kind == ErrMemoryError ? *memory : *dummy;
}

}  // namespace

NxError& errMemoryError() { return staticRecord(ErrMemoryError); }

NxError& errDummyError() { return staticRecord(ErrDummyError); }

namespace {

// The process detach releases the static records' texts.
void releaseStaticErrorTexts() {
  errMemoryError().releaseText();
  errDummyError().releaseText();
}

[[maybe_unused]] const bool detachHookSet =
    (mdsSetDetachHook(MDS_DETACH_STATIC_ERRORS, &releaseStaticErrorTexts), true);

}  // namespace

NxErrorList::NxErrorList(void* owner, bool keepAll)
    : m_owner(owner), m_listFlags(keepAll ? KeepAll : 0) {
  // No room is made before the first record: most handles never get one, and the first grows
  // the array to the 16 slots of an array's first step.
  setSortFlags(SortDeferred | AppendOnly);
}

NxErrorList::~NxErrorList() {
  setOutOfMemory(false);
  deleteContents();
}

NxError& NxErrorList::getMemoryError() { return errMemoryError(); }

NxError& NxErrorList::getDummyError() { return errDummyError(); }

NxError* NxErrorList::allocError(std::uint16_t number, const char* text, ErrorType type,
                                 std::uint16_t, std::int32_t nativeError) {
  return new NxError(number, text, type, 0, nativeError);
}

NxError* NxErrorList::getLastError() {
  if (outOfMemory()) return &getMemoryError();
  return m_count == 0 ? nullptr : errorAt(m_count - 1);
}

NxError* NxErrorList::removeEnd(bool last) {
  m_cursor = 0;
  if (outOfMemory()) {
    setOutOfMemory(false);
    return &getMemoryError();
  }
  if (m_count == 0) return nullptr;
  std::uint32_t index = last ? m_count - 1 : 0;
  NxError* record = errorAt(index);
  removeAtIndex(index);
  return record;
}

NxError* NxErrorList::removeLastError() { return removeEnd(true); }

NxError* NxErrorList::removeFirstError() { return removeEnd(false); }

ErrorsMix NxErrorList::getErrorsMix() {
  if (m_count == 0) return ErrorsMixEmpty;
  bool errors = false;
  bool warnings = false;
  for (NxError* record = getFirstNode(); record != nullptr; record = getNextNode()) {
    (record->isWarning() ? warnings : errors) = true;
  }
  if (errors && warnings) return ErrorsMixBoth;
  return errors ? ErrorsMixErrors : ErrorsMixWarnings;
}

NxError* NxErrorList::getFirstNode() {
  if (m_count == 0) return nullptr;
  m_cursor = 1;
  return errorAt(0);
}

NxError* NxErrorList::getNextNode() {
  if (m_cursor >= m_count) return nullptr;
  return errorAt(m_cursor++);
}

NxError* NxErrorList::getNodeAtPos(std::uint32_t pos) {
  if (pos >= m_count) return nullptr;
  m_cursor = pos + 1;
  return errorAt(pos);
}

NxStatus NxErrorList::concatErrors(NxString* out, char separator) {
  for (std::uint32_t i = 0; i < m_count; ++i) {
    if (i > 0 && out->concat(separator) != NxSuccess) return NxFailure;
    if (out->concat(errorAt(i)->getErrorText()) != NxSuccess) return NxFailure;
  }
  return NxSuccess;
}

void NxErrorList::setWarningAfterPos(std::uint32_t pos) {
  for (std::uint64_t i = std::uint64_t{pos} + 1; i < m_count; ++i) {
    errorAt(static_cast<std::uint32_t>(i))->setType(ErrorTypeWarning);
  }
}

void NxErrorList::appendTextStartingAtPos(const char* text, std::uint32_t pos) {
  for (std::uint32_t i = pos; i < m_count; ++i) errorAt(i)->appendText(text);
}

void NxErrorList::moveLastErrorToPos(std::uint32_t pos) {
  if (m_count == 0 || pos >= m_count) return;
  NxError* record = errorAt(m_count - 1);
  removeAtIndex(m_count - 1);
  addAtIndex(record, pos);  // cannot fail: the slot just freed is still there
}
