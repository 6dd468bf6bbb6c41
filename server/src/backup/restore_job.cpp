#include "backup/restore_job.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>
#include <set>

#include "backup/age_format.hpp"
#include "backup/backup_file.hpp"
#include "backup/leftovers.hpp"
#include "backup/backup_identity.hpp"
#include "backup/file_blocks.hpp"
#include "backup/restore_swap.hpp"
#include "backup/secret_bytes.hpp"
#include "base/log_line.hpp"
#include "platform/file_io.hpp"
#include "platform/file_removal.hpp"
#include "platform/private_folder.hpp"
#include "store/kv.hpp"
#include "store/open.hpp"
#include "store/database_copy.hpp"
#include "store/snapshot_writeback.hpp"
#include "text/zip_archive.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
constexpr int kMaxScryptWorkFactor = 20;

enum class UploadForm { HeaderLine, Passphrase, PlainZip };

ApiError refusal(std::string message) { return make_invalid_data_error(std::move(message)); }

bool starts_with_bytes(std::span<const std::uint8_t> b, std::string_view prefix) {
  return b.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), b.begin());
}

bool is_utf8_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t cp = n == 1 ? c : c & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = (cp << 6) | (d & 0x3f);
    }
    const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The form of the upload from its first bytes.
std::optional<UploadForm> recognise(const fs::path& upload) {
  std::uint8_t first[32] = {};
  std::size_t got = 0;
  {
    auto file = FileBlocks::open(upload);
    if (!file) return std::nullopt;
    auto n = file->read(first);
    if (!n) return std::nullopt;
    got = *n;
  }
  const std::span<const std::uint8_t> b(first, got);
  if (starts_with_bytes(b, kBackupHeaderLine)) return UploadForm::HeaderLine;
  if (starts_with_bytes(b, kAgeFirstLinePrefix)) return UploadForm::Passphrase;
  if (starts_with_bytes(b, "PK")) return UploadForm::PlainZip;
  return std::nullopt;
}

constexpr const char* kForeignBackupRefusal = "Không giải mã được file sao lưu";
// The way out, for whoever runs the server: one line on standard error.
constexpr const char* kForeignBackupAdvice =
    "Khôi phục: khóa sao lưu của máy này (backup-identity.txt) không mở được file; cần khóa sao lưu của máy đã "
    "tạo file (đặt thay khóa này, hoặc chạy server với --backup-identity-file trỏ tới khóa đó)";

Status decrypt_refusal(UploadForm form, AgeFailure failure) {
  if (form == UploadForm::HeaderLine) {
    switch (failure) {
      case AgeFailure::BadHeader: return fail(refusal("File sao lưu không hợp lệ hoặc đã bị hỏng"));
      // The installation's own backup key does not open the file: it was
      // made on another computer (or before this key was replaced), whose key
      // the restore needs.
      case AgeFailure::NoIdentityOpened:
        write_log_line(stderr, kForeignBackupAdvice);
        return fail(refusal(kForeignBackupRefusal));
      case AgeFailure::BadPayload: return fail(refusal("File sao lưu bị hỏng hoặc đã bị thay đổi"));
      case AgeFailure::TooLarge:
      case AgeFailure::NotWritten: break;
    }
    return fail(refusal("File sao lưu quá lớn"));
  }
  if (failure == AgeFailure::BadHeader) return fail(refusal("File sao lưu mã hóa không hợp lệ"));
  if (failure == AgeFailure::TooLarge) return fail(refusal("File sao lưu quá lớn"));
  return fail(refusal("Mật khẩu sao lưu không đúng hoặc file sao lưu bị hỏng"));
}

