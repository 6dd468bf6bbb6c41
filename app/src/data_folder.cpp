/*
 * Prepares folders that only the user may enter, passing the platform layer's errors on as text
 * with the path in front. prepare_database_path only names the database file and does not create
 * it.
 */
#include "data_folder.hpp"

#include <sys/stat.h>

#include <system_error>

#include "lib/server.hpp"
#include "platform/credential_store.hpp"
#include "platform/private_folder.hpp"

namespace mirel::shell {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> prepare_database_path(const std::optional<fs::path>& chosen) {
  auto folder = chosen ? std::optional<fs::path>(*chosen) : platform::user_data_dir();
  if (!folder) return std::unexpected(std::string("no home folder: neither XDG_DATA_HOME nor HOME is set"));
  // The folder holds the shop: only the user may enter it.
  auto made = platform::make_private_folder(*folder);
  if (made && !chosen) made = platform::tighten_folder(*folder);
  if (!made) return std::unexpected(folder->string() + " (" + made.error() + "): " + data_folder_way_out(*folder));
  return *folder / "mirel.db";
}

std::expected<void, std::string> keep_private_tree(const fs::path& top) {
  struct stat st {};
  // lstat does not follow a link, so a link at top takes this branch too. Mode 0755 & 077 leaves
  // 055 and goes on to the walk; 0700 leaves 0.
  if (::lstat(top.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 077) == 0) {
    auto made = platform::make_private_folder(top);
    if (!made) return std::unexpected(top.string() + ": " + made.error());
    return {};
  }
  std::error_code ec;
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    auto tightened = it->is_directory(ec) ? platform::tighten_folder(path) : platform::tighten_file(path);
    if (!tightened) return std::unexpected(path.string() + ": " + tightened.error());
  }
  // An iteration error also ends the loop, so only ec tells it from a finished walk.
  if (ec) return std::unexpected(top.string() + ": " + ec.message());
  // Top comes last: if an earlier step fails, its open mode remains and the next start repeats the
  // walk.
  auto tightened = platform::tighten_folder(top);
  if (!tightened) return std::unexpected(top.string() + ": " + tightened.error());
  return {};
}

}  // namespace mirel::shell
