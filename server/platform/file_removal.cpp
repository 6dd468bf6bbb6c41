/*
 * Deletes large files by unlinking the name first and then cutting the file from its end through
 * an open descriptor. Both removal functions lead to release_in_steps, which cuts only a file with
 * no name left; what does not qualify goes to the standard library's removal.
 */
#include "platform/file_removal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mirel::platform {

namespace fs = std::filesystem;

void release_in_steps(int fd) {
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_nlink == 0 && S_ISREG(st.st_mode)) {
    auto size = static_cast<std::uint64_t>(st.st_size);
    // A file of 150 MiB is cut to 86, then to 22, and the close frees those 22.
    while (size > kRemovalStepBytes) {
      size -= kRemovalStepBytes;
      // Each step's freed blocks go in a commit of their own (the flush),
      // before the next step frees more.
      if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) break;
    }
  }
  ::close(fd);  // the rest is freed with the last reference
}

bool remove_file_in_steps(const fs::path& path, std::error_code& ec) {
  ec.clear();
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
      static_cast<std::uint64_t>(st.st_size) > kRemovalStepBytes) {
    // If the file cannot be opened for writing, the plain removal below still takes it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      if (::unlink(path.c_str()) != 0) {
        ec.assign(errno, std::generic_category());
        ::close(fd);
        return false;
      }
      release_in_steps(fd);
      return true;
    }
  }
  return fs::remove(path, ec);
}

void remove_all_in_steps(const fs::path& path, std::error_code& ec) {
  ec.clear();
  // symlink_status does not follow a link, so a link to a folder is removed without touching the
  // files behind it.
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    fs::recursive_directory_iterator it(path, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      if (it->is_regular_file(ignored) && !it->is_symlink(ignored))
        (void)remove_file_in_steps(it->path(), ignored);
    }
  }
  // Errors of the walk are dropped, since remove_all takes whatever is left and its result is the
  // one that counts.
  ec.clear();
  (void)fs::remove_all(path, ec);
}

}  // namespace mirel::platform
