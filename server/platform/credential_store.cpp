/*
 * Keeps each secret as the whole content of one file, whose path CredentialEntry::create works out
 * once and read_secret and write_secret then use. The names are checked before they enter the
 * path, and the base folder comes from the environment at each call, with nothing cached. A write
 * first makes and closes the folders, then replaces the file; a read sorts the system's errors
 * into the kinds a caller can act on.
 */
#include "platform/credential_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/file_io.hpp"
#include "platform/private_folder.hpp"

namespace mirel::platform {
namespace fs = std::filesystem;

namespace {
// With the variable set to "/x" this gives /x/vn.mirel.offline. An unset, empty or relative value
// is passed over for HOME, so the folder never depends on the working directory through that
// variable.
std::optional<fs::path> base_dir(const char* xdg_var, const char* fallback) {
  const char* xdg = std::getenv(xdg_var);
  if (xdg && *xdg && xdg[0] == '/') return fs::path(xdg) / kAppIdentifier;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return std::nullopt;
  return fs::path(home) / fallback / kAppIdentifier;
}

// Keeps a name to one path component. A '/' would lead into another folder, or replace the whole
// path when it comes first, and a NUL would cut the path short at c_str().
bool safe_component(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s)
    if (c == '/' || c == '\0') return false;
  return true;
}

}  // namespace

std::optional<fs::path> user_config_dir() { return base_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<fs::path> user_data_dir() { return base_dir("XDG_DATA_HOME", ".local/share"); }

std::string tighten_config_folders() {
  auto base = user_config_dir();
  if (!base) return {};
  std::vector<fs::path> folders{*base, *base / "credentials"};
  std::error_code ec;
  // A missing "credentials" folder sets ec, so the loop does not run. The two fixed folders are
  // still handled below, where tighten_folder takes a missing path as success.
  for (fs::directory_iterator it(*base / "credentials", ec), end; !ec && it != end; it.increment(ec))
    folders.push_back(it->path());
  std::string failures;
  for (const auto& folder : folders)
    if (auto r = tighten_folder(folder); !r) failures += (failures.empty() ? "" : "; ") + folder.string() + ": " + r.error();
  return failures;
}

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
  // With O_NOFOLLOW a symbolic link in the file's place fails with ELOOP, which is told below as
  // AccessRefused.
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    int err = errno;
    // ENOTDIR means that something on the way is not a folder, so no entry can be there either.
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
    // The size is checked after each piece: 4096 bytes pass, and at most 4352 are gathered before
    // a larger file is refused.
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
  // The path ends in credentials/service/account, so one step up is the service folder and three
  // steps up the configuration folder.
  const fs::path service = file_.parent_path();
  if (auto made = make_private_folder(service); !made) return made.error();
  // The folders above the service folder are private too, also when an
  // older version made them.
  for (const fs::path& folder : {service.parent_path().parent_path(), service.parent_path(), service})
    if (auto tight = tighten_folder(folder); !tight) return tight.error();
  if (auto written = replace_file(file_, secret); !written) return written.error().message();
  return std::nullopt;
}

}  // namespace mirel::platform
