#pragma once
#include <optional>
#include <string_view>

namespace mirel {
// Bytes of a document of server/data compiled into the program, by file name.
std::optional<std::string_view> embedded_document(std::string_view name);
}  // namespace mirel
