/*
 * Lets importers call the server's own routes in process and read the outcome as JSON. A builder
 * registered once for the process makes a router for each client, and internal_request runs a
 * hand-built request through it. Failures come back as an ordinary error reply, so callers have
 * one shape to examine with read_reply_error_text.
 */
#include "modules/excel_import/internal_client.hpp"

#include <mutex>

#include "base/json_text.hpp"
#include "http/app_key.hpp"
#include "http/layers.hpp"
#include "text/search_text.hpp"

namespace mirel {

namespace {
constexpr const char* kUnknownError = "Lỗi không xác định";

struct RouterBuilderSlot {
  std::mutex mutex;
  InternalRouterBuilder builder;
};
// A local static exists from its first use, so a builder can be registered at any point of
// startup.
RouterBuilderSlot& router_builder_slot() {
  static RouterBuilderSlot slot;
  return slot;
}

bool is_non_empty_text(const Json* value) { return value && value->is_string() && !value->get_ref<const std::string&>().empty(); }
}  // namespace

void set_internal_router_builder(InternalRouterBuilder builder) {
  auto& slot = router_builder_slot();
  std::lock_guard lock(slot.mutex);
  slot.builder = std::move(builder);
}

InternalClient make_internal_client(const AppStatePtr& state, const Request& upload) {
  InternalRouterBuilder builder;
  {
    // The builder is copied under the lock and run after it is released. Building a router may
    // register a builder again, which would deadlock on this mutex if it were still held.
    auto& slot = router_builder_slot();
    std::lock_guard lock(slot.mutex);
    builder = slot.builder;
  }
  InternalClient client;
  if (builder) client.router = builder(state);
  if (auto token = upload.header("token"); token && is_visible_ascii(*token)) client.token = std::string(*token);
  return client;
}

Json internal_request(std::string_view method, std::string_view path, const InternalClient& client, const Json& body) {
  // No builder was registered when the client was made; the caller gets an error reply instead of
  // a null dereference.
  if (!client.router) return Json{{"error", "ERROR"}, {"ms", kUnknownError}};
  Request req;
  req.method = std::string(method);
  req.path = std::string(path);
  // The target equals the path, so these requests carry no query string.
  req.target = std::string(path);
  req.remote_addr = "127.0.0.1";
  req.headers.emplace_back("token", client.token);
  req.headers.emplace_back("content-type", "application/json");
  if (const std::string* key = app_key()) req.headers.emplace_back("x-app-key", *key);
  req.buffered = dump_json(body);
  // Must follow the assignment of the body, whose size it reads.
  req.declared_length = req.buffered->size();
  Response reply = client.router->handle(req);
  auto parsed = parse_json_text(reply.body);
  if (parsed) return std::move(*parsed);
  return Json{{"error", "ERROR"}, {"ms", u32_to_utf8(utf8_to_u32(reply.body))}};
}

// An empty or non-text "ms" falls through to "error". The list ["INVALID_DATA", "x"] gives "x",
// and ["INVALID_DATA"] alone gives the code itself.
std::string read_reply_error_text(const Json& reply) {
  if (!reply.is_object()) return kUnknownError;
  if (auto ms = reply.find("ms"); ms != reply.end() && is_non_empty_text(&*ms)) return ms->get<std::string>();
  auto error = reply.find("error");
  if (error == reply.end()) return kUnknownError;
  if (error->is_array()) {
    if (error->size() >= 2 && is_non_empty_text(&(*error)[1])) return (*error)[1].get<std::string>();
    if (!error->empty() && is_non_empty_text(&(*error)[0])) return (*error)[0].get<std::string>();
    return kUnknownError;
  }
  if (is_non_empty_text(&*error)) return error->get<std::string>();
  return kUnknownError;
}

}  // namespace mirel
