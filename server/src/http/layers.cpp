/*
 * Builds request layers as closures that either answer at once or pass the request to next and may
 * work on what comes back. In the header's order, OPTIONS ends at the cross-origin layer and a
 * caller refused for the app key goes no deeper, so neither reaches de-duplication or the
 * parameter check. The app_key_admits overloads reduce to one rule, with the key itself compared
 * in app_key_shown. De-duplication shares state->tx_cache between requests and touches it only
 * under tx_mutex. Query text is matched raw, piece by piece, without percent-decoding.
 */
#include "http/layers.hpp"

#include <utility>

#include "base/same_secret.hpp"
#include "http/app_key.hpp"
#include "http/replies.hpp"
#include "http/target_text.hpp"

namespace mirel {

// An empty text passes. Bytes of a multi-byte UTF-8 character are above 126, so they fail.
bool is_visible_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (!((c >= 32 && c <= 126) || c == '\t')) return false;
  return true;
}

// For the name "k", "k=abc" gives "abc", "k=" gives an empty value rather than none, and a bare
// "k" does not count. The size test comes first so that piece[name.size()] stays in range. The
// result is a view into query and must not outlive it.
std::optional<std::string_view> query_piece_value(std::string_view query, std::string_view name) {
  std::optional<std::string_view> value;
  for_each_query_piece(query, [&](std::string_view piece) {
    if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=')
      value = piece.substr(name.size() + 1);
    // Returning false ends the walk, so the first match wins over later ones.
    return !value;
  });
  return value;
}

// "/a?x=1&k=abc" becomes "/a?x=1&k=***". Each piece starting with "k=" is masked, not just the
// first, and the other pieces keep their text and order.
std::string mask_app_key_in_target(std::string_view target) {
  const auto [path, query] = split_target(target);
  if (!query) return std::string(target);
  std::string out(path);
  out += '?';
  bool first = true;
  for_each_query_piece(*query, [&](std::string_view piece) {
    if (!std::exchange(first, false)) out += '&';
    out += piece.starts_with("k=") ? std::string_view("k=***") : piece;
    return true;
  });
  return out;
}

// ---- cross-origin policy ----

namespace {
void add_cors_headers(Response& r) {
  r.set_header("access-control-allow-origin", "*");
  r.set_header("vary", "origin, access-control-request-method, access-control-request-headers");
}
}  // namespace

Layer cors_layer() {
  return [](Request& req, const Next& next) -> Response {
    // The preflight is answered here because browsers send it without the custom headers of the
    // real request, so the app-key check further in would refuse it.
    if (req.method == "OPTIONS") {
      Response r = empty_response(200);
      add_cors_headers(r);
      r.set_header("access-control-allow-methods", "*");
      r.set_header("access-control-allow-headers", "*");
      return r;
    }
    Response r = next(req);
    // Added after next returns, so refusals from inner layers carry the headers too; without them
    // a browser page could not read the error.
    add_cors_headers(r);
    return r;
  };
}

// ---- app key ----

bool app_key_admits(std::string_view path, bool shows_key) { return shows_key || app_key_exempts(path); }

bool app_key_admits(std::string_view path, std::optional<std::string_view> header,
                    std::optional<std::string_view> query) {
  return app_key_admits(path, app_key_shown(header, query));
}

bool app_key_exempts(std::string_view path) { return path.starts_with("/media/"); }

// A readable header takes precedence: if it holds a wrong key, a right "k=" in the query is not
// tried. A header with other bytes counts as absent and lets the query speak. With no expected key
// the answer is false.
bool app_key_shown(std::optional<std::string_view> header, std::optional<std::string_view> query) {
  std::optional<std::string_view> provided;
  if (header && is_visible_ascii(*header)) provided = *header;
  if (!provided && query) provided = query_piece_value(*query, "k");
  const std::string* expected = app_key();
  return provided && expected && same_secret(*provided, *expected);
}

bool app_key_admits(const Request& req) {
  const auto query = req.has_query ? std::optional<std::string_view>(req.query) : std::nullopt;
  return app_key_admits(req.path, req.header("x-app-key"), query);
}

Layer app_key_layer() {
  return [](Request& req, const Next& next) -> Response {
    if (app_key_admits(req)) {
      // Set before next runs, so inner layers can see it, and it stays on the request for outer
      // layers once the answer returns.
      req.caller_admitted = true;
      return next(req);
    }
    Json body = Json::object();
    body["error"] = "ERROR";
    body["ms"] = "Yêu cầu không đến từ app Quokla";
    return json_response(body, 403);
  };
}

// ---- request de-duplication ----

