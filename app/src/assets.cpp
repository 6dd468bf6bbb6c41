/*
 * Turns a request path into the bytes and content type of an embedded UI file. serve_asset tries
 * candidate keys in order, lookup_asset finds each by binary search and decompresses it, and
 * asset_content_type then labels the result. No state is kept between calls, and each result owns
 * its bytes.
 */
#include "assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace mirel::shell {

namespace {
std::optional<std::string> brotli_decompress(std::string_view data) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::nullopt;
  std::string out;
  out.reserve(data.size());
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(data.data());
  std::size_t avail_in = data.size();
  std::array<std::uint8_t, 65536> chunk;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // All input is handed over at once, so NEEDS_MORE_INPUT ends the loop too: it means the stream
  // is cut short.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = chunk.data();
    std::size_t avail_out = chunk.size();
    result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // avail_out is what the decoder left free, so a pass that leaves 65000 of 65536 adds 536
    // bytes.
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - avail_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left after a complete stream count as corrupt data as well.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
  return out;
}

std::string_view extension_of(std::string_view key) {
  std::size_t slash = key.rfind('/');
  std::size_t dot = key.rfind('.');
  // A dot in a folder name is no extension: "/v1.2/readme" gives empty, "/a.tar.gz" gives "gz".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}
}  // namespace

std::optional<std::string> lookup_asset(std::span<const EmbeddedAsset> table, std::string_view key) {
  // Binary search relies on the table's byte order; an entry out of order could be missed.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  if (it == table.end() || it->key != key) return std::nullopt;
  return brotli_decompress(it->compressed);
}

std::optional<ServedAsset> serve_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  std::string p(path);
  std::string folder_index = p.ends_with('/') ? p + "index.html" : p + "/index.html";
  // "/orders" tries "/orders", "/orders.html", "/orders/index.html", then "/index.html". An entry
  // that fails to decompress is passed over like a missing one.
  for (std::string key : {p, p + ".html", folder_index, std::string("/index.html")}) {
    if (auto bytes = lookup_asset(table, key)) {
      // Must come before the moves below, which empty key and bytes. The type follows the key
      // found, so "/orders" answered by "/index.html" is text/html.
      std::string type = asset_content_type(key, *bytes);
      return ServedAsset{std::move(key), std::move(*bytes), std::move(type)};
    }
  }
  return std::nullopt;
}

std::string asset_content_type(std::string_view key, std::string_view bytes) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"ico", "image/vnd.microsoft.icon"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  std::string_view ext = extension_of(key);
  // The match is case-sensitive: "PNG" is not found here and falls through to the byte checks.
  for (const auto& [e, type] : kTypes)
    if (e == ext) return std::string(type);
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  std::string_view head = bytes.substr(0, 64);
  while (!head.empty() && (head.front() == ' ' || head.front() == '\n' || head.front() == '\r' || head.front() == '\t'))
    head.remove_prefix(1);
  if (head.starts_with("<!DOCTYPE html") || head.starts_with("<!doctype html") || head.starts_with("<html"))
    return "text/html";
  return "application/octet-stream";
}

}  // namespace mirel::shell
