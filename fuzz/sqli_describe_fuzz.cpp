// Feeds arbitrary describe replies and the fetch replies that follow them to the SQLI describe
// reader and the tuple decoder.
//
// Input layout: byte 0 chooses the message buffer's size (16 + 16 * value), byte 1 the largest
// piece the pipe delivers at a time (0: as much as is asked for), byte 2 the value buffers:
// bit 0 reverses floats, bits 1 to 7 cut every buffer to at most 4 * value bytes (0: no cut);
// the rest is the stream: a describe as it follows code 8, then tuples as a fetch reply carries
// them (code 14, a short, an int length, the bytes and their pad), until another code.
//
// Each tuple is decoded into heap buffers of exactly the size the description asks for (or the
// cut size), so that the sanitizer sees any write beyond them. Checked beyond the sanitizers: a
// failed describe leaves no arrays, and a failed decode leaves the indicators at -1 or 0 or
// untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sqli_communication.h"
#include "sqli_describe.h"
#include "sqli_memory_pipe.h"
#include "sqli_tuple.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::int32_t kLargestTuple = 1 << 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  SQLIMemoryPipe pipe(data + 3, size - 3, data[1]);
  SQLICommunication c;
  if (c.init(16 + 16u * data[0]) != SQLI_SUCCESS) return 0;
  c.setPipe(&pipe);
  const bool swapFloats = (data[2] & 1) != 0;
  const std::uint32_t cut = 4u * (data[2] >> 1);

  SQLIDescribe d;
  if (sqliReadDescribe(c, &d) != SQLI_SUCCESS) {
    check(d.columns.columns == nullptr && d.serverColumns.columns == nullptr);
    check(d.columns.count == 0 && d.serverColumns.count == 0);
    return 0;
  }
  check(d.columns.count == d.serverColumns.count);

  // Buffers of exactly the sizes asked for (no more than 64 KB a column, or the cut).
  std::vector<std::vector<std::uint8_t>> values(static_cast<std::size_t>(d.columns.count));
  std::vector<std::int16_t> indicators(values.size(), 77);
  for (std::int16_t i = 0; i < d.columns.count; ++i) {
    SQLIColumnInfo& column = d.columns.columns[i];
    std::uint32_t n = sqliValueSize(column);
    if (n > 65536) n = 65536;
    if (cut != 0 && n > cut) n = cut;
    values[i].resize(n);
    column.data = n > 0 ? values[i].data() : nullptr;
    column.dataSize = n;
    column.indicator = &indicators[i];
  }

  std::vector<std::uint8_t> tuple;
  for (;;) {
    std::int16_t code = 0;
    std::int32_t length = 0;
    if (c.getShort(&code) != SQLI_SUCCESS || code != 14) break;
    if (c.getShort(nullptr) != SQLI_SUCCESS || c.getInt(&length) != SQLI_SUCCESS) break;
    if (length < 0 || length > kLargestTuple) break;
    // Exactly the tuple's bytes, so that a read beyond them shows.
    tuple.assign(static_cast<std::size_t>(length), 0);
    if (c.getBytesPadded(tuple.data(), static_cast<std::uint32_t>(length)) != SQLI_SUCCESS) break;
    sqliDecodeTuple(tuple.data(), static_cast<std::uint32_t>(length), d.columns, swapFloats);
    for (std::int16_t v : indicators) check(v == -1 || v == 0 || v == 77);
  }
  sqliFreeDescribe(&d);
  return 0;
}
