// Bind and column values inside the row-data messages of the all-in-one call.
//
// Every value is one counted byte string of the TTC protocol:
//   NULL                          00
//   1 to 253 bytes                the length byte, then the bytes
//   longer, or any long type      FE, chunks of at most 255 bytes behind their length bytes, 00
// followed, in values the server sends, by an sb2 indicator.
//
// Layout of one element of the caller's buffer, by external type:
//   INTEGER (3)                   a signed 32-bit integer; FLOAT (4) a double; both travel as
//                                 NUMBER bytes
//   VARNUM (6)                    a length byte, then the NUMBER bytes
//   VARCHAR (9), VARRAW (15)      a 16-bit length (host byte order), then the bytes
//   LONG types (8, 24, 94, 95)    a 32-bit length (host byte order), then the bytes
//   CLOB, BLOB, BFILE (112-114)   the element is the large-object handle; its locator is the
//                                 value (TTCDescOwner::lobLocator)
//   cursors (102, 116)            the element is the statement that receives a returned cursor
//                                 (TTCDescOwner::receiveCursor)
//   every other type              the value bytes as they are
// An element of a type with a length prefix holds the prefix plus the space for data.
//
// The codec works on the buffers a statement gives it and pushes its failures through the
// statement (the owner). No lock: the statement is used by one thread at a time.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "ttc_bind.h"
#include "ttc_define.h"
#include "ttc_read_buffer.h"
#include "ttc_write_buffer.h"

class TTCValueIo {
 public:
  // The longest value sent without chunks, and the longest chunk.
  static constexpr std::uint32_t MAX_PLAIN = 253;
  static constexpr std::uint32_t MAX_CHUNK = 255;

  // `owner` must be set; either buffer may be null when only the other direction is used.
  TTCValueIo(TTCNetWriteBuffer* write, TTCNetReadBuffer* read, TTCDescOwner* owner)
      : m_write(write), m_read(read), m_owner(owner) {}

  // Writes one value of `type` taken from `element` (the layouts above; `valueLength` is the
  // data length of the types without a prefix). NULL when there is no element or the indicator
  // entry is -1; an empty value of any type is written as 00 too, so that the row never lacks
  // a value. Result 0; -1 after a failed NUMBER conversion (nothing pushed); or the write
  // status, pushed.
  TTCStatus writeBindValue(std::uint8_t type, const void* element, std::uint32_t valueLength,
                           const std::int16_t* indicator);

  // Writes one row-data message (07 and the values) per iteration for the TTCBind objects of
  // `binds` in order, skipping those whose direction is not above 0x10. Element r of each bind
  // is taken at TTCIxd::elementAt. A long bind goes in the short form as type 1 or 23, in its
  // place, when TTCBind::sendsLongAsShort(iterations) says so; otherwise it is held back and
  // written after the other binds of the row, several of them in position order. Result 0, or
  // the status of the first failing value; a bind whose element for a row does not exist
  // pushes -10 and returns it.
  TTCStatus writeBindRows(const NxArray& binds, std::uint32_t iterations);
  // The same with the rows' block plan made by the caller: `blocks` planned from `binds` (its
  // plan or replan true), or null to write every row the general way.
  TTCStatus writeBindRows(const NxArray& binds, std::uint32_t iterations,
                          const TTCBindRows* blocks);

  // Reads one value of `type` from the read buffer into `element` (null: the value is read and
  // dropped), at most `valueLength` bytes of data (for a large object: its locator's size);
  // longer data is dropped and still counted. *returnLength (16 bits, at most 65535) and the
  // element's length prefix (saturated at its width) receive the full length; INTEGER and
  // FLOAT give 4 and 8. *indicator receives the value's sb2 indicator. Out arguments may be
  // null. Result 0; -1426 for a number that does not fit and -5 for malformed NUMBER bytes
  // (longer than 21 included); -1 for the cursor number 0 or an unreadable cursor number; or
  // the read status. Every failure is pushed.
  TTCStatus readColumnValue(std::uint8_t type, void* element, std::uint32_t valueLength,
                            std::uint16_t* returnLength, std::int16_t* indicator);

  // Reads the value of row `row` for a bind or define: the element at desc->elementAt, the
  // space desc->elementSpace(valueLength), the indicator and return length stored at entry
  // `row` of the descriptor's arrays when it has them. No buffer, or no element for that row:
  // -5 pushed, result -1. Otherwise as readColumnValue.
  TTCStatus readElement(TTCIxd* desc, void* buffer, std::uint32_t valueLength, std::uint32_t row);

  // Reads the values of row `row` for the TTCDefine objects of `defines` in order, each
  // planned (TTCDefine::planFetch), as readElement would. A plain value that lies whole in the
  // current packet, indicator included, is decoded there in one step, one bounds check per
  // field; any other value, and any value the step cannot take (a malformed one included), goes
  // through readElement, with the same results and errors.
  TTCStatus readDefinedRow(const NxArray& defines, std::uint32_t row);

 private:
  TTCStatus pushed(TTCStatus status);
  // Writes `length` bytes as pieces of at most 255 bytes behind their length bytes.
  TTCStatus writePieces(const std::uint8_t* data, std::uint32_t length);
  // Reads one piece of `length` bytes (or the cursor number of a cursor value) and stores what
  // fits behind `stored` bytes of `destination`.
  // Stores the `length` NUMBER bytes of a value at `element` of an INTEGER or FLOAT define the
  // way readPiece does; *total receives the converted size. False for a NUMBER that does not
  // convert (nothing stored: the general path reads it again and reports it).
  static bool storeNumber(const TTCDefine& define, std::uint8_t* element, const std::uint8_t* data,
                          std::uint32_t length, std::uint32_t* total);
  // Decodes the value of `define` for row `row` from the packet bytes [at, end) when it lies
  // there whole and is plain: the bytes it took, or 0 (nothing taken, nothing stored).
  static std::uint32_t takePlain(TTCDefine* define, std::uint32_t row, const std::uint8_t* at,
                                 const std::uint8_t* end);
  TTCStatus readPiece(std::uint8_t type, void* element, std::uint8_t length,
                      std::uint8_t* destination, std::uint32_t space, std::uint32_t* stored,
                      std::uint32_t* total);

  TTCNetWriteBuffer* m_write;
  TTCNetReadBuffer* m_read;
  TTCDescOwner* m_owner;
};
