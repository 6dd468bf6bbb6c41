#pragma once
#include <string_view>

namespace mirel {
// 32 hex digits, ".", then jpg, png, gif or webp in lower case; nothing else.
bool check_media_file_name(std::string_view name);
}  // namespace mirel
