/*
 * Ties an flock to the life of one descriptor: the object whose fd_ is not -1 holds the lock, a
 * move hands it over, and closing lets it go.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mirel::platform {

FileLock& FileLock::operator=(FileLock&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

FileLock::Outcome FileLock::acquire(const std::filesystem::path& path, FileLock& out, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return Outcome::OpenFailed;
  }
  // A lock held elsewhere fails at once; out and error stay as they were.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return Outcome::Busy;
  }
  // Lets go of a lock that out held before.
  out = FileLock();
  out.fd_ = fd;
  return Outcome::Locked;
}

}  // namespace mirel::platform
