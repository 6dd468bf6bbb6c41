#include "platform/credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/file_io.hpp"

namespace mirel::platform {
namespace fs = std::filesystem;

namespace {
std::optional<fs::path> base_dir(const char* xdg_var, const char* fallback) {
  const char* xdg = std::getenv(xdg_var);
  if (xdg && *xdg && xdg[0] == '/') return fs::path(xdg) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / fallback / kAppIdentifier;
}

bool safe_component(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '/' || c == '\0') return false;
  return true;
}

// Creates every missing folder of `dir` and gives the last one mode 0700.
bool make_private_dir(const fs::path& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  if (::chmod(dir.c_str(), 0700) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}
}  // namespace

std::optional<fs::path> user_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<CredentialEntry> CredentialEntry::create(const std::string& service, const std::string& account,
                                                      std::string& error) {
  if (!safe_component(service) || !safe_component(account)) {
    error = "invalid credential name";
    return std::nullopt;
  }
  auto base = user_config_dir();
  if (!base) {
    error = "no per-user configuration folder";
    return std::nullopt;
  }
  CredentialEntry e;
  e.file_ = *base / "credentials" / service / account;
  return e;
}

SecretRead CredentialEntry::read_secret() const {
  SecretRead out;
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      out.kind = SecretReadKind::NoEntry;
    } else if (err == EACCES || err == EPERM || err == ELOOP) {
      out.kind = SecretReadKind::AccessRefused;
      out.error = std::strerror(err);
    } else {
      out.kind = SecretReadKind::PlatformFailure;
      out.error = std::strerror(err);
    }
    return out;
  }
  std::string data;
  char buf[256];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.kind = SecretReadKind::PlatformFailure;
      out.error = std::strerror(errno);
      ::close(fd);
      return out;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
    if (data.size() > 4096) {
      ::close(fd);
      out.kind = SecretReadKind::OtherFailure;
      out.error = "secret too large";
      return out;
    }
  }
  ::close(fd);
  std::memset(buf, 0, sizeof buf);
  out.kind = SecretReadKind::Found;
  out.secret = std::move(data);
  return out;
}

std::optional<std::string> CredentialEntry::write_secret(const std::string& secret) const {
  std::string error;
  if (!make_private_dir(file_.parent_path(), error)) return error;
  // The folders above the service folder are private too.
  ::chmod(file_.parent_path().parent_path().c_str(), 0700);
  std::random_device rd;
  fs::path tmp = file_;
  tmp += ".tmp-" + std::to_string(rd());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string(std::strerror(errno));
  if (auto written = write_all(fd, secret); !written) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return std::strerror(written.error().value());
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string e = std::strerror(errno);
    ::unlink(tmp.c_str());
    return e;
  }
  if (::rename(tmp.c_str(), file_.c_str()) != 0) {
    std::string e = std::strerror(errno);
    ::unlink(tmp.c_str());
    return e;
  }
  int dfd = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return std::nullopt;
}

}  // namespace mirel::platform
