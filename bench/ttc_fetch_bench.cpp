// The fetch path of the Oracle protocol client on rows of a fixed shape: an integer, a
// VARCHAR2(20), a NUMBER(10,2) and a DATE.
//
// DecodeFetchReply: a fetch reply of 10,000 rows, built in memory as the server sends it
// (packets of 4086 bytes, a row header before every 25th row, the status message), decoded by
// TTCStatement::fetch into define arrays through a pipe that serves the bytes from memory.
// MemcpyFloor copies the same bytes once, the floor that the decoding is compared with.
// FetchFromSimulator: 100,000 such rows fetched from the protocol simulator in batches of 1,000;
// the counter cpu_ns_per_row is the client thread's own CPU time per row (the simulator is
// another process and is not counted).
//
// Run by hand from a Release tree: bin/oracle_bench.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "oracle_sim.h"
#include "tns_pipe.h"
#include "ttc_number.h"
#include "ttc_statement.h"

namespace {

constexpr std::uint32_t kReplyRows = 10000;
constexpr std::uint32_t kSimRows = 100000;
constexpr std::uint32_t kBatch = 1000;
constexpr std::uint16_t kPacket = 4086;

using Bytes = std::vector<std::uint8_t>;

// A pipe that discards what is sent and serves one byte stream, from the start again after
// rewind().
class MemoryPipe : public TTCPipe {
 public:
  explicit MemoryPipe(const Bytes& stream) : m_stream(stream) {}
  void rewind() { m_at = 0; }
  TTCStatus send(const void*, std::uint32_t, int) override { return TTC_SUCCESS; }
  TTCStatus receive(void* buffer, std::uint32_t capacity, std::uint32_t* count) override {
    const std::size_t left = m_stream.size() - m_at;
    if (left == 0) return TTC_PROTOCOL_ERROR;
    const std::size_t n = capacity < left ? capacity : left;
    std::memcpy(buffer, m_stream.data() + m_at, n);
    m_at += n;
    *count = static_cast<std::uint32_t>(n);
    return TTC_SUCCESS;
  }

 private:
  const Bytes& m_stream;
  std::size_t m_at = 0;
};

void putVar(Bytes& b, std::uint32_t v) {
  std::uint8_t n = 0;
  for (std::uint32_t rest = v; rest != 0; rest >>= 8) ++n;
  b.push_back(n);
  for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putClr(Bytes& b, const std::uint8_t* data, std::size_t n) {
  b.push_back(static_cast<std::uint8_t>(n));
  b.insert(b.end(), data, data + n);
  b.push_back(0);  // indicator
}

// The TTC message bytes of the reply: rows of (id, "name<id>", id * 1.25, a date).
Bytes replyMessage(std::uint32_t rows) {
  Bytes m;
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (r % 25 == 0) {
      const std::uint16_t left = static_cast<std::uint16_t>(rows - r < 25 ? rows - r : 25);
      m.insert(m.end(), {6, 0, 1, 4, 0, 2, static_cast<std::uint8_t>(left >> 8),
                         static_cast<std::uint8_t>(left), 0});
    }
    m.push_back(7);
    std::uint8_t number[TTCCountedNumberMaxLength];
    ttcIntToNumber(static_cast<std::int32_t>(r + 1), number);
    putClr(m, number + 1, number[0]);
    const std::string name = "name" + std::to_string(r + 1);
    putClr(m, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    ttcDoubleToNumber((r + 1) * 1.25, number);
    putClr(m, number + 1, number[0]);
    const std::uint8_t date[7] = {120, 124, 2, 29, 14, 46, 8};
    putClr(m, date, sizeof date);
  }
  // Status: the count, no error, an empty out record.
  m.push_back(4);
  putVar(m, rows);
  for (int i = 0; i < 4; ++i) putVar(m, 0);
  putVar(m, 0);
  m.insert(m.end(), {0, 0});
  putVar(m, 0);
  putVar(m, 0);
  m.insert(m.end(), {0, 0});
  for (int i = 0; i < 2; ++i) putVar(m, 0);
  m.push_back(0);
  for (int i = 0; i < 3; ++i) putVar(m, 0);
  m.insert(m.end(), {0, 0});
  for (int i = 0; i < 2; ++i) putVar(m, 0);
  return m;
}

// The message cut into DATA packets of at most kPacket bytes, continued ones flagged.
Bytes packets(const Bytes& message) {
  Bytes stream;
  const std::size_t room = kPacket - TNS_DATA_OFFSET;
  for (std::size_t at = 0; at < message.size(); at += room) {
    const std::size_t n = message.size() - at < room ? message.size() - at : room;
    const std::size_t length = n + TNS_DATA_OFFSET;
    const bool last = at + n == message.size();
    stream.insert(stream.end(), {static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length), 0, 0, TNS_DATA, 0, 0, 0, 0,
                                 static_cast<std::uint8_t>(last ? 0 : TNS_DATA_FLAG_CONTINUED)});
    stream.insert(stream.end(), message.begin() + at, message.begin() + at + n);
  }
  return stream;
}

// Define arrays for the four columns.
struct Rows {
  explicit Rows(std::uint32_t n) : id(n), name(n * 20), nameLength(n), salary(n), hired(n * 7) {}
  bool define(TTCStatement& s) {
    TTCDefine* slots[4] = {};
    return s.defineByPos(&slots[0], 1, id.data(), 4, TTC_TYPE_INTEGER, 0, 0, nullptr, nullptr,
                         nullptr) == 0 &&
           s.defineByPos(&slots[1], 2, name.data(), 20, TTC_TYPE_VARCHAR2, 31, 1, nullptr,
                         nameLength.data(), nullptr) == 0 &&
           s.defineByPos(&slots[2], 3, salary.data(), 8, TTC_TYPE_FLOAT, 0, 0, nullptr, nullptr,
                         nullptr) == 0 &&
           s.defineByPos(&slots[3], 4, hired.data(), 7, TTC_TYPE_DATE, 0, 0, nullptr, nullptr,
                         nullptr) == 0;
  }
  std::vector<std::int32_t> id;
  std::vector<char> name;
  std::vector<std::uint16_t> nameLength;
  std::vector<double> salary;
  std::vector<std::uint8_t> hired;
};

std::string simConfig() { return R"({"users": [{"name": "SCOTT", "password": "TIGER"}]})"; }

// A session logged on to a simulator; the session is only needed as a connected session here.
struct SimSession {
  simtest::OracleSim sim;
  TTCErrorHandler errors{nullptr};
  TTCServer server{&errors};
  bool ready = false;

