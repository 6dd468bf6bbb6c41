#include "backup/backup_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "backup/age_format.hpp"
#include "backup/backup_identity.hpp"
#include "backup/secret_bytes.hpp"
#include "backup/zip_writer.hpp"
#include "platform/file_io.hpp"
#include "store/open.hpp"
#include "store/snapshot.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

std::expected<void, std::string> read_file_into(const fs::path& path, SecretBytes& out) {
  out.clear();
  auto read = platform::read_file(path, [&](const char* data, std::size_t n) {
    out.insert(out.end(), data, data + n);
    return true;
  });
  if (!read) return std::unexpected(read.error().message());
  return {};
}

// The archive of Part "backup file": database copy, images, key.
std::expected<void, std::string> build_archive(AppState& state, const fs::path& copy, SecretBytes& archive) {
  ZipWriter zip(archive);
  {
    SecretBytes bytes;
    if (auto r = read_file_into(copy, bytes); !r) return r;
    if (auto r = zip.add("mirel.db", ZipWriter::Method::Deflated, bytes); !r) return r;
  }
  std::error_code ec;
  fs::directory_iterator it(state.images_dir, ec);
  if (ec) return std::unexpected(ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    std::error_code kind_ec;
    const auto status = it->status(kind_ec);
    if (kind_ec || !fs::is_regular_file(status)) continue;
    SecretBytes bytes;
    if (auto r = read_file_into(it->path(), bytes); !r) return r;
    if (auto r = zip.add("images/" + it->path().filename().string(), ZipWriter::Method::Stored, bytes); !r) return r;
  }
  if (ec) return std::unexpected(ec.message());
  const std::string& key = state.db_key.value();
  if (auto r = zip.add("database-key", ZipWriter::Method::Deflated,
                       {reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
      !r)
    return r;
  return zip.finish();
}

std::expected<void, std::string> write_encrypted(const fs::path& out, const std::array<std::uint8_t, 32>& recipient,
                                                 const SecretBytes& archive) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text());
  std::string error;
  auto sink = [&](std::span<const std::uint8_t> bytes) {
    auto written = platform::write_all(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!written) error = written.error().message();
    return written.has_value();
  };
  auto header = std::span(reinterpret_cast<const std::uint8_t*>(kBackupHeaderLine.data()), kBackupHeaderLine.size());
  bool ok = sink(header);
  if (ok) {
    auto r = age_encrypt(recipient, archive, sink);
    if (!r && error.empty()) error = r.error();
    ok = r.has_value();
  }
  if (ok && ::fsync(fd) != 0) {
    error = errno_text();
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = errno_text();
    ok = false;
  }
  if (!ok) {
    ::unlink(out.c_str());
    return std::unexpected(error);
  }
  return {};
}
}  // namespace

std::string make_backup_file_name() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  const auto nanos = (now.time_since_epoch() % std::chrono::seconds(1)) / std::chrono::nanoseconds(1);
  return fmt::format("mirel-backup-{}-{:09}-{}.mirel", stamp, nanos, random_hex(16));
}

bool is_backup_file_name(std::string_view name) {
  if (name.size() < 13 || !name.starts_with("mirel-backup-")) return false;
  if (!name.ends_with(".mirel") && !name.ends_with(".zip.age")) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

std::expected<void, BackupFailure> backup_job(AppState& state, const std::string& name) {
  const fs::path out = state.exports_dir / name;
  const fs::path copy = state.exports_dir / ("snapshot-" + random_hex(6) + ".db");
  SecretBytes archive;
  std::expected<void, BackupFailure> outcome;
  {
    auto db = lock_database(state);
    if (auto r = snapshot_export(db.conn(), copy, state.db_key.value()); !r)
      outcome = std::unexpected(BackupFailure{r.error().text()});
    else if (auto built = build_archive(state, copy, archive); !built)
      outcome = std::unexpected(BackupFailure{built.error()});
  }
  std::error_code ec;
  fs::remove(copy, ec);
  fs::remove(path_with_suffix(copy, "-journal"), ec);
  if (!outcome) return outcome;

  std::array<std::uint8_t, 32> recipient{};
  {
    auto identity = load_backup_identity();
    if (!identity) return std::unexpected(BackupFailure{identity.error(), identity.error() == "invalid backup v1 identity"});
    recipient = identity->public_key();
  }
  if (auto r = write_encrypted(out, recipient, archive); !r) return std::unexpected(BackupFailure{r.error()});
  return {};
}

}  // namespace mirel
