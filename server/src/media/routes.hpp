#pragma once
// Pictures of the shop's records: stored as plain files in the images folder
// beside the database and served back to the page. Neither route touches the
// database, and neither takes a lock.
#include <optional>
#include <string>
#include <string_view>

#include "http/router.hpp"

namespace mirel {

// The most an upload may carry (20 MiB), set on its route alone.
inline constexpr std::uint64_t kMediaUploadLimit = 20ull * 1024 * 1024;

// POST /media/upload (raw image body, session needed) and GET /media/{file}
// (no session; the app-key layer lets "/media/" through).
RouteGroup media_routes();

// The stored extension of a declared Content-Type: the text before the first
// ";", trimmed of blanks, compared exactly with image/jpeg, image/jpg,
// image/png, image/gif and image/webp; none for anything else.
std::optional<std::string_view> media_extension_for(std::string_view content_type);
// The served content type of a stored name, by the text after its last ".":
// webp, png and gif name their own; anything else is image/jpeg.
std::string_view media_content_type_for(std::string_view name);

}  // namespace mirel
