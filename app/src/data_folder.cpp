#include "data_folder.hpp"

#include <system_error>

#include "platform/credential_store.hpp"

namespace mirel::shell {

std::expected<std::filesystem::path, std::string> prepare_database_path() {
  auto folder = platform::user_data_dir();
  if (!folder) return std::unexpected(std::string("no home folder: neither XDG_DATA_HOME nor HOME is set"));
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return std::unexpected(folder->string() + ": " + ec.message());
  if (!std::filesystem::is_directory(*folder, ec))
    return std::unexpected(folder->string() + ": " + std::make_error_code(std::errc::not_a_directory).message());
  return *folder / "mirel.db";
}

}  // namespace mirel::shell
