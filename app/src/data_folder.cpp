#include "data_folder.hpp"

#include <system_error>

#include "platform/credential_store.hpp"
#include "platform/private_folder.hpp"

namespace mirel::shell {

std::expected<std::filesystem::path, std::string> prepare_database_path() {
  auto folder = platform::user_data_dir();
  if (!folder) return std::unexpected(std::string("no home folder: neither XDG_DATA_HOME nor HOME is set"));
  // The folder holds the shop: only the user may enter it.
  auto made = platform::make_private_folder(*folder);
  if (made) made = platform::tighten_folder(*folder);
  if (!made) return std::unexpected(folder->string() + ": " + made.error());
  return *folder / "mirel.db";
}

}  // namespace mirel::shell
