/*
 * Builds the two pages a user walks through before merging orders: first the contacts holding
 * several confirmed sales, then the sales of the chosen contact. The contact page takes two
 * queries: one groups SellOrders by contact, the next fetches the names of the contacts on that
 * page, and the two are joined in memory so that the order of the groups is kept. The order page
 * is a single filtered select. Both take the shop from the session and share one page size and
 * offset rule.
 */
#include "modules/sell_order/merge_lists.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "modules/events/sell_order.hpp"
#include "modules/orders/list_params.hpp"
#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Serves as the row limit and as the step of the offset, so the two can't drift apart and skip or
// repeat rows.
constexpr std::int64_t kMergePageSize = 20;

// With 20 rows a page, page 3 starts after 40 rows.
std::int64_t offset_of(const QueryParams& query) { return page_param_offset(query.get("page"), kMergePageSize); }

// One customer's group of confirmed sales.
struct MergeGroup {
  // Empty for the group of orders whose contactId is NULL, which SQL gathers into one group.
  std::optional<std::string> contact_id;
  std::int64_t total = 0;
  std::optional<std::string> time;
};

std::optional<std::string> optional_text(const Stmt& st, int column) {
  if (st.is_null(column)) return std::nullopt;
  return st.text(column);
}

// Every group of the page, read whole before anything else is done.
Result<std::vector<MergeGroup>> read_groups(DbConn& conn, const std::string& shop_id, std::int64_t offset) {
  // COUNT skips rows with a NULL orderId, and MIN ignores NULL times, so a group's time is NULL
  // just when none of its orders has one. The placeholders are numbered: LIMIT reads ?5 and OFFSET
  // reads ?4, whatever their place in the text.
  auto st = conn.prepare(
      "SELECT \"contactId\", COUNT(\"orderId\"), MIN(\"time\") FROM \"SellOrders\" WHERE \"shopId\" = ?1 AND "
      "\"statusOfOrder\" = ?2 AND \"kindOfOrder\" = ?3 GROUP BY \"contactId\" HAVING COUNT(\"orderId\") > 1 "
      "ORDER BY MIN(\"time\") ASC NULLS LAST LIMIT ?5 OFFSET ?4");
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, kOrderConfirmed).bind(3, kOrderKindSale).bind(4, offset).bind(5, kMergePageSize);
  std::vector<MergeGroup> out;
  while (true) {
    auto has = st->step();
    // An error halfway drops the groups read so far; a partial page is not returned.
    if (!has) return fail(has.error());
    if (!*has) return out;
    out.push_back({optional_text(*st, 0), st->int64(1), optional_text(*st, 2)});
  }
}

// The shop's contacts of the groups (active or not), by id.
Result<std::unordered_map<std::string, Json>> group_contacts(DbConn& conn, const std::string& shop_id,
                                                             const std::vector<MergeGroup>& groups) {
  std::vector<Json> ids;
  for (const MergeGroup& g : groups)
    if (g.contact_id) ids.push_back(*g.contact_id);
  std::unordered_map<std::string, Json> out;
  // A page that is empty, or that holds just the group without a contact, needs no second query.
  if (ids.empty()) return out;
  auto found = select_rows(conn, "Contacts",
                           StoreQuery{.filters = {F::In("contactId", std::move(ids)), F::Eq("shopId", shop_id)},
                                      .columns = std::vector<FieldName>{"contactId", "fullName", "phone"}});
  if (!found) return fail(found.error());
  for (Json& contact : *found) {
    const Json& id = contact["contactId"];
    // `id` points into `contact`; get() copies the text out before emplace moves the row into the
    // map, so the key stays valid.
    if (id.is_string()) out.emplace(id.get<std::string>(), std::move(contact));
  }
  return out;
}

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

}  // namespace

Result<Json> list_orders_to_merge(DbConn& conn, const Session& session, const QueryParams& query) {
  const std::string* contact_id = query.get("contactId");
  if (!contact_id) return fail_code("validate");
  auto rows =
      select_rows(conn, "SellOrders",
                  StoreQuery{.limit = kMergePageSize,
                             .offset = offset_of(query),
                             .filters = {F::Eq("shopId", session.shopId), F::Eq("contactId", *contact_id),
                                         F::Eq("statusOfOrder", kOrderConfirmed), F::Eq("kindOfOrder", kOrderKindSale)},
                             .order = {{"time", false}}});
  if (!rows) return fail(rows.error());
  return Json{{"orders", Json(std::move(*rows))}};
}

Result<Json> list_contacts_to_merge(DbConn& conn, const Session& session, const QueryParams& query) {
  auto groups = read_groups(conn, session.shopId, offset_of(query));
  if (!groups) return fail(groups.error());
  auto contacts = group_contacts(conn, session.shopId, *groups);
  if (!contacts) return fail(contacts.error());
  Json out = Json::array();
  for (const MergeGroup& g : *groups) {
    // A group without a contact and a contact with no row both end at end(), so the group is still
    // listed, with null name and phone.
    auto match = g.contact_id ? contacts->find(*g.contact_id) : contacts->end();
    const bool found = match != contacts->end();
    out.push_back({{"contactId", text_or_null(g.contact_id)},
                   {"total", g.total},
                   {"time", text_or_null(g.time)},
                   {"fullName", found ? match->second["fullName"] : Json()},
                   {"phone", found ? match->second["phone"] : Json()}});
  }
  return Json{{"contacts", std::move(out)}};
}

}  // namespace mirel
