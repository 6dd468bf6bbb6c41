// The removal of a file as large as a shop (platform/file_removal.hpp)
// beside a writer that syncs a small file every 10 ms, as a sale's commit
// syncs its log: the plain removal (one unlink frees every block at once)
// against the removal in steps, in turns, on the folder of the temporary
// files. What the writer's syncs took meanwhile is the stall a sale sees;
// on a disk mounted without discarding freed blocks both are quick.
//
//   file_removal [mib=2048] [rounds=2]
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "platform/file_io.hpp"
#include "platform/file_removal.hpp"
#include "served_sale_shop.hpp"  // at_fraction

namespace file_removal_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// A file of `mib` MiB of random bytes, synced, its pages left to the cache.
void write_file(const fs::path& path, int mib) {
  std::vector<char> block(std::size_t{1} << 20);
  std::mt19937_64 random(42);
  for (auto& c : block) c = static_cast<char>(random());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) die("open " + path.string());
  for (int i = 0; i < mib; ++i) {
    block[0] = static_cast<char>(i);
    if (!platform::write_all(fd, {block.data(), block.size()})) die("write " + path.string());
  }
  if (::fsync(fd) != 0) die("fsync");
  ::close(fd);
}

struct Turn {
  double removal_ms = 0;
  std::vector<double> syncs;
};

Turn remove_beside_syncs(const fs::path& dir, int mib, bool in_steps) {
  const fs::path big = dir / "big", probe = dir / "probe";
  write_file(big, mib);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  Turn turn;
  std::atomic<bool> stop = false;
  std::thread writer([&] {
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string page(4096, 'x');
    while (!stop) {
      const auto start = Clock::now();
      (void)!::pwrite(fd, page.data(), page.size(), 0);
      (void)::fdatasync(fd);
      turn.syncs.push_back(ms_since(start));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(fd);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto start = Clock::now();
  std::error_code ec;
  if (in_steps) (void)platform::remove_file_in_steps(big, ec);
  else (void)fs::remove(big, ec);
  turn.removal_ms = ms_since(start);
  if (ec) die("remove: " + ec.message());
  std::this_thread::sleep_for(std::chrono::seconds(1));
  stop = true;
  writer.join();
  fs::remove(probe, ec);
  return turn;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int mib = args.number(0, 2048), rounds = args.number(1, 2);
  BenchDir dir("file-removal");
  const fs::path folder = dir.fresh_file();
  fs::create_directories(folder);
  std::printf("a file of %d MiB removed beside a 4 KiB write and sync every 10 ms, %d rounds (%s)\n", mib, rounds,
              folder.parent_path().c_str());
  for (int r = 0; r < rounds; ++r)
    for (const bool in_steps : {false, true}) {
      const Turn t = remove_beside_syncs(folder, mib, in_steps);
      std::printf("  %-9s removal %6.0f ms; the syncs beside it: %zu, median %.1f, p99 %.1f, longest %.1f ms\n",
                  in_steps ? "in steps" : "at once", t.removal_ms, t.syncs.size(), at_fraction(t.syncs, 0.5),
                  at_fraction(t.syncs, 0.99), at_fraction(t.syncs, 1.0));
    }
  return 0;
}

}  // namespace file_removal_bench

MIREL_BENCH(file_removal,
            "[mib=2048] [rounds=2]: a file as large as a shop removed at once and in steps (platform/file_removal.hpp) "
            "beside a writer syncing a small file every 10 ms; the removal's time and the syncs' median, p99 and "
            "longest meanwhile.",
            file_removal_bench::run)
