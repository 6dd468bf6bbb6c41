#pragma once
// The size of a database's write-ahead log file ("-wal" beside it), sampled
// every 20 ms on a thread of its own while the watch lives: the largest
// size seen since the watch began (or since the last reset), and the size
// some time after a load ended, once the server's checkpoints had their
// rounds.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace mirel::bench {

class LogWatch {
 public:
  explicit LogWatch(const std::filesystem::path& db) : log_(db.string() + "-wal") {
    sampler_ = std::thread([this] {
      while (!done_) {
        largest_ = std::max(largest_.load(), now());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~LogWatch() {
    done_ = true;
    sampler_.join();
  }
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;

  std::uintmax_t now() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(log_, ec);
    return ec ? 0 : size;
  }
  std::uintmax_t largest() const { return std::max(largest_.load(), now()); }
  void reset_largest() { largest_ = now(); }
  // The size `after` from now (the largest keeps being sampled meanwhile).
  std::uintmax_t size_after(std::chrono::milliseconds after) const {
    std::this_thread::sleep_for(after);
    return now();
  }

 private:
  std::filesystem::path log_;
  std::atomic<std::uintmax_t> largest_{0};
  std::atomic<bool> done_{false};
  std::thread sampler_;
};

inline double mib(std::uintmax_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

// The time the benchmarks give the checkpoints after a load before they
// read the log's final size: three rounds.
inline constexpr std::chrono::milliseconds kLogSettleTime{3000};

}  // namespace mirel::bench
