#include "vietqr/routes.hpp"

#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "vietqr/vietqr.hpp"

namespace mirel {

namespace {

// Reads no records: the session check is the only use of the state, so the
// route takes no database lock of its own.
Response create_qr_data_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = read_json_body(req);
  if (!body) return std::move(body.error());
  auto payload = build_vietqr_payload(*body);
  if (!payload) return error_response(payload.error());
  Json data = Json::object();
  data["qrCode"] = std::move(*payload);
  data["qrDataURL"] = nullptr;
  Json result = Json::object();
  result["code"] = "00";
  result["desc"] = "Gen VietQR successful!";
  result["data"] = std::move(data);
  return ok_response(Json{{"result", std::move(result)}});
}

}  // namespace

RouteGroup vietqr_routes() {
  RouteGroup g;
  g.post("/tool/bank/createQRData", create_qr_data_handler);
  return g;
}

}  // namespace mirel
