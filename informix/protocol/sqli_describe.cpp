#include "sqli_describe.h"

#include <cstring>

#include "memory/ram.h"
#include "sqli_values.h"

namespace {

// What a value carries in a tuple beyond its described length: a boolean its flag and four
// bytes, a smart large object its flag byte, an lvarchar its longest text and its framing.
constexpr std::int32_t kBooleanExtra = 4;
constexpr std::int32_t kSmartLobExtra = 1;
constexpr std::int32_t kLvarcharExtra = 2054;

// A padded string of the reply in a new block; read and dropped when `keep` is false.
SQLIStatus readOwnedString(SQLICommunication& c, bool keep, char** text, std::int16_t* length) {
  std::int16_t n = 0;
  SQLIStatus status = c.getShort(&n);
  if (status != SQLI_SUCCESS) return status;
  if (n < 0) return SQLI_FAILED;
  *length = n;
  if (!keep) return c.getBytesPadded(nullptr, static_cast<std::uint32_t>(n));
  *text = static_cast<char*>(ramAlloc(static_cast<std::size_t>(n) + 1));
  if (*text == nullptr) return SQLI_NO_MEMORY;
  status = c.getBytesPadded(*text, static_cast<std::uint32_t>(n));
  (*text)[status == SQLI_SUCCESS ? n : 0] = '\0';
  return status;
}

SQLIStatus copyString(const char* text, char** copy) {
  if (text == nullptr) return SQLI_SUCCESS;
  *copy = ramAllocStr(text);
  return *copy != nullptr ? SQLI_SUCCESS : SQLI_NO_MEMORY;
}

// The room the last column's value takes in a tuple slot; -1 for a type without one.
std::int32_t lastSlot(const SQLIColumnInfo& driver) {
  const std::int32_t digits = (driver.length >> 8) & 0xFF;
  switch (sqliBaseType(driver.type)) {
    case SQLI_DECIMAL:
    case SQLI_MONEY: {
      // Ten bytes take eighteen digits; a wider DECIMAL takes its own width.
      const std::int32_t width = (digits + 3) / 2;
      return width > 10 ? width : 10;
    }
    case SQLI_INT8:
    case SQLI_SERIAL8:
      return 10;
    case SQLI_DATETIME:
    case SQLI_INTERVAL: {
      const std::int32_t width = 1 + (digits + 1) / 2;
      return width > 12 ? width : 12;
    }
    case SQLI_BYTE:
    case SQLI_TEXT:
      return static_cast<std::int32_t>(SQLI_BLOB_DESCRIPTOR_SIZE);
    case SQLI_UDT_FIXED:
      return sqliIsSmartLob(driver) ? 76 : driver.length;
    case SQLI_BOOLEAN:
      return 6;
    case SQLI_CHAR:
    case SQLI_SMALLINT:
    case SQLI_INTEGER:
    case SQLI_FLOAT:
    case SQLI_SMALLFLOAT:
    case SQLI_SERIAL:
    case SQLI_DATE:
    case SQLI_VARCHAR:
    case SQLI_NCHAR:
    case SQLI_NVARCHAR:
    case SQLI_UDT_VARIABLE:
    case SQLI_LVARCHAR:
      return driver.length;
    default:
      return -1;
  }
}

// Reads the column records into both copies (their arrays allocated, zeroed, `count` long).
SQLIStatus readColumns(SQLICommunication& c, SQLIDescribe* d, std::int16_t count, bool names,
                       std::int16_t* nameOffsets) {
  std::int32_t extra = 0;
  std::int32_t lastStart = 0;
  for (std::int16_t i = 0; i < count; ++i) {
    SQLIColumnInfo& driver = d->columns.columns[i];
    SQLIColumnInfo& server = d->serverColumns.columns[i];
    std::int32_t start = 0;
    std::int16_t type = 0;
    SQLIStatus status = c.getShort(&nameOffsets[i]);
    if (status == SQLI_SUCCESS) status = c.getInt(&start);
    if (status == SQLI_SUCCESS) status = c.getShort(&type);
    if (status == SQLI_SUCCESS) status = c.getInt(&server.extendedId);
    if (status == SQLI_SUCCESS)
      status = readOwnedString(c, names, &server.ownerName, &server.ownerNameLength);
    if (status == SQLI_SUCCESS)
      status = readOwnedString(c, names, &server.extendedName, &server.extendedNameLength);
    if (status == SQLI_SUCCESS) status = c.skip(4);
    if (status == SQLI_SUCCESS) status = c.getInt(&server.sourceType);
    if (status == SQLI_SUCCESS) status = c.getInt(&server.length);
    if (status != SQLI_SUCCESS) return status;
    if (start < 0 || start > 0xFFFF) return SQLI_FAILED;
    lastStart = start;

    server.type = static_cast<std::uint16_t>(type);
    server.position = start + extra;
    driver.type = server.type;
    driver.length = server.length;
    driver.extendedId = server.extendedId;
    driver.sourceType = server.sourceType;
    driver.ownerNameLength = server.ownerNameLength;
    driver.extendedNameLength = server.extendedNameLength;
    driver.position = server.position;
    status = copyString(server.ownerName, &driver.ownerName);
    if (status == SQLI_SUCCESS) status = copyString(server.extendedName, &driver.extendedName);
    if (status != SQLI_SUCCESS) return status;

    const std::uint8_t base = sqliBaseType(server.type);
    const bool extended = base == SQLI_UDT_VARIABLE || base == SQLI_UDT_FIXED;
    const std::int32_t x = sqliEffectiveExtendedId(server);
    if (extended && server.extendedId == SQLI_XID_BOOLEAN) {
      driver.type = SQLI_BOOLEAN;
      extra += kBooleanExtra;
    }
    if (sqliIsSmartLob(server)) extra += kSmartLobExtra;
    if (extended && x == SQLI_XID_LVARCHAR) {
      driver.type = static_cast<std::uint16_t>((server.type & 0xFF00) | SQLI_LVARCHAR);
      extra += kLvarcharExtra;
    }
    if (extended) d->hasExtendedColumns = true;
  }
  // The last column's slot and start, the extra room of every column, and 16 bytes.
  const std::int32_t slot = lastSlot(d->columns.columns[count - 1]);
  if (slot < 0) return SQLI_FAILED;
  const std::int64_t size = static_cast<std::int64_t>(slot) + extra + lastStart + 16;
  if (size > 0xFFFF) return SQLI_FAILED;
  d->tupleSize = static_cast<std::uint16_t>(size);
  return SQLI_SUCCESS;
}

// Gives each column of both copies its name: the name-table bytes from its offset up to the
// next column's (the last up to the table's end), up to the first NUL among them. Without a
// table (names dropped) only the offsets are checked.
SQLIStatus nameColumns(SQLIDescribe* d, const char* table, std::int16_t size,
                       const std::int16_t* offsets) {
  const std::int16_t count = d->columns.count;
  for (std::int16_t i = 0; i < count; ++i) {
    const std::int32_t from = offsets[i];
    const std::int32_t to = i + 1 < count ? offsets[i + 1] : size;
    if (from < 0 || to < from || to > size) return SQLI_FAILED;
    if (table == nullptr) continue;
    std::size_t length = 0;
    while (from + static_cast<std::int32_t>(length) < to && table[from + length] != '\0') ++length;
    char* name = ramAllocStr(table + from, length);
    if (name == nullptr) return SQLI_NO_MEMORY;
    d->columns.columns[i].name = name;
    name = ramAllocStr(table + from, length);
    if (name == nullptr) return SQLI_NO_MEMORY;
    d->serverColumns.columns[i].name = name;
  }
  return SQLI_SUCCESS;
}

// A block of `size` bytes: `local` when it is large enough, else a new one (null when memory
// runs out), freed with the object.
class ScratchBlock {
 public:
  ScratchBlock(void* local, std::size_t localSize, std::size_t size)
      : m_block(size <= localSize ? local : ramAlloc(size)), m_owned(size > localSize) {}
  ~ScratchBlock() {
    if (m_owned) ramFree(m_block);
  }
  ScratchBlock(const ScratchBlock&) = delete;
  ScratchBlock& operator=(const ScratchBlock&) = delete;
  void* get() const { return m_block; }

