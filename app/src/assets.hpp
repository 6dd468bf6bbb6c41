#pragma once
// The embedded web UI: one Brotli-compressed entry per file of the UI folder,
// keyed by its path below that folder with a leading "/", in a table sorted
// by byte order at build time (tools/embed_assets.cpp). Nothing is cached:
// each lookup decompresses again.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirel::shell {

struct EmbeddedAsset {
  std::string_view key;         // "/index.html"
  std::string_view compressed;  // Brotli
};

// The generated table of this build.
std::span<const EmbeddedAsset> embedded_assets();

// The decompressed bytes of the entry whose key matches exactly (byte for
// byte, case-sensitive); none when there is none or its data is corrupt.
std::optional<std::string> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view key);

struct ServedAsset {
  std::string key;  // the entry served
  std::string bytes;
  std::string content_type;
};

// The entry for the request path P, else P.html, else P/index.html, else
// /index.html; none only when the table has no /index.html either.
std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path);

// The content type by the key's extension; by the first bytes when the
// extension tells nothing (HTML, PNG), else application/octet-stream.
std::string asset_content_type(std::string_view key, std::string_view bytes);

}  // namespace mirel::shell
