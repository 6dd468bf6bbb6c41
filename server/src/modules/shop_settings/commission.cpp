#include "modules/shop_settings/commission.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text/json_fields.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kLabelMaxChars = 100;

icu::UnicodeString lower_case(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  s.toLower(icu::Locale::getRoot());
  return s;
}

Json list_payload(std::string_view key, Json list) {
  Json p = Json::object();
  p[std::string(key)] = std::move(list);
  return p;
}

}  // namespace

ApiError too_many_classifies_error() {
  return ApiError::code_message("TOO_MANY_CLASSIFIES", fmt::format("Tối đa {} mục", kShopListCap));
}

Result<std::string> read_entry_label(const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  auto it = body.find("label");
  if (it == body.end() || !it->is_string()) return fail_code("validate");
  const std::string& label = it->get_ref<const std::string&>();
  if (utf8_to_u32(label).size() > kLabelMaxChars) return fail_code("validate");
  return label;
}

bool has_label_ignoring_case(const Json& list, std::string_view label) {
  if (!list.is_array()) return false;
  icu::UnicodeString wanted = lower_case(label);
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    auto it = entry.find("label");
    if (it == entry.end() || !it->is_string()) continue;
    if (lower_case(it->get_ref<const std::string&>()) == wanted) return true;
  }
  return false;
}

std::optional<std::size_t> find_entry_by_id(const Json& list, const Json& id, std::string_view key) {
  if (!list.is_array()) return std::nullopt;
  static const Json null_value = nullptr;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& entry = list[i];
    const Json* own = &null_value;
    if (entry.is_object()) {
      auto it = entry.find(std::string(key));
      if (it != entry.end()) own = &*it;
    }
    if (json_values_loosely_equal(*own, id)) return i;
  }
  return std::nullopt;
}

Json shop_list_or_empty(const Json& shop, std::string_view key) { return clone_json_array_field(shop, key); }

Result<Json> add_product_rose(AppState& state, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  bool group = false;
  if (auto it = body.find("enableGroupContact"); it != body.end()) {
    if (!it->is_boolean()) return fail_code("validate");
    group = it->get<bool>();
  }
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = shop_list_or_empty(*shop, "productRoses");
  if (list.size() >= kShopListCap) return fail(too_many_classifies_error());
  if (has_label_ignoring_case(list, *label)) return fail_code("EXIST_PRODUCT_ROSE");
  Json entry = Json::object();
  entry["id"] = generate_uuid();
  entry["label"] = *label;
  entry["enableGroupContact"] = group;
  list.push_back(std::move(entry));
  if (auto st = update_shop_row(*db, session.shopId, list_payload("productRoses", list)); !st) return fail(st.error());
  return list_payload("productRoses", std::move(list));
}

Result<Json> update_product_rose(AppState& state, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  auto id = body.find("id");
  if (id == body.end() || !id->is_string()) return fail_code("validate");
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = shop_list_or_empty(*shop, "productRoses");
  auto index = find_entry_by_id(list, *id);
  if (!index) return fail_message("INVALID_DATA", "Hoa hồng sản phẩm không tồn tại");
  if (has_label_ignoring_case(list, *label)) return fail_code("EXIST_PRODUCT_ROSE");
  list[*index]["label"] = *label;
  if (auto st = update_shop_row(*db, session.shopId, list_payload("productRoses", list)); !st) return fail(st.error());
  return list_payload("productRoses", std::move(list));
}

Result<Json> remove_product_rose(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  auto id = body.find("id");
  if (id == body.end() || !id->is_string()) return fail_code("validate");
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = shop_list_or_empty(*shop, "productRoses");
  auto index = find_entry_by_id(list, *id);
  if (!index) return fail_message("INVALID_DATA", "Hoa hồng sản phẩm cần xóa không tồn tại");
  list.erase(*index);
  if (auto st = update_shop_row(*db, session.shopId, list_payload("productRoses", list)); !st) return fail(st.error());
  return list_payload("productRoses", std::move(list));
}

Response add_product_rose_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, add_product_rose);
}
Response update_product_rose_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_product_rose);
}
Response remove_product_rose_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, remove_product_rose);
}

}  // namespace mirel
