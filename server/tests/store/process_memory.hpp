#pragma once
// Where a byte string lies in this process's readable memory, read as one
// with the process's memory would read it (/proc/self/mem, every readable
// mapping of /proc/self/smaps), and whether each place is left out of a
// core dump. The test's own needle and the scan's buffer live in mappings
// of their own (NeedlePage), which the scan skips, and so is the main
// thread's stack, where the scan's own frames run: a hit is a copy the code
// under test keeps.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace mirel::test {

// Pages of their own for bytes the scan must not count (the needle, a
// text handed to the code under test).
class NeedlePage {
 public:
  static constexpr std::size_t kBytes = 16384;
  NeedlePage() {
    void* at = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bytes_ = at == MAP_FAILED ? nullptr : static_cast<unsigned char*>(at);
  }
  ~NeedlePage() {
    if (bytes_ != nullptr) munmap(bytes_, kBytes);
  }
  NeedlePage(const NeedlePage&) = delete;
  NeedlePage& operator=(const NeedlePage&) = delete;
  unsigned char* data() const { return bytes_; }
  bool holds(std::uintptr_t at) const {
    const auto begin = reinterpret_cast<std::uintptr_t>(bytes_);
    return at >= begin && at < begin + kBytes;
  }

 private:
  unsigned char* bytes_ = nullptr;
};

struct MemoryHit {
  std::uintptr_t at = 0;
  bool out_of_dumps = false;  // its mapping's VmFlags hold "dd"
  std::string after;          // up to 8 bytes that follow the needle there
};

// Every place `needle` lies in the process's readable memory but in `own`
// (the needle's page) and the scan's buffer (the kernel may merge either
// with the mapping beside it, so the places are skipped, not the mappings).
// Mappings past 64 GiB (a sanitizer's shadow) are skipped.
inline std::vector<MemoryHit> find_in_memory(std::string_view needle, const NeedlePage& own) {
  struct Mapping {
    std::uintptr_t begin = 0, end = 0;
    bool readable = false, out_of_dumps = false, stack = false;
  };
  std::vector<Mapping> mappings;
  {
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
      std::uintptr_t begin = 0, end = 0;
      char perms[8] = {};
      if (std::sscanf(line.c_str(), "%lx-%lx %7s", &begin, &end, perms) == 3 && line.find(':') > line.find(' ')) {
        mappings.push_back({begin, end, perms[0] == 'r', false, line.ends_with("[stack]")});
      } else if (line.starts_with("VmFlags:") && !mappings.empty()) {
        mappings.back().out_of_dumps = (line + " ").find(" dd ") != std::string::npos;
      }
    }
  }
  NeedlePage buffer;
  const std::size_t chunk = NeedlePage::kBytes - 64;
  std::vector<MemoryHit> hits;
  const int fd = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || buffer.data() == nullptr || needle.empty()) return hits;
  for (const Mapping& m : mappings) {
    if (!m.readable || m.stack || m.end - m.begin > (std::uintptr_t{64} << 30)) continue;
    for (std::uintptr_t at = m.begin; at < m.end; at += chunk) {
      const std::size_t want = std::min<std::size_t>(chunk + 8 + needle.size(), m.end - at);
      const ssize_t got = pread(fd, buffer.data(), want, static_cast<off_t>(at));
      if (got <= 0) continue;
      const std::string_view seen(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
      for (std::size_t i = seen.find(needle); i != std::string_view::npos && i < chunk; i = seen.find(needle, i + 1))
        if (!own.holds(at + i) && !buffer.holds(at + i))
          hits.push_back({at + i, m.out_of_dumps, std::string(seen.substr(i + needle.size(), 8))});
    }
  }
  ::close(fd);
  return hits;
}

}  // namespace mirel::test