// Decrypts the upload, as its form says, into the new file `archive`, one
// chunk at a time.
Status decrypt_upload(UploadForm form, const fs::path& upload, std::string_view password, const fs::path& archive) {
  std::optional<AgeIdentity> identity;
  if (form == UploadForm::HeaderLine) {
    auto loaded = load_backup_identity();
    if (!loaded) return fail(refusal(loaded.error()));
    identity.emplace(std::move(*loaded));
  }
  auto in = FileBlocks::open(upload);
  if (!in) return fail(invalid_data_from_io_error(in.error()));
  std::error_code io;
  if (identity) {
    std::uint8_t line[kBackupHeaderLine.size()];
    if (auto n = in->read(line); !n) return fail(invalid_data_from_io_error(n.error()));
  }
  const int out = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) return fail(invalid_data_from_io_error({errno, std::generic_category()}));
  auto source = [&](std::span<std::uint8_t> into) -> std::optional<std::size_t> {
    auto n = in->read(into);
    if (!n) io = n.error();
    return n ? std::optional<std::size_t>(*n) : std::nullopt;
  };
  // At the disk's pace, as the upload was spooled: an archive of GBs left to
  // the kernel's write-back makes the sales' commits wait behind it.
  WriteBehind behind(out, false);  // read back by the extraction next
  auto sink = [&](std::span<const std::uint8_t> plain) {
    auto written = platform::write_all(out, {reinterpret_cast<const char*>(plain.data()), plain.size()});
    if (!written) io = written.error();
    else behind.appended(plain.size());
    return written.has_value();
  };
  const AgeOpener opener{.identity = identity ? &*identity : nullptr,
                         .passphrase = password,
                         .max_work_factor = kMaxScryptWorkFactor};
  auto r = age_decrypt_stream(source, opener, kMaxRestoreBytes, sink);
  ::close(out);
  if (io) return fail(invalid_data_from_io_error(io));
  if (!r) return decrypt_refusal(form, r.error());
  return {};
}

// Copies an entry to `target`, stopping when it yields more bytes than it
// declares; the file is flushed before it is closed.
Status extract_entry(ZipArchive::Entry& entry, const fs::path& target) {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(invalid_data_from_io_error({errno, std::generic_category()}));
  Status outcome;
  WriteBehind behind(fd, false);  // checked next; flushed whole below anyway
  const ZipReadEnd end = entry.read([&](const char* data, std::size_t n) {
    auto written = platform::write_all(fd, std::string_view(data, n));
    if (!written) outcome = fail(invalid_data_from_io_error(written.error()));
    else behind.appended(n);
    return written.has_value();
  });
  if (end == ZipReadEnd::Broken) outcome = fail(refusal(entry.error_text()));
  if (end == ZipReadEnd::Longer || end == ZipReadEnd::OverBudget) outcome = fail(refusal("Dữ liệu giải nén quá lớn"));
  if (outcome && ::fsync(fd) != 0) outcome = fail(invalid_data_from_io_error({errno, std::generic_category()}));
  ::close(fd);
  return outcome;
}

// The key entry: exactly 64 bytes of UTF-8, read whole.
Status read_key_entry(ZipArchive::Entry& entry, bool encrypted_upload, SecretText& key) {
  const auto bad = [] { return fail(refusal("File khóa sao lưu không hợp lệ")); };
  if (!encrypted_upload || entry.size != 64) return bad();
  std::string text;
  text.reserve(65);  // never grows past it: the wipe of SecretText covers every byte
  const ZipReadEnd end = entry.read([&](const char* data, std::size_t n) {
    text.append(data, n);  // the entry stops before it exceeds its 64 declared bytes
    return true;
  });
  key = SecretText(std::move(text));
  if (end != ZipReadEnd::Whole || !is_utf8_text(key.value())) return bad();
  return {};
}

