#include "backup/backup_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <fmt/chrono.h>
#include <fmt/format.h>

#include "backup/age_format.hpp"
#include "backup/backup_identity.hpp"
#include "backup/leftovers.hpp"
#include "backup/secret_bytes.hpp"
#include "backup/zip_writer.hpp"
#include "base/test_hook.hpp"
#include "platform/file_io.hpp"
#include "platform/file_removal.hpp"
#include "store/long_reads.hpp"
#include "store/open.hpp"
#include "store/database_copy.hpp"
#include "store/side_reader.hpp"
#include "store/checkpointer.hpp"
#include "store/snapshot_writeback.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// The archive of a backup file, given to `sink` as it is made: the
// database copy, the images, the key.
std::expected<void, std::string> write_archive(AppState& state, const fs::path& copy, const SecretText& key,
                                               const ZipWriter::Sink& sink) {
  ZipWriter zip(sink);
  if (auto r = zip.add_file("mirel.db", ZipWriter::Method::Deflated, copy); !r) return r;
  std::error_code ec;
  fs::directory_iterator it(state.images_dir, ec);
  if (ec) return std::unexpected(ec.message());
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::unexpected(ec.message());
    std::error_code kind_ec;
    const auto status = it->status(kind_ec);
    if (kind_ec || !fs::is_regular_file(status)) continue;
    if (auto r = zip.add_file("images/" + it->path().filename().string(), ZipWriter::Method::Stored, it->path()); !r)
      return r;
  }
  if (ec) return std::unexpected(ec.message());
  const std::string& text = key.value();
  if (auto r = zip.add("database-key", ZipWriter::Method::Deflated,
                       {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
      !r)
    return r;
  return zip.finish();
}

// Writes the header line and the age file of the archive into `out` (made
// new), block by block, and flushes it to the disk; a failure removes it.
std::expected<void, std::string> write_encrypted(AppState& state, const fs::path& out,
                                                 const std::array<std::uint8_t, 32>& recipient, const fs::path& copy,
                                                 const SecretText& key) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(errno_text());
  std::string error;
  WriteBehind behind(fd, true);  // the file is not read back here
  auto sink = [&](std::span<const std::uint8_t> bytes) {
    // A stop ends the backup here too: the file is unlinked, the copy goes.
    if (state.long_reads.stop_begun()) {
      error = stop_interrupted_error().text();
      return false;
    }
    auto written = platform::write_all(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    if (!written) error = written.error().message();
    else behind.appended(bytes.size());
    return written.has_value();
  };
  auto header = std::span(reinterpret_cast<const std::uint8_t*>(kBackupHeaderLine.data()), kBackupHeaderLine.size());
  std::expected<void, std::string> done = sink(header) ? std::expected<void, std::string>() : std::unexpected(error);
  if (done) run_test_hook(TestHook::BackupWrite);
  if (done) {
    auto age = AgeWriter::start(recipient, sink);
    if (!age) done = std::unexpected(age.error());
    if (done) done = write_archive(state, copy, key, [&](std::span<const std::uint8_t> b) { return age->write(b).has_value(); });
    if (done) done = age->finish();
  }
  if (!done && !error.empty()) done = std::unexpected(error);  // the file's own error says more
  if (done && ::fsync(fd) != 0) done = std::unexpected(errno_text());
  if (::close(fd) != 0 && done) done = std::unexpected(errno_text());
  if (!done) ::unlink(out.c_str());
  return done;
}

// The complete, flushed file takes its final name; the folder is flushed so
// the name survives a crash. A failure removes the file.
std::expected<void, BackupFailure> move_into_place(const fs::path& partial, const fs::path& out) {
  std::error_code ec;
  fs::rename(partial, out, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(partial, ignored);
    return std::unexpected(BackupFailure{ec.message()});
  }
  if (auto flushed = platform::flush_folder(out.parent_path()); !flushed) {
    std::error_code ignored;
    fs::remove(out, ignored);
    return std::unexpected(BackupFailure{flushed.error().message()});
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
  const fs::path partial = partial_backup_file(out);
  const fs::path copy = new_backup_copy_path(state.exports_dir);
  auto files = share_data_files_for_request(state);  // no swap of the data until the file is written
  if (!files) return std::unexpected(BackupFailure{files.error().text(), false, files.error()});
  BackupJobShare sharing(state);  // a swap waits beside the whole job, its file's writing too
  SecretText key;
  std::expected<void, BackupFailure> outcome;
  auto copied = with_copy_connection(state, [&](DbConn& conn, const std::optional<std::string>& db_key) {
    LongRead reading(state.long_reads, conn);  // a stop ends the copy, and with it the snapshot it holds
    if (db_key) key = SecretText(std::string(*db_key));
    return snapshot_export_at(conn, copy, db_key, test_hook_function(TestHook::BackupCopy));
  }, CopyWaits::Request);
  if (!copied && is_store_busy(copied.error())) return std::unexpected(BackupFailure{copied.error().text(), false, copied.error()});
  if (!copied) outcome = std::unexpected(BackupFailure{copied.error().text()});
  if (outcome) {
    // The copy's snapshot is gone: the log starts over beside the file's
    // writing, which goes to the disk at its pace (WriteBehind), so a
    // restart's syncs queue behind a few MiB of it at most.
    auto recipient = backup_recipient();
    if (!recipient)
      outcome = std::unexpected(BackupFailure{recipient.error(), is_invalid_identity_text(recipient.error())});
    else if (auto r = write_encrypted(state, partial, *recipient, copy, key); !r)
      outcome = std::unexpected(BackupFailure{r.error()});
  }
  if (outcome) outcome = move_into_place(partial, out);
  std::error_code ec;
  (void)platform::remove_file_in_steps(copy, ec);
  fs::remove(path_with_suffix(copy, "-journal"), ec);
  return outcome;
}

}  // namespace mirel
