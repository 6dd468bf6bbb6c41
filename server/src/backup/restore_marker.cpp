#include "backup/restore_marker.hpp"

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "backup/leftovers.hpp"
#include "backup/snapshot.hpp"
#include "platform/file_io.hpp"
#include "store/open.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {
const std::string kInvalidMarker = "Dấu phục hồi dữ liệu không hợp lệ; giữ nguyên dữ liệu và liên hệ hỗ trợ.";
const std::string kNoDatabase = "Chưa tìm thấy dữ liệu để hoàn tất phục hồi. Giữ nguyên các file hiện có.";

constexpr std::string_view kStagingPrefix = "restore-";
constexpr std::size_t kStagingNameSize = kStagingPrefix.size() + 16;

// The readable part of a marker that a power cut may have left of one
// written in place: shorter than a staging folder's name and the start of
// one ("restore-", then hex digits), followed by zero bytes only, 24 bytes
// in all at most. None for any other content (a whole name among them).
std::optional<std::string_view> cut_marker_part(std::string_view content) {
  if (content.size() > kStagingNameSize) return std::nullopt;
  const std::size_t zeros = content.find('\0');
  if (zeros != std::string_view::npos && content.find_first_not_of('\0', zeros) != std::string_view::npos)
    return std::nullopt;
  const std::string_view part = content.substr(0, zeros);
  if (part.size() == kStagingNameSize) return std::nullopt;
  for (std::size_t i = 0; i < part.size(); ++i) {
    const bool fits = i < kStagingPrefix.size() ? part[i] == kStagingPrefix[i]
                                                : std::isxdigit(static_cast<unsigned char>(part[i])) != 0;
    if (!fits) return std::nullopt;
  }
  return part;
}

bool starts_with_ignoring_case(std::string_view name, std::string_view part) {
  if (name.size() < part.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(part[i])))
      return false;
  return true;
}

// Whether the files show that nothing of a swap whose marker was cut to
// `part` moved: the database is there, and no staging folder whose name
// begins with `part` holds replaced data (an exports folder that cannot be
// listed shows nothing either way: no).
bool nothing_moved(const fs::path& db_path, std::string_view part) {
  if (!path_exists(db_path)) return false;
  const fs::path exports = get_data_folders(db_path).exports;
  if (!path_exists(exports)) return true;
  std::error_code ec;
  for (fs::directory_iterator it(exports, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_staging_folder_name(name) && starts_with_ignoring_case(name, part) && holds_replaced_data(it->path()))
      return false;
  }
  return !ec;
}

// The replaced data of `staging` put back in place of the live data.
std::expected<void, std::string> put_replaced_data_back(const fs::path& db_path, const fs::path& staging) {
  std::error_code ec;
  if (const fs::path previous = staging / "previous.db"; path_exists(previous)) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const fs::path p = path_with_suffix(db_path, suffix);
      if (path_exists(p) && (fs::remove(p, ec), ec)) return std::unexpected(ec.message());
    }
    fs::rename(previous, db_path, ec);
    if (ec) return std::unexpected(ec.message());
  }
  const fs::path& images = get_data_folders(db_path).images;
  if (const fs::path previous = staging / "previous-images"; path_exists(previous)) {
    if (path_exists(images) && (fs::remove_all(images, ec), ec)) return std::unexpected(ec.message());
    fs::rename(previous, images, ec);
    if (ec) return std::unexpected(ec.message());
  }
  return {};
}
}  // namespace

fs::path restore_marker_path(const fs::path& db_path) { return path_with_suffix(db_path, ".restore-pending"); }

std::error_code write_restore_marker(const fs::path& db_path, const std::string& staging_name) {
  auto made = platform::create_file_once(restore_marker_path(db_path), staging_name);
  if (!made) return made.error();
  if (!*made) return std::make_error_code(std::errc::file_exists);
  return {};
}

std::expected<void, std::string> finish_pending_restore(const fs::path& db_path) {
  const fs::path marker = restore_marker_path(db_path);
  if (!path_exists(marker)) return {};
  std::ifstream in(marker, std::ios::binary);
  if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::string("marker could not be read"));
  in.close();
  std::error_code ec;
  if (!is_staging_folder_name(content)) {
    const auto part = cut_marker_part(content);
    if (!part || !nothing_moved(db_path, *part)) return std::unexpected(kInvalidMarker);
    fs::remove(marker, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
  }
  const fs::path staging = get_data_folders(db_path).exports / content;
  if (auto put_back = put_replaced_data_back(db_path, staging); !put_back) return put_back;
  if (!path_exists(db_path)) return std::unexpected(kNoDatabase);
  fs::remove(marker, ec);
  if (ec) return std::unexpected(ec.message());
  fs::remove_all(staging, ec);  // what is left of the staging folder may stay
  return {};
}

}  // namespace mirel
