// mirel-server: the local HTTP API over the shop's encrypted database.
//
//   mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE]
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "http/app_key.hpp"
#include "lib/server.hpp"
#include "platform/credential_store.hpp"
#include "store/open.hpp"

namespace {

constexpr int kMallocArenas = 2;

int usage() {
  std::fprintf(stderr, "usage: mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE]\n");
  return 2;
}

// Writes the app key for the page shell: mode 0600, old content replaced.
bool write_app_key_file(const std::string& path, const std::string& key) {
  std::string tmp = path + ".tmp";
  ::unlink(tmp.c_str());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // Two malloc arenas for the whole process. The database's memory security
  // locks every allocation while it lives and unlocks it when freed, which
  // splits the heap's memory areas page by page; with an arena per thread
  // (glibc's default, up to 8 per core) each of the 96 workers churns areas
  // of its own, and under load the process nears the kernel's limit on
  // memory areas (vm.max_map_count), past which allocations and thread
  // starts fail. Measured under 64 clients: two arenas leave less than half
  // the areas of the default at the same sales a second (one arena leaves a
  // third but costs some 8% of them); the database work is serialized anyway.
  mallopt(M_ARENA_MAX, kMallocArenas);
  std::filesystem::path data_dir;
  int port = mirel::kDefaultPort;
  std::string app_key_file;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--data-dir") {
      const char* v = value();
      if (!v) return usage();
      data_dir = v;
    } else if (arg == "--port") {
      const char* v = value();
      if (!v) return usage();
      char* end = nullptr;
      long p = std::strtol(v, &end, 10);
      if (*end || p < 0 || p > 65535) return usage();
      port = static_cast<int>(p);
    } else if (arg == "--app-key-file") {
      const char* v = value();
      if (!v) return usage();
      app_key_file = v;
    } else {
      return usage();
    }
  }
  if (data_dir.empty()) {
    auto dir = mirel::platform::user_data_dir();
    if (!dir) {
      std::fprintf(stderr, "Không xác định được thư mục dữ liệu của người dùng\n");
      return 1;
    }
    data_dir = *dir;
  }
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) {
    std::fprintf(stderr, "Không tạo được thư mục dữ liệu: %s\n", ec.message().c_str());
    return 1;
  }

  std::string key = mirel::random_hex_key();
  if (!app_key_file.empty() && !write_app_key_file(app_key_file, key)) {
    std::fprintf(stderr, "Không ghi được khóa ứng dụng: %s\n", std::strerror(errno));
    return 1;
  }
  mirel::set_app_key(std::move(key));

  mirel::run_server(data_dir / "mirel.db", port);
  return 1;
}