bool is_safe_image_name(std::string_view name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// Refuses an archive whose entries cannot be extracted into the room left
// beside `archive_bytes` (the archive, removed once they are): the entries'
// declared sizes, then the database's re-encrypted copy or the safety copy
// of the live database, each with the archive gone. Declared sizes over the
// ceiling are left to extract_archive's refusal.
Status check_extraction_room(const ZipArchive& zip, std::uint64_t archive_bytes, const fs::path& staging,
                             std::uint64_t live_db_bytes) {
  std::uint64_t declared = 0, database = 0;
  for (std::uint64_t i = 0; i < zip.count(); ++i) {
    auto listed = zip.listed(i);
    if (!listed) return {};  // refused as unreadable by the extraction
    declared = listed->size > UINT64_MAX - declared ? UINT64_MAX : declared + listed->size;
    if (listed->name == "mirel.db") database = listed->size;
  }
  if (declared > kMaxRestoreBytes) return {};
  const std::uint64_t later = std::max({database, live_db_bytes, archive_bytes}) - archive_bytes;
  return check_restore_room(declared + later + kRestoreRoomMargin, free_room(staging));
}

// Walks the entries: names unique, declared sizes bounded, the known ones
// extracted into the staging folder.
Status extract_archive(ZipArchive& zip, bool encrypted_upload, const RestoreStaging& staging,
                       std::optional<SecretText>& key) {
  std::set<std::string> seen;
  std::uint64_t declared = 0;
  const std::uint64_t count = zip.count();
  for (std::uint64_t i = 0; i < count; ++i) {
    auto entry = zip.open_entry(i);
    if (!entry) return fail(refusal("File sao lưu không hợp lệ"));
    if (!seen.insert(entry->name).second) return fail(refusal("File sao lưu chứa tên trùng lặp"));
    declared = entry->size > UINT64_MAX - declared ? UINT64_MAX : declared + entry->size;
    if (declared > kMaxRestoreBytes) return fail(refusal("Dữ liệu giải nén quá lớn"));
    if (entry->name == "mirel.db") {
      if (auto r = extract_entry(*entry, staging.folder / "mirel.db"); !r) return r;
    } else if (entry->name == "database-key") {
      key.emplace();
      if (auto r = read_key_entry(*entry, encrypted_upload, *key); !r) return r;
    } else if (entry->name.starts_with("images/")) {
      const std::string_view file = std::string_view(entry->name).substr(7);
      if (!is_safe_image_name(file)) continue;
      if (auto r = extract_entry(*entry, staging.images / file); !r) return r;
    }
  }
  return {};
}

// Checks the extracted database and writes it as "ready.db" with the live key.
Status export_ready(AppState& state, const fs::path& db, const RestoreStaging& staging,
                    const std::optional<SecretText>& key) {
  std::optional<std::string> key_text;
  if (key) key_text = key->value();
  auto conn = open_encrypted(db, key_text);
  if (key_text) OPENSSL_cleanse(key_text->data(), key_text->size());
  if (!conn) return fail(refusal("Không đọc được dữ liệu trong bản sao lưu"));
  if (auto r = use_copy_page_cache(*conn); !r) return r;
  auto shop = kv_get(*conn, "shopId");
  if (!shop) return fail(shop.error());
  if (!*shop) return fail(refusal("File sao lưu không có dữ liệu cửa hàng"));
  auto version = read_schema_version(*conn);
  if (!version) return fail(version.error());
  if (*version && **version >= 2)
    return fail(refusal("Bản sao lưu được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất rồi khôi phục."));
  return snapshot_export(*conn, staging.ready_db, state.db_key.value());
}

// export_ready, then the extracted file goes, whatever came of it: it is as
// large as the shop, and removed here its removal's writes are long done
// by the time the swap's first requests read the new file.
Status stage_database(AppState& state, const RestoreStaging& staging, const std::optional<SecretText>& key) {
  const fs::path db = staging.folder / "mirel.db";
  if (!path_exists(db)) return fail(refusal("File sao lưu không có dữ liệu Mirel"));
  Status staged = export_ready(state, db, staging, key);
  std::error_code ignored;
  (void)platform::remove_file_in_steps(db, ignored);
  return staged;
}
std::uint64_t file_bytes_or_zero(const fs::path& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(n);
}

// Opens the archive of the upload, extracts it into the staging folder,
// stages its database and swaps it in. The upload goes once decrypted and
// the archive (the upload itself for a plain zip) as soon as it is
// extracted, so two files of the backup's size at most are on the disk.
Status restore_staged(AppState& state, const fs::path& db_path, UploadForm form, const fs::path& upload,
                      std::string_view password, const RestoreStaging& staging) {
  const bool encrypted = form != UploadForm::PlainZip;
  const fs::path archive = encrypted ? staging.folder / "archive.zip" : upload;
  std::error_code ec;
  if (encrypted) {
    Status decrypted = decrypt_upload(form, upload, password, archive);
    (void)platform::remove_file_in_steps(upload, ec);
    if (!decrypted) return decrypted;
  }
  std::optional<SecretText> key;
  Status extracted;
  {
    auto zip = ZipArchive::open_file(archive.string(), kMaxRestoreBytes, ZipArchive::EmptyBytes::NoEntries);
    if (!zip) extracted = fail(refusal("File sao lưu không hợp lệ"));
    else if (zip->count() > kMaxRestoreEntries) extracted = fail(refusal("File sao lưu có quá nhiều mục"));
    else extracted = check_extraction_room(*zip, file_bytes_or_zero(archive), staging.folder, file_bytes_or_zero(db_path));
    if (extracted) extracted = extract_archive(*zip, encrypted, staging, key);
  }
  (void)platform::remove_file_in_steps(archive, ec);
  if (!extracted) return extracted;
  if (auto r = stage_database(state, staging, key); !r) return r;
  auto applied = apply_restore(state, db_path, staging.folder, staging.ready_db, staging.images, "truoc-khoi-phuc");
  if (!applied) return fail(applied.error());
  return {};
}
}  // namespace

