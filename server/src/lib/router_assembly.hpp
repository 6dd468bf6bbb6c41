#pragma once
#include <memory>
#include <string>

#include "http/app_router.hpp"

namespace mirel {

// The API router: every route group, the layers and the shared state.
// Reads MIREL_LOG once per call.
std::shared_ptr<AppRouter> build_app_router(const AppStatePtr& state);

// The frame's own routes: /healthCheck, /errorNetwork, /worker/v2/status.
RouteGroup frame_routes();

// The router of the error mode: every request answered with the message.
std::shared_ptr<AppRouter> build_error_mode_router(std::string message);

}  // namespace mirel
