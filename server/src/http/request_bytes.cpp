/*
 * Gathers a body piece by piece, in memory up to kBodyInMemory and in a nameless file from then
 * on. fd_ tells which: while it is -1 the bytes are in memory_, afterwards they are in the file,
 * and size_ counts them in both cases. append() asks SpoolRoom before it puts anything on disk.
 * For reading back, take_memory() serves the first case and read_at() either.
 */
#include "http/request_bytes.hpp"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace mirel {

namespace {

// An unnamed file in `dir` (0600), or -1. Without O_TMPFILE (a file system
// that lacks it) a named one is made and unlinked at once.
int open_spool_file(const std::filesystem::path& dir) {
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = (dir / "mirel-body-XXXXXX").string();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  // mkostemp wrote the real name over the X's; the unlinked file lives on until its descriptor
  // closes.
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool write_whole(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A short write goes round again; 0 counts as failure, or the loop could spin.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

BodyBytes::~BodyBytes() {
  if (fd_ >= 0) ::close(fd_);
}

BodyBytes::BodyBytes(BodyBytes&& other) noexcept
    : memory_(std::move(other.memory_)), fd_(other.fd_), size_(other.size_) {
  other.fd_ = -1;
  other.size_ = 0;
}

BodyBytes& BodyBytes::operator=(BodyBytes&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    memory_ = std::move(other.memory_);
    fd_ = other.fd_;
    size_ = other.size_;
    other.fd_ = -1;
    other.size_ = 0;
  }
  return *this;
}

bool BodyBytes::spool(const std::filesystem::path& spool_dir) {
  fd_ = open_spool_file(spool_dir);
  if (fd_ < 0) return false;  // the room is measured there: no other folder stands in
  const bool written = write_whole(fd_, memory_);
  std::string().swap(memory_);
  return written;
}

bool BodyBytes::append(std::string_view data, const SpoolRoom& room) {
  if (fd_ < 0 && memory_.size() + data.size() > kBodyInMemory) {
    // The first move writes old and new bytes, so room is asked for both: 60,000 held plus 10,000
    // arriving is 70,000, past 65,536. Later pieces ask for themselves alone.
    if (!room.fits(memory_.size() + data.size()) || !spool(room.dir())) return false;
  } else if (fd_ >= 0 && !room.fits(data.size())) {
    return false;
  }
  size_ += data.size();
  if (fd_ < 0) {
    memory_.append(data);
    return true;
  }
  return write_whole(fd_, data);
}

SpoolRoom::SpoolRoom(std::filesystem::path dir, std::function<std::uint64_t()> keep,
                     std::function<std::uint64_t()> free)
    : dir_(std::move(dir)), keep_(std::move(keep)), free_(std::move(free)) {}

bool SpoolRoom::fits(std::uint64_t bytes) const {
  if (!keep_) return true;
  std::uint64_t free = 0;
  if (free_) {
    free = free_();
  } else {
    struct statvfs disk {};
    if (::statvfs(dir_.c_str(), &disk) != 0) return false;
    free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
  }
  const std::uint64_t keep = keep_();
  // The first test keeps the unsigned subtraction from wrapping: with 10 free and 12 to keep, free
  // - keep would be huge.
  return free > keep && free - keep >= bytes;
}

std::optional<std::string> BodyBytes::take_memory() {
  if (fd_ >= 0) return std::nullopt;
  size_ = 0;
  return std::exchange(memory_, std::string());
}

std::size_t BodyBytes::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  if (fd_ < 0) {
    std::memcpy(out, memory_.data() + offset, n);
    return n;
  }
  for (;;) {
    // pread leaves the write position alone; it may return fewer than n bytes, so a caller goes on
    // from offset plus the count.
    const ssize_t got = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

}  // namespace mirel
