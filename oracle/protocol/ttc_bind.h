// The descriptor of one bind position of a statement: the caller's value buffer in the layout of
// its external type (ttc_values.h), the value length and the direction the server gave it.
#pragma once

#include <cstdint>

#include "containers/nxarray.h"
#include "ttc_desc.h"
#include "ttc_write_buffer.h"

class TTCBind : public TTCIxd {
 public:
  // Direction bits: the server returns a value, the server expects one.
  static constexpr std::uint8_t DIRECTION_OUT = 0x10;
  static constexpr std::uint8_t DIRECTION_IN = 0x20;

  explicit TTCBind(TTCDescOwner* owner) : TTCIxd(owner) {}

  // Sets the external type and the maximum length that goes with it (the length given for the
  // text and raw types; 22 NUMBER and VARNUM; 4 INTEGER; 8 FLOAT; 2147483647 the long types;
  // 18 ROWID, and 104 becomes ROWID; 7 DATE; 1 the cursors; 86 the large objects). Precision
  // and scale become 0. Another type pushes -1 with "DataType Not support." and returns -1.
  TTCStatus setType(std::uint8_t type, std::int32_t length) {
    return setTypeFor(false, type, length);
  }

  // Whether a bind of a long type goes out as VARCHAR2 (8, 94) or RAW (24, 95) with at most
  // 4000 bytes: when its value length is at most 4000, or when the first `rows` indicator
  // entries are all -1. Decided once for all rows of an execution, so that the metadata and
  // every row agree. False for the other types.
  bool sendsLongAsShort(std::uint32_t rows) const;

  // The type and maximum length the metadata record announces: INTEGER and FLOAT go as VARNUM
  // of 22 bytes, a long bind in the short form as type 1 or 23 of 4000 bytes, every other bind
  // as itself.
  void wireType(std::uint32_t rows, std::uint8_t* type, std::int32_t* length) const {
    *type = externalType;
    *length = maxLength;
    if (externalType == TTC_TYPE_INTEGER || externalType == TTC_TYPE_FLOAT) {
      *type = TTC_TYPE_VARNUM;
      *length = NUMBER_MAX_LENGTH;
    } else if (ttcIsLongType(externalType) && sendsLongAsShort(rows)) {
      const bool text = externalType == TTC_TYPE_LONG || externalType == TTC_TYPE_LONG_VARCHAR;
      *type = text ? TTC_TYPE_VARCHAR2 : TTC_TYPE_RAW;
      *length = SHORT_LONG_LIMIT;
    }
  }

  // Writes the type-metadata record for an execution of `rows` rows; the write status.
  TTCStatus writeMetadata(TTCNetWriteBuffer* w, std::uint32_t rows) const;

  // The fields of the metadata record of an execution of `rows` rows, as writeMetadata writes
  // them: two shapes that compare equal make the same record.
  struct Shape {
    std::int32_t length = 0;
    std::int32_t secondLength = 0;
    std::int32_t columnFlags = 0;
    std::int16_t typeVersion = 0;
    std::int16_t charsetId = 0;
    std::uint8_t type = 0;
    std::uint8_t typeFlags = 0;
    std::uint8_t precision = 0;
    std::uint8_t scale = 0;
    std::uint8_t charsetForm = 0;
    std::uint8_t objectFlag = 0;
    bool operator==(const Shape&) const = default;
  };
  Shape shape(std::uint32_t rows) const {
    Shape s;
    wireType(rows, &s.type, &s.length);
    s.secondLength = secondLength;
    s.columnFlags = columnFlags;
    s.typeVersion = typeVersion;
    s.charsetId = charsetId;
    s.typeFlags = typeFlags;
    s.precision = precision;
    s.scale = scale;
    s.charsetForm = charsetForm;
    s.objectFlag = objectFlag;
    return s;
  }
  // The shape the server was last sent for this position (TTCStatement says whether it holds).
  Shape sentShape;

  // `longOutSpace` before the caller gives one: a returned long value takes the value length.
  static constexpr std::uint32_t OUT_SPACE_UNSET = 0xFFFFFFFF;

  // The bytes a value the server returns for this bind may fill in its element: the element's
  // room after its length prefix for the types of a fixed element size, `longOutSpace` (unless
  // unset, else the value length) for the long types, the value length (the locator's or the
  // cursor's size) for the others.
  std::uint32_t outSpace() const;

  void* valueBuffer = nullptr;    // the caller's, not owned
  std::uint32_t valueLength = 0;  // data length of a single value; space of one element when read
  // Room for a returned long value behind its count; every bindByPos unsets it.
  std::uint32_t longOutSpace = OUT_SPACE_UNSET;
  std::uint8_t direction = DIRECTION_IN;
};

// The row-data messages of an execution written in blocks: a row whose values all have a plain
// form (INTEGER and FLOAT as NUMBER, VARNUM, the 16-bit-prefixed types, the fixed-length byte
// types; at most 253 bytes each) and that fits the current packet is stored there in one step,
// with the bytes TTCValueIo::writeBindValue writes for each of its values.
class TTCBindRows {
 public:
  // Plans the binds of `binds` that go in (direction above 0x10): false when one of them has no
  // plain form (a long, large-object or cursor type, a fixed length above 253) or there are
  // more than MAX_BINDS, and then no row is written in blocks.
  bool plan(const NxArray& binds);
  // The same answer as plan() for the binds last planned when, since then, nothing but their
  // values and value lengths changed (same binds, types, maximum lengths and directions): the
  // fixed lengths are measured again.
  // Inline: an execution of one row calls it once.
  bool replan() {
    if (!m_planned) return false;
    std::uint32_t bound = m_fixedBound;
    for (const TTCBind* const* at = m_fixed; at != m_fixed + m_fixedCount; ++at) {
      const std::uint32_t length = (*at)->valueLength;
      if (length > MAX_PLAIN) return false;
      bound += length;
    }
    m_rowBound = bound;
    return true;
  }
  // Writes the row-data message of row `row` as one block: false, with nothing written, when
  // it does not fit the current packet, when a value turns out not to be plain (longer than
  // 253 bytes, no element for the row) or a number does not convert. The caller then writes
  // the row the general way, which reports what went wrong.
  bool writeRow(TTCNetWriteBuffer* w, std::uint32_t row) const;

  static constexpr std::uint32_t MAX_BINDS = 64;
  // The longest value sent without chunks.
  static constexpr std::uint32_t MAX_PLAIN = 253;

 private:
  enum class Form : std::uint8_t { Integer, Float, Varnum, Prefixed, Fixed };
  struct Planned {
    const TTCBind* bind;
    Form form;
  };
  Planned m_binds[MAX_BINDS];  // the first m_count are planned
  std::uint32_t m_count = 0;
  const TTCBind* m_fixed[MAX_BINDS];  // the first m_fixedCount: those of a fixed length
  std::uint32_t m_fixedCount = 0;
  bool m_planned = false;          // every bind that goes in has a plain form
  std::uint32_t m_fixedBound = 0;  // m_rowBound without the fixed lengths' data bytes
  std::uint32_t m_rowBound = 0;    // the most bytes a row-data message takes
};
