// Error records and error lists.
//
// An NxError is one diagnostic: message number, native code of the server or the system, a text
// with numbered parameters, error or warning. An NxErrorList holds the records of one owner in
// the order they were posted (both sort flags set: only the owner re-sorts). Two records live in
// static storage for the whole process and are handed out by reference, never put in a list:
// the memory error (number 30190, "Out Of Memory"), which stands in for the last record while a
// list's out-of-memory flag is set, and the dummy error, which swallows whatever is posted to
// it. Both are inert: nothing done through the record functions changes them, so any number of
// threads may use them at once. The framework derives its own record and list classes from
// these two and supplies its own static records through the virtual functions of the list.
//
// Lists are not locked: each thread posts only to its own current list (err.h); a list shared by
// threads is guarded by its owner's lock.
#pragma once

#include <cstdint>

#include "containers/nxlist.h"
#include "text/nxparams.h"
#include "containers/nxsortedarray.h"

// 1 means warning; every other value (0 is the one passed) means error.
enum ErrorType : int { ErrorTypeError = 0, ErrorTypeWarning = 1 };

// The static records.
enum ErrSpecialError : int { ErrMemoryError = 1, ErrDummyError = 2 };

// What a list holds.
enum ErrorsMix : int {
  ErrorsMixEmpty = 0,
  ErrorsMixBoth = 1,     // errors and warnings
  ErrorsMixErrors = 2,   // errors only
  ErrorsMixWarnings = 3  // warnings only
};

// Message number of the memory error.
constexpr std::uint16_t ERR_OUT_OF_MEMORY = 30190;

class DRVUTIL_API NxError : public NxNode {
 public:
  // Bits of the flags.
  static constexpr std::uint32_t Warning = 0x1;
  static constexpr std::uint32_t Static = 0x2;  // static storage: never deleted, never changed
  static constexpr std::uint32_t Memory = 0x4;
  static constexpr std::uint32_t Dummy = 0x8;
  static constexpr std::uint32_t FrameworkBits = 0x30;  // the framework's; cleared here

  // A record with a copy of `text` (null counts as empty). When the copy cannot be made the text
  // stays empty and is marked failed, so that later parameters are ignored.
  NxError(std::uint16_t number, const char* text, ErrorType type, std::uint16_t secondNumber,
          std::int32_t nativeError);
  // The memory error or the dummy error (see errMemoryError and errDummyError).
  explicit NxError(ErrSpecialError kind);
  NxError(const NxError&) = delete;
  NxError& operator=(const NxError&) = delete;
  ~NxError() override;

  // The text, NUL-terminated; for the memory error the fixed text "Out Of Memory".
  const char* getErrorText() const;
  // Appends to the text; the static records ignore it.
  void appendText(const char* text);
  // Fills the next numbered parameter of the text. The static records ignore it and return
  // themselves. When memory runs out the rest of the chain goes to the dummy error of the calling
  // thread's current list (the static dummy when there is none).
  NxError& operator<<(const char* text);
  NxError& operator<<(std::uint32_t number);
  NxError& operator<<(std::int32_t number);
  NxError& operator<<(const NxSubString& text);

  // Sets (type 1) or clears (any other) the warning flag; the static records ignore it.
  void setType(ErrorType type);
  bool isWarning() const { return (m_flags & Warning) != 0; }
  bool isStatic() const { return (m_flags & Static) != 0; }

  std::int32_t nativeError() const { return m_nativeError; }
  std::uint16_t messageNumber() const { return m_messageNumber; }
  std::uint16_t secondNumber() const { return m_secondNumber; }
  std::uint32_t flags() const { return m_flags; }
  NxParamString& text() { return m_text; }
  const char* state() const { return m_state; }

  // Gives the parameters of a newly appended text the numbers from 1 again.
  void resetParamCount() { m_text.resetParamCount(); }
  // Releases the text (the process detach does this for the static records).
  void releaseText() { m_text.unInitialize(); }

  std::int32_t m_nativeError = 0;
  std::uint16_t m_messageNumber = 0;
  std::uint16_t m_secondNumber = 0;
  NxParamString m_text;
  char m_state[6] = {};  // a five-character SQLSTATE and its NUL; empty here
  std::uint32_t m_flags = 0;

 private:
  template <typename T>
  NxError& fill(T value);
};

// The static records of the utility library.
DRVUTIL_API NxError& errMemoryError();
DRVUTIL_API NxError& errDummyError();

class DRVUTIL_API NxErrorList : public NxSortedArray {
 public:
  // Bits of the list flags.
  static constexpr std::uint32_t KeepAll = 0x1;      // every error stays, not only the first
  static constexpr std::uint32_t OutOfMemory = 0x2;  // the memory error stands in for the last

  // An empty list with room for 16 records (a failed allocation is not reported: the array then
  // grows with the first record).
  NxErrorList(void* owner, bool keepAll);
  // Deletes every record.
  ~NxErrorList() override;

  virtual NxError& getMemoryError();
  virtual NxError& getDummyError();
  // A new record for this list (not yet added); null when memory is exhausted. The base class
  // makes an NxError with the second number 0.
  virtual NxError* allocError(std::uint16_t number, const char* text, ErrorType type,
                              std::uint16_t secondNumber, std::int32_t nativeError);

  // The memory error while the out-of-memory flag is set; else the last record, null when empty.
  NxError* getLastError();
  // While the out-of-memory flag is set: clear it and return the memory error. Otherwise take the
  // last (first) record out of the list and return it, the caller owning it now; null when
  // empty. The cursor goes back to 0.
  NxError* removeLastError();
  NxError* removeFirstError();

  // ErrorsMix of the records (the out-of-memory flag is not counted). Moves the cursor to the end.
  ErrorsMix getErrorsMix();

  // Walking: the first record (cursor 1), then the record at the cursor (cursor + 1); null at the
  // end. getNodeAtPos: the record at `pos` with the cursor behind it, or null (cursor unchanged).
  NxError* getFirstNode();
  NxError* getNextNode();
  NxError* getNodeAtPos(std::uint32_t pos);

  // Appends the texts of all records, in order, separated by `separator`. NxFailure when `out`
  // cannot grow (the texts appended so far stay).
  NxStatus concatErrors(NxString* out, char separator);
  // Marks every record after `pos` a warning.
  void setWarningAfterPos(std::uint32_t pos);
  // Appends the text to the record at `pos` and to every record after it.
  void appendTextStartingAtPos(const char* text, std::uint32_t pos);
  // Moves the last record to `pos` (below the count).
  void moveLastErrorToPos(std::uint32_t pos);

  NxError* errorAt(std::uint32_t index) const { return static_cast<NxError*>(at(index)); }
  void* owner() const { return m_owner; }
  std::uint32_t listFlags() const { return m_listFlags; }
  bool keepAll() const { return (m_listFlags & KeepAll) != 0; }
  bool outOfMemory() const { return (m_listFlags & OutOfMemory) != 0; }
  void setOutOfMemory(bool on) {
    m_listFlags = on ? (m_listFlags | OutOfMemory) : (m_listFlags & ~OutOfMemory);
  }

  void* m_owner;
  std::uint32_t m_listFlags;
  NxErrorList* m_previous = nullptr;  // the thread's current list before this one
  void** m_slotAddress = nullptr;     // the per-thread slot this list was installed in
  std::uint32_t m_cursor = 0;         // index of the record getNextNode returns

 private:
  NxError* removeEnd(bool last);
};
