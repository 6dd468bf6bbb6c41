#include "modules/report/customer_group_pages.hpp"

#include <fmt/format.h>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "modules/report/kept_order_sums.hpp"
#include "modules/report/kept_person_sums.hpp"
#include "modules/report/memory_groups.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/order_cells.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {
namespace kept_order_cells {

// The orders of the range per (shopId, contactId), from one read on the
// covering index, or with `narrow` on the narrow index of the order time
// (narrow_order_indexes.hpp: plain conditions over that clock, every order
// with its orderId, so each row counts); false when a value is not one the
// exact sums take.
struct CustomerOrders {
  std::string shop, contact;
  KeptOrderSums sums;
};
Result<bool> read_customer_orders(DbConn& conn, const SaleQuery& query, bool narrow,
                                  std::vector<CustomerOrders>& out) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."shopId", t."contactId", t."kindOfOrder", {}, t."noQuantity", t."netAmount", t."moneyPay", )"
      R"(t."netAmount" - t."moneyPay", t."moneyProfit"{} AND t."contactId" IS NOT NULL)",
      narrow ? "1" : R"(t."orderId")",
      narrow ? narrow_orders_from(kPersonSalesIndexName, query.where) : R"( FROM "SellOrders" t)" + query.where));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(query.params);
  // Each customer's place in `out` (the order first met) by one text of
  // both ids, the shop's length (its bytes) first so that no two pairs
  // share it; made in one buffer, so a row of a customer met before
  // allocates nothing.
  struct Place {};
  KeyedGroups<Place> at;
  std::string key;
  return take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_TEXT) return false;
    KindFactors kind;
    if (!read_kind_factors(row, 2, kind)) return false;
    KeptOrderSums sums{row.column_type(3) == SQLITE_NULL ? 0 : 1, 0, 0, {}};
    if (!read_exact_amounts(row, 4, sums.amounts)) return false;
    const std::string_view shop = row.text_view(0), contact = row.text_view(1);
    const std::size_t shop_size = shop.size();
    key.assign(reinterpret_cast<const char*>(&shop_size), sizeof shop_size).append(shop).append(contact);
    const std::size_t place = at.position_of(std::string_view(key));
    if (place == out.size()) out.push_back({std::string(shop), std::string(contact), {}});
    out[place].sums.add(sums, kind.sign);
    return true;
  });
}

// The same from the kept sums per person and day, where they answer (the
// conditions are the narrow index's: one shop).
Result<bool> read_kept_customers(DbConn& conn, const SaleConditions& conditions, std::vector<CustomerOrders>& out) {
  PersonGroups groups;
  PersonSales total;
  auto read = read_kept_person_sales(conn, conditions, PersonOf::Customer, false, groups, total);
  if (!read || !*read) return read;
  for (const PersonGroups::Group* g : groups.sorted([](const auto&, const auto&) { return false; }))
    if (g->key) out.push_back({conditions.shop_id, *g->key, g->sums.sums});
  return true;
}

// Each customer's group from the contact book: (shopId, contactId) -> its
// group cell; false when a contact row is doubled or its group is no
// text, integer or null.
Result<bool> read_customer_groups(DbConn& conn, const std::vector<CustomerOrders>& customers,
                                  std::map<std::pair<std::string, std::string>, Json>& group_of) {
  Json ids = Json::array();
  for (const CustomerOrders& c : customers) ids.push_back(c.contact);
  auto st = conn.prepare(
      R"(SELECT "shopId", "contactId", "groupId" FROM "Contacts" WHERE "contactId" IN (SELECT "value" FROM json_each(?)))");
  if (!st) return std::unexpected(std::move(st.error()));
  const std::string bound = ids.dump();
  st->bind_static(1, bound);
  return take_every_row(*st, [&](Stmt& row) {
    if (row.column_type(0) != SQLITE_TEXT || row.column_type(1) != SQLITE_TEXT) return true;  // never joined
    Json group;
    switch (row.column_type(2)) {
      case SQLITE_NULL: break;
      case SQLITE_INTEGER: group = row.int64(2); break;
      case SQLITE_TEXT: group = std::string(row.text_view(2)); break;
      default: return false;
    }
    return group_of.try_emplace({std::string(row.text_view(0)), std::string(row.text_view(1))}, std::move(group))
        .second;
  });
}

}  // namespace kept_order_cells

