#include "lock/routes.hpp"

#include <optional>
#include <string>

#include "http/layers.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "lock/pin.hpp"
#include "lock/setup.hpp"
#include "lock/throttle.hpp"

namespace mirel {

namespace {
const std::string kPinFormatMessage = "Mã PIN gồm 4-8 chữ số";
}  // namespace

// The three locks (throttle, database, token set) are taken one after
// another, never two at once.
Response unlock_handler(const AppStatePtr& state, Request& req) {
  auto body = bind_json_body(req, {{"pin", FieldKind::Text, true}});
  if (!body) return std::move(body.error());
  if (auto open = check_pin_lockout(*state); !open) return error_response(open.error());

  const std::string& pin = (*body)["pin"].get_ref<const std::string&>();
  Result<UnlockState> read = [&]() -> Result<UnlockState> {
    auto db = lock_database_for_request(*state);
    if (!db) return fail(db.error());
    return read_unlock_state(**db, pin);
  }();
  if (!read) return error_response(read.error());
  if (!read->shopId || !read->ownerId)
    return error_response(ApiError::code_message("NOT_EXIST_SHOP", "Chưa thiết lập cửa hàng"));

  record_pin_result(*state, read->pin_matches);
  if (!read->pin_matches) return error_response(ApiError::code_message("DENY_LOGIN", "Mã PIN không đúng"));
  std::string token = issue_session_token(*state);
  return ok_response(build_unlock_reply(token, *read->shopId, *read->ownerId));
}

// A wrong current PIN counts in the unlock throttle and a running lock-out
// refuses the change: a live session must not allow unlimited guessing of
// the PIN that also guards backup, restore and reset.
Response change_pin_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto body = bind_json_body(req, {{"currentPin", FieldKind::Text, true}, {"newPin", FieldKind::Text, true}});
  if (!body) return std::move(body.error());
  const std::string& current_pin = (*body)["currentPin"].get_ref<const std::string&>();
  const std::string& new_pin = (*body)["newPin"].get_ref<const std::string&>();
  if (!new_pin.empty() && !is_valid_pin_format(new_pin))
    return error_response(make_invalid_data_error(kPinFormatMessage));
  if (auto open = check_pin_lockout(*state); !open) return error_response(open.error());

  Result<PinChange> change = [&]() -> Result<PinChange> {
    auto db = lock_database_for_request(*state);
    if (!db) return fail(db.error());
    return change_stored_pin(**db, current_pin, new_pin);
  }();
  if (!change) return error_response(change.error());
  record_pin_result(*state, change->current_matched);
  if (!change->current_matched)
    return error_response(ApiError::code_message("PASSWORD_NOT_MATCH", "Mã PIN hiện tại không đúng"));
  if (!change->written) return error_response(change->written.error());
  return ok_response(Json::object());
}

// Ends the session named by the `token` header, if any; never an error.
Response lock_handler(const AppStatePtr& state, Request& req) {
  auto token = req.header("token");
  if (token && is_visible_ascii(*token)) revoke_session_token(*state, *token);
  return ok_response(Json::object());
}

// Tokens are never refreshed: a client whose token is gone unlocks again.
Response fresh_token_handler(const AppStatePtr&, Request&) { return json_response(not_auth_body()); }

RouteGroup lock_routes() {
  RouteGroup g;
  g.get("/local/status", local_status_handler);
  g.post("/local/setup", setup_handler);
  g.post("/local/unlock", unlock_handler);
  g.post("/local/lock", lock_handler);
  g.post("/local/changePin", change_pin_handler);
  g.post("/auth/freshToken", fresh_token_handler);
  g.post("/user/logout", lock_handler);
  return g;
}

}  // namespace mirel
