#include "http/head_plan.hpp"

#include <httplib.h>
#include <strings.h>

#include <cstdlib>

#include "http/layers.hpp"

namespace mirel {

std::optional<std::string> first_header(std::string_view head, std::string_view name) {
  for (std::size_t at = head.find('\n'); at != std::string_view::npos && at + 1 < head.size();) {
    const std::size_t end = head.find('\n', at + 1);
    std::string_view line = head.substr(at + 1, end == std::string_view::npos ? end : end - at - 1);
    at = end;
    const auto colon = line.find(':');
    if (colon != name.size() || ::strncasecmp(line.data(), name.data(), name.size()) != 0) continue;
    line.remove_prefix(colon + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    return std::string(line);
  }
  return std::nullopt;
}

HeadPlan plan_head(std::string_view head, const AppRouter* app) {
  HeadPlan plan;
  const auto line_end = head.find('\n');
  const std::string_view line = head.substr(0, line_end);
  const auto first = line.find(' ');
  const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (second == std::string_view::npos) return plan;  // the parser refuses it
  const std::string_view method = line.substr(0, first);
  const std::string_view target = line.substr(first + 1, second - first - 1);
  const std::string_view raw_path = target.substr(0, target.find('?'));
  plan.on_loop = method == "GET" && raw_path == "/healthCheck";
  if (!app || (method != "POST" && method != "PUT" && method != "PATCH" && method != "DELETE")) return plan;
  // What the head decides is answered without a byte of the body: the app
  // key, the route and its method (the body stays on the connection, which
  // closes after the layers' answer).
  const std::string path = httplib::detail::decode_url(std::string(raw_path), false);
  const auto mark = target.find('?');
  const auto query = mark == std::string_view::npos ? std::nullopt : std::optional(target.substr(mark + 1));
  const auto key = first_header(head, "x-app-key");
  if (!app_key_admits(path, key ? std::optional<std::string_view>(*key) : std::nullopt, query)) return plan;
  const auto room = app->body_room(method, path);
  if (!room) return plan;
  const std::uint64_t limit = *room;
  plan.expect_continue = first_header(head, "Expect").value_or("") == "100-continue";
  if (::strcasecmp(first_header(head, "Transfer-Encoding").value_or("").c_str(), "chunked") == 0) {
    plan.body = HeadPlan::Body::Chunked;
    plan.limit = limit;
    return plan;
  }
  const std::string length_text = first_header(head, "Content-Length").value_or("");
  const std::uint64_t length = length_text.empty() ? 0 : std::strtoull(length_text.c_str(), nullptr, 10);
  if (length == 0 || length > limit) {
    plan.expect_continue = false;  // the library's own answer says it
    return plan;
  }
  plan.body = HeadPlan::Body::Length;
  plan.length = length;
  return plan;
}

}  // namespace mirel
