// Feeds arbitrary packet streams to the TTC read buffer's decoders.
//
// Input layout: byte 0 chooses the buffer size (8 + 16 * value), byte 1 the largest piece the
// pipe delivers at a time (0: as much as is asked for), byte 2 the length n of a decoder program
// of the next n bytes; the rest is the stream as the server would send it. Each program byte
// picks a decoder (low 3 bits) and, for byte runs, a count (high 5 bits). The program runs over
// the stream packet after packet until the stream fails.
//
// Checked beyond the sanitizers: the fill state never leaves the packet memory, and a failure
// once set is returned by every later read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tns_pipe.h"
#include "ttc_read_buffer.h"

namespace {

// A pipe served from memory; at the end of the input it reports the connection as lost.
class MemoryPipe : public TTCPipe {
 public:
  MemoryPipe(const std::uint8_t* data, std::size_t size, std::uint32_t piece)
      : data_(data), size_(size), piece_(piece) {}

  TTCStatus receive(void* buffer, std::uint32_t capacity, std::uint32_t* count) override {
    if (offset_ == size_) return TTC_PROTOCOL_ERROR;
    std::size_t n = size_ - offset_;
    if (n > capacity) n = capacity;
    if (piece_ != 0 && n > piece_) n = piece_;
    std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    if (count != nullptr) *count = static_cast<std::uint32_t>(n);
    return TTC_SUCCESS;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
  std::uint32_t piece_;
};

void check(bool condition) {
  if (!condition) std::abort();
}

void checkFill(const TTCNetReadBuffer& r) {
  check(r.position() <= r.length());
  check(r.length() <= r.size());
}

// Runs one decoder; the result of the read.
TTCStatus decode(TTCNetReadBuffer& r, std::uint8_t op) {
  static std::uint8_t sink[31 * 41];
  const std::uint32_t count = op >> 3;
  switch (op & 7) {
    case 0:
      return r.readUB1(nullptr);
    case 1:
      return r.readFixedUB2(nullptr);
    case 2:
      return r.readUB2(nullptr);
    case 3:
      return r.readSB2(nullptr);
    case 4:
      return r.readUB4(nullptr);
    case 5:
      return r.readSB4(nullptr);
    case 6:
      return r.readRaw(sink, count * 41);
    default:
      return r.readRaw(nullptr, count * 257);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const auto bufferSize = static_cast<std::uint16_t>(TNS_HEADER_SIZE + 16 * data[0]);
  const std::uint32_t piece = data[1];
  std::size_t programLength = data[2];
  if (programLength > size - 3) programLength = size - 3;
  const std::uint8_t* program = data + 3;
  const std::uint8_t* stream = program + programLength;
  const std::size_t streamLength = size - 3 - programLength;

  MemoryPipe pipe(stream, streamLength, piece);
  TTCNetReadBuffer r;
  if (r.allocate(bufferSize) != TTC_SUCCESS) return 0;
  r.setPipe(&pipe);

  // Every round takes at least one byte of the stream or ends it.
  for (std::size_t round = 0; round <= streamLength; ++round) {
    if (r.receivePacket(0) != TTC_SUCCESS) {
      checkFill(r);
      check(r.readUB1(nullptr) == r.status() && r.status() != TTC_SUCCESS);
      return 0;
    }
    check(r.length() == r.packetLength() && r.length() >= TNS_HEADER_SIZE);
    check(r.position() == TNS_HEADER_SIZE);
    for (std::size_t i = 0; i < programLength; ++i) {
      const TTCStatus status = decode(r, program[i]);
      checkFill(r);
      if (status == TTC_OVERFLOW) continue;
      if (status != TTC_SUCCESS) {
        check(status == r.status());
        check(decode(r, 0) == status && decode(r, 6 | 8) == status);
        return 0;
      }
    }
    // A program that reads nothing would never finish the stream.
    if (programLength == 0) return 0;
  }
  return 0;
}
