// The Oracle type description that binds, defines and described columns share, and the column
// description itself.
//
// TTCIxd carries the type description that travels on the wire in the same shape for all three:
// the type-metadata record that the all-in-one call sends for each bind and define, and the
// column record that the describe reply returns. TTCBind (ttc_bind.h) and TTCDefine
// (ttc_define.h) derive from it with the caller's buffers; TTCDesc, below, with the column's
// name. None of them locks: the owning statement is used by one thread at a time.
#pragma once

#include <cstdint>

#include "containers/nxobject.h"
#include "ttc_error.h"
#include "ttc_status.h"
#include "ttc_write_buffer.h"

// Oracle external type codes.
enum TtcExternalType : std::uint8_t {
  TTC_TYPE_VARCHAR2 = 1,
  TTC_TYPE_NUMBER = 2,
  TTC_TYPE_INTEGER = 3,  // a signed 32-bit integer in the caller's buffer
  TTC_TYPE_FLOAT = 4,    // a double in the caller's buffer
  TTC_TYPE_STRING = 5,
  TTC_TYPE_VARNUM = 6,
  TTC_TYPE_LONG = 8,
  TTC_TYPE_VARCHAR = 9,
  TTC_TYPE_ROWID = 11,
  TTC_TYPE_DATE = 12,
  TTC_TYPE_VARRAW = 15,
  TTC_TYPE_RAW = 23,
  TTC_TYPE_LONG_RAW = 24,
  TTC_TYPE_LONG_VARCHAR = 94,
  TTC_TYPE_LONG_VARRAW = 95,
  TTC_TYPE_CHAR = 96,
  TTC_TYPE_CHARZ = 97,
  TTC_TYPE_CURSOR = 102,
  TTC_TYPE_ROWID_DESC = 104,
  TTC_TYPE_CLOB = 112,
  TTC_TYPE_BLOB = 113,
  TTC_TYPE_BFILE = 114,
  TTC_TYPE_RESULT_CURSOR = 116,
};

// The long types LONG, LONG RAW, LONG VARCHAR and LONG VARRAW.
inline bool ttcIsLongType(std::uint8_t type) {
  return type == TTC_TYPE_LONG || type == TTC_TYPE_LONG_RAW || type == TTC_TYPE_LONG_VARCHAR ||
         type == TTC_TYPE_LONG_VARRAW;
}
// CLOB, BLOB and BFILE: the element is a large-object handle whose locator is the value.
inline bool ttcIsLobType(std::uint8_t type) {
  return type == TTC_TYPE_CLOB || type == TTC_TYPE_BLOB || type == TTC_TYPE_BFILE;
}
// The two cursor types: the element is a statement that receives a returned cursor.
inline bool ttcIsCursorType(std::uint8_t type) {
  return type == TTC_TYPE_CURSOR || type == TTC_TYPE_RESULT_CURSOR;
}
// Bytes of the length prefix in front of an element's data: 1 VARNUM, 2 VARCHAR and VARRAW,
// 4 the long types, 0 the others.
std::uint32_t ttcPrefixSize(std::uint8_t type);

// What the descriptors and the value codec (ttc_values.h) need of the statement that owns them.
// The statement implements it; it is never destroyed through this interface.
class TTCDescOwner {
 public:
  // Pushes a record for `nativeCode` on the session's error stack and returns it. Without a
  // session (or without a handler) nothing is pushed and ttcNoHandlerError() comes back.
  virtual TTCError* addError(TTCStatus nativeCode) = 0;
  // The locator of the large-object handle that a bind or define element of type 112 to 114
  // points at, with its size in *size; null (size 0) when the handle has no locator.
  virtual std::uint8_t* lobLocator(void* element, std::uint32_t* size) = 0;
  // Gives the statement that a cursor element points at the cursor number the server returned,
  // and marks it executed, so that the caller can fetch from it at once.
  virtual void receiveCursor(void* element, std::int16_t cursor) = 0;

 protected:
  ~TTCDescOwner() = default;
};

// The shared record returned by objects that have no error stack to push on (message 10698).
// One per thread, never on a stack, never freed.
TTCError* ttcNoHandlerError();

class TTCIxd : public NxObject {
 public:
  // Longest value of a long type that goes out in the short form (types 1 and 23).
  static constexpr std::int32_t SHORT_LONG_LIMIT = 4000;
  // The maximum length that the long types and a NUMBER sent in place of 3 and 4 carry.
  static constexpr std::int32_t LONG_MAX_LENGTH = 2147483647;
  static constexpr std::int32_t NUMBER_MAX_LENGTH = 22;

  explicit TTCIxd(TTCDescOwner* owner) : owner(owner) {}

  // Pushes through the owner; without one, returns ttcNoHandlerError().
  TTCError* addError(TTCStatus nativeCode);

  // Where element `row` of `buffer` starts: the buffer plus row times the maximum length. The
  // types whose element is an object (large objects, cursors) and the binds of a long type
  // (maximum length 2147483647) hold a single element; for them, and for a missing buffer or
  // a negative maximum length, any row but 0 gives null.
  void* elementAt(void* buffer, std::uint32_t row) const;

  // Room for data in one element: `valueLength`, but never more than the element leaves after
  // its length prefix, so that a value cannot spill into the next element.
  std::uint32_t elementSpace(std::uint32_t valueLength) const;

  // Fields, in the order of the type description.
  TTCDescOwner* owner;                     // not owned
  std::int16_t* indicators = nullptr;      // caller's array, one entry per element, or null
  std::uint16_t* returnLengths = nullptr;  // caller's array, or null
  std::uint16_t* returnCodes = nullptr;    // caller's array, kept and not filled
  std::int32_t maxLength = 0;              // element size and the length sent to the server
  std::int32_t secondLength = 0;           // from the describe reply
  std::int32_t columnFlags = 0;            // from the describe reply
  std::int16_t typeVersion = 0;            // from the describe reply
  std::int16_t charsetId = 0;              // describe reply, or a define's caller; 0 for binds
  std::uint8_t externalType = 0;
  std::uint8_t typeFlags = 1;
  std::uint8_t precision = 0;
  std::uint8_t scale = 0;
  std::uint8_t charsetForm = 0;  // describe reply, or a define's caller; 0 for binds
  std::uint8_t objectFlag = 0;

 protected:
  // The type and length table shared by binds and defines. Precision and scale become 0. An
  // unknown type pushes -1 with "DataType Not support." and returns -1, leaving type and
  // length as they were.
  TTCStatus setTypeFor(bool isDefine, std::uint8_t type, std::int32_t length);

  // The type-metadata record with `type` and `length` in place of the descriptor's own; the
  // write status (the buffer's sticky status when an earlier write failed).
  TTCStatus writeMetadataAs(TTCNetWriteBuffer* w, std::uint8_t type, std::int32_t length) const;
};

// One described select-list column.
class TTCDesc : public TTCIxd {
 public:
  // Longest column name the client accepts from a describe reply.
  static constexpr std::uint32_t MAX_NAME_LENGTH = 4096;

  explicit TTCDesc(TTCDescOwner* owner) : TTCIxd(owner) {}
  TTCDesc(const TTCDesc&) = delete;
  TTCDesc& operator=(const TTCDesc&) = delete;
  // Frees the name.
  ~TTCDesc() override;

  // Replaces the name by a terminated copy of `length` bytes; false (name unchanged) when
  // memory runs out.
  bool setName(const char* text, std::uint32_t length);

  std::uint8_t nullable = 0;  // as the server sends it
  char* name = nullptr;       // owned, NUL-terminated
  std::uint32_t nameLength = 0;
};
