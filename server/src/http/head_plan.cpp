#include "http/head_plan.hpp"

#include "http/layers.hpp"

namespace mirel {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool method_carries_body(std::string_view method) {
  return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

std::string decode_path(std::string_view target) {
  const std::string_view raw = target.substr(0, target.find('?'));
  std::string path;
  path.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const int high = raw[i] == '%' && i + 2 < raw.size() ? hex_digit(raw[i + 1]) : -1;
    const int low = high >= 0 ? hex_digit(raw[i + 2]) : -1;
    if (low < 0) {
      path.push_back(raw[i]);
      continue;
    }
    path.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return path;
}

bool may_wait_for_store(std::string_view method, bool admitted) { return admitted && method != "OPTIONS"; }

HeadPlan plan_head(const HeadFacts& head, const AppRouter* app, bool read_unrouted) {
  HeadPlan plan;
  const auto mark = head.target.find('?');
  const std::string_view raw_path = head.target.substr(0, mark);
  plan.on_loop = head.method == "GET" && raw_path == "/healthCheck";
  plan.path = decode_path(raw_path);
  const auto query = mark == std::string_view::npos ? std::nullopt : std::optional(head.target.substr(mark + 1));
  plan.shows_key = app_key_shown(head.app_key, query);
  const bool admitted = plan.shows_key || app_key_admits(plan.path, head.app_key, query);
  plan.hold = app && may_wait_for_store(head.method, admitted) && app->holds(head.method, plan.path);
  if (!app || !method_carries_body(head.method) || !admitted || app->refuses_session(plan.path, head.token))
    return plan;
  const auto limit = app->body_limit(head.method, plan.path);
  if (!limit && !read_unrouted) return plan;
  plan.read_body = true;
  plan.body_limit = limit.value_or(kDefaultBodyLimit);
  return plan;
}

}  // namespace mirel
