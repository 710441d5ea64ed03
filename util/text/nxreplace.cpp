// NxReplaceString: rewriting an NxString in place while its rest is read.
#include <cstring>

#include "codepage/codepage.h"
#include "text/nxstring.h"

namespace {

// Room opened beyond what a write needs when the unread rest has to move.
constexpr std::uint32_t kExtraGap = 512;

}  // namespace

// Finishes the rewrite by closing the gap between the written and the unread part. With 3 bytes
// written, reading at offset 5 and 4 bytes unread, those 4 move down to offset 3 and the length
// becomes 7.
NxReplaceString::~NxReplaceString() {
  if (m_target == nullptr || m_target->m_text == nullptr) return;
  char* buffer = m_target->m_text;
  if (m_writeOffset != m_readOffset && m_length != 0) {
    std::memmove(buffer + m_writeOffset, buffer + m_readOffset, m_length);
  }
  m_target->m_length = m_writeOffset + m_length;
  if (m_writeOffset != m_readOffset && m_target->m_owns != 0) {
    std::uint32_t size = m_target->m_length + 1;
    // A failed shrink is no error: the capacity just keeps its old value.
    if (ramResize(&m_target->m_text, size) == NxSuccess) m_target->m_capacity = size;
  }
  m_target->m_text[m_target->m_length] = '\0';
}

// Writes into the gap in front of the unread part. The write offset must not pass the read offset,
// or unread bytes would be lost, so a gap that is too small is widened first.
NxStatus NxReplaceString::concat(const char* bytes, std::uint32_t n) {
  if (m_target == nullptr) return NxFailure;
  if (m_readOffset - m_writeOffset < n) {
    NxString* t = m_target;
    char* old = t->m_text;
    std::uint64_t oldSize = static_cast<std::uint64_t>(m_readOffset) + m_length;
    // Bytes inside the target's buffer follow it: the unread part also moves up.
    bool own = old != nullptr && bytes >= old && bytes < old + oldSize;
    // Kept as an offset because growing may move the buffer and leave `bytes` stale.
    std::size_t offset = own ? static_cast<std::size_t>(bytes - old) : 0;
    bool inUnread = own && offset >= m_readOffset;
    t->m_length = static_cast<std::uint32_t>(oldSize);
    // Summed in 64 bits; ensureCapacity refuses more than 32 bits can hold, so the shift below
    // cannot wrap.
    if (t->ensureCapacity(oldSize + n + kExtraGap + 1) != NxSuccess) return NxFailure;
    std::uint32_t shift = n + kExtraGap;
    if (m_length != 0)
      std::memmove(t->m_text + m_readOffset + shift, t->m_text + m_readOffset, m_length);
    // With a gap of 2 and n = 10 the unread part moves up by 522. The gap is then 524, and 514
    // after the write, which spares the next small writes a move.
    m_readOffset += shift;
    m_text = t->m_text + m_readOffset;
    t->m_length = m_readOffset + m_length;
    if (own) bytes = t->m_text + offset + (inUnread ? shift : 0);
  }
  if (n != 0) std::memmove(m_target->m_text + m_writeOffset, bytes, n);
  m_writeOffset += n;
  return NxSuccess;
}

// Keeps the next n unread bytes, or as many as there are. With equal offsets they are already in
// place.
void NxReplaceString::passThrough(std::uint32_t n) {
  if (n > m_length) n = m_length;
  if (n == 0) return;
  if (m_writeOffset != m_readOffset) {
    std::memmove(m_target->m_text + m_writeOffset, m_target->m_text + m_readOffset, n);
  }
  m_writeOffset += n;
  skip(n);
}

// Takes back the last n written bytes and puts them in front of the unread part, to be read again.
// They must end at the write offset, so `from` + n has to equal it.
void NxReplaceString::moveWrittenToUnread(std::uint32_t from, std::uint32_t n) {
  char* buffer = m_target->m_text;
  if (m_writeOffset != m_readOffset) std::memmove(buffer + m_readOffset - n, buffer + from, n);
  m_writeOffset = from;
  m_readOffset -= n;
  m_text = buffer + m_readOffset;
  m_length += n;
}

NxStatus NxReplaceString::addQuotedBytes(const char* bytes, std::uint32_t n, char quote) {
  // The bytes go through the unread side, so that they may come from the target itself.
  if (concat(bytes, n) != NxSuccess) return NxFailure;
  moveWrittenToUnread(m_writeOffset - n, n);
  if (concat(&quote, 1) != NxSuccess) return NxFailure;
  for (std::uint32_t i = 0; i < n;) {
    // Copied out first, since the writes below may overwrite or move the bytes m_text points to.
    char pair[2] = {m_text[0], '\0'};
    // A two-byte character is taken whole, so a second byte that equals the quote is not doubled.
    std::uint32_t take = (cpIsLeadByte(static_cast<unsigned char>(pair[0])) && i + 1 < n) ? 2 : 1;
    if (take == 2) pair[1] = m_text[1];
    // Skipping before writing adds the bytes just read to the gap.
    skip(take);
    i += take;
    if (concat(pair, take) != NxSuccess) return NxFailure;
    if (take == 1 && pair[0] == quote && concat(&quote, 1) != NxSuccess) return NxFailure;
  }
  return concat(&quote, 1);
}
