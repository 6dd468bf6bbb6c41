/*
 * Validates and stores the settings a shop sends, and answers the data for its settings screen. An
 * update goes through validate_setting_info, which copies the known keys, refuses the whole body
 * at the first broken rule and turns switches sent as text into booleans; the shop row is written
 * from that copy, not from the body. The read joins four stored settings with the utilities
 * metadata and the fixed business type table.
 */
#include "modules/shop_settings/setting_info.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

#include "http/field_rules.hpp"
#include "store/metadata.hpp"
#include "text/json_fields.hpp"
#include "shop/shop_record.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// A list of at most kMaxShopListEntries texts.
bool is_text_array(const Json& value) {
  // The size is tested first, so an oversized list is refused without walking its items.
  if (!value.is_array() || value.size() > kMaxShopListEntries) return false;
  for (const auto& item : value)
    if (!item.is_string()) return false;
  return true;
}

// A present nested value that is bool-like; a missing one counts as null.
bool has_bool_like(const Json& object, std::string_view key) {
  // A missing member gives false, so each switch checked this way is required once its group is
  // sent.
  const Json* value = member_of(object, key);
  return value && is_bool_like(*value);
}

// A present nested value that reads as an amount (read_rule_number: finite,
// within kMaxAmount) and is at least `min` (when given).
bool has_number_at_least(const Json& object, std::string_view key, std::optional<double> min) {
  const Json* value = member_of(object, key);
  if (!value) return false;
  const std::optional<double> number = read_rule_number(*value);
  // Without a minimum, reading as an amount is enough, and a negative number passes.
  return number && (!min || *number >= *min);
}


// Each switch named here is both required in a sent saleSettings and normalised to a boolean, so
// adding one makes bodies without it fail. The array size has to match the list: a size too large
// would leave empty keys that the checks then look for.
constexpr std::array<std::string_view, 11> kSaleSwitches = {
    "dineInMode", "printInvoice", "wholesalePrice",         "discount",     "shippingFee",   "promotion",
    "orderDate",  "internalNote", "alternativeContactName", "prePayRemote", "prePayPreOrder"};

// Other modules read the switches by truthiness, under which the text
// "false" would count as on: a switch sent as text is kept as a boolean.
void store_switch_as_boolean(Json& object, std::string_view key) {
  // Run this after has_bool_like: "true" becomes true and any other text becomes false, so an
  // unchecked "yes" would silently turn off. Values that are not text, and missing keys, stay as
  // they are.
  auto it = object.find(key);
  if (it != object.end() && it->is_string()) *it = it->get_ref<const std::string&>() == "true";
}

struct BusinessType {
  const char* id;
  const char* label;
  const char* option;
};

