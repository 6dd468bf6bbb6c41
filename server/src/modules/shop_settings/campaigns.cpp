/*
 * Validates, adds, switches, removes and lists the campaigns kept in one JSON list on the shop's
 * row. A new campaign is reduced to its accepted keys and checked before the list is opened; the
 * checks that depend on the other campaigns run inside the edit, on the list being changed. Status
 * changes and removals share change_campaign, which finds the entry by id and applies a small
 * callback. Removal only sets `active` to false, so the cap and the promotion code check each have
 * to leave removed entries out.
 */
#include "modules/shop_settings/campaigns.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "http/field_rules.hpp"
#include "modules/shop_settings/named_lists.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Serves both as the column of the shop's row and as the key of the answers.
constexpr std::string_view kCampsKey = "marketingCamps";
constexpr std::size_t kCampNameMaxChars = 100;
constexpr std::size_t kCodeMaxChars = 50;

// Accepts a null pointer, so callers can pass a lookup result directly. A true result also proves
// that the value is a string, which later get_ref calls rely on.
bool is_text_among(const Json* value, std::initializer_list<std::string_view> texts) {
  if (!value || !value->is_string()) return false;
  const auto& s = value->get_ref<const std::string&>();
  return std::find(texts.begin(), texts.end(), s) != texts.end();
}

// "true"/"false" texts become booleans, so that the stored status is always
// a boolean whichever form the client sent.
Json status_as_boolean(const Json& status) {
  // Any text other than "true" becomes false, so the value must have passed is_bool_like first.
  if (status.is_string()) return status.get<std::string>() == "true";
  return status;
}

// The settings of a promotion: its code, four number-like limits, the web
// switch and both dates.
bool is_valid_promotion_setting(const Json* setting) {
  if (!setting || !setting->is_object()) return false;
  if (!is_text_up_to(member_of(*setting, "code"), kCodeMaxChars)) return false;
  for (const char* key : {"requireMinAmount", "limitValue", "maxUse", "maxUsePerUser"}) {
    const Json* v = member_of(*setting, key);
    if (!v || !is_number_like(*v)) return false;
  }
  const Json* public_on_web = member_of(*setting, "publicOnWeb");
  if (!public_on_web || !is_bool_like(*public_on_web)) return false;
  // Both dates have to be present; their form is not examined here.
  return member_of(*setting, "openedAt") && member_of(*setting, "expiredAt");
}

// Exactly the setting object of the campaign's type, and none of the others.
bool has_settings_of_its_type(const Json& entry, const std::string& kind) {
  // `kind` must already be one of the three known types, because the last return treats whatever
  // is left as a reminder.
  const Json* birthday = member_of(entry, "birthdaySetting");
  const Json* reminder = member_of(entry, "reminderSetting");
  if (kind == "promotion")
    return is_valid_promotion_setting(member_of(entry, "promotionSetting")) && !birthday && !reminder;
  if (kind == "birthday") return birthday && birthday->is_object() && !reminder;
  return reminder && reminder->is_object() && !birthday;
}

// Validation of a new campaign (only its nine accepted keys).
bool is_valid_new_campaign(const Json& entry) {
  if (!is_text_up_to(member_of(entry, "campName"), kCampNameMaxChars)) return false;
  const Json* type = member_of(entry, "campType");
  if (!is_text_among(type, {"birthday", "reminder", "promotion"})) return false;
  const Json* discount_type = member_of(entry, "discountType");
  if (!is_text_among(discount_type, {"$", "%"})) return false;
  // The discount value may be left out. When given it must be number-like, and a percentage must
  // also lie in 1..100, so "%" with 0.5 or 101 is refused while "$" with 101 passes.
  if (const Json* value = member_of(entry, "discountValue")) {
    if (!is_number_like(*value)) return false;
    if (discount_type->get_ref<const std::string&>() == "%") {
      double v = read_json_f64(*value);
      // Written as a negated range so that NaN, which fails both comparisons, is refused too.
      if (!(v >= 1 && v <= 100)) return false;
    }
  }
  const Json* status = member_of(entry, "status");
  if (!status || !is_bool_like(*status)) return false;
  return has_settings_of_its_type(entry, type->get_ref<const std::string&>());
}

// An entry without an `active` flag counts as live, since is_removed_campaign wants an explicit
// false.
std::size_t count_live_campaigns(const Json& list) {
  return static_cast<std::size_t>(
      std::count_if(list.begin(), list.end(), [](const Json& entry) { return !is_removed_campaign(entry); }));
}

// Index of the first entry whose campId is the same JSON value as `id`.
std::optional<std::size_t> find_campaign(const Json& list, const Json& id) {
  // Strict JSON equality, unlike the loose comparison used when orders are counted: the number 5
  // does not find the text "5".
  for (std::size_t i = 0; i < list.size(); ++i)
    if (field_or_null(list[i], "campId") == id) return i;
  return std::nullopt;
}