Result<std::optional<ReportPage>> group_contact_page_in_memory(DbConn& conn, const SaleQuery& query,
                                                               bool count_groups) {
  using namespace kept_order_cells;
  using Out = std::optional<ReportPage>;
  const std::optional<OrderTerm> term = read_order_term(query.term, "", true);
  // The conditions always render a WHERE (the range is in it), which the
  // read extends.
  if (!term || !query.conditions) return Out{};
  auto narrow = narrow_person_sales(conn, *query.conditions);
  if (!narrow) return std::unexpected(std::move(narrow.error()));
  std::vector<CustomerOrders> customers;
  auto read = *narrow ? read_kept_customers(conn, *query.conditions, customers) : Result<bool>(false);
  if (read && !*read) {
    customers.clear();
    read = read_customer_orders(conn, query, *narrow, customers);
  }
  if (!read) return std::unexpected(std::move(read.error()));
  if (!*read) return Out{};
  std::map<std::pair<std::string, std::string>, Json> group_of;
  auto groups_read = read_customer_groups(conn, customers, group_of);
  if (!groups_read) return std::unexpected(std::move(groups_read.error()));
  if (!*groups_read) return Out{};
  struct Group {
    KeptOrderSums sums;
    std::set<std::string> contacts;
  };
  std::map<Json, Group> groups;
  KeptOrderSums total;
  std::set<std::string> contacts;
  for (const CustomerOrders& c : customers) {
    auto group = group_of.find({c.shop, c.contact});
    if (group == group_of.end()) continue;  // no contact row: the join drops its orders
    Group& g = groups[group->second];
    g.sums.add(c.sums, 1);
    g.contacts.insert(c.contact);
    total.add(c.sums, 1);
    contacts.insert(c.contact);
  }
  struct Row {
    const Json* group;
    OrderCells cells;
  };
  std::vector<Row> sorted;
  std::int64_t named = 0;
  for (const auto& [group, g] : groups) {
    Row row{&group, {}};
    if (!cells_of(g.sums, row.cells)) return Out{};
    row.cells.customers = static_cast<std::int64_t>(g.contacts.size());
    if (!group.is_null()) ++named;
    sorted.push_back(std::move(row));
  }
  // Then by groupId DESC NULLS FIRST, as the statement orders ties.
  const OrderTerm by_group{OrderTermKind::Key, false};
  ReportPage page = sorted_page(
      sorted, query.page,
      [&](const Row& a, const Row& b) {
        if (const int c = compare_groups(a.cells, b.cells, *term, *a.group, *b.group)) return c < 0;
        return compare_groups(a.cells, b.cells, by_group, *a.group, *b.group) < 0;
      },
      [](const Row& r) {
        Json row = Json::object();
        row["totalCustomer"] = r.cells.customers;
        row["totalOrder"] = r.cells.orders;
        put_sums(row, r.cells);
        row["groupId"] = *r.group;
        return row;
      });
  if (query.page != 0) return Out{std::move(page)};
  OrderCells cells;
  if (!cells_of(total, cells)) return Out{};
  Json totals = Json::object();
  totals["totalCustomer"] = static_cast<std::int64_t>(contacts.size());
  totals["totalOrder"] = cells.orders;
  put_sums(totals, cells);
  if (count_groups) totals["totalGroupBy"] = named;
  page.total = std::move(totals);
  return Out{std::move(page)};
}

}  // namespace mirel
