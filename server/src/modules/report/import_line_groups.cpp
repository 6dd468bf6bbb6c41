#include "modules/report/import_line_groups.hpp"

#include <array>
#include <fmt/format.h>
#include <string_view>
#include <utility>

#include "modules/report/catalogue_keys.hpp"
#include "modules/report/memory_groups.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {
// Named apart: the module folder builds as one unit with line_groups.cpp.
namespace import_lines {
namespace {

// The sums of the product actor's columns, in their order; the group and
// category actors show the last two.
enum ImportSum : std::size_t { ImportQ, ReturnQ, ImportN, ReturnN, TotalQ, TotalN, kImportSums };
constexpr std::array<std::string_view, kImportSums> kImportSumNames = {
    "totalImportQuantity", "totalReturnQuantity", "totalImportNetAmount",
    "totalReturnNetAmount", "totalQuantity",      "totalNetAmount"};

enum class Actor { Product, Group, Category };

struct Sums {
  std::array<KbnSum, kImportSums> value{};
  std::optional<std::string> max_created;
  // The group's newest line (the greatest creation time, a null below any
  // text, the first met of equal ones) and its product.
  bool met = false;
  std::optional<std::string> newest_created, newest_product;
};

// One line's values, as the statements' expressions see them.
struct Line {
  std::optional<std::string_view> product, created;
  std::optional<double> quantity, net;
  KindFactors kind;
};

void add_line(Sums& s, const Line& l) {
  s.value[ImportQ].add_product(l.quantity, l.kind.in);
  s.value[ReturnQ].add_product(l.quantity, l.kind.ret);
  s.value[ImportN].add_product(l.net, l.kind.in);
  s.value[ReturnN].add_product(l.net, l.kind.ret);
  s.value[TotalQ].add_product(l.quantity, l.kind.sign);
  s.value[TotalN].add_product(l.net, l.kind.sign);
  keep_max_text(s.max_created, l.created);
}

void keep_newest_line(Sums& s, const Line& l) {
  if (s.met && !(l.created && (!s.newest_created || *l.created > *s.newest_created))) return;
  s.met = true;
  s.newest_created = l.created ? std::optional<std::string>(*l.created) : std::nullopt;
  s.newest_product = l.product ? std::optional<std::string>(*l.product) : std::nullopt;
}

// A product of the shop: the key its lines' group has, as the statements'
// LEFT JOIN gives it: COALESCE(p."groupId", t."productId") or p."categoryId".
// A line of a product the shop does not hold has the key of no product.
struct ProductSlot {
  bool known = false;  // `key` is set: a product of the shop, or one met that it does not hold
  bool odd = false;    // its group or category is no text or null
  std::optional<std::string> key;
};

using Groups = KeyedGroups<Sums>;
using Slots = KeyedGroups<ProductSlot>;

// Reads one line off `row` (productId, kindOfOrder, quantity, netAmount,
// createdAt); false when a value is off the path the statements sum.
bool read_line(const Stmt& row, Line& line) {
  return read_text(row, 0, line.product) && read_kind_factors(row, 1, line.kind) && read_real(row, 2, line.quantity) &&
         read_real(row, 3, line.net) && read_text(row, 4, line.created);
}

// Every product of the shop with its key. One read of the catalogue costs
// less than a lookup per product met once a range holds some thousand
// products (a month already does on a catalogue of 20,000).
Status load_products(DbConn& conn, const Session& session, Actor actor, Slots& slots) {
  const ProductKey by = actor == Actor::Group ? ProductKey::Group : ProductKey::Category;
  return read_catalogue_keys(conn, session.shopId, by, [&](const CatalogueKey& product) {
    ProductSlot& slot = slots.of(product.product);
    slot.known = true;
    slot.odd = product.odd;
    if (product.key) slot.key.emplace(*product.key);
  });
}

// The group of a line of `product` (a text); null when its product's key
// is odd.
Sums* group_of_product(Actor actor, std::string_view product, Slots& slots, Groups& groups) {
  ProductSlot& slot = slots.of(product);
  if (slot.odd) return nullptr;
  if (!slot.known) {  // no product of the shop: no group (the line's own product) and no category
    slot.known = true;
    if (actor == Actor::Group) slot.key.emplace(product);
  }
  return &groups.of(slot.key ? std::optional<std::string_view>(*slot.key) : std::nullopt);
}

// The lines summed per group in the order the statements read them:
// the (shopId, time) index, by time, then rowid. False when a line or a
// product does not qualify.
Result<bool> read_groups(DbConn& conn, const Session& session, Actor actor, const WhereBuilder& where,
                         Groups& groups, Sums& total) {
  Slots slots;
  if (actor != Actor::Product)
    if (auto loaded = load_products(conn, session, actor, slots); !loaded)
      return std::unexpected(std::move(loaded.error()));
  auto st = conn.prepare(fmt::format(R"(SELECT t."productId", t."kindOfOrder", t."quantity", t."netAmount", )"
                                     R"(t."createdAt" FROM "ImportLines" t{} ORDER BY t."time", t.rowid)",
                                     render_where(where.clauses)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(where.params);
  return take_every_row(*st, [&](Stmt& row) {
    Line line;
    if (!read_line(row, line)) return false;
    // A line without a product has no group or category.
    Sums* sums = actor == Actor::Product || !line.product ? &groups.of(line.product)
                                                          : group_of_product(actor, *line.product, slots, groups);
    if (!sums) return false;
    add_line(*sums, line);
    if (actor == Actor::Group) keep_newest_line(*sums, line);
    add_line(total, line);
    return true;
  });
}

// A group's row (or, with key_name empty, the totals' sums) in the
// statements' columns.
Json group_row(Actor actor, const Sums& s, std::string_view key_name, const std::optional<std::string>& key) {
  Json row = Json::object();
  if (actor != Actor::Product && !key_name.empty()) row[std::string(key_name)] = text_cell_json(key);
  for (std::size_t i = actor == Actor::Product ? ImportQ : TotalQ; i < kImportSums; ++i)
    row[std::string(kImportSumNames[i])] = sum_cell_json(s.value[i]);
  if (actor == Actor::Product || (actor == Actor::Group && !key_name.empty()))
    row["maxCreatedAt"] = text_cell_json(s.max_created);
  if (actor == Actor::Product && !key_name.empty()) row[std::string(key_name)] = text_cell_json(key);
  if (actor == Actor::Group && !key_name.empty()) row["productId"] = key ? text_cell_json(s.newest_product) : Json();
  return row;
}

// The order of the statements: the product's term "x ASC NULLS LAST"
// or "x DESC NULLS FIRST", a group's or category's "x ASC|DESC NULLS LAST";
// then the newest line first (not for categories); equal groups keep the
// GROUP BY order.
bool sorts_before(Actor actor, const Sums& a, const Sums& b, std::size_t sum, bool ascending) {
  const std::optional<double> x = a.value[sum].result(), y = b.value[sum].result();
  int c = 0;
  if (actor == Actor::Product) c = compare_by_term(x, y, ascending);
  else if (x.has_value() != y.has_value()) c = x ? -1 : 1;
  else c = compare_by_term(x, y, ascending);
  if (c != 0) return c < 0;
  return actor != Actor::Category && newer_first(a.max_created, b.max_created);
}

Result<std::optional<ReportPage>> grouped_page(DbConn& conn, const Session& session, const ImportReportQuery& query,
                                               const WhereBuilder& where) {
  const std::optional<Actor> line_actor = query.actor == "product"        ? std::optional(Actor::Product)
                                          : query.actor == "productGroup" ? std::optional(Actor::Group)
                                          : query.actor == "category"     ? std::optional(Actor::Category)
                                                                          : std::nullopt;
  const bool known_sort = query.sort_by == "totalQuantity" || query.sort_by == "totalNetAmount";
  if (!line_actor || !known_sort || (query.sort_type != "ASC" && query.sort_type != "DESC")) return std::nullopt;
  const Actor actor = *line_actor;
  const std::size_t sum = query.sort_by == "totalQuantity" ? TotalQ : TotalN;
  const bool ascending = query.sort_type == "ASC";
  Groups groups;
  Sums total;
  auto qualified = read_groups(conn, session, actor, where, groups, total);
  if (!qualified) return std::unexpected(std::move(qualified.error()));
  if (!*qualified) return std::nullopt;
  const auto sorted = groups.sorted(
      [&](const Groups::Group& a, const Groups::Group& b) { return sorts_before(actor, a.sums, b.sums, sum, ascending); });

  const std::string_view key_name = actor == Actor::Product ? "productId"
                                    : actor == Actor::Group ? "groupId"
                                                            : "categoryId";
  ReportPage page;
  const auto [first, last] = report_page_bounds(query.page, sorted.size());
  for (std::size_t i = first; i < last; ++i)
    page.rows.push_back(group_row(actor, sorted[i]->sums, key_name, sorted[i]->key));
  if (query.page != 0) return page;
  Json totals = group_row(actor, total, "", std::nullopt);
  // COUNT(DISTINCT key), and for categories the null one too: every group.
  totals["totalGroupBy"] =
      actor == Actor::Category ? static_cast<std::int64_t>(sorted.size()) : groups.keyed_count();
  page.total = std::move(totals);
  return page;
}

}  // namespace
}  // namespace import_lines

Result<std::optional<ReportPage>> group_import_lines_in_memory(DbConn& conn, const Session& session,
                                                                const ImportReportQuery& query,
                                                                const WhereBuilder& where) {
  return import_lines::grouped_page(conn, session, query, where);
}

}  // namespace mirel