 private:
  void* m_block;
  bool m_owned;
};

SQLIStatus readDescribe(SQLICommunication& c, SQLIDescribe* d, bool names, SQLIColumnInfo* storage,
                        std::int16_t storageColumns) {
  std::int16_t tupleSize = 0;
  std::int16_t count = 0;
  SQLIStatus status = c.getShort(&d->statementType);
  if (status == SQLI_SUCCESS) status = c.getShort(&d->statementId);
  if (status == SQLI_SUCCESS) status = c.getInt(&d->estimatedCost);
  if (status == SQLI_SUCCESS) status = c.getShort(&tupleSize);
  if (status == SQLI_SUCCESS) status = c.getShort(&count);
  if (status == SQLI_SUCCESS) status = c.getShort(&d->nameTableSize);
  if (status != SQLI_SUCCESS) return status;
  d->tupleSize = static_cast<std::uint16_t>(tupleSize);
  if (count < 0 || d->nameTableSize < 0) return SQLI_FAILED;
  if (count == 0) return SQLI_SUCCESS;

  const auto bytes = static_cast<std::size_t>(count) * sizeof(SQLIColumnInfo);
  if (storage != nullptr && count <= storageColumns) {
    std::memset(static_cast<void*>(storage), 0, 2 * bytes);
    d->columns.columns = storage;
    d->serverColumns.columns = storage + count;
    d->borrowedColumns = true;
  } else {
    d->columns.columns = static_cast<SQLIColumnInfo*>(ramAllocZ(bytes));
    d->serverColumns.columns = static_cast<SQLIColumnInfo*>(ramAllocZ(bytes));
  }
  // The name offsets and the name table of the common small describe stay on the stack.
  std::int16_t localOffsets[32];
  char localTable[512];
  ScratchBlock offsetBlock(localOffsets, sizeof localOffsets, static_cast<std::size_t>(count) * 2);
  ScratchBlock tableBlock(localTable, sizeof localTable,
                          names ? static_cast<std::size_t>(d->nameTableSize) + 1 : 0);
  auto* offsets = static_cast<std::int16_t*>(offsetBlock.get());
  char* table = names ? static_cast<char*>(tableBlock.get()) : nullptr;
  status = SQLI_NO_MEMORY;
  if (d->columns.columns != nullptr && d->serverColumns.columns != nullptr && offsets != nullptr &&
      (table != nullptr || !names)) {
    d->columns.count = d->serverColumns.count = count;
    status = readColumns(c, d, count, names, offsets);
    if (status == SQLI_SUCCESS)
      status = c.getBytesPadded(table, static_cast<std::uint32_t>(d->nameTableSize));
    if (status == SQLI_SUCCESS) status = nameColumns(d, table, d->nameTableSize, offsets);
  }
  return status;
}

}  // namespace

