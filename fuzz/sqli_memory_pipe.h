// A pipe for the SQLI fuzz targets: opening always succeeds, writes vanish, reads serve one byte
// stream in pieces of at most `piece` bytes (0: as many as are asked for), optionally with a
// time-out before every piece; at the end of the stream the connection reads as lost.
#pragma once

#include <cstdint>
#include <cstring>

#include "sqli_pipe.h"

class SQLIMemoryPipe : public SQLIPipe {
 public:
  SQLIMemoryPipe(const std::uint8_t* data, std::size_t size, std::uint32_t piece,
                 bool timeouts = false)
      : data_(data), size_(size), piece_(piece), timeouts_(timeouts) {}

  // Opening connects to nothing: the stream stands for the server.
  SQLIStatus open(const char*, const char*) override { return SQLI_SUCCESS; }
  SQLIStatus write(const void*, std::uint32_t, int) override { return SQLI_SUCCESS; }

  // The whole stream has been read.
  bool exhausted() const { return offset_ == size_; }

  SQLIStatus read(void* buffer, std::uint32_t size, int, std::uint32_t* received) override {
    *received = 0;
    if (offset_ == size_) return SQLI_PIPE_FAILED;
    if (timeouts_ && (timedOut_ = !timedOut_)) return SQLI_TIMEOUT;
    std::size_t n = size_ - offset_;
    if (n > size) n = size;
    if (piece_ != 0 && n > piece_) n = piece_;
    std::memcpy(buffer, data_ + offset_, n);
    offset_ += n;
    *received = static_cast<std::uint32_t>(n);
    return SQLI_SUCCESS;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t offset_ = 0;
  std::uint32_t piece_;
  bool timeouts_;
  bool timedOut_ = false;
};