Layer txid_layer(AppStatePtr state, SteadyNow now) {
  // An empty clock falls back to the steady clock, which does not jump when the system time is
  // changed.
  if (!now) now = [] { return std::chrono::steady_clock::now(); };
  return [state = std::move(state), now = std::move(now)](Request& req, const Next& next) -> Response {
    constexpr auto kKeep = std::chrono::seconds(30);
    if (req.method == "GET") return next(req);
    auto h = req.header("txid");
    if (!h || !is_visible_ascii(*h)) return next(req);
    std::string id(*h);
    {
      // Sweep, lookup and insertion share one lock, so two requests with the same id cannot both
      // find it absent. The lock is released before next, so handlers do not run under it.
      std::lock_guard lock(state->tx_mutex);
      auto t = now();
      // An entry started at second 0 is still found at second 29 and dropped at second 30. The
      // sweep runs before the lookup, so an expired id counts as new.
      std::erase_if(state->tx_cache, [&](const auto& kv) { return t - kv.second.started >= kKeep; });
      auto it = state->tx_cache.find(id);
      if (it != state->tx_cache.end()) {
        // No body yet means the first request with this id is still being handled.
        if (!it->second.body) {
          Json body = Json::object();
          body["error"] = "doubleTxId";
          body["ms"] = "Đường truyền mạng không ổn định!";
          return json_response(body);
        }
        return json_response(*it->second.body);
      }
      // The entry without a body marks the id as in progress until the answer is stored below.
      state->tx_cache.emplace(id, TxCacheEntry{t, std::nullopt});
    }
    Response res = next(req);
    {
      std::lock_guard lock(state->tx_mutex);
      // Parsing without exceptions yields a discarded value for a body that is not JSON, and a
      // file answer is treated alike. Such an id is forgotten, so a repeat runs the handler again.
      // Otherwise the stored time is taken afresh, and the 30 seconds count from the end of the
      // handling.
      Json parsed = res.file_path ? Json(Json::value_t::discarded) : Json::parse(res.body, nullptr, false);
      if (parsed.is_discarded())
        state->tx_cache.erase(id);
      else
        state->tx_cache[id] = TxCacheEntry{now(), std::move(parsed)};
    }
    return res;
  };
}

// ---- required query parameters ----

const std::vector<RequiredParams>& required_query_params() {
  static const std::vector<RequiredParams> table = {
      {"/accounting/countNegativeInventory", {"taxTimeKey"}},
      {"/accounting/moneySource", {"taxTimeKey"}},
      {"/accounting/s2cPriceCost", {"taxTimeKey"}},
      {"/accounting/s2d", {"taxTimeKey"}},
      {"/accounting/s2dDetail", {"taxTimeKey", "productId"}},
      {"/accounting/taxSetting", {"taxTimeKey"}},
      {"/product/detailCombo", {"productId"}},
      {"/product/mapRoses/get", {"productId"}},
      {"/paybook/remain", {"contactId"}},
      {"/exportOrder/getHistoryExportOfProduct", {"classifyId"}},
      {"/notify/sellOrder/loadClosestSellPriceOfProducts", {"contactId"}},
      {"/notify/sellOrder/loadClosestReturnPriceOfProducts", {"contactId"}},
      {"/notify/importOrder/loadClosestReturnImportPrices", {"contactId"}},
      {"/notify/importOrder/loadClosestImportPriceOfProducts", {"contactId"}},
      {"/notify/report/shopDataChartV39", {"clientGMTOffset"}},
      {"/notify/report/warehouse/importExportDataChartV39", {"clientGMTOffset"}},
      {"/notify/report/cashbook/dataChartV39", {"clientGMTOffset"}},
  };
  return table;
}

namespace {
bool has_non_empty_param(std::string_view query, std::string_view name) {
  // The walk returns false when the callback stopped it, which happens at the first match with a
  // value, hence the negation. "productId=&productId=5" passes because the empty piece does not
  // stop the walk.
  return !for_each_query_piece(query, [&](std::string_view piece) {
    const auto eq = piece.find('=');
    return !(eq != std::string_view::npos && piece.substr(0, eq) == name && eq + 1 < piece.size());
  });
}
}  // namespace

Layer required_params_layer() {
  return [](Request& req, const Next& next) -> Response {
    for (const auto& entry : required_query_params()) {
      // Paths are compared whole, and the break below ends the search at the first matching row. A
      // path without a row goes straight to next.
      if (entry.path != req.path) continue;
      for (auto name : entry.params) {
        if (!req.has_query || !has_non_empty_param(req.query, name)) {
          Json body = Json::object();
          body["error"] = "validate";
          body["ms"] = "Dữ liệu không hợp lệ";
          return json_response(body);
        }
      }
      break;
    }
    return next(req);
  };
}

}  // namespace mirel
