// backup_bench [database MB] [images]: a backup and a restore of a shop of
// a 200 MB database and 1,000 images, as the server runs them (the store
// opened by store_open, memory security on), against Debian's age
// encrypting the same archive. Prints both encryption throughputs, the
// longest time the database lock was held (a probe thread takes it every
// millisecond) and the peak resident memory.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "backup/age_format.hpp"
#include "backup/backup_file.hpp"
#include "backup/backup_identity.hpp"
#include "backup/restore_job.hpp"
#include "bench_registry.hpp"
#include "lib/startup.hpp"
#include "store/kv.hpp"

namespace backup_bench {

using namespace mirel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
// Measured on the steady clock, so a change of the system time during a run does not distort the
// figures.
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Fills whole groups of 8 bytes, so n should be a multiple of 8 as both callers' sizes are; with n
// = 20 the last 4 bytes would stay zero. Random bytes hardly compress, which keeps the archive
// about as large as the data.
std::string random_bytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = rng();
    std::memcpy(s.data() + i, &v, 8);
  }
  return s;
}

// Takes the database lock every millisecond; keeps the longest wait.
struct LockProbe {
  explicit LockProbe(AppState& s) : state(s), worker([this] { run(); }) {}
  // The join waits for the round in progress, including a wait for the lock, so the state is no
  // longer touched once the probe is gone.
  ~LockProbe() {
    stop = true;
    worker.join();
  }
  void run() {
    while (!stop) {
      // The wait stands for the time another thread held the lock. A hold that begins during the
      // pause below is measured short by up to about that pause.
      const auto t = Clock::now();
      { auto db = lock_database(state); }
      const double waited = seconds_since(t);
      // Only the worker writes this value, so checking and then storing it needs no exchange loop;
      // the atomic is for the reader in run.
      if (waited > longest) longest = waited;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  AppState& state;
  std::atomic<bool> stop{false};
  std::atomic<double> longest{0};
  // Declared last because members are initialised in this order: the thread starts at once and
  // uses the state and both atomics.
  std::thread worker;
};
}  // namespace

int run(int argc, char** argv) {
  // An argument that is not a number reads as 0 and gives an empty table or no images.
  const std::size_t db_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::size_t images = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1000;
  const fs::path root = fs::temp_directory_path() / ("mirel-backup-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "data");
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  auto opened = store_open(root / "data" / "mirel.db");
  if (!opened) {
    std::fprintf(stderr, "store_open: %s\n", opened.error().c_str());
    return 1;
  }
  AppState& state = **opened;
  // A fixed seed gives the same shop on each run, so runs can be compared.
  std::mt19937_64 rng(42);
  {
    auto db = lock_database(state);
    (void)kv_set(*db, "shopId", "bench-shop");
    (void)db->exec("CREATE TABLE IF NOT EXISTS BenchBlob (id INTEGER PRIMARY KEY, data BLOB); BEGIN;");
    auto st = db->prepare_uncached("INSERT INTO BenchBlob (data) VALUES (?1)");
    // Four blobs of 256 KiB make one MB, so the default 200 becomes 800 rows. They share one
    // transaction, which spares a commit per row, and the truncating checkpoint afterwards moves
    // them from the write-ahead log into the database file before anything is timed.
    for (std::size_t i = 0; i < db_mb * 4; ++i) {
      const std::string chunk = random_bytes(rng, 256 * 1024);
      st->bind_blob(1, chunk);
      (void)st->run();
    }
    (void)db->exec("COMMIT; PRAGMA wal_checkpoint(TRUNCATE);");
  }
  for (std::size_t i = 0; i < images; ++i)
    std::ofstream(state.images_dir / (std::to_string(i) + ".jpg"), std::ios::binary) << random_bytes(rng, 20 * 1024);
  std::printf("database %zu MB, %zu images of 20 KiB\n", db_mb, images);

  const std::string name = make_backup_file_name();
  double lock_held = 0;
  auto t = Clock::now();
  {
    LockProbe probe(state);
    if (auto r = backup_job(state, name); !r) {
      std::fprintf(stderr, "backup: %s\n", r.error().text.c_str());
      return 1;
    }
    // Read inside the block, while the probe still exists. The clock is read after the block, so
    // the backup's time includes the short wait for the probe to end.
    lock_held = probe.longest;
  }
  const double backup_s = seconds_since(t);
  const fs::path file = state.exports_dir / name;
  std::ifstream in(file, std::ios::binary);
  const std::string backup((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::printf("backup: %.2f s (%zu MB file), database lock held at most %.3f s\n", backup_s, backup.size() >> 20,
              lock_held);

  // The same archive encrypted by us and by age.
  auto identity = load_backup_identity();
  SecretBytes archive;
  // A view of the string's bytes without a copy, so the backup string has to stay unchanged until
  // the restore below is done.
  auto upload = std::span(reinterpret_cast<const std::uint8_t*>(backup.data()), backup.size());
  // The file starts with a plain header line, and the age data follows it. The decryption skips
  // that line, while the restore further down gets the whole file.
  if (!identity || !age_decrypt(upload.subspan(kBackupHeaderLine.size()), *identity, kMaxRestoreBytes, archive)) {
    std::fprintf(stderr, "cannot open the backup\n");
    return 1;
  }
  const double mb = static_cast<double>(archive.size()) / (1 << 20);
  const fs::path zip = root / "archive.zip";
  std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), archive.size());
  t = Clock::now();
  // Our output is only counted and dropped, so our figure covers encryption in memory. The figure
  // for age also includes starting the program, reading the zip and writing its result.
  std::size_t written = 0;
  (void)age_encrypt(identity->public_key(), archive, [&](std::span<const std::uint8_t> b) {
    written += b.size();
    return true;
  });
  const double ours = mb / seconds_since(t);
  const std::string recipient = age_recipient_text(identity->public_key());
  t = Clock::now();
  const int rc = std::system(("age -r " + recipient + " -o '" + (root / "age.out").string() + "' '" + zip.string() + "'").c_str());
  // When age is not installed or fails, its throughput and the ratio print as 0 and the benchmark
  // goes on.
  const double theirs = rc == 0 ? mb / seconds_since(t) : 0;
  std::printf("encryption of %.0f MB: ours %.0f MB/s, age %.0f MB/s (ratio age/ours %.2f)\n", mb, ours, theirs,
              ours > 0 ? theirs / ours : 0);

  t = Clock::now();
  {
    // A new probe starts again from zero, so the backup's longest wait does not carry over.
    LockProbe probe(state);
    if (auto r = restore_job(state, state.db_path.value(), upload, ""); !r) {
      std::fprintf(stderr, "restore: %s\n", r.error().text().c_str());
      return 1;
    }
    lock_held = probe.longest;
  }
  std::printf("restore: %.2f s, database lock held at most %.3f s\n", seconds_since(t), lock_held);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the peak of the whole process, so it includes the copies
  // of the backup and the archive that this benchmark itself keeps in memory.
  std::printf("peak memory: %ld MB\n", usage.ru_maxrss / 1024);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}

}  // namespace backup_bench

// The 200 MB and 1,000 images named in this text are the defaults set in run, so the two have to
// change together.
MIREL_BENCH(backup,
            "[database MB] [images]: backup and restore of a 200 MB database with 1,000 images, our age "
            "encryption against Debian's age on the same archive, the longest database lock and the peak memory.",
            backup_bench::run)
