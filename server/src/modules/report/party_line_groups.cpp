#include "modules/report/party_line_groups.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "modules/report/memory_groups.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// One line of the party, its texts copied (a party's lines are few beside
// the range's).
struct PartyLine {
  std::int64_t rowid = 0;
  std::string time;
  std::optional<std::string> key, order, created;
  std::optional<double> quantity, net, profit;
  Json price;
};

struct PartySums {
  KbnSum quantity, net, profit;
  std::optional<std::string> last_time;
  std::vector<std::string_view> orders;
  const PartyLine* newest = nullptr;
};

std::optional<std::string> owned(const std::optional<std::string_view>& text) {
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// quantity x ratioToBaseUnit as the statement computes it: REAL x INTEGER or
// REAL x REAL is a REAL, rounded before it is summed; false for a ratio
// that is neither a number nor null.
bool read_base_quantity(const Stmt& row, int quantity_col, int ratio_col, std::optional<double>& out) {
  std::optional<double> quantity;
  if (!read_real(row, quantity_col, quantity)) return false;
  const int type = row.column_type(ratio_col);
  if (type == SQLITE_NULL) return true;
  if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return false;
  if (!quantity) return true;
  const double ratio = type == SQLITE_INTEGER ? static_cast<double>(row.int64(ratio_col)) : row.real(ratio_col);
  volatile double product = *quantity * ratio;
  out = product;
  return true;
}

bool read_party_line(const Stmt& row, PartyLine& line) {
  std::optional<std::string_view> time, key, order, created;
  if (!(read_text(row, 1, time) && time && read_text(row, 2, key) && read_base_quantity(row, 3, 4, line.quantity) &&
        read_real(row, 5, line.net) && read_real(row, 6, line.profit) && read_text(row, 7, order) &&
        read_text(row, 8, created)))
    return false;
  line.rowid = row.int64(0);
  line.time.assign(*time);
  line.key = owned(key);
  line.order = owned(order);
  line.created = owned(created);
  line.price = column_json(row, 9, FieldType::Text);
  return true;
}

// A customer's lines: the customer's own covering index (declared on
// SellLines in models.json; a plan test holds the name), which seeks the
// customer's range and holds every column read, so a customer's year is
// its own entries alone, however many lines the shop's range holds. A
// variant's: its own index.
constexpr std::string_view kCustomerLines =
    R"("SellLines" t INDEXED BY "SellLines_shopId_contactId_time_orderStatus_classifyId_quantity_)"
    R"(ratioToBaseUnit_netAmount_moneyProfit_orderId_createdAt_priceReal")";
constexpr std::string_view kVariantLines = R"("SellLines" t INDEXED BY "SellLines_shopId_classifyId")";