// Changes the entry named by campId ("TypeError" when there is none).
template <class Change>
Result<Json> change_campaign(DbConn& conn, const Session& session, const Json& camp_id, Change change) {
  // The callback gets a reference into the list being edited, so changing the entry in place is
  // all it has to do. On success the answer is an empty object, not the list.
  auto list = edit_shop_list(conn, session.shopId, kCampsKey, [&](Json& camps) -> Status {
    auto index = find_campaign(camps, camp_id);
    if (!index) return fail_code("TypeError");
    change(camps[*index]);
    return {};
  });
  if (!list) return fail(list.error());
  return Json::object();
}

constexpr FieldRule kCampIdRules[] = {{"campId", FieldKind::Text, true, false}};
constexpr FieldRule kCampStatusRules[] = {{"campId", FieldKind::Text, true, false},
                                          {"status", FieldKind::BoolLike, true, false}};

}  // namespace

bool promotion_code_in_use(const Json& campaigns, const Json& code) {
  if (!campaigns.is_array()) return false;
  return std::any_of(campaigns.begin(), campaigns.end(), [&](const Json& entry) {
    // Requiring a truthy `active` frees the code of a removed campaign for a new one. The code is
    // looked up through two field_or_null calls, so an entry without settings compares as null.
    return is_text_among(member_of(entry, "campType"), {"promotion"}) && truthy_field(entry, "active") &&
           field_or_null(field_or_null(entry, "promotionSetting"), "code") == code;
  });
}

bool is_removed_campaign(const Json& entry) {
  // Only the boolean false marks a removal; an absent flag or one of another type leaves the entry
  // in force.
  const Json* active = member_of(entry, "active");
  return active && active->is_boolean() && !active->get<bool>();
}

Result<Json> add_marketing_camp(DbConn& conn, const Session& session, const Json& body) {
  // Keys outside this list are dropped, so a client cannot set campId, active or noUsed itself.
  Json entry = pick_json_fields(body, {"campName", "campType", "discountType", "discountValue", "promotionSetting",
                                       "birthdaySetting", "reminderSetting", "applyForGroupIds", "status"});
  if (!is_valid_new_campaign(entry) || !json_entries_at_most(entry, kMaxShopListEntries)) return fail_code("validate");
  // Validation has proved that the status is present and boolean-like, as the conversion needs.
  entry["status"] = status_as_boolean(entry["status"]);
  auto list = edit_shop_list(conn, session.shopId, kCampsKey, [&](Json& camps) -> Status {
    // Removed campaigns stay in the list but do not count towards the cap.
    if (count_live_campaigns(camps) >= kShopListCap) return fail(too_many_classifies_error());
    // Well-formed birthday and reminder campaigns pass the validation above and are turned down
    // here. A list at its cap is reported before this.
    if (entry["campType"] != "promotion") return fail_code("NOT_SUPPORT_PROMOTION_TYPE");
    if (promotion_code_in_use(camps, field_or_null(entry["promotionSetting"], "code")))
      return fail_code("EXIST_PROMOTION_CODE");
    // The server's own fields are filled in only after every check has passed. The entry is then
    // moved into the list and must not be read afterwards.
    entry["campId"] = generate_uuid();
    entry["active"] = true;
    entry["noUsed"] = 0;
    camps.push_back(std::move(entry));
    return {};
  });
  if (!list) return fail(list.error());
  return Json{{kCampsKey, std::move(*list)}};
}

Result<Json> change_status_marketing_camp(DbConn& conn, const Session& session, const Json& body) {
  // The fields are checked first because at() throws on a missing key.
  if (auto ok = check_fields(body, kCampStatusRules); !ok) return fail(ok.error());
  Json new_status = status_as_boolean(body.at("status"));
  return change_campaign(conn, session, body.at("campId"), [&](Json& entry) { entry["status"] = new_status; });
}

Result<Json> remove_marketing_camp(DbConn& conn, const Session& session, const Json& body) {
  if (auto ok = check_fields(body, kCampIdRules); !ok) return fail(ok.error());
  // The entry keeps its id, settings and use count. It stops counting towards the cap, and its
  // code may be used again.
  return change_campaign(conn, session, body.at("campId"), [](Json& entry) { entry["active"] = false; });
}

Result<Json> get_marketing_camp(DbConn& conn, const Session& session) {
  // Loads only the campaign column of the row.
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{kCampsKey});
  if (!shop) return fail(shop.error());
  return Json{{kCampsKey, field_or_null(*shop, kCampsKey)}};
}

}  // namespace mirel