  explicit SimSession(const std::vector<std::string>& args) : sim(simConfig(), args) {
    if (!sim.started()) return;
    const std::string address = sim.address();
    ready =
        server.attach(address.c_str(), static_cast<std::uint32_t>(address.size()), "ORCL") == 0 &&
        server.setAttribute("SCOTT", 5, TTC_ATTR_USER) == 0 &&
        server.setAttribute("TIGER", 5, TTC_ATTR_PASSWORD) == 0 &&
        server.beginSession(TTC_CREDENTIALS_PASSWORD) == 0;
  }
  ~SimSession() { server.detach(); }
};

const Bytes& replyStream() {
  static const Bytes stream = packets(replyMessage(kReplyRows));
  return stream;
}

void DecodeFetchReply(benchmark::State& state) {
  SimSession session({});
  if (!session.ready) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const Bytes& stream = replyStream();
  MemoryPipe pipe(stream);
  TTCNetReadBuffer read;
  TTCNetWriteBuffer write;
  read.setPipe(&pipe);
  write.setPipe(&pipe);
  // The statement takes its pipe from the session's current buffers when it attaches.
  TTCNetReadBuffer* oldRead = session.server.currentReadBuffer();
  TTCNetWriteBuffer* oldWrite = session.server.currentWriteBuffer();
  session.server.setCurrentBuffers(&read, &write);
  TTCStatement s;
  s.attachServer(&session.server);
  session.server.setCurrentBuffers(oldRead, oldWrite);
  s.receiveCursor(&s, 1);
  Rows rows(kReplyRows);
  if (!rows.define(s)) {
    state.SkipWithError("define failed");
    return;
  }
  for (auto _ : state) {
    pipe.rewind();
    s.rowCount = 0;
    if (s.fetch(kReplyRows, 0) != TTC_SUCCESS || s.rowCount != kReplyRows) {
      state.SkipWithError("fetch failed");
      break;
    }
    benchmark::DoNotOptimize(rows.id.data());
  }
  state.SetItemsProcessed(state.iterations() * kReplyRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  s.receiveCursor(&s, 0);  // no cursor to close on the memory pipe
}
BENCHMARK(DecodeFetchReply)->Unit(benchmark::kMicrosecond);

void MemcpyFloor(benchmark::State& state) {
  const Bytes& stream = replyStream();
  Bytes copy(stream.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), stream.data(), stream.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kReplyRows);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
}
BENCHMARK(MemcpyFloor)->Unit(benchmark::kMicrosecond);

double threadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e9 + t.tv_nsec;
}

void FetchFromSimulator(benchmark::State& state) {
  // 100,000 rows from ten digits crossed five times.
  char pattern[] = "/tmp/oracle-bench-seed-XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) {
    state.SkipWithError("no seed file");
    return;
  }
  close(fd);
  {
    std::ofstream seed(pattern);
    seed << "CREATE TABLE d (n INTEGER);\n";
    for (int i = 0; i < 10; ++i) seed << "INSERT INTO d VALUES (" << i << ");\n";
    seed << "CREATE TABLE emp (id INTEGER, name VARCHAR2(20), salary NUMBER(10,2), hired DATE);\n"
            "INSERT INTO emp SELECT a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1, "
            "'name' || (a.n + 10 * b.n + 100 * c.n + 1000 * e.n + 10000 * f.n + 1), "
            "(a.n + 10 * b.n + 100 * c.n) * 1.25, "
            "TO_DATE('2024-02-29 13:45:07', 'YYYY-MM-DD HH24:MI:SS') "
            "FROM d a, d b, d c, d e, d f;\n";
  }
  SimSession session({"--seed", pattern});
  std::remove(pattern);
  if (!session.ready) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Rows rows(kBatch);
  double cpu = 0;
  std::uint64_t fetched = 0;
  for (auto _ : state) {
    TTCStatement s;
    const std::string query = "SELECT id, name, salary, hired FROM emp";
    if (s.openCursor(&session.server) != 0 ||
        s.prepare(query.c_str(), static_cast<std::uint32_t>(query.size())) != 0 ||
        s.execute(1, 0) != 0 || !rows.define(s)) {
      state.SkipWithError("query failed");
      break;
    }
    const double start = threadCpuNanos();
    TTCStatus status = TTC_SUCCESS;
    while (status == TTC_SUCCESS) status = s.fetch(kBatch, 0);
    cpu += threadCpuNanos() - start;
    if (status != TTC_NO_DATA || s.rowCount != kSimRows) {
      state.SkipWithError("fetch failed");
      break;
    }
    fetched += s.rowCount;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(fetched));
  state.counters["cpu_ns_per_row"] = fetched > 0 ? cpu / static_cast<double>(fetched) : 0;
}
BENCHMARK(FetchFromSimulator)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
