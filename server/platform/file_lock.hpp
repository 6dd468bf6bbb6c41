#pragma once
// Single-instance lock on a file, held as long as the object lives (flock).
#include <filesystem>
#include <string>

namespace mirel::platform {

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileLock& operator=(FileLock&& o) noexcept;
  ~FileLock();

  enum class Outcome { Locked, OpenFailed, Busy };
  // Opens (creating, never truncating) and takes an exclusive lock without
  // waiting. `error` receives the system's text when the file cannot be opened.
  static Outcome acquire(const std::filesystem::path& path, FileLock& out, std::string& error);

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace mirel::platform
