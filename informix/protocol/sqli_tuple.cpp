/*
 * Turns one row of raw reply bytes into the caller's column buffers and null indicators.
 * sqliDecodeTuple walks the columns in order with a cursor, works out the room and slot of each
 * value, and hands them to decodeValue, which switches on the base type, stores the value and
 * reports its width. That width moves the cursor, so one wrong width would shift all later
 * columns. The first failure ends the walk, and columns already stored stay stored.
 */
#include "sqli_tuple.h"

#include <climits>
#include <cstring>

#include "sqli_values.h"

namespace {

// In the forms that carry a length, the last two of these five bytes hold it.
constexpr std::uint32_t kExtendedHead = 5;  // flag byte and four bytes before an extended value
constexpr std::uint8_t kExtendedNull = 1;
constexpr std::uint32_t kSmartLobWidth = kExtendedHead + SQLI_LOCATOR_SIZE;

// Wire integers are big-endian: bytes 01 2C give 300.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  // The widening comes before the shift, as a first byte of 0x80 or more would otherwise reach the
  // sign bit of an int.
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

void storeText(const SQLIColumnInfo& c, const std::uint8_t* text, std::uint32_t n) {
  // Zero is ruled out here, so that dataSize - 1 below cannot wrap.
  if (c.data == nullptr || c.dataSize == 0) return;
  // The cut is not reported: with dataSize 10, a text of 25 bytes stores 9 and a NUL, and the
  // column still succeeds.
  if (n > c.dataSize - 1) n = c.dataSize - 1;
  auto* out = static_cast<char*>(c.data);
  if (n > 0) std::memcpy(out, text, n);
  out[n] = '\0';
}

// Stores a fixed form; false when the buffer is too small for it.
bool storeFixed(const SQLIColumnInfo& c, const void* value, std::uint32_t size) {
  // A missing buffer counts as success, so the column's null state is still reported and the walk
  // goes on.
  if (c.data == nullptr) return true;
  if (c.dataSize < size) return false;
  std::memcpy(c.data, value, size);
  return true;
}

// Floating-point bytes in the client's order.
void floatBytes(const std::uint8_t* p, std::uint32_t n, bool swap, std::uint8_t* out) {
  for (std::uint32_t i = 0; i < n; ++i) out[i] = swap ? p[n - 1 - i] : p[i];
}

enum class Head { Malformed, Null, Value };

// The outcome of one column. `width` starts as the slot width; extended values replace it with
// what their framing says.
struct Decoded {
  bool ok = true;
  bool isNull = false;
  bool setIndicator = true;
  std::uint32_t width = 0;  // bytes the value took in the tuple
};

// The flag byte that leads an extended value: a null takes only its five bytes.
Head extendedHead(const std::uint8_t* p, std::uint32_t room, Decoded& r) {
  if (room < kExtendedHead) return Head::Malformed;
  if (p[0] != kExtendedNull) return Head::Value;
  r.isNull = true;
  r.width = kExtendedHead;
  return Head::Null;
}

// Extended values whose framing tells their width, whatever room their slot leaves.
bool framedWidth(const SQLIColumnInfo& c) {
  // For these types a slot larger than the remaining room is no error, since a null or short value
  // takes fewer bytes than its declared slot.
  const std::uint8_t base = sqliBaseType(c.type);
  return base == SQLI_UDT_VARIABLE || base == SQLI_LVARCHAR || base == SQLI_BOOLEAN ||
         (base == SQLI_UDT_FIXED && sqliIsSmartLob(c));
}

// Decodes one value at p, with `room` tuple bytes from p on and the slot width w (at most room
// for a value whose slot gives its width).
Decoded decodeValue(const SQLIColumnInfo& c, const std::uint8_t* p, std::uint32_t room,
                    std::uint32_t w, bool swapFloats) {
  Decoded r;
  r.width = w;
  // A fixed form of `size` bytes must fit its slot.
  auto fits = [&](std::uint32_t size) { return size <= w; };
  switch (sqliBaseType(c.type)) {
    case SQLI_CHAR:
    case SQLI_NCHAR:
      // A null is a first byte of 0 or an empty slot; the buffer then receives an empty text.
      r.isNull = w == 0 || p[0] == 0;
      storeText(c, p, w);
      return r;
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR: {
      if (w == 0 || 1u + p[0] > w) break;
      const std::uint8_t m = p[0];
      // Null is a text of one zero byte, while length 0 is an empty text. In both cases the whole
      // slot is consumed: a length of 5 in a slot of 21 advances the cursor by 21.
      r.isNull = m == 1 && p[1] == 0;
      storeText(c, p + 1, m);
      return r;
    }
    case SQLI_UDT_VARIABLE:
    case SQLI_LVARCHAR: {
      const Head head = extendedHead(p, room, r);
      if (head != Head::Value) {
        r.ok = head == Head::Null;
        return r;
      }
      const std::uint32_t m = be16(p + 3);
      // Checked against the room, not the slot. A length of 300 needs 305 bytes and moves the
      // cursor by 305.
      if (m > 0x7FFF || kExtendedHead + m > room) break;
      storeText(c, p + kExtendedHead, m);
      r.width = kExtendedHead + m;
      return r;
    }
    case SQLI_UDT_FIXED:
      if (sqliIsSmartLob(c)) {
        const Head head = extendedHead(p, room, r);
        if (head != Head::Value) {
          r.ok = head == Head::Null;
          return r;
        }
        if (room < kSmartLobWidth || w < kExtendedHead) break;
        // A slot narrower than the full form limits the copy, not the advance: a slot of 45 copies
        // 40 locator bytes, yet the cursor moves by 77.
        const std::uint32_t n = (w < kSmartLobWidth ? w : kSmartLobWidth) - kExtendedHead;
        if (c.data != nullptr) {
          if (c.dataSize < n) break;
          std::memcpy(c.data, p + kExtendedHead, n);
        }
        r.width = kSmartLobWidth;
        return r;
      }
      // Other fixed opaque values are copied raw and cut to the buffer rather than refused. Their
      // indicator is left as the caller had it.
      if (c.data != nullptr && w > 0 && c.dataSize > 0)
        std::memcpy(c.data, p, w < c.dataSize ? w : c.dataSize);
      r.setIndicator = false;
      return r;
    case SQLI_BOOLEAN: {
      const Head head = extendedHead(p, room, r);
      if (head != Head::Value) {
        r.ok = head == Head::Null;
        return r;
      }
      if (room < kExtendedHead + 1) break;
      const std::uint8_t value = p[kExtendedHead] != 0 ? 1 : 0;
      if (!storeFixed(c, &value, 1)) break;
      r.width = kExtendedHead + 1;
      return r;
    }
    case SQLI_SMALLINT: {
      if (!fits(2)) break;
      const auto v = static_cast<std::int16_t>(be16(p));
      // The smallest value stands for null and is still stored in the buffer.
      r.isNull = v == SHRT_MIN;
      if (!storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_INTEGER:
    case SQLI_SERIAL:
    case SQLI_DATE: {
      if (!fits(4)) break;
      const auto v = static_cast<std::int32_t>(be32(p));
      r.isNull = v == INT_MIN;
      if (!storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_INT8:
    case SQLI_SERIAL8: {
      // Ten wire bytes: the sign, then the low word, then the high word. 00 01, 00 00 00 05, 00 00
      // 00 00 is +5.
      if (!fits(10)) break;
      SQLIInt8 v;
      // Clears the padding too, because the whole structure is copied out.
      std::memset(&v, 0, sizeof v);
      v.low = be32(p + 2);
      v.high = be32(p + 6);
      v.sign = static_cast<std::int16_t>(be16(p));
      r.isNull = v.sign == 0;
      if (!storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_FLOAT: {
      if (!fits(8)) break;
      std::uint8_t bytes[8];
      floatBytes(p, 8, swapFloats, bytes);
      static const std::uint8_t kNull[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
      // Tested on the wire bytes; all ones read the same in either byte order.
      r.isNull = std::memcmp(p, kNull, 8) == 0;
      if (!storeFixed(c, bytes, 8)) break;
      return r;
    }
    case SQLI_SMALLFLOAT: {
      if (!fits(4)) break;
      std::uint8_t bytes[4];
      floatBytes(p, 4, swapFloats, bytes);
      r.isNull = be32(p) == 0xFFFFFFFFu;
      if (!storeFixed(c, bytes, 4)) break;
      return r;
    }
    case SQLI_DECIMAL:
    case SQLI_MONEY: {
      SQLIDecimal v;
      if (w == 0 || sqliDecodeDecimal(p, w, &v, &r.isNull) != SQLI_SUCCESS) break;
      // A null leaves `v` unfilled, so nothing is copied and the buffer keeps its old content.
      if (!r.isNull && !storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_DATETIME: {
      SQLIDateTime v;
      if (w == 0 || sqliDecodeDateTime(p, w, &v, &r.isNull) != SQLI_SUCCESS) break;
      if (!r.isNull && !storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_INTERVAL: {
      SQLIInterval v;
      if (w == 0) break;
      // The wire bytes do not name the leading field, so the column's length is passed as the
      // qualifier.
      if (sqliDecodeInterval(p, w, static_cast<std::uint16_t>(c.length), &v, &r.isNull) !=
          SQLI_SUCCESS)
        break;
      if (!r.isNull && !storeFixed(c, &v, sizeof v)) break;
      return r;
    }
    case SQLI_BYTE:
    case SQLI_TEXT: {
      if (!fits(SQLI_BLOB_NULL_OFFSET + 2)) break;
      const std::uint16_t flags = be16(p + SQLI_BLOB_NULL_OFFSET);
      r.isNull = (flags & 1) != 0;
      if (c.data != nullptr) {
        // The full 56 bytes are required even when the slot is shorter and fewer are copied.
        if (c.dataSize < SQLI_BLOB_DESCRIPTOR_SIZE) break;
        const std::uint32_t n = w < SQLI_BLOB_DESCRIPTOR_SIZE ? w : SQLI_BLOB_DESCRIPTOR_SIZE;
        auto* out = static_cast<std::uint8_t*>(c.data);
        std::memcpy(out, p, n);
        std::memcpy(out + SQLI_BLOB_NULL_OFFSET, &flags, 2);  // in the client's order
      }
      return r;
    }
    default:
      break;
  }
  // Every `break` in the switch ends here, as does an unknown type.
  r.ok = false;
  return r;
}

}  // namespace

SQLIStatus sqliDecodeTuple(const std::uint8_t* tuple, std::uint32_t length,
                           const SQLIDescribeInfo& columns, bool swapFloats) {
  std::uint32_t cursor = 0;
  for (std::int16_t i = 0; i < columns.count; ++i) {
    const SQLIColumnInfo& c = columns.columns[i];
    // Cannot wrap: each width is checked against the room before the cursor moves, so the cursor
    // never passes `length`.
    const std::uint32_t room = length - cursor;
    // A value's slot ends where the next column starts; the last one's with the tuple. A slot
    // that gives its value's width must lie within the tuple.
    std::uint32_t w = room;
    if (i + 1 < columns.count) {
      // Only the difference between positions counts, since earlier variable-width values may have
      // moved the cursor off the declared positions. Positions 0, 4 and 14 in a tuple of 20 give
      // slots of 4 and 10, and the last column takes the remaining 6.
      const std::int64_t slot =
          static_cast<std::int64_t>(columns.columns[i + 1].position) - c.position;
      if (slot < 0 || (slot > room && !framedWidth(c))) return SQLI_FAILED;
      if (slot < room) w = static_cast<std::uint32_t>(slot);
    }
    const Decoded d = decodeValue(c, tuple + cursor, room, w, swapFloats);
    if (!d.ok || d.width > room) return SQLI_FAILED;
    // Reached only after a successful decode, so a failing column's indicator stays unchanged.
    if (d.setIndicator && c.indicator != nullptr) *c.indicator = d.isNull ? -1 : 0;
    cursor += d.width;
  }
  return SQLI_SUCCESS;
}
