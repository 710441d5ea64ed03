#include "sqli_bind.h"

#include <climits>
#include <cstring>

#include "memory/ram.h"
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
      const std::uint32_t piece =
          value->length - at < SQLI_BLOB_PIECE ? value->length - at : SQLI_BLOB_PIECE;
      w.shortValue(kCodeBlobSection).shortValue(static_cast<std::int32_t>(piece));
      // The piece goes from the value itself, in the write of its head.
      if (w.status == SQLI_SUCCESS) w.status = c.putReference(value->data + at, piece);
      if (piece % 2 != 0) w.byteValue(0);
      at += piece;
    }
    w.shortValue(kCodeBlobSection).shortValue(0);
  }
  if (w.status == SQLI_SUCCESS) w.status = sendPending(c);
  return w.status;
}

// The form of a parameter of type `type` whose description is `d` (the parameter itself when
// there is none): a common form only where the general steps would write the type field as the
// type itself and the value in that form.
SQLIBindPlan::Entry classify(std::uint16_t type, const SQLIColumnInfo& d, bool hasDescription) {
  using Form = SQLIBindPlan::Form;
  const std::uint8_t base = sqliBaseType(type);
  // Without a description, whether a value is a smart large object depends on more than its
  // type: every parameter of a type that may be one is looked at again for each request.
  const bool mayBeSmartLob = hasDescription
                                 ? sqliIsSmartLob(d)
                                 : base == SQLI_BYTE || base == SQLI_TEXT ||
                                       base == SQLI_UDT_VARIABLE || base == SQLI_UDT_FIXED;
  SQLIBindPlan::Entry e{type, Form::GENERAL, mayBeSmartLob};
  if (d.type == SQLI_UDT_VARIABLE || sqliIsSmartLob(d)) return e;
  switch (base) {
    case SQLI_INTEGER:
    case SQLI_SERIAL:
      e.form = Form::INTEGER;
      break;
    case SQLI_DATE:
      e.form = Form::DATE;
      break;
    case SQLI_SMALLINT:
      e.form = Form::SMALLINT;
      break;
    case SQLI_CHAR:
    case SQLI_VARCHAR:
    case SQLI_NCHAR:
    case SQLI_NVARCHAR:
    case SQLI_LVARCHAR:
      e.form = Form::TEXT;
      break;
    case SQLI_FLOAT:
      e.form = Form::FLOAT;
      break;
    case SQLI_SMALLFLOAT:
      e.form = Form::SMALLFLOAT;
      break;
    case SQLI_DECIMAL:
      if (sqliBaseType(d.type) != SQLI_MONEY) e.form = Form::DECIMAL;  // else sent as MONEY
      break;
    case SQLI_DATETIME:
      e.form = Form::DATETIME;
      break;
    default:
      break;
  }
  return e;
}

// The most bytes a parameter of a common form takes, the bytes of a text beyond the first
// kTextInline aside: type, indicator and a DECIMAL's largest value.
constexpr std::uint32_t kMostCommon = 4 + SQLI_DECIMAL_WIRE_SIZE;
constexpr std::uint32_t kTextInline = kMostCommon - 4 - 4 - 1;  // beside type, indicator, length
// Room left after the block for the codes that end the request.
constexpr std::uint32_t kTailRoom = 8;

// Big-endian fields stored as whole words (byte stores would make the compiler reload every
// value they might overwrite).
std::uint8_t* put16(std::uint8_t* out, std::uint32_t v) {
  const std::uint16_t be = __builtin_bswap16(static_cast<std::uint16_t>(v));
  std::memcpy(out, &be, sizeof be);
  return out + 2;
}

std::uint8_t* put32(std::uint8_t* out, std::uint32_t v) {
  const std::uint32_t be = __builtin_bswap32(v);
  std::memcpy(out, &be, sizeof be);
  return out + 4;
}

// Room for `params` parameters of the common forms from the position on, with the tail.
std::uint8_t* reserveFor(SQLICommunication& c, std::int32_t params, std::uint32_t extra = 0) {
  return c.reserve(static_cast<std::uint32_t>(params) * kMostCommon + extra + kTailRoom);
}

// One parameter by the general steps, at the position of `c`.
SQLIStatus writeGeneral(SQLICommunication& c, const Parameter& a, std::int16_t index,
                        bool swapFloats, const std::uint8_t* locators, std::int16_t* blobCount) {
  // A value described as a smart large object goes as its locator: one that is no long value
  // has none.
  if (a.smartLob() && !a.isNull() && !sqliIsLongValueType(a.p.type)) return SQLI_FAILED;
  Writer w{c};
  writeTypeField(w, a);
  if (a.isNull()) {
    w.shortValue(-1).shortValue(0);
    return w.status;
  }
  w.shortValue(*a.p.indicator);
  if (a.p.data == nullptr) return SQLI_FAILED;
  writeValue(w, a, index, swapFloats, locators);
  if (a.inBlobSection()) ++*blobCount;
  return w.status;
}

}  // namespace

