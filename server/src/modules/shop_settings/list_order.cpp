#include "modules/shop_settings/list_order.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "text/json_fields.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"

namespace mirel {

Result<Json> read_sorted_ids(const Json& body, bool numeric) {
  if (!body.is_object()) return fail_code("validate");
  auto it = body.find("sortedIds");
  if (it == body.end() || !it->is_array()) return fail_code("validate");
  for (const auto& id : *it) {
    bool ok = numeric ? is_number_like(id) : id.is_string();
    if (!ok) return fail_code("validate");
  }
  return *it;
}

Json sort_entries_by_ids(const Json& list, const Json& sorted_ids) {
  constexpr std::size_t kUnnamed = std::numeric_limits<std::size_t>::max();
  std::vector<std::pair<std::size_t, const Json*>> ranked;
  for (const auto& entry : list) {
    std::size_t rank = kUnnamed;
    if (entry.is_object()) {
      auto id = entry.find("id");
      if (id != entry.end()) {
        for (std::size_t i = 0; i < sorted_ids.size(); ++i) {
          if (json_values_loosely_equal(*id, sorted_ids[i])) {
            rank = i;
            break;
          }
        }
      }
    }
    ranked.emplace_back(rank, &entry);
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& [rank, entry] : ranked) out.push_back(*entry);
  return out;
}

Result<Json> reorder_shop_list(AppState& state, const std::string& shop_id, std::string_view list_key,
                               const Json& sorted_ids) {
  auto db = lock_database(state);
  auto shop = get_shop_or_not_exist(*db, shop_id);
  if (!shop) return fail(shop.error());
  Json sorted = sort_entries_by_ids(clone_json_array_field(*shop, list_key), sorted_ids);
  Json changes = Json::object();
  changes[std::string(list_key)] = std::move(sorted);
  if (auto st = update_shop_row(*db, shop_id, changes); !st) return fail(st.error());
  return Json::object();
}

namespace {

Result<Json> update_position_of_labels(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  auto name = body.find("nameLabel");
  if (name == body.end() || !name->is_string() || (*name != "productLabels" && *name != "productCategories"))
    return fail_code("validate");
  auto ids = read_sorted_ids(body, false);
  if (!ids) return fail(ids.error());
  return reorder_shop_list(state, session.shopId, name->get_ref<const std::string&>(), *ids);
}

Result<Json> update_order_group_contacts(AppState& state, const Session& session, const Json& body) {
  auto ids = read_sorted_ids(body, true);
  if (!ids) return fail(ids.error());
  return reorder_shop_list(state, session.shopId, "groupContacts", *ids);
}

Result<Json> update_order_product_categories(AppState& state, const Session& session, const Json& body) {
  auto ids = read_sorted_ids(body, false);
  if (!ids) return fail(ids.error());
  return reorder_shop_list(state, session.shopId, "productCategories", *ids);
}

}  // namespace

Response update_position_of_labels_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_position_of_labels);
}
Response update_order_group_contacts_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_order_group_contacts);
}
Response update_order_product_categories_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, update_order_product_categories);
}

}  // namespace mirel
