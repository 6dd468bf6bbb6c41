#include "modules/shop_settings/bank_info.hpp"
#include "http/session.hpp"

#include <cstddef>
#include <string>

#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kBankTextMaxChars = 250;

bool is_valid_bank_info(const Json& info) {
  for (const char* key : {"code", "shortName", "bin", "name", "accountName", "accountNumber"})
    if (!is_text_up_to(member_of(info, key), kBankTextMaxChars)) return false;
  const Json* logo = member_of(info, "logo");
  if (!logo || !logo->is_string()) return false;
  for (const char* key : {"qrCode", "vaNumber", "merchantName"}) {
    const Json* value = member_of(info, key);
    if (value && !value->is_null() && !value->is_string()) return false;
  }
  return true;
}

}  // namespace

bool is_bank_account_linked(const Json& bank_info) {
  if (!bank_info.is_object()) return false;
  return is_json_truthy(member_of(bank_info, "vaNumber"));
}

Result<Json> delete_bank_info(AppState& state, const Session& session) {
  auto db = lock_database(state);
  auto shop = select_row_by_pk(*db, "Shops", session.shopId);
  if (!shop) return fail(shop.error());
  if (!*shop) return fail_code("NOT_EXIST_SHOP");
  if (auto it = (*shop)->find("bankInfo"); it != (*shop)->end() && is_bank_account_linked(*it))
    return fail_message("BANK_LINKED", "Vui lòng hủy liên kết ngân hàng trước khi xóa");
  Json changes = Json::object();
  changes["bankInfo"] = Json::object();
  if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  return Json::object();
}

Result<Json> update_bank_info(AppState& state, const Session& session, const Json& body) {
  Json info = Json::object();
  if (body.is_object())
    for (auto key : BANK_INFO_FIELDS)
      if (auto it = body.find(key); it != body.end()) info[std::string(key)] = *it;
  if (!is_valid_bank_info(info)) return fail_code("validate");

  auto db = lock_database(state);
  Json changes = Json::object();
  changes["bankInfo"] = std::move(info);
  if (auto st = update_shop_row(*db, session.shopId, changes); !st) return fail(st.error());
  return Json::object();
}

Response delete_bank_info_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  return respond(delete_bank_info(*state, *session));
}

Response update_bank_info_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_bank_info);
}

}  // namespace mirel