SQLIStatus SQLIBindPlan::rebuild(const SQLIDescribeInfo& params,
                                 const SQLIDescribeInfo* described) {
  clear();
  m_entries = static_cast<Entry*>(ramAlloc(static_cast<std::size_t>(params.count) * sizeof(Entry)));
  if (m_entries == nullptr) return SQLI_NO_MEMORY;
  m_count = params.count;
  m_described = described;
  m_describedColumns = described != nullptr ? described->columns : nullptr;
  m_describedCount = described != nullptr ? described->count : 0;
  for (std::int16_t i = 0; i < m_count; ++i) {
    m_entries[i].mayBeSmartLob = false;
    refresh(params, i);
  }
  return SQLI_SUCCESS;
}

// Kept out of the block's loop, which calls it only for a type that changed.
[[gnu::noinline]] SQLIBindPlan::Form SQLIBindPlan::refresh(const SQLIDescribeInfo& params,
                                                           std::int16_t i) {
  const SQLIColumnInfo& p = params.columns[i];
  const bool hasDescription = m_describedColumns != nullptr && m_describedCount > i;
  const Entry e = classify(p.type, hasDescription ? m_describedColumns[i] : p, hasDescription);
  m_smartLobs = static_cast<std::int16_t>(m_smartLobs + (e.mayBeSmartLob ? 1 : 0) -
                                          (m_entries[i].mayBeSmartLob ? 1 : 0));
  m_entries[i] = e;
  return e.form;
}

void SQLIBindPlan::clear() {
  ramFree(m_entries);
  m_entries = nullptr;
  m_count = m_smartLobs = m_describedCount = 0;
  m_described = nullptr;
  m_describedColumns = nullptr;
}

SQLIStatus sqliWriteBindBlock(SQLICommunication& c, const SQLIDescribeInfo* params,
                              const SQLIDescribeInfo* described, bool swapFloats,
                              const std::uint8_t* locators) {
  if (params == nullptr || params->count <= 0 || params->columns == nullptr) return SQLI_SUCCESS;
  SQLIBindPlan plan;
  const SQLIStatus status = plan.update(*params, described);
  return status != SQLI_SUCCESS ? status
                                : sqliWriteBindBlock(c, plan, *params, swapFloats, locators);
}

namespace {

// The slow steps inside the block, kept out of its loop: each commits what the loop wrote so far
// at `out`, writes through the buffer's own writers and makes room again for the parameters
// after `i`. Where the loop goes on; null with *status set when the step failed.

// A parameter of the general steps.
[[gnu::noinline]] std::uint8_t* writeGeneralAt(SQLICommunication& c, std::uint8_t* out,
                                               const SQLIBindPlan& plan,
                                               const SQLIDescribeInfo& params, std::int16_t i,
                                               bool swapFloats, const std::uint8_t* locators,
                                               std::int16_t* blobCount, SQLIStatus* status) {
  c.commit(out);
  *status =
      writeGeneral(c, parameterAt(params, plan.described(), i), i, swapFloats, locators, blobCount);
  if (*status != SQLI_SUCCESS) return nullptr;
  out = reserveFor(c, params.count - i - 1);
  if (out == nullptr) *status = SQLI_NO_MEMORY;
  return out;
}

// A DATETIME without the common form, after its type and indicator.
[[gnu::noinline]] std::uint8_t* writeDateTimeAt(SQLICommunication& c, std::uint8_t* out,
                                                const SQLIDateTime& value, std::int32_t after,
                                                SQLIStatus* status) {
  c.commit(out);
  *status = sqliWriteDateTime(c, value);
  if (*status != SQLI_SUCCESS) return nullptr;
  out = reserveFor(c, after);
  if (out == nullptr) *status = SQLI_NO_MEMORY;
  return out;
}

// Room for a text of n bytes beyond what was made for it, and for the parameters after it.
[[gnu::noinline]] std::uint8_t* roomForText(SQLICommunication& c, std::uint8_t* out,
                                            std::uint32_t n, std::int32_t after,
                                            SQLIStatus* status) {
  c.commit(out);
  out = reserveFor(c, after + 1, n);
  if (out == nullptr) *status = SQLI_NO_MEMORY;
  return out;
}

}  // namespace

