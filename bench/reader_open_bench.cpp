// The open of a side reader (open_encrypted, store/open.cpp) on a fresh
// store synced to the program's schema: one alone and `readers` at once, as
// the side readers open after a swap of the data. Each open's key and its
// schema's read (`SELECT count(*) FROM sqlite_master`, which parses every
// statement of the schema) are timed apart. With the server's settings the
// library runs with the store's wiping allocator and its memory statistics
// off (store/wiping_allocator.hpp); `statistics` keeps the wiping and turns
// the statistics back on (every allocation and free of every connection,
// its wiping included, under one process-wide mutex), the road the readers
// at once compare against; `--no-memory-security` starts the library as it
// comes (statistics on, nothing wiped).
//
//   reader_open [readers=4] [rounds=8] [statistics] [--no-memory-security]
#include <fmt/format.h>
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "store/open.hpp"
#include "store/schema_sync.hpp"
#include "store/wiping_allocator.hpp"

namespace reader_open_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

struct OpenTimes {
  double key = 0, schema = 0;
};

// One open as open_encrypted's, its steps timed: the key's pragmas, then the
// schema's read.
OpenTimes open_once(const fs::path& db, const std::string& key, const BenchArgs& args) {
  OpenTimes t;
  const auto start = Clock::now();
  DbConn conn = check(DbConn::open(db), "open");
  check(conn.exec("PRAGMA key = \"x'" + key + "'\"; PRAGMA cipher_log_level = NONE; PRAGMA temp_store = MEMORY;"),
        "key");
  if (args.memory_security) check(conn.exec("PRAGMA cipher_memory_security = OFF"), "memory security");
  t.key = ms_since(start);
  const auto read = Clock::now();
  check(conn.query_int("SELECT count(*) FROM sqlite_master"), "schema");
  t.schema = ms_since(read);
  return t;
}

// `rounds` rounds of `readers` opens at once: each open's schema read.
std::vector<double> schema_reads(const fs::path& db, const std::string& key, const BenchArgs& args, int readers,
                                 int rounds, std::vector<double>& keys) {
  std::vector<double> reads;
  for (int r = 0; r < rounds; ++r) {
    std::vector<OpenTimes> times(readers);
    std::vector<std::thread> threads;
    for (int i = 0; i < readers; ++i) threads.emplace_back([&, i] { times[i] = open_once(db, key, args); });
    for (auto& t : threads) t.join();
    for (const OpenTimes& t : times) {
      reads.push_back(t.schema);
      keys.push_back(t.key);
    }
  }
  return reads;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int readers = std::max(1, args.number(0, 4)), rounds = std::max(1, args.number(1, 8));
  const bool statistics = args.has_word("statistics");
  if (statistics && args.memory_security) {
    // Before the library's first use, after the allocator's own settings.
    if (!install_wiping_allocator() || sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 1) != SQLITE_OK)
      die("the library was set up before");
  }
  BenchDir dir("reader-open-bench");
  const fs::path db = dir.fresh_file();
  const std::string key = random_hex_key();
  {
    DbConn conn = open_like_server(db, key, args);
    check(sync_schema(conn, key), "schema");
    const auto entries = check(conn.query_int("SELECT count(*) FROM sqlite_master"), "count");
    const auto bytes = check(conn.query_int("SELECT sum(length(sql)) FROM sqlite_master"), "bytes");
    std::printf("reader_open: a fresh store, %lld schema entries (%lld bytes of statements); %s%s\n",
                static_cast<long long>(entries.value_or(0)), static_cast<long long>(bytes.value_or(0)),
                args.settings_label(), statistics ? ", the memory statistics ON (not the server's settings)" : "");
  }
  for (const int at_once : {1, readers}) {
    std::vector<double> keys;
    const std::vector<double> reads = schema_reads(db, key, args, at_once, rounds, keys);
    std::printf("  %d at once: the schema's read median %6.1f, longest %6.1f ms; the key median %4.1f ms (%zu opens)\n",
                at_once, median_of(reads), *std::max_element(reads.begin(), reads.end()), median_of(keys),
                reads.size());
  }
  return 0;
}

}  // namespace reader_open_bench

MIREL_BENCH(reader_open,
            "[readers=4] [rounds=8] [statistics] [--no-memory-security]: a side reader's open on a fresh store (its "
            "key, its schema's parse), one alone and `readers` at once, with the server's settings (the wiping "
            "allocator, the library's memory statistics off), with the statistics on (`statistics`) or with the "
            "library's own settings (--no-memory-security).",
            reader_open_bench::run)
