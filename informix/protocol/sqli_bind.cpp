#include "sqli_bind.h"

#include <climits>
#include <cstring>

#include "sqli_codes.h"
#include "sqli_values.h"

namespace {

constexpr std::int16_t kCodeBlobSection = 39;
constexpr std::int16_t kCodeBlobValues = 41;

// Binary shorts that stand where a type's value needs no length: precision and scale of the
// integral types.
constexpr std::int32_t kSmallintHead = 0x0500;
constexpr std::int32_t kIntegerHead = 0x0A00;
constexpr std::int32_t kInt8Head = 0x1300;

// Chained status: each step runs only while the ones before succeeded.
struct Writer {
  SQLICommunication& c;
  SQLIStatus status = SQLI_SUCCESS;
  Writer& shortValue(std::int32_t v) {
    if (status == SQLI_SUCCESS) status = c.putShort(v);
    return *this;
  }
  Writer& intValue(std::int32_t v) {
    if (status == SQLI_SUCCESS) status = c.putInt(v);
    return *this;
  }
  Writer& byteValue(std::uint8_t v) {
    if (status == SQLI_SUCCESS) status = c.putByte(v);
    return *this;
  }
  Writer& bytes(const void* p, std::uint32_t n) {
    if (status == SQLI_SUCCESS) status = c.putBytes(p, n);
    return *this;
  }
  Writer& padded(const char* s) {
    if (status == SQLI_SUCCESS) status = c.putStringPadded(s);
    return *this;
  }
};

struct Parameter {
  const SQLIColumnInfo& p;  // the parameter
  const SQLIColumnInfo& d;  // its description (the parameter itself when there is none)
  bool smartLob() const { return sqliIsSmartLob(d); }
  bool isNull() const { return p.indicator == nullptr || *p.indicator == -1; }
  // A BYTE or TEXT value of the section that follows the block.
  bool inBlobSection() const {
    const std::uint8_t base = sqliBaseType(p.type);
    return !isNull() && (base == SQLI_BYTE || base == SQLI_TEXT) && !smartLob();
  }
};

Parameter parameterAt(const SQLIDescribeInfo& params, const SQLIDescribeInfo* described,
                      std::int16_t i) {
  const SQLIColumnInfo& p = params.columns[i];
  const bool hasDescription =
      described != nullptr && described->columns != nullptr && described->count > i;
  return {p, hasDescription ? described->columns[i] : p};
}

void writeTypeField(Writer& w, const Parameter& a) {
  const std::uint8_t base = sqliBaseType(a.p.type);
  if (base == SQLI_BOOLEAN) {
    w.shortValue(SQLI_BOOLEAN).padded("informix").padded("boolean");
  } else if (a.smartLob()) {
    w.shortValue(SQLI_SMART_LOB).padded("informix");
    w.padded(sqliEffectiveExtendedId(a.d) == SQLI_XID_BLOB ? "blob" : "clob");
  } else if (base == SQLI_DECIMAL && sqliBaseType(a.d.type) == SQLI_MONEY) {
    w.shortValue(SQLI_MONEY);
  } else if (a.d.type == SQLI_UDT_VARIABLE) {
    w.shortValue(SQLI_LVARCHAR).padded("informix").padded("lvarchar");
  } else {
    w.shortValue(a.p.type);
  }
}

// The text of a character parameter: up to its NUL, within its buffer.
std::uint32_t textLength(const SQLIColumnInfo& p) {
  const char* text = static_cast<const char*>(p.data);
  return static_cast<std::uint32_t>(p.dataSize > 0 ? strnlen(text, p.dataSize) : std::strlen(text));
}

// The null form of a type replaces the indicator just written.
void writeAsNull(Writer& w) {
  if (w.status != SQLI_SUCCESS) return;
  w.c.setPosition(w.c.position() - 2);
  w.shortValue(-1).shortValue(0);
}

void writeValue(Writer& w, const Parameter& a, std::int16_t index, bool swapFloats,
                const std::uint8_t* locators) {
  const void* data = a.p.data;
  switch (sqliBaseType(a.p.type)) {
    case SQLI_CHAR:
    case SQLI_VARCHAR:
    case SQLI_NCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR: {
      const std::uint32_t n = textLength(a.p);
      if (a.d.type == SQLI_UDT_VARIABLE) {
        w.shortValue(0).intValue(static_cast<std::int32_t>(n)).bytes(data, n);
        if (n % 2 != 0) w.byteValue(0);
        return;
      }
      if (n > 0x7FFF) {
        w.status = SQLI_FAILED;
        return;
      }
      w.shortValue(0).shortValue(static_cast<std::int32_t>(n)).bytes(data, n);
      if (n % 2 != 0) w.byteValue(0);
      return;
    }
    case SQLI_SMALLINT: {
      std::int16_t v;
      std::memcpy(&v, data, sizeof v);
      if (v == SHRT_MIN) return writeAsNull(w);
      w.shortValue(kSmallintHead).shortValue(v);
      return;
    }
    case SQLI_INTEGER:
    case SQLI_SERIAL:
    case SQLI_DATE: {
      std::int32_t v;
      std::memcpy(&v, data, sizeof v);
      if (v == INT_MIN && sqliBaseType(a.p.type) != SQLI_DATE) return writeAsNull(w);
      w.shortValue(kIntegerHead).intValue(v);
      return;
    }
    case SQLI_INT8:
    case SQLI_SERIAL8: {
      SQLIInt8 v;
      std::memcpy(&v, data, sizeof v);
      if (v.low == 0 && v.high == 128) return writeAsNull(w);
      w.shortValue(kInt8Head).shortValue(v.sign);
      w.intValue(static_cast<std::int32_t>(v.low)).intValue(static_cast<std::int32_t>(v.high));
      return;
    }
    case SQLI_FLOAT:
    case SQLI_SMALLFLOAT: {
      const std::uint32_t n = sqliBaseType(a.p.type) == SQLI_FLOAT ? 8 : 4;
      std::uint8_t bytes[8];
      const auto* p = static_cast<const std::uint8_t*>(data);
      for (std::uint32_t i = 0; i < n; ++i) bytes[i] = swapFloats ? p[n - 1 - i] : p[i];
      w.shortValue(0).bytes(bytes, n);
      return;
    }
    case SQLI_DECIMAL:
    case SQLI_MONEY:
      if (w.status == SQLI_SUCCESS)
        w.status = sqliWriteDecimal(w.c, *static_cast<const SQLIDecimal*>(data));
      return;
    case SQLI_DATETIME:
      if (w.status == SQLI_SUCCESS)
        w.status = sqliWriteDateTime(w.c, *static_cast<const SQLIDateTime*>(data));
      return;
    case SQLI_INTERVAL:
      if (w.status == SQLI_SUCCESS)
        w.status = sqliWriteInterval(w.c, *static_cast<const SQLIInterval*>(data));
      return;
    case SQLI_BYTE:
    case SQLI_TEXT:
    case SQLI_UDT_FIXED:
      if (a.smartLob()) {
        if (locators == nullptr) {
          w.status = SQLI_FAILED;
          return;
        }
        w.shortValue(0).intValue(SQLI_LOCATOR_SIZE);
        w.bytes(locators + static_cast<std::size_t>(index) * SQLI_LOCATOR_SIZE, SQLI_LOCATOR_SIZE);
        return;
      }
      if (!a.inBlobSection()) {  // a fixed-length extended value that is no large object
        w.status = SQLI_FAILED;
        return;
      }
      {
        static const std::uint8_t kEmptyDescriptor[SQLI_BLOB_DESCRIPTOR_SIZE] = {};
        w.shortValue(0).bytes(kEmptyDescriptor, SQLI_BLOB_DESCRIPTOR_SIZE);
      }
      return;
    case SQLI_BOOLEAN:
      w.shortValue(0).intValue(1).byteValue(*static_cast<const std::uint8_t*>(data)).byteValue(0);
      return;
    default:
      w.status = SQLI_FAILED;
      return;
  }
}

// The common parameters, written without the general form's steps: a type code sent as it
// stands, the indicator, and an INTEGER, SERIAL, DATE, SMALLINT, text, DECIMAL or DATETIME
// value. False, with nothing written, for every other parameter (and for the null forms).
bool writePlain(SQLICommunication& c, const Parameter& a, SQLIStatus* status) {
  if (a.p.data == nullptr || a.d.type == SQLI_UDT_VARIABLE || a.smartLob()) return false;
  const std::uint8_t base = sqliBaseType(a.p.type);
  const auto type = static_cast<std::uint16_t>(a.p.type);
  const auto indicator = static_cast<std::uint16_t>(*a.p.indicator);
  std::uint8_t b[10] = {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type),
                        static_cast<std::uint8_t>(indicator >> 8),
                        static_cast<std::uint8_t>(indicator)};
  switch (base) {
    case SQLI_INTEGER:
    case SQLI_SERIAL:
    case SQLI_DATE: {
      std::int32_t v;
      std::memcpy(&v, a.p.data, sizeof v);
      if (v == INT_MIN && base != SQLI_DATE) return false;
      const auto u = static_cast<std::uint32_t>(v);
      b[4] = kIntegerHead >> 8;
      b[5] = kIntegerHead & 0xFF;
      b[6] = static_cast<std::uint8_t>(u >> 24);
      b[7] = static_cast<std::uint8_t>(u >> 16);
      b[8] = static_cast<std::uint8_t>(u >> 8);
      b[9] = static_cast<std::uint8_t>(u);
      *status = c.putBytes(b, 10);
      return true;
    }
    case SQLI_SMALLINT: {
      std::int16_t v;
      std::memcpy(&v, a.p.data, sizeof v);
      if (v == SHRT_MIN) return false;
      const auto u = static_cast<std::uint16_t>(v);
      b[4] = kSmallintHead >> 8;
      b[5] = kSmallintHead & 0xFF;
      b[6] = static_cast<std::uint8_t>(u >> 8);
      b[7] = static_cast<std::uint8_t>(u);
      *status = c.putBytes(b, 8);
      return true;
    }
    case SQLI_CHAR:
    case SQLI_VARCHAR:
    case SQLI_NCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR: {
      const std::uint32_t n = textLength(a.p);
      if (n > 0x7FFF) return false;
      b[4] = 0;
      b[5] = 0;
      b[6] = static_cast<std::uint8_t>(n >> 8);
      b[7] = static_cast<std::uint8_t>(n);
      *status = c.putBytes(b, 8);
      if (*status == SQLI_SUCCESS && n > 0) *status = c.putBytes(a.p.data, n);
      if (*status == SQLI_SUCCESS && n % 2 != 0) *status = c.putByte(0);
      return true;
    }
    case SQLI_DECIMAL:
      if (sqliBaseType(a.d.type) == SQLI_MONEY) return false;  // sent as MONEY
      *status = c.putBytes(b, 4);
      if (*status == SQLI_SUCCESS)
        *status = sqliWriteDecimal(c, *static_cast<const SQLIDecimal*>(a.p.data));
      return true;
    case SQLI_DATETIME:
      *status = c.putBytes(b, 4);
      if (*status == SQLI_SUCCESS)
        *status = sqliWriteDateTime(c, *static_cast<const SQLIDateTime*>(a.p.data));
      return true;
    default:
      return false;
  }
}

