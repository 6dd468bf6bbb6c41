// mirel-server: the local HTTP API over the shop's encrypted database.
//
//   mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE] [--backup-identity-file FILE]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "backup/backup_identity.hpp"
#include "http/app_key.hpp"
#include "lib/server.hpp"
#include "platform/credential_store.hpp"
#include "store/open.hpp"

namespace {

int usage() {
  std::fprintf(stderr, "usage: mirel-server [--data-dir DIR] [--port N] [--app-key-file FILE] [--backup-identity-file FILE]\n");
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
    } else if (arg == "--backup-identity-file") {
      const char* v = value();
      if (!v) return usage();
      mirel::set_backup_identity_file(v);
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
