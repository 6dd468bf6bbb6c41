#include "store/snapshot_writeback.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace mirel {

namespace {
constexpr unsigned kWriteAndWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;

// How often the flusher looks again once the file has nothing unwritten.
constexpr auto kFlusherPause = std::chrono::milliseconds(20);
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

FileFlusher::FileFlusher(std::filesystem::path path) : path_(std::move(path)), thread_([this] { run(); }) {}

FileFlusher::~FileFlusher() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FileFlusher::run() {
  int fd = -1;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    if (fd < 0) fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // The whole file each round: the writer may have changed pages anywhere.
    if (fd >= 0) (void)::sync_file_range(fd, 0, 0, kWriteAndWait);
    lock.lock();
    wake_.wait_for(lock, kFlusherPause, [this] { return stop_; });
  }
  lock.unlock();
  if (fd >= 0) ::close(fd);
}

}  // namespace mirel
