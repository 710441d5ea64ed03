// The XML writer's row store: values, offsets and lengths in three temporary-file stores.
#include "xml/xpst_tempdata.h"

#include <new>

#include "errors/err.h"

namespace {

// Keeps a sequence of values as bytes in one store and a 4-byte offset and length per value in two
// others, then plays it back in order. Appending writes the bytes, then both slots, and counts the
// value last; reading takes the slots at the read index, then copies the bytes into one buffer
// that grows to the longest value met. Both sides find value i at byte i * 4.
constexpr std::uint16_t kCacheSize = 32768;
// The stores' addressable bytes (a store offset is 32-bit).
constexpr std::uint64_t kStoreLimit = 0xFFFFFFFFull;

}  // namespace

XPstTempData::XPstTempData()
    : m_values(new NxTmpFile(kCacheSize, 1)),
      m_offsets(new NxTmpFile(kCacheSize, 1)),
      m_lengths(new NxTmpFile(kCacheSize, 1)) {}

// The count and total size are copied here, so the reader ends at the values its source held at
// this moment.
XPstTempData::XPstTempData(XPstTempData* source)
    : m_values(source->m_values),
      m_offsets(source->m_offsets),
      m_lengths(source->m_lengths),
      m_totalSize(source->m_totalSize),
      m_count(source->m_count),
      m_owner(false) {}

XPstTempData::~XPstTempData() {
  if (m_owner) {
    delete m_values;
    delete m_offsets;
    delete m_lengths;
  }
  ramFreeIfSet(m_buffer);
}

NxStatus XPstTempData::add(const void* data, std::int64_t length) {
  if (!isUsable()) {
    NxErrorKeeper::addMemoryError();
    return NxFailure;
  }
  const std::uint64_t slot = static_cast<std::uint64_t>(m_count) * 4;
  const std::uint64_t bytes = length > 0 ? static_cast<std::uint64_t>(length) : 0;
  // The sums are 64-bit so they cannot wrap before the comparison. The slot test stops at
  // 1,073,741,823 values, which also keeps the 32-bit slot product in next from overflowing.
  if (m_count == 0xFFFFFFFFu || slot + 4 > kStoreLimit || m_totalSize + bytes > kStoreLimit) {
    errPostMessage(TMP_MSG_STORE_FULL);
    return NxFailure;
  }
  const auto offset = static_cast<std::uint32_t>(m_totalSize);
  const auto stored = static_cast<std::int32_t>(length < 0 ? -1 : static_cast<std::int64_t>(bytes));
  if (bytes > 0 &&
      m_values->writeHuge(offset, data, static_cast<std::uint32_t>(bytes)) != NxSuccess) {
    return NxFailure;
  }
  if (m_offsets->tmpWrite(static_cast<std::uint32_t>(slot), &offset, 4) != NxSuccess ||
      m_lengths->tmpWrite(static_cast<std::uint32_t>(slot), &stored, 4) != NxSuccess) {
    return NxFailure;
  }
  // Reached only after all the writes succeed; after a failed one, the next add reuses the same
  // offset and slot.
  m_totalSize += bytes;
  ++m_count;
  return NxSuccess;
}

NxStatus XPstTempData::next(const unsigned char** data, std::int64_t* length) {
  *data = nullptr;
  *length = -1;
  if (m_readIndex >= m_count || !isUsable()) return NxFailure;
  const std::uint32_t slot = m_readIndex * 4;
  std::uint32_t offset = 0;
  std::int32_t stored = 0;
  if (m_offsets->tmpRead(slot, &offset, 4) != NxSuccess ||
      m_lengths->tmpRead(slot, &stored, 4) != NxSuccess) {
    return NxFailure;
  }
  // A failure before this step leaves the same value next in line, while one after it skips that
  // value.
  ++m_readIndex;
  if (stored < 0) return NxSuccess;
  const auto n = static_cast<std::uint32_t>(stored);
  if (static_cast<std::uint64_t>(offset) + n > m_totalSize) {
    errPostMessage(TMP_MSG_STORE_FULL);
    return NxFailure;
  }
  // One byte more than the longest value, so that an empty value still has an address.
  if (n + 1 > m_bufferSize) {
    void* grown = m_buffer;
    if (ramResize(&grown, static_cast<std::size_t>(n) + 1) != NxSuccess) {
      NxErrorKeeper::addMemoryError();
      return NxFailure;
    }
    m_buffer = static_cast<unsigned char*>(grown);
    m_bufferSize = n + 1;
  }
  if (n > 0 && m_values->readHuge(offset, m_buffer, n) != NxSuccess) return NxFailure;
  *data = m_buffer;
  *length = n;
  return NxSuccess;
}
