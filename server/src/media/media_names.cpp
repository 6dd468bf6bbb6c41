/*
 * Admits only the name shape that uploads produce, so no path separator reaches the path
 * serve_media_handler builds.
 */
#include "media/media_names.hpp"

#include <cctype>

namespace mirel {

bool check_media_file_name(std::string_view name) {
  // 32 digits, the dot and at least one more character, which keeps the indexing below in range.
  if (name.size() < 34) return false;
  for (std::size_t i = 0; i < 32; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  if (name[32] != '.') return false;
  std::string_view ext = name.substr(33);
  return ext == "jpg" || ext == "png" || ext == "gif" || ext == "webp";
}

}  // namespace mirel