SQLIStatus sqliWriteBindBlock(SQLICommunication& c, SQLIBindPlan& plan,
                              const SQLIDescribeInfo& params, bool swapFloats,
                              const std::uint8_t* locators) {
  using Form = SQLIBindPlan::Form;
  const std::int16_t count = params.count;
  const SQLIColumnInfo* const columns = params.columns;
  const SQLIBindPlan::Entry* const entries = plan.entries();
  // The block goes straight into the buffer, with room made once for every parameter of a
  // common form; only a long text or a parameter of the general steps needs more.
  std::uint8_t* out = reserveFor(c, count, 4);
  if (out == nullptr) return SQLI_NO_MEMORY;
  out = put32(out,
              static_cast<std::uint32_t>(SQLI_REQ_BIND) << 16 | static_cast<std::uint16_t>(count));
  std::int16_t blobCount = 0;
  SQLIStatus status = SQLI_SUCCESS;
  for (std::int16_t i = 0; i < count; ++i) {
    const SQLIColumnInfo& p = columns[i];
    const std::uint16_t type = p.type;
    const SQLIBindPlan::Entry entry = entries[i];
    const Form form = type == entry.type ? entry.form : plan.refresh(params, i);
    if (form == Form::GENERAL) {
      out = writeGeneralAt(c, out, plan, params, i, swapFloats, locators, &blobCount, &status);
      if (out == nullptr) return status;
      continue;
    }
    // A common form: the type field is the type; a null (or the type's null form) is the
    // indicator -1 and a zero short.
    const std::int16_t* const indicator = p.indicator;
    const void* const data = p.data;
    const std::uint32_t nullHead = static_cast<std::uint32_t>(type) << 16 | 0xFFFFu;
    if (indicator == nullptr || *indicator == -1) {
      out = put16(put32(out, nullHead), 0);
      continue;
    }
    if (data == nullptr) return SQLI_FAILED;
    const auto head =
        static_cast<std::uint32_t>(type) << 16 | static_cast<std::uint16_t>(*indicator);
    switch (form) {
      case Form::INTEGER:
      case Form::DATE: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        if (v == INT_MIN && form == Form::INTEGER) {
          out = put16(put32(out, nullHead), 0);
          break;
        }
        out = put32(out, head);
        out = put16(out, kIntegerHead);
        out = put32(out, static_cast<std::uint32_t>(v));
        break;
      }
      case Form::SMALLINT: {
        std::int16_t v;
        std::memcpy(&v, data, sizeof v);
        if (v == SHRT_MIN) {
          out = put16(put32(out, nullHead), 0);
          break;
        }
        out = put32(out, head);
        out = put32(
            out, static_cast<std::uint32_t>(kSmallintHead) << 16 | static_cast<std::uint16_t>(v));
        break;
      }
      case Form::TEXT: {
        const std::uint32_t n = textLength(p);
        if (n > 0x7FFF) return SQLI_FAILED;
        if (n > kTextInline) {
          out = roomForText(c, out, n, count - i - 1, &status);
          if (out == nullptr) return status;
        }
        out = put32(out, head);
        out = put32(out, n);  // a zero short, then the length
        std::memcpy(out, data, n);
        out += n;
        if (n % 2 != 0) *out++ = 0;
        break;
      }
      case Form::FLOAT:
      case Form::SMALLFLOAT: {
        const std::uint32_t n = form == Form::FLOAT ? 8 : 4;
        const auto* v = static_cast<const std::uint8_t*>(data);
        out = put32(out, head);
        out = put16(out, 0);
        for (std::uint32_t k = 0; k < n; ++k) out[k] = swapFloats ? v[n - 1 - k] : v[k];
        out += n;
        break;
      }
      case Form::DECIMAL: {
        const std::uint32_t n = sqliEncodeDecimal(out + 4, *static_cast<const SQLIDecimal*>(data));
        if (n == 0) return SQLI_FAILED;
        put32(out, head);
        out += 4 + n;
        break;
      }
      case Form::DATETIME: {
        const auto& v = *static_cast<const SQLIDateTime*>(data);
        out = put32(out, head);
        if (sqliEncodeCommonDateTime(out, v)) {
          out += SQLI_DATETIME_COMMON_SIZE;
          break;
        }
        out = writeDateTimeAt(c, out, v, count - i - 1, &status);
        if (out == nullptr) return status;
        break;
      }
      case Form::GENERAL:
        break;
    }
  }
  c.commit(out);
  if (blobCount == 0) return SQLI_SUCCESS;
  return writeBlobSection(c, params, plan.described(), blobCount);
}
