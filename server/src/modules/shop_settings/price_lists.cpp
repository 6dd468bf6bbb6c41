#include "modules/shop_settings/price_lists.hpp"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "modules/product/row_links.hpp"
#include "modules/shop_settings/named_lists.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr LabelledList kPriceLists{"priceLists", "EXIST_PRICE_LIST"};

Result<Json> lists_payload(Result<Json> list) {
  if (!list) return fail(list.error());
  return Json{{kPriceLists.key, std::move(*list)}};
}

bool is_same_integer(const Json& element, std::int64_t id) {
  if (element.is_number_integer()) return element.get<std::int64_t>() == id;
  if (element.is_number_unsigned()) return id >= 0 && element.get<std::uint64_t>() == static_cast<std::uint64_t>(id);
  return false;
}

// The id of a removal: a JSON integer within the signed 64-bit range.
Result<std::int64_t> read_removed_list_id(const Json& body) {
  const Json* id = member_of(body, "id");
  if (!id || !(id->is_number_integer() || id->is_number_unsigned())) return fail_code("validate");
  if (id->is_number_unsigned() && id->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return fail_code("validate");
  return id->get<std::int64_t>();
}

// The shop's products that name the list, with their price-list columns.
Result<std::vector<Json>> products_naming_list(DbConn& conn, const Session& session, std::int64_t id,
                                               bool active_only) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", session.shopId)};
  if (active_only) filters.push_back(StoreFilter::Eq("active", true));
  filters.push_back(StoreFilter::HasAll("priceListIds", {Json(id)}));
  return select_rows(conn, "Products",
                     StoreQuery{.filters = std::move(filters),
                                .columns = std::vector<FieldName>{"productId", "priceListData", "priceListIds"}});
}

// Takes the list's id out of every product that names it.
Status forget_list_in_products(DbConn& conn, const Session& session, std::int64_t id) {
  auto products = products_naming_list(conn, session, id, false);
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
    erase_key_moving_last(data, key);
    if (auto written =
            write_product_price_lists(conn, field_or_null(product, "productId"), std::move(ids), std::move(data));
        !written)
      return written;
  }
  return {};
}

}  // namespace

std::int64_t next_price_list_id(const Json& list, std::int64_t now_ms) {
  std::int64_t id = now_ms >= 0 ? now_ms / 1000 : -((-now_ms + 999) / 1000);
  if (!find_entry_by_id(list, Json(id))) return id;
  double highest = static_cast<double>(id);
  for (const auto& entry : list) {
    const Json* value = member_of(entry, "id");
    if (!value) continue;
    double v = read_json_f64(*value);
    if (std::isfinite(v) && v > highest) highest = v;
  }
  return saturating_trunc_to_i64(std::floor(highest)) + 1;
}

Result<Json> add_price_list(DbConn& conn, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  const std::int64_t now = get_now_millis();
  return lists_payload(add_labelled_entry(conn, session.shopId, kPriceLists, *label, [&](const Json& list) {
    return Json{{"id", next_price_list_id(list, now)}, {"label", *label}};
  }));
}

Result<Json> update_price_list(DbConn& conn, const Session& session, const Json& body) {
  auto label = read_entry_label(body);
  if (!label) return fail(label.error());
  const Json* id = member_of(body, "id");
  if (!id || !is_number_like(*id)) return fail_code("validate");
  return lists_payload(relabel_entry(conn, session.shopId, kPriceLists, *id, *label, "Bảng giá không tồn tại"));
}

Result<Json> remove_price_list(DbConn& conn, const Session& session, const Json& body) {
  auto id = read_removed_list_id(body);
  if (!id) return fail(id.error());
  auto list = remove_entry(conn, session.shopId, kPriceLists.key, Json(*id), "Bảng giá cần xóa không tồn tại");
  if (!list) return fail(list.error());
  if (auto forgotten = forget_list_in_products(conn, session, *id); !forgotten) return fail(forgotten.error());
  return lists_payload(std::move(list));
}

Result<Json> data_price_list(DbConn& conn, const Session& session, std::int64_t id) {
  auto products = products_naming_list(conn, session, id, true);
  if (!products) return fail(products.error());
  const std::string key = std::to_string(id);
  Json data = Json::object();
  for (const auto& product : *products) {
    const std::string product_id = scalar_text(member_of(product, "productId")).value_or("");
    const Json* stored = member_of(field_or_null(product, "priceListData"), key);
    data[product_id] = is_json_truthy(stored) ? *stored : Json::array();
  }
  return Json{{"data", std::move(data)}};
}

}  // namespace mirel
