#include "store/snapshot_writeback.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace mirel {

namespace {
constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// Steps of the connection's statements between two looks at the file, and
// the longest time between two rounds of write-back while it is written.
constexpr int kPacedSteps = 4096;
constexpr auto kPacedPause = std::chrono::milliseconds(250);
}  // namespace

void WriteBehind::appended(std::uint64_t bytes) {
  end_ += bytes;
  if (end_ - handed_ < kWriteBehindChunk) return;
  // The new chunk starts on its way; the one before it (started a chunk ago,
  // mostly written by now) is waited for.
  (void)::sync_file_range(fd_, static_cast<off_t>(handed_), static_cast<off_t>(end_ - handed_), SYNC_FILE_RANGE_WRITE);
  if (handed_ > done_) {
    (void)::sync_file_range(fd_, static_cast<off_t>(done_), static_cast<off_t>(handed_ - done_), kWriteAndWait);
    if (drop_)
      (void)::posix_fadvise(fd_, static_cast<off_t>(done_), static_cast<off_t>(handed_ - done_), POSIX_FADV_DONTNEED);
    done_ = handed_;
  }
  handed_ = end_;
}

PacedWrites::PacedWrites(DbConn& conn, std::filesystem::path path)
    : conn_(conn), path_(std::move(path)), handed_at_(std::chrono::steady_clock::now()) {
  sqlite3_progress_handler(
      conn_.raw(), kPacedSteps,
      [](void* self) {
        static_cast<PacedWrites*>(self)->step();
        return 0;
      },
      this);
}

PacedWrites::~PacedWrites() {
  sqlite3_progress_handler(conn_.raw(), 0, nullptr, nullptr);
  if (fd_ >= 0) ::close(fd_);
}

void PacedWrites::step() {
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return;
  const auto now = std::chrono::steady_clock::now();
  const bool grown = st.st_size - handed_size_ >= static_cast<std::int64_t>(kWriteBehindChunk);
  if (!grown && now - handed_at_ < kPacedPause) return;
  // The whole file each round (the writer changes pages anywhere): what the
  // last round handed over is waited for, what is unwritten since starts.
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE);
  handed_size_ = st.st_size;
  handed_at_ = now;
  ++rounds_;
}

}  // namespace mirel