SQLIStatus sqliReadDescribe(SQLICommunication& c, SQLIDescribe* out, bool names,
                            SQLIColumnInfo* storage, std::int16_t storageColumns) {
  *out = SQLIDescribe{};
  const SQLIStatus status = readDescribe(c, out, names, storage, storageColumns);
  if (status != SQLI_SUCCESS) sqliFreeDescribe(out);
  return status;
}

namespace {

void freeColumns(SQLIDescribeInfo* info, bool borrowed) {
  if (info->columns != nullptr) {
    for (std::int16_t i = 0; i < info->count; ++i) {
      SQLIColumnInfo& column = info->columns[i];
      ramFree(column.name);
      ramFree(column.extendedName);
      ramFree(column.ownerName);
    }
    if (!borrowed) ramFree(info->columns);
  }
  info->columns = nullptr;
  info->count = 0;
}

}  // namespace

void sqliFreeColumns(SQLIDescribeInfo* info) { freeColumns(info, false); }

void sqliFreeDescribe(SQLIDescribe* describe) {
  freeColumns(&describe->columns, describe->borrowedColumns);
  freeColumns(&describe->serverColumns, describe->borrowedColumns);
  describe->borrowedColumns = false;
}

std::uint32_t sqliValueSize(const SQLIColumnInfo& c) {
  const auto length = static_cast<std::uint32_t>(c.length > 0 ? c.length : 0);
  switch (sqliBaseType(c.type)) {
    case SQLI_CHAR:
    case SQLI_NCHAR:
      return length + 1;
    case SQLI_VARCHAR:
    case SQLI_NVARCHAR:
      return (length & 0xFF) + 1;  // the longest text is the low byte
    case SQLI_UDT_VARIABLE:
      if (sqliIsSmartLob(c)) return SQLI_LOCATOR_SIZE;
      return (length > 0 ? length : 2048) + 1;
    case SQLI_LVARCHAR:
      return (length > 0 ? length : 2048) + 1;
    case SQLI_SMALLINT:
      return 2;
    case SQLI_INTEGER:
    case SQLI_SERIAL:
    case SQLI_DATE:
      return 4;
    case SQLI_FLOAT:
      return 8;
    case SQLI_SMALLFLOAT:
      return 4;
    case SQLI_DECIMAL:
    case SQLI_MONEY:
      return sizeof(SQLIDecimal);
    case SQLI_DATETIME:
      return sizeof(SQLIDateTime);
    case SQLI_INTERVAL:
      return sizeof(SQLIInterval);
    case SQLI_INT8:
    case SQLI_SERIAL8:
      return sizeof(SQLIInt8);
    case SQLI_BOOLEAN:
      return 1;
    case SQLI_BYTE:
    case SQLI_TEXT:
      return SQLI_BLOB_DESCRIPTOR_SIZE;
    case SQLI_UDT_FIXED:
      return sqliIsSmartLob(c) ? SQLI_LOCATOR_SIZE : length;
    default:
      return 0;
  }
}
