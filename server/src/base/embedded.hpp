#pragma once
#include <optional>
#include <string_view>

namespace mirel {
// Bytes of a file of server/data compiled into the program, by its path
// below server/data ("models.json", "sample_images/kem.jpg"); binary files
// come as they are.
std::optional<std::string_view> embedded_document(std::string_view name);
}  // namespace mirel
