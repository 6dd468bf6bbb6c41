#include "lib/router_assembly.hpp"

#include <cstdlib>
#include <cstring>

#include "backup/routes.hpp"
#include "http/head_plan.hpp"
#include "http/layers.hpp"
#include "http/replies.hpp"
#include "lib/module_routes.hpp"
#include "lock/routes.hpp"
#include "media/routes.hpp"
#include "shop/routes.hpp"
#include "notify/routes.hpp"
#include "store/request_waits.hpp"
#include "vietqr/routes.hpp"

namespace mirel {

namespace {
Response health_check_handler(const AppStatePtr&, Request&) {
  Json body = Json::object();
  body["status"] = "ok";
  return json_response(body);
}

Response error_network_handler(const AppStatePtr&, Request&) {
  Json body = Json::object();
  body["error"] = nullptr;
  return json_response(body);
}

Response worker_status_handler(const AppStatePtr&, Request&) {
  Json body = Json::object();
  body["error"] = nullptr;
  body["supported"] = false;
  return json_response(body);
}

}  // namespace

bool request_log_enabled() {
  const char* v = std::getenv("MIREL_LOG");
  return v && std::strcmp(v, "1") == 0;
}

RouteGroup frame_routes() {
  RouteGroup g;
  g.get("/worker/v2/status", worker_status_handler);
  g.post("/errorNetwork", error_network_handler);
  g.any("/healthCheck", health_check_handler);
  return g;
}

std::shared_ptr<AppRouter> build_app_router(const AppStatePtr& state) {
  RouteGroup routes;
  // Groups in their order: local access, active shop, modules, payment QR,
  // media, backup, notifications; the frame's routes last.
  routes.merge(lock_routes());
  routes.merge(shop_routes());
  routes.merge(module_routes());
  routes.merge(vietqr_routes());
  routes.merge(backup_routes());
  routes.merge(media_routes());
  routes.merge(notify_routes());
  routes.merge(frame_routes());

  auto app = std::make_shared<AppRouter>(routes, state);
  app->add_layer(required_params_layer());
  app->add_layer(txid_layer(state));
  app->add_layer(app_key_layer());
  app->add_layer(cors_layer());
  if (request_log_enabled()) app->add_layer(request_log_layer());
  return app;
}

void OpeningGate::open(std::shared_ptr<const AppRouter> app) {
  std::shared_ptr<const AppRouter> early;  // let go off the mutex: it may hold a store that failed its open
  {
    std::lock_guard lock(mutex_);
    app_ = std::move(app);
    early = std::move(early_);
  }
  open_ = true;
  line_.changed();
  if (changed_) changed_();
}

void OpeningGate::open_early(std::shared_ptr<const AppRouter> app) {
  {
    std::lock_guard lock(mutex_);
    early_ = std::move(app);
  }
  line_.changed();
  if (changed_) changed_();
}

std::shared_ptr<const AppRouter> OpeningGate::wait(bool early) const {
  std::unique_lock lock(mutex_);
  (void)line_.wait(lock, WaitRoom::Duty, [&] { return app_ != nullptr || (early && early_ != nullptr); });
  return app_ ? app_ : early ? early_ : nullptr;
}

bool OpeningGate::holds(std::string_view path) const {
  if (open_) return false;
  std::lock_guard lock(mutex_);
  return !app_ && !(early_ && served_early(path));
}

bool OpeningGate::served_early(std::string_view path) { return path == "/local/unlock"; }

namespace {
// The router of the requests that come while the store opens: `handler` for
// every path, behind the layers the API router puts first (the request log
// when on, the cross-origin layer, the app key).
std::shared_ptr<AppRouter> opening_answers(RouteGroup routes, Handler handler) {
  auto app = std::make_shared<AppRouter>(routes, nullptr, std::move(handler));
  app->add_layer(app_key_layer());
  app->add_layer(cors_layer());
  if (request_log_enabled()) app->add_layer(request_log_layer());
  return app;
}

Response store_busy_handler(const AppStatePtr&, Request&) { return error_response(store_busy_error()); }
}  // namespace

std::shared_ptr<AppRouter> build_opening_router(std::shared_ptr<const OpeningGate> gate) {
  RouteGroup health;
  health.any("/healthCheck", health_check_handler);
  auto answered = opening_answers(health, store_busy_handler);
  RouteGroup opening;
  opening.any("/healthCheck", [answered](const AppStatePtr&, Request& req) { return answered->handle(req); });
  Handler waiting = [gate, answered](const AppStatePtr&, Request& req) {
    // A preflight and a keyless request are answered as after the open (the
    // cross-origin layer, the app key's refusal) without waiting.
    if (!may_wait_for_store(req.method, app_key_admits(req))) return answered->handle(req);
    if (auto app = gate->wait(OpeningGate::served_early(req))) return app->handle(req);
    return answered->handle(req);
  };
  // Its fallback hands each request on to the router that serves it, which
  // may read its body.
  auto app = std::make_shared<AppRouter>(opening, nullptr, std::move(waiting), FallbackBody::HandedOn);
  // What would wait at the gate waits at the front door instead, with no
  // worker; /healthCheck never waits.
  app->set_hold([gate](std::string_view path) { return path != "/healthCheck" && gate->holds(path); });
  return app;
}

std::shared_ptr<AppRouter> build_error_mode_router(std::string message) {
  auto shared = std::make_shared<const std::string>(std::move(message));
  Handler error_mode_handler = [shared](const AppStatePtr&, Request&) {
    Json body = Json::object();
    body["error"] = "ERROR";
    body["ms"] = *shared;
    return json_response(body);
  };
  // Every request is answered from its head: no body is read in this mode.
  auto app = std::make_shared<AppRouter>(RouteGroup(), nullptr, error_mode_handler, FallbackBody::Unread);
  app->add_layer(cors_layer());
  return app;
}

}  // namespace mirel