Result<SecretText> decode_backup_password(std::string_view hex) {
  if (hex.size() > 2048) return fail(refusal("Mật khẩu sao lưu quá dài"));
  if (hex.size() % 2 != 0) return fail(refusal("Mật khẩu sao lưu không hợp lệ"));
  std::string bytes(hex.size() / 2, '\0');
  auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (std::size_t i = 0; i < hex.size(); ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) {
      OPENSSL_cleanse(bytes.data(), bytes.size());
      return fail(refusal("Mật khẩu sao lưu không hợp lệ"));
    }
    bytes[i / 2] = static_cast<char>((bytes[i / 2] << 4) | digit(hex[i]));
  }
  SecretText password(std::move(bytes));
  if (!is_utf8_text(password.value())) return fail(refusal("Mật khẩu sao lưu không hợp lệ"));
  return password;
}

Status restore_job(AppState& state, const fs::path& db_path, const fs::path& upload, std::string_view password) {
  const auto form = recognise(upload);
  if (!form) return fail(refusal("File sao lưu không hợp lệ"));
  if (*form == UploadForm::Passphrase && (password.empty() || password.size() > 1024))
    return fail(refusal("Hãy nhập mật khẩu của bản sao lưu"));
  auto staging = create_restore_staging(state.exports_dir);
  if (!staging) return fail(staging.error());
  Status outcome = restore_staged(state, db_path, *form, upload, password, *staging);
  clean_up_staging(staging->folder, !outcome);
  return outcome;
}

Status restore_job(AppState& state, const fs::path& db_path, std::span<const std::uint8_t> upload,
                   std::string_view password) {
  (void)platform::make_private_folder(state.exports_dir);  // a folder that cannot be made fails the spool's open
  const fs::path spool = new_upload_spool_path(state.exports_dir);
  Status outcome;
  {
    const int fd = ::open(spool.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(invalid_data_from_io_error({errno, std::generic_category()}));
    auto written = platform::write_all(fd, {reinterpret_cast<const char*>(upload.data()), upload.size()});
    ::close(fd);
    if (!written) outcome = fail(invalid_data_from_io_error(written.error()));
  }
  if (outcome) outcome = restore_job(state, db_path, spool, password);
  std::error_code ignored;
  (void)platform::remove_file_in_steps(spool, ignored);
  return outcome;
}

}  // namespace mirel
