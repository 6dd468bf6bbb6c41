/*
 * Puts the shop's label, category and contact group lists into the order a client sends as a list
 * of ids. Each request first has its ids checked by read_sorted_ids, then hands them to
 * reorder_shop_list, which sorts the stored list inside edit_shop_list. The ids only rank entries,
 * so a stale or partial id list cannot drop or create one.
 */
#include "modules/shop_settings/list_order.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> read_sorted_ids(const Json& body, bool numeric) {
  const Json* ids = member_of(body, "sortedIds");
  // The cap also bounds the sorting work, which may compare every entry with every id.
  if (!ids || !ids->is_array() || ids->size() > kMaxShopListEntries) return fail_code("validate");
  for (const auto& id : *ids) {
    bool ok = numeric ? is_number_like(id) : id.is_string();
    if (!ok) return fail_code("validate");
  }
  return *ids;
}

// For entries a, b, c, d and ids [c, a] the ranks are 1, none, 0, none, which gives c, a, b, d. An
// id that no entry has is ignored.
Json sort_entries_by_ids(const Json& list, const Json& sorted_ids) {
  // Larger than any index the loop can give, so entries without a match sort behind all the named
  // ones.
  constexpr std::size_t kUnnamed = std::numeric_limits<std::size_t>::max();
  // Holds pointers into the list, so the list must not change until the copies are made below.
  std::vector<std::pair<std::size_t, const Json*>> ranked;
  for (const auto& entry : list) {
    std::size_t rank = kUnnamed;
    if (const Json* id = member_of(entry, "id")) {
      for (std::size_t i = 0; i < sorted_ids.size(); ++i) {
        // A loose comparison, since the numeric form of read_sorted_ids accepts both 3 and "3" as
        // an id.
        if (json_values_loosely_equal(*id, sorted_ids[i])) {
          rank = i;
          break;
        }
      }
    }
    ranked.emplace_back(rank, &entry);
  }
  // The sort has to be stable: unnamed entries all share one rank, and only stability keeps their
  // previous order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::array();
  for (const auto& [rank, entry] : ranked) out.push_back(*entry);
  return out;
}

Result<Json> reorder_shop_list(DbConn& conn, std::string_view shop_id, std::string_view list_key,
                               const Json& sorted_ids) {
  auto sorted = edit_shop_list(conn, shop_id, list_key, [&](Json& list) -> Status {
    list = sort_entries_by_ids(list, sorted_ids);
    return {};
  });
  if (!sorted) return fail(sorted.error());
  return Json::object();
}

Result<Json> update_position_of_labels(DbConn& conn, const Session& session, const Json& body) {
  const Json* name = member_of(body, "nameLabel");
  // The name selects which list is rewritten, so only these two texts are let through.
  if (!name || (*name != "productLabels" && *name != "productCategories")) return fail_code("validate");
  auto ids = read_sorted_ids(body, false);
  if (!ids) return fail(ids.error());
  const std::string_view key = *name == "productLabels" ? "productLabels" : "productCategories";
  return reorder_shop_list(conn, session.shopId, key, *ids);
}

Result<Json> update_order_group_contacts(DbConn& conn, const Session& session, const Json& body) {
  auto ids = read_sorted_ids(body, true);
  if (!ids) return fail(ids.error());
  return reorder_shop_list(conn, session.shopId, "groupContacts", *ids);
}

Result<Json> update_order_product_categories(DbConn& conn, const Session& session, const Json& body) {
  auto ids = read_sorted_ids(body, false);
  if (!ids) return fail(ids.error());
  return reorder_shop_list(conn, session.shopId, "productCategories", *ids);
}

}  // namespace mirel