// The order here is the order clients receive. Keep the size equal to the number of rows, since
// surplus elements would hold null pointers that build_business_type_list reads.
constexpr std::array<BusinessType, 25> kBusinessTypes = {{
    {"445d2ddc-ea10-58d9-8fdd-eb27650ac9b3", "Gas, Gạo", "Product"},
    {"cb609755-906f-59b6-8361-265d24abc557", "Cho thuê trang phục", "Product"},
    {"17c6bc7c-a036-52ff-a52f-e4355d28cb8b", "Giặt ủi", "Product"},
    {"a68541ea-cf0b-53e5-9d64-6460f017807b", "Nông sản & Thực phẩm", "Product"},
    {"0cfbb7c6-4128-5176-9e73-9aa160abd0e0", "Vật tư & Vật liệu", "Product"},
    {"fd9a9717-1934-5b0d-a6d1-a44f1bcb3967", "Mỹ phẩm", "Product"},
    {"48d869de-8ce6-5134-bdca-5b9340cc01a0", "Thời trang", "Product"},
    {"253e4bab-0a2b-5852-b9f1-fdc5c2786cff", "Cafe, Trà sữa, Đồ uống", "Product"},
    {"41334e60-9886-5f0d-9d2e-5e87d251d482", "Quán ăn & Ăn vặt", "Product"},
    {"105591ac-84e8-5b0f-9f35-d191c7b973d7", "Tạp hóa & Siêu thị", "Product"},
    {"af158967-ff0c-59d0-924e-5c081b3f17c0", "Nội thất & Gia dụng", "Product"},
    {"53d043c8-2105-5be3-b89a-a13455b8275a", "Điện thoại", "Product"},
    {"3ce15dce-fa4e-5a80-b19c-c5dd7ba8655d", "Điện máy", "Product"},
    {"0081722b-8fb7-53f7-b084-84b8fc6628d1", "Nhà thuốc", "Product"},
    {"15c55442-b30f-5c18-9ba7-abc348825b35", "Mẹ & Bé", "Product"},
    {"ec8b65c0-ac74-582d-bbea-609575016d79", "Thú cưng & Phụ kiện", "Product"},
    {"8e750774-d6b6-5cfb-a354-537db231a343", "Karaoke & Bida", "Product"},
    {"757055a1-5a30-501c-a428-33efd696e3c4", "Bánh, Hoa & Quà tặng", "Product"},
    {"5cb4379e-4dec-523d-a6a1-55f8104df48a", "Sách & Văn phòng phẩm", "Product"},
    {"c16e8fc4-65a3-59df-86cc-29e3d920b1e6", "Làm tóc & Salon & Spa", "Service"},
    {"5e1d4f48-db44-54fd-8d31-17fa923aea2c", "Nails", "Service"},
    {"31d8175d-30c9-559e-80ac-64bb51321bc3", "Xe, Gara", "Service"},
    {"862ba0cf-97b5-5a2b-b402-ab8d833d9ae6", "Phòng khám", "Service"},
    {"e11505f1-36af-58a6-b482-0f2070620076", "Khách sạn & Nhà nghỉ", "Service"},
    {"3ae4dd4c-c5c5-53d6-994e-80f6bb7ae9b0", "Khác", "Service"},
}};

}  // namespace

// Keys outside SETTING_INFO_FIELDS are dropped without an error, and a body that is no object
// gives an empty result, not a refusal. The caller's body is left unchanged; conversions happen in
// the copy, so a refusal midway leaves nothing half converted.
Result<Json> validate_setting_info(const Json& body) {
  Json kept = Json::object();
  if (body.is_object())
    for (auto key : SETTING_INFO_FIELDS)
      if (auto it = body.find(key); it != body.end()) kept[std::string(key)] = *it;
  auto bad = [] { return fail_code("validate"); };
  // The free keys (a redemption's amounts) are bounded like the named ones.
  if (!json_entries_at_most(kept, kMaxShopValueEntries) || holds_number_beyond(kept, kMaxAmount)) return bad();

  // An absent key skips its rule, which lets a client send only the settings it changes.
  if (const Json* v = member_of(kept, "shopName"); v && !is_text_up_to(*v, 150)) return bad();
  if (const Json* v = member_of(kept, "shopPhone"); v && !is_text_up_to(*v, 50)) return bad();
  // Unlike shopPhone, the second phone has an explicit exception for null.
  if (const Json* v = member_of(kept, "shopPhone2"); v && !v->is_null() && !is_text_up_to(*v, 50)) return bad();
  if (const Json* v = member_of(kept, "currency"); v && !is_text_up_to(*v, 250)) return bad();
  // These type checks must stay ahead of the nested ones below, which walk and edit the groups as
  // objects.
  for (const char* key :
       {"socialNetwork", "filterSettings", "cardSettings", "stampBarcodeSettings", "stampProductSettings",
        "saleSettings", "productSettings", "menuSettings", "pointSettings", "shippingFeeSettings"})
    if (const Json* v = member_of(kept, key); v && !v->is_object()) return bad();
  if (const Json* v = member_of(kept, "address"); v && !v->is_object() && !v->is_null()) return bad();
  // An empty object is refused here, while an empty menuSettings passes because it has no required
  // members.
  if (const Json* v = member_of(kept, "billSettings"); v && (!v->is_object() || v->empty())) return bad();
  for (const char* key : {"shopUtiIds", "businessTypeIds"})
    if (const Json* v = member_of(kept, key); v && !is_text_array(*v)) return bad();

  if (Json* menu = kept.contains("menuSettings") ? &kept["menuSettings"] : nullptr) {
    // The menu has no fixed keys, so whatever is sent must be bool-like. All values are checked
    // before any is converted: {"a": "true", "b": "false"} becomes {"a": true, "b": false}.
    for (const auto& [key, value] : menu->items())
      if (!is_bool_like(value)) return bad();
    for (auto& value : *menu)
      if (value.is_string()) value = value.get_ref<const std::string&>() == "true";
  }
  if (Json* fee = kept.contains("shippingFeeSettings") ? &kept["shippingFeeSettings"] : nullptr) {
    // The group is accepted only as a whole: both switches and both amounts must be there, even
    // when one of them changes. A fee of 0 passes and -1 is refused.
    if (!has_bool_like(*fee, "enableSameFee") || !has_bool_like(*fee, "enableFreeShip") ||
        !has_number_at_least(*fee, "fee", 0.0) || !has_number_at_least(*fee, "amount", 0.0))
      return bad();
    store_switch_as_boolean(*fee, "enableSameFee");
    store_switch_as_boolean(*fee, "enableFreeShip");
  }
  if (Json* points = kept.contains("pointSettings") ? &kept["pointSettings"] : nullptr) {
    // The minimum is 1 for both values, so 0.5 and 0 are refused even when "enable" is off.
    if (!has_bool_like(*points, "enable") || !has_bool_like(*points, "enableDirectRedeem") ||
        !has_number_at_least(*points, "valueDirectRedeem", 1.0) || !has_number_at_least(*points, "valueGetPoint", 1.0))
      return bad();
    const Json* type = member_of(*points, "pointType");
    if (!type || !type->is_string()) return bad();
    const auto& t = type->get_ref<const std::string&>();
    // An exact, case-sensitive match: "Money" is refused.
    if (t != "turn" && t != "money" && t != "netAmount") return bad();
    store_switch_as_boolean(*points, "enable");
    store_switch_as_boolean(*points, "enableDirectRedeem");
  }
  if (Json* sale = kept.contains("saleSettings") ? &kept["saleSettings"] : nullptr) {
    for (auto key : kSaleSwitches)
      if (!has_bool_like(*sale, key)) return bad();
    // Must be an object, but its contents get no check here beyond the general bounds applied to
    // all kept keys.
    const Json* auto_print = member_of(*sale, "autoPrintSettings");
    if (!auto_print || !auto_print->is_object()) return bad();
    // No minimum is given, so any number within the amount limit passes; the value is stored in
    // the form it was sent.
    if (!has_number_at_least(*sale, "orderCodeType", std::nullopt)) return bad();
    for (auto key : kSaleSwitches) store_switch_as_boolean(*sale, key);
  }
  return kept;
}

