#pragma once
// Requests to the server's own routes, in process: an importer creates its
// records through the same routes, layers and checks as the web UI, on
// behalf of the uploader (its token, the process's app key, no txid).
//
// The router is built by lib/ (it alone knows every route): lib hands its
// builder to set_internal_router_builder when it assembles the router, so
// the importers never include lib/.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "http/app_router.hpp"
#include "http/request.hpp"

namespace mirel {

using InternalRouterBuilder = std::function<std::shared_ptr<AppRouter>(const AppStatePtr&)>;
void set_internal_router_builder(InternalRouterBuilder builder);

struct InternalClient {
  std::shared_ptr<AppRouter> router;
  std::string token;  // the uploader's token; empty when missing or not visible ASCII
};

// A router over `state` and the upload's token.
InternalClient make_internal_client(const AppStatePtr& state, const Request& upload);

// Sends a JSON request through the client's router and gives the reply
// body as JSON; never fails: a body that is not JSON gives {"error":
// "ERROR", "ms": the body as text} (invalid UTF-8 replaced by U+FFFD). The
// called route takes the database lock itself: the caller must not hold it.
Json internal_request(std::string_view method, std::string_view path, const InternalClient& client, const Json& body);

// The reason of a refusing reply: a non-empty "ms"; else the second (or the
// first) non-empty text of an "error" list; else a non-empty "error" text;
// else "Lỗi không xác định".
std::string read_reply_error_text(const Json& reply);

}  // namespace mirel
