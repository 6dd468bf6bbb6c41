#pragma once
// The text of a request target: its percent escapes and its query's
// pieces, read one way for the path, the app key's `k`, the request log's
// mask and the query readers.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel {

// A request target's raw path (before the first "?") and raw query (after
// it; none without a "?", empty after a bare one).
struct TargetParts {
  std::string_view path;
  std::optional<std::string_view> query;
};
TargetParts split_target(std::string_view target);

// `text` with each "%" and two hex digits as their byte; every other byte
// stays, "+" too unless `plus_as_space`.
std::string percent_decode_bytes(std::string_view text, bool plus_as_space);

// Calls `each(piece)` for every piece of `query` between "&" (empty ones
// too), in order, until it returns false; false when it stopped early.
template <class Each>
bool for_each_query_piece(std::string_view query, Each&& each) {
  for (std::size_t start = 0;;) {
    const std::size_t amp = query.find('&', start);
    if (!each(query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start))) return false;
    if (amp == std::string_view::npos) return true;
    start = amp + 1;
  }
}

}  // namespace mirel