// Builds a new list on each call, so the caller may change or move it freely.
Json build_business_type_list() {
  Json list = Json::array();
  for (const auto& type : kBusinessTypes) {
    Json entry = Json::object();
    entry["id"] = type.id;
    entry["label"] = type.label;
    entry["option"] = type.option;
    list.push_back(std::move(entry));
  }
  return list;
}

Result<Json> update_setting_info(DbConn& conn, const Session& session, const Json& body) {
  auto changes = validate_setting_info(body);
  if (!changes) return fail(changes.error());
  // Reached only with checked changes, so a refused body writes nothing.
  if (auto st = update_shop_row(conn, session.shopId, *changes); !st) return fail(st.error());
  return Json::object();
}

Result<Json> get_setting_info(DbConn& conn, const Session& session) {
  static constexpr std::array<std::string_view, 4> kAnswered = {"billSettings", "cardSettings", "shippingFeeSettings",
                                                                "filterSettings"};
  // Asks for just the four answered columns; a setting added to kAnswered is both fetched here and
  // copied into the payload below.
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>(kAnswered.begin(), kAnswered.end()));
  if (!shop) return fail(shop.error());
  auto utilities = load_metadata_group(conn, "shopUtilities");
  if (!utilities) return fail(utilities.error());

  Json business_types = build_business_type_list();
  Json payload = Json::object();
  // The same list is answered under two names, "businessTypes" and "Business_Types". This one must
  // be the copy, because the later assignment moves the list away.
  payload["businessTypes"] = business_types;
  payload["shopUtilities"] = std::move(*utilities);
  // A setting the row lacks is answered as null, so the four keys are present in the payload
  // either way.
  for (std::string_view key : kAnswered) payload[std::string(key)] = field_or_null(*shop, key);
  payload["Business_Types"] = std::move(business_types);
  return payload;
}

}  // namespace mirel