// The party's lines in the statements' order (time, then rowid), each with the
// key of its group; false when one does not qualify.
Result<bool> read_party_lines(DbConn& conn, const WhereBuilder& where, PartyKind kind,
                              std::vector<PartyLine>& lines) {
  const bool customer = kind == PartyKind::Customer;
  auto st = conn.prepare(fmt::format(R"(SELECT t.rowid, t."time", t."{}", t."quantity", t."ratioToBaseUnit", )"
                                     R"(t."netAmount", t."moneyProfit", t."orderId", t."createdAt", t."priceReal" )"
                                     R"(FROM {}{})",
                                     customer ? "classifyId" : "contactId", customer ? kCustomerLines : kVariantLines,
                                     render_where(where.clauses)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(where.params);
  auto taken = take_every_row(*st, [&](Stmt& row) {
    PartyLine line;
    if (!read_party_line(row, line)) return false;
    lines.push_back(std::move(line));
    return true;
  });
  if (taken && *taken)
    std::ranges::sort(lines, [](const PartyLine& a, const PartyLine& b) {
      return std::tie(a.time, a.rowid) < std::tie(b.time, b.rowid);
    });
  return taken;
}

// Whether `a` is newer than `b` under ORDER BY time DESC, createdAt DESC
// (null last) with the greater rowid first among equal ones.
bool newer_line(const PartyLine& a, const PartyLine& b) {
  if (a.time != b.time) return a.time > b.time;
  if (a.created != b.created) return a.created > b.created;  // nullopt is the least
  return a.rowid > b.rowid;
}

// The page's order: the term, then for a customer's variants classifyId
// ascending with null last, for a variant's customers the GROUP BY order
// (null first).
struct PartyOrder {
  std::string_view sort_by;
  bool ascending = false;
  PartyKind kind;

  bool operator()(const KeyedGroups<PartySums>::Group* a, const KeyedGroups<PartySums>::Group* b) const {
    int c = 0;
    if (sort_by == "lastBuyTime") c = compare_by_term(a->sums.last_time, b->sums.last_time, ascending);
    else c = compare_by_term(term(a->sums), term(b->sums), ascending);
    if (c != 0) return c < 0;
    if (kind == PartyKind::Customer && a->key.has_value() != b->key.has_value()) return a->key.has_value();
    return a->key < b->key;
  }
  std::optional<double> term(const PartySums& s) const {
    if (sort_by == "totalQuantity") return s.quantity.result();
    if (sort_by == "totalNetAmount") return s.net.result();
    return s.profit.result();
  }
};

Json party_row(const KeyedGroups<PartySums>::Group& g, PartyKind kind) {
  std::vector<std::string_view> orders = g.sums.orders;
  std::ranges::sort(orders);
  const auto distinct = static_cast<std::int64_t>(orders.size() - std::ranges::unique(orders).size());
  Json row = Json::object();
  row["totalQuantity"] = sum_cell_json(g.sums.quantity);
  row["totalNetAmount"] = sum_cell_json(g.sums.net);
  row["lastBuyTime"] = text_cell_json(g.sums.last_time);
  row["noTurn"] = distinct;
  if (kind == PartyKind::Variant) {
    row["contactId"] = text_cell_json(g.key);
    return row;
  }
  row["classifyId"] = text_cell_json(g.key);
  // The price statement matches "classifyId" = ?, which a null never meets.
  row["lastPriceReal"] = g.key && g.sums.newest ? g.sums.newest->price : Json();
  return row;
}

}  // namespace

Result<std::optional<std::vector<Json>>> group_party_lines_in_memory(DbConn& conn, const WhereBuilder& where,
                                                                     const PartyPurchaseQuery& query, PartyKind kind,
                                                                     std::int64_t page_size) {
  static constexpr std::string_view kTerms[] = {"totalQuantity", "totalNetAmount", "totalMoneyProfit", "lastBuyTime"};
  if (std::ranges::find(kTerms, query.sort_by) == std::end(kTerms)) return std::nullopt;
  std::vector<PartyLine> lines;
  auto qualified = read_party_lines(conn, where, kind, lines);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  KeyedGroups<PartySums> groups;
  for (const PartyLine& line : lines) {
    PartySums& s = groups.of(line.key);
    s.quantity.add_product(line.quantity, 1);
    s.net.add_product(line.net, 1);
    s.profit.add_product(line.profit, 1);
    keep_max_text(s.last_time, line.time);
    if (line.order) s.orders.push_back(*line.order);
    if (kind == PartyKind::Customer && (!s.newest || newer_line(line, *s.newest))) s.newest = &line;
  }
  std::vector<const KeyedGroups<PartySums>::Group*> page =
      groups.sorted([](const auto&, const auto&) { return false; });
  std::ranges::sort(page, PartyOrder{query.sort_by, query.sort_type == "ASC", kind});
  std::vector<Json> rows;
  const auto first = static_cast<std::size_t>(
      std::min<std::int64_t>(saturating_page_offset(query.page, page_size), static_cast<std::int64_t>(page.size())));
  const std::size_t last = std::min(page.size(), first + static_cast<std::size_t>(page_size));
  for (std::size_t i = first; i < last; ++i) rows.push_back(party_row(*page[i], kind));
  return rows;
}

}  // namespace mirel
