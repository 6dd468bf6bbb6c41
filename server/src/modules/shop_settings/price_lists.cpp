#include "modules/shop_settings/price_lists.hpp"
#include "http/session.hpp"

#include <charconv>
#include <cmath>
#include <string>

#include "modules/shop_settings/commission.hpp"
#include "text/json_fields.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

Json list_payload(Json list) {
  Json p = Json::object();
  p["priceLists"] = std::move(list);
  return p;
}

bool is_same_integer(const Json& element, std::int64_t id) {
  if (element.is_number_integer()) return element.get<std::int64_t>() == id;
  if (element.is_number_unsigned()) return id >= 0 && element.get<std::uint64_t>() == static_cast<std::uint64_t>(id);
  return false;
}

}  // namespace

std::int64_t next_price_list_id(const Json& list, std::int64_t now_ms) {
  std::int64_t id = now_ms >= 0 ? now_ms / 1000 : -((-now_ms + 999) / 1000);
  if (!find_entry_by_id(list, Json(id))) return id;
  double highest = static_cast<double>(id);
  for (const auto& entry : list) {
    if (!entry.is_object()) continue;
    auto it = entry.find("id");
    if (it == entry.end()) continue;
    double v = read_json_f64(*it);
    if (std::isfinite(v) && v > highest) highest = v;
  }
  return saturating_trunc_to_i64(std::floor(highest)) + 1;
}

std::optional<std::int64_t> parse_signed_integer_text(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // from_chars reads a minus sign but not a plus sign.
  if (text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void swap_remove_key(Json& object, const std::string& key) {
  if (!object.is_object() || !object.contains(key)) return;
  std::vector<std::pair<std::string, Json>> entries;
  for (auto it = object.begin(); it != object.end(); ++it) entries.emplace_back(it.key(), it.value());
  std::size_t index = 0;
  while (entries[index].first != key) ++index;
  if (index + 1 != entries.size()) entries[index] = std::move(entries.back());
  entries.pop_back();
  Json out = Json::object();
  for (auto& [k, v] : entries) out[k] = std::move(v);
  object = std::move(out);
}

Result<Json> add_price_list(AppState& state, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  std::int64_t now = get_now_millis();
  Json list = shop_list_or_empty(*shop, "priceLists");
  if (list.size() >= kShopListCap) return fail(too_many_classifies_error());
  if (has_label_ignoring_case(list, *label)) return fail_code("EXIST_PRICE_LIST");
  Json entry = Json::object();
  entry["id"] = next_price_list_id(list, now);
  entry["label"] = *label;
  list.push_back(std::move(entry));
  if (auto st = update_shop_row(*db, session.shopId, list_payload(list)); !st) return fail(st.error());
  return list_payload(std::move(list));
}

Result<Json> update_price_list(AppState& state, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  auto id = body.find("id");
  if (id == body.end() || !is_number_like(*id)) return fail_code("validate");
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = shop_list_or_empty(*shop, "priceLists");
  auto index = find_entry_by_id(list, *id);
  if (!index) return fail_message("INVALID_DATA", "Bảng giá không tồn tại");
  if (has_label_ignoring_case(list, *label)) return fail_code("EXIST_PRICE_LIST");
  list[*index]["label"] = *label;
  if (auto st = update_shop_row(*db, session.shopId, list_payload(list)); !st) return fail(st.error());
  return list_payload(std::move(list));
}

Result<Json> remove_price_list(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  auto id_it = body.find("id");
  if (id_it == body.end() || !(id_it->is_number_integer() || id_it->is_number_unsigned())) return fail_code("validate");
  if (id_it->is_number_unsigned() && id_it->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return fail_code("validate");
  const std::int64_t id = id_it->get<std::int64_t>();

  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return fail(tx.error());
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json list = shop_list_or_empty(*shop, "priceLists");
  auto index = find_entry_by_id(list, Json(id));
  if (!index) return fail_message("INVALID_DATA", "Bảng giá cần xóa không tồn tại");
  list.erase(*index);
  if (auto st = update_shop_row(*db, session.shopId, list_payload(list)); !st) return fail(st.error());

  auto products = select_rows(
      *db, "Products",
      StoreQuery{
          .filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::HasAll("priceListIds", {Json(id)})},
          .columns = std::vector<FieldName>{"productId", "priceListData", "priceListIds"}});
  if (!products) return fail(products.error());
  const std::string key = std::to_string(id);
  for (const auto& product : *products) {
    Json ids = clone_json_array_field(product, "priceListIds");
    for (auto it = ids.begin(); it != ids.end(); ++it) {
      if (is_same_integer(*it, id)) {
        ids.erase(it);
        break;
      }
    }
    Json data = object_field_or_empty(product, "priceListData");
    swap_remove_key(data, key);
    Json changes = Json::object();
    changes["priceListIds"] = std::move(ids);
    changes["priceListData"] = std::move(data);
    auto updated = update_rows(*db, "Products", changes,
                               {StoreFilter::Eq("productId", product.value("productId", Json(nullptr)))});
    if (!updated) return fail(updated.error());
  }
  if (auto st = tx->commit(); !st) return fail(st.error());
  return list_payload(std::move(list));
}

Result<Json> data_price_list(AppState& state, const Session& session, std::int64_t id) {
  auto db = lock_database(state);
  auto products =
      select_rows(*db, "Products",
                  StoreQuery{.filters = {StoreFilter::Eq("shopId", session.shopId), StoreFilter::Eq("active", true),
                                         StoreFilter::HasAll("priceListIds", {Json(id)})},
                             .columns = std::vector<FieldName>{"productId", "priceListData", "priceListIds"}});
  if (!products) return fail(products.error());
  const std::string key = std::to_string(id);
  Json data = Json::object();
  for (const auto& product : *products) {
    std::string product_id = scalar_text(member_of(product, "productId")).value_or("");
    Json value = Json::array();
    auto pd = product.find("priceListData");
    if (pd != product.end() && pd->is_object()) {
      auto entry = pd->find(key);
      if (entry != pd->end() && is_value_truthy(*entry)) value = *entry;
    }
    data[product_id] = std::move(value);
  }
  Json p = Json::object();
  p["data"] = std::move(data);
  return p;
}

Response add_price_list_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, add_price_list);
}
Response update_price_list_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_price_list);
}
Response remove_price_list_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, remove_price_list);
}

Response data_price_list_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto query = read_query(req);
  if (!query) return std::move(query.error());
  const std::string* text = query->get("id");
  std::optional<std::int64_t> id = text ? parse_signed_integer_text(*text) : std::nullopt;
  if (!id) return error_response(ApiError::code("validate"));
  return respond(data_price_list(*state, *session, *id));
}

}  // namespace mirel
