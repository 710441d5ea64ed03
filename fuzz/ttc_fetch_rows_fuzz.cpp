// Feeds arbitrary fetch replies to the row decoder of the TTC value codec and checks it against
// reading value by value.
//
// Input layout: byte 0 chooses the packet size (11 + value), byte 1 the number n of defines (1
// to 8), then three bytes per define: its type (an index into kTypes), its element size and its
// value length; the rest is the message as the server would send it, cut into DATA packets.
// Up to four rows are read twice over the same bytes: with readDefinedRow, and with readElement
// for one define after the other. The two must leave the same elements, indicators, lengths,
// results, error codes and read position after every row.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "containers/nxarray.h"
#include "ttc_define.h"
#include "ttc_memory_pipe.h"
#include "ttc_values.h"

namespace {

// The types whose element is the caller's memory (no large-object handle, no cursor).
constexpr std::uint8_t kTypes[] = {1, 2, 3, 4, 6, 8, 9, 11, 12, 15, 23, 24, 94, 95, 96, 97};

void check(bool condition) {
  if (!condition) std::abort();
}

// The statement side: remembers the codes pushed.
struct Owner : TTCDescOwner {
  std::vector<TTCStatus> codes;
  TTCError* addError(TTCStatus nativeCode) override {
    codes.push_back(nativeCode);
    return ttcNoHandlerError();
  }
  std::uint8_t* lobLocator(void*, std::uint32_t* size) override {
    *size = 0;
    return nullptr;
  }
  void receiveCursor(void*, std::int16_t) override {}
};

struct DefineShape {
  std::uint8_t type;
  std::int32_t element;
  std::uint32_t valueLength;
};

// One reading of the rows, and what it leaves.
struct Run {
  std::vector<std::vector<std::uint8_t>> buffers;
  std::vector<std::vector<std::int16_t>> indicators;
  std::vector<std::vector<std::uint16_t>> lengths;
  std::vector<TTCStatus> results;
  std::vector<std::uint16_t> positions;
  Owner owner;

  Run(const std::vector<DefineShape>& shapes, const std::vector<std::uint8_t>& stream,
      std::uint16_t packetSize, bool byRow) {
    constexpr std::uint32_t kRows = 4;
    TTCMemoryPipe pipe(stream);
    TTCNetReadBuffer read;
    if (read.allocate(packetSize) != TTC_SUCCESS) return;
    read.setPipe(&pipe);
    TTCValueIo io(nullptr, &read, &owner);
    NxArray defines;
    defines.setFlags(NxArray::OwnsObjects);
    buffers.resize(shapes.size());
    indicators.assign(shapes.size(), std::vector<std::int16_t>(kRows, 77));
    lengths.assign(shapes.size(), std::vector<std::uint16_t>(kRows, 7777));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      auto* define = new TTCDefine(&owner);
      if (define->setType(shapes[i].type, shapes[i].element) != TTC_SUCCESS) {
        delete define;
        results.push_back(-99);
        return;
      }
      const std::int32_t element = define->maxLength > 0 ? define->maxLength : 0;
      // A long define holds one element; the others one per row.
      const std::size_t elements = element == TTCIxd::LONG_MAX_LENGTH ? 0 : kRows;
      // Room for a length prefix even where the element is smaller than one.
      buffers[i].assign(elements * static_cast<std::size_t>(element) + 4, 0xEE);
      define->buffer = elements != 0 ? buffers[i].data() : nullptr;
      define->valueLength = shapes[i].valueLength;
      define->indicators = indicators[i].data();
      define->returnLengths = lengths[i].data();
      define->planFetch();
      check(defines.addAtIndex(define, static_cast<std::uint32_t>(i)) == NxSuccess);
    }
    if (read.receivePacket() != TTC_SUCCESS || read.readFixedUB2(nullptr) != TTC_SUCCESS) return;
    for (std::uint32_t row = 0; row < kRows; ++row) {
      TTCStatus result = TTC_SUCCESS;
      if (byRow) {
        result = io.readDefinedRow(defines, row);
      } else {
        for (std::uint32_t i = 0; i < defines.count() && result == TTC_SUCCESS; ++i) {
          auto* define = static_cast<TTCDefine*>(defines.at(i));
          if (io.readElement(define, define->buffer, define->valueLength, row) != TTC_SUCCESS) {
            result = TTC_FAILED;
          }
        }
      }
      results.push_back(result);
      positions.push_back(read.position());
      if (result != TTC_SUCCESS) break;
    }
  }

  bool operator==(const Run& other) const {
    return buffers == other.buffers && indicators == other.indicators && lengths == other.lengths &&
           results == other.results && positions == other.positions &&
           owner.codes == other.owner.codes;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto packetSize = static_cast<std::uint16_t>(TNS_DATA_OFFSET + 1 + data[0]);
  const std::size_t count = 1 + data[1] % 8;
  if (size < 2 + 3 * count) return 0;
  std::vector<DefineShape> shapes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* d = data + 2 + 3 * i;
    shapes.push_back({kTypes[d[0] % sizeof kTypes], d[1], d[2]});
  }
  const std::uint8_t* message = data + 2 + 3 * count;
  const std::size_t messageLength = size - 2 - 3 * count;

  // The message in DATA packets of at most packetSize bytes; an empty message is one packet
  // with no data.
  std::vector<std::uint8_t> stream;
  const std::size_t room = packetSize - TNS_DATA_OFFSET;
  std::size_t at = 0;
  do {
    const std::size_t n = messageLength - at < room ? messageLength - at : room;
    const std::size_t length = n + TNS_DATA_OFFSET;
    const std::uint8_t header[] = {static_cast<std::uint8_t>(length >> 8),
                                   static_cast<std::uint8_t>(length),
                                   0,
                                   0,
                                   TNS_DATA,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0};
    stream.insert(stream.end(), header, header + sizeof header);
    stream.insert(stream.end(), message + at, message + at + n);
    at += n;
  } while (at < messageLength);

  const Run byRow(shapes, stream, packetSize, true);
  const Run byValue(shapes, stream, packetSize, false);
  check(byRow == byValue);
  return 0;
}