// Sends what the buffer holds, without a reply, and empties it.
SQLIStatus sendPending(SQLICommunication& c) {
  if (c.end() == 0) return SQLI_SUCCESS;
  return c.flush(false);
}

SQLIStatus writeBlobSection(SQLICommunication& c, const SQLIDescribeInfo& params,
                            const SQLIDescribeInfo* described, std::int16_t count) {
  // Every value is checked before the first piece goes out: once part of the request has been
  // sent, a refusal would leave the server waiting for the rest of it.
  for (std::int16_t i = 0; i < params.count; ++i) {
    const Parameter a = parameterAt(params, described, i);
    if (!a.inBlobSection()) continue;
    const auto* value = static_cast<const SQLIBlobValue*>(a.p.data);
    if (value->data == nullptr && value->length > 0) return SQLI_FAILED;
  }
  Writer w{c};
  w.shortValue(kCodeBlobValues).shortValue(count);
  for (std::int16_t i = 0; i < params.count && w.status == SQLI_SUCCESS; ++i) {
    const Parameter a = parameterAt(params, described, i);
    if (!a.inBlobSection()) continue;
    const auto* value = static_cast<const SQLIBlobValue*>(a.p.data);
    for (std::uint32_t at = 0; at < value->length && w.status == SQLI_SUCCESS;) {
      w.status = sendPending(c);
      const std::uint32_t piece =
          value->length - at < SQLI_BLOB_PIECE ? value->length - at : SQLI_BLOB_PIECE;
      w.shortValue(kCodeBlobSection).shortValue(static_cast<std::int32_t>(piece));
      w.bytes(value->data + at, piece);
      if (piece % 2 != 0) w.byteValue(0);
      at += piece;
    }
    w.shortValue(kCodeBlobSection).shortValue(0);
    if (w.status == SQLI_SUCCESS) w.status = sendPending(c);
  }
  return w.status;
}

}  // namespace

SQLIStatus sqliWriteBindBlock(SQLICommunication& c, const SQLIDescribeInfo* params,
                              const SQLIDescribeInfo* described, bool swapFloats,
                              const std::uint8_t* locators) {
  if (params == nullptr || params->count <= 0 || params->columns == nullptr) return SQLI_SUCCESS;
  Writer w{c};
  w.shortValue(SQLI_REQ_BIND).shortValue(params->count);
  std::int16_t blobCount = 0;
  for (std::int16_t i = 0; i < params->count && w.status == SQLI_SUCCESS; ++i) {
    const Parameter a = parameterAt(*params, described, i);
    if (!a.isNull() && writePlain(c, a, &w.status)) continue;
    writeTypeField(w, a);
    if (a.isNull()) {
      w.shortValue(-1).shortValue(0);
      continue;
    }
    w.shortValue(*a.p.indicator);
    if (a.p.data == nullptr) return SQLI_FAILED;
    writeValue(w, a, i, swapFloats, locators);
    if (a.inBlobSection()) ++blobCount;
  }
  if (w.status != SQLI_SUCCESS || blobCount == 0) return w.status;
  return writeBlobSection(c, *params, described, blobCount);
}
