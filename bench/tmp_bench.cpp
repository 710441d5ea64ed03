// The temporary-file store against a plain file: 512 MiB written in 64 KiB pieces and read back,
// through NxTmpFile (2048-byte pages behind its 32 KiB cache) and through write() / pread() on a
// temporary file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tempstore/tmp.h"

namespace {

// Both benchmarks write the same 64 KiB piece over and over until the total is reached, then read
// everything back in the same order into one buffer. The storage is created anew in each
// iteration, so its creation and removal are timed too.
constexpr std::uint32_t kTotal = 512u << 20;
constexpr std::uint32_t kPiece = 65536;

std::vector<unsigned char> piece() {
  std::vector<unsigned char> bytes(kPiece);
  // The cast keeps the low 8 bits: i = 20 gives 265, stored as 9.
  for (std::uint32_t i = 0; i < kPiece; ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
  return bytes;
}

void BM_TmpFileWriteRead512MiB(benchmark::State& state) {
  std::vector<unsigned char> out = piece();
  std::vector<unsigned char> in(kPiece);
  for (auto _ : state) {
    NxTmpFile store;
    // Positions start at 1 here, not 0. The last piece starts at 536805377, so the loop still
    // makes 8192 pieces, the full 512 MiB.
    for (std::uint32_t at = 1; at < kTotal; at += kPiece) {
      if (store.writeHuge(at, out.data(), kPiece) != NxSuccess) state.SkipWithError("write");
    }
    for (std::uint32_t at = 1; at < kTotal; at += kPiece) {
      if (store.readHuge(at, in.data(), kPiece) != NxSuccess) state.SkipWithError("read");
      benchmark::DoNotOptimize(in.data());
    }
  }
  // Doubled because each byte is written once and read once.
  state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{kTotal});
}

void BM_PlainFileWriteRead512MiB(benchmark::State& state) {
  std::vector<unsigned char> out = piece();
  std::vector<unsigned char> in(kPiece);
  const char* dir = std::getenv("TMPDIR");
  for (auto _ : state) {
    std::string name = std::string(dir != nullptr ? dir : "/tmp") + "/nxbenchXXXXXX";
    // mkstemp replaces the X characters in place, so it needs the string's own writable buffer.
    int fd = mkstemp(name.data());
    if (fd < 0) {
      state.SkipWithError("mkstemp");
      break;
    }
    // The open descriptor keeps the file usable without its name, and the space is released on
    // close.
    unlink(name.c_str());
    for (std::uint32_t at = 0; at < kTotal; at += kPiece) {
      if (write(fd, out.data(), kPiece) != kPiece) state.SkipWithError("write");
    }
    for (std::uint32_t at = 0; at < kTotal; at += kPiece) {
      // pread takes its own offset, so no seek back to the start is needed after the writes.
      if (pread(fd, in.data(), kPiece, at) != kPiece) state.SkipWithError("read");
      benchmark::DoNotOptimize(in.data());
    }
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * 2 * std::int64_t{kTotal});
}

}  // namespace

BENCHMARK(BM_TmpFileWriteRead512MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainFileWriteRead512MiB)->Unit(benchmark::kMillisecond)->Iterations(3);
