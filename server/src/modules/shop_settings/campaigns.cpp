#include "modules/shop_settings/campaigns.hpp"
#include "http/session.hpp"

#include <cstddef>
#include <string>

#include "modules/shop_settings/commission.hpp"
#include "text/json_fields.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kCampNameMaxChars = 100;
constexpr std::size_t kCodeMaxChars = 50;

bool is_text_among(const Json* value, std::initializer_list<std::string_view> texts) {
  if (!value || !value->is_string()) return false;
  const auto& s = value->get_ref<const std::string&>();
  for (auto t : texts)
    if (s == t) return true;
  return false;
}

// "true"/"false" texts become booleans, so that the stored status is always
// a boolean whichever form the client sent.
Json status_as_boolean(const Json& status) {
  if (status.is_string()) return status.get<std::string>() == "true";
  return status;
}

// Validation of a new campaign (only its nine accepted keys).
bool is_valid_new_campaign(const Json& entry) {
  const Json* name = member_of(entry, "campName");
  if (!name || !name->is_string() || utf8_to_u32(name->get_ref<const std::string&>()).size() > kCampNameMaxChars)
    return false;
  const Json* type = member_of(entry, "campType");
  if (!is_text_among(type, {"birthday", "reminder", "promotion"})) return false;
  const Json* discount_type = member_of(entry, "discountType");
  if (!is_text_among(discount_type, {"$", "%"})) return false;
  if (const Json* value = member_of(entry, "discountValue")) {
    if (!is_number_like(*value)) return false;
    if (discount_type->get_ref<const std::string&>() == "%") {
      double v = read_json_f64(*value);
      if (!(v >= 1 && v <= 100)) return false;
    }
  }
  const Json* status = member_of(entry, "status");
  if (!status || !is_bool_like(*status)) return false;

  const std::string& kind = type->get_ref<const std::string&>();
  const Json* birthday = member_of(entry, "birthdaySetting");
  const Json* reminder = member_of(entry, "reminderSetting");
  if (kind == "promotion") {
    const Json* setting = member_of(entry, "promotionSetting");
    if (!setting || !setting->is_object()) return false;
    if (!is_short_text(member_of(*setting, "code"))) return false;
    for (const char* key : {"requireMinAmount", "limitValue", "maxUse", "maxUsePerUser"}) {
      const Json* v = member_of(*setting, key);
      if (!v || !is_number_like(*v)) return false;
    }
    const Json* public_on_web = member_of(*setting, "publicOnWeb");
    if (!public_on_web || !is_bool_like(*public_on_web)) return false;
    if (!member_of(*setting, "openedAt") || !member_of(*setting, "expiredAt")) return false;
    if (birthday || reminder) return false;
  } else if (kind == "birthday") {
    if (!birthday || !birthday->is_object() || reminder) return false;
  } else {
    if (!reminder || !reminder->is_object() || birthday) return false;
  }
  return true;
}

std::size_t count_live_campaigns(const Json& list) {
  std::size_t n = 0;
  for (const auto& entry : list)
    if (!is_removed_campaign(entry)) ++n;
  return n;
}

Json camps_payload(Json list) {
  Json p = Json::object();
  p["marketingCamps"] = std::move(list);
  return p;
}

// Index of the first entry whose campId is the same JSON value as `id`.
std::optional<std::size_t> find_campaign(const Json& list, const Json& id) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json* own = member_of(list[i], "campId");
    if ((own ? *own : Json(nullptr)) == id) return i;
  }
  return std::nullopt;
}

// Reads the list, changes the entry named by campId, writes the list back.
template <class Change>
Result<Json> change_campaign(AppState& state, const Session& session, const Json& camp_id, Change change) {
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = clone_json_array_field(*shop, "marketingCamps");
  auto index = find_campaign(list, camp_id);
  if (!index) return fail_code("TypeError");
  change(list[*index]);
  if (auto st = update_shop_row(*db, session.shopId, camps_payload(list)); !st) return fail(st.error());
  return Json::object();
}

}  // namespace

bool is_short_text(const Json* value) {
  return value && value->is_string() && utf8_to_u32(value->get_ref<const std::string&>()).size() <= kCodeMaxChars;
}

bool is_bool_like(const Json& value) {
  if (value.is_boolean()) return true;
  return value.is_string() &&
         (value.get_ref<const std::string&>() == "true" || value.get_ref<const std::string&>() == "false");
}

bool promotion_code_in_use(const Json& campaigns, const Json& code) {
  if (!campaigns.is_array()) return false;
  for (const auto& entry : campaigns) {
    if (!entry.is_object()) continue;
    if (!is_text_among(member_of(entry, "campType"), {"promotion"})) continue;
    const Json* active = member_of(entry, "active");
    if (!active || !is_value_truthy(*active)) continue;
    const Json* setting = member_of(entry, "promotionSetting");
    const Json* own = setting ? member_of(*setting, "code") : nullptr;
    if ((own ? *own : Json(nullptr)) == code) return true;
  }
  return false;
}

bool is_removed_campaign(const Json& entry) {
  const Json* active = member_of(entry, "active");
  return active && active->is_boolean() && !active->get<bool>();
}

Result<Json> add_marketing_camp(AppState& state, const Session& session, const Json& body) {
  Json entry = pick_json_fields(body, {"campName", "campType", "discountType", "discountValue", "promotionSetting",
                                       "birthdaySetting", "reminderSetting", "applyForGroupIds", "status"});
  if (!is_valid_new_campaign(entry)) return fail_code("validate");
  entry["status"] = status_as_boolean(entry["status"]);

  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = clone_json_array_field(*shop, "marketingCamps");
  // Removed campaigns stay in the list but do not count towards the cap.
  if (count_live_campaigns(list) >= kShopListCap) return fail(too_many_classifies_error());
  if (entry["campType"] != "promotion") return fail_code("NOT_SUPPORT_PROMOTION_TYPE");
  const Json* code = member_of(entry["promotionSetting"], "code");
  if (promotion_code_in_use(list, code ? *code : Json(nullptr))) return fail_code("EXIST_PROMOTION_CODE");
  entry["campId"] = generate_uuid();
  entry["active"] = true;
  entry["noUsed"] = 0;
  list.push_back(std::move(entry));
  if (auto st = update_shop_row(*db, session.shopId, camps_payload(list)); !st) return fail(st.error());
  return camps_payload(std::move(list));
}

Result<Json> change_status_marketing_camp(AppState& state, const Session& session, const Json& body) {
  const Json* camp_id = member_of(body, "campId");
  const Json* status = member_of(body, "status");
  if (!camp_id || !camp_id->is_string() || !status || !is_bool_like(*status)) return fail_code("validate");
  Json new_status = status_as_boolean(*status);
  return change_campaign(state, session, *camp_id, [&](Json& entry) { entry["status"] = new_status; });
}

Result<Json> remove_marketing_camp(AppState& state, const Session& session, const Json& body) {
  const Json* camp_id = member_of(body, "campId");
  if (!camp_id || !camp_id->is_string()) return fail_code("validate");
  return change_campaign(state, session, *camp_id, [](Json& entry) { entry["active"] = false; });
}

Result<Json> get_marketing_camp(AppState& state, const Session& session) {
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  const Json* list = member_of(*shop, "marketingCamps");
  return camps_payload(list ? *list : Json(nullptr));
}

Response add_marketing_camp_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, add_marketing_camp);
}
Response change_status_marketing_camp_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, change_status_marketing_camp);
}
Response remove_marketing_camp_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, remove_marketing_camp);
}
Response get_marketing_camp_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  return respond(get_marketing_camp(*state, *session));
}

}  // namespace mirel
