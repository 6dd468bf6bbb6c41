#pragma once
// The size of a file that may not be there (yet, or any more): a log the
// store has not made or has just removed counts as empty.
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace mirel::test {

inline std::uintmax_t file_size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

}  // namespace mirel::test
