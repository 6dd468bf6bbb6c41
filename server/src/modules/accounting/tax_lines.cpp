/*
 * Books orders as tax rows through one shared routine, write_order_tax_lines, which a WriterSpec
 * adapts to each order kind. Control passes from the gate to loading the order, building entries
 * line by line, merging, parent rates and sign for returns, insertion, recalls and last the shop's
 * change mark. The loaded OrderTaxContext either owns its product rows or points into the caller's
 * ProductRowCache, which must then outlive it. Rewriting deletes the old rows before it writes,
 * because the insert ignores a row whose key is already there.
 */
#include "modules/accounting/tax_lines.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "modules/accounting/rent_rule.hpp"
#include "modules/accounting/sold_line_make_up.hpp"
#include "modules/accounting/tax_data_gate.hpp"
#include "modules/accounting/tax_inventory_marker.hpp"
#include "modules/events/refer_names.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// How one writer differs from the others.
struct WriterSpec {
  OrderTables tables;
  std::string_view refer_name;
  // Handed to build_order_tax_entries; the rental branch does not read it. Imports and exports
  // switch it off.
  bool tax_money = true;
  bool negate = false;         // returns book negative quantities and money
  bool recalls = false;        // sales and rentals apply their recalls
  bool rent = false;           // the rental rule instead of the shares
  bool skip_referred = false;  // returns made for another order write nothing
};

// The parent column stays empty here, so sales and rentals skip the sold-line make-up and the
// parent rates.
constexpr OrderTables kSellTables{"SellOrders", "SellLines", "orderLineId", "changeStatusTime"};

std::string text_of(const Json& record, std::string_view key) { return scalar_text_field(record, key); }

// Both conditions are needed: an order id that belongs to another shop finds nothing.
std::vector<StoreFilter> shop_order_filters(std::string_view shop_id, std::string_view order_id) {
  return {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("orderId", std::string(order_id))};
}

bool needs_breakdowns(const std::vector<Json>& lines) {
  return std::any_of(lines.begin(), lines.end(), line_reads_breakdowns);
}

// The set takes a copy of the text, so the original can still be moved into ids. The list keeps
// the order of first appearance: "7", "", "7", "9" gives "7", "9".
void push_unique_text(std::unordered_set<std::string>& seen, std::string text, std::vector<std::string>& ids) {
  if (text.empty() || !seen.insert(text).second) return;
  ids.push_back(std::move(text));
}

// Base-unit rows (unitId 0) by the text of their classifyId.
using BaseUnitMap = std::unordered_map<std::string, Json>;

// A product with a ratio of 1 or below counts as being in its base unit already and is never
// converted.
bool is_larger_unit(const Json& product) { return number_field(product, "ratioToBaseUnit") > 1; }

// The base-unit rows of the variants the order's lines name in a larger
// unit, in one read over the (shopId, classifyId) index; of a variant with
// several such rows the first in that index (the oldest) is kept, the row a
// read of that variant alone gives. No such line costs no query; with a
// cache, only variants it has not seen are read, and kept there.
Result<BaseUnitMap> load_base_units(DbConn& conn, std::string_view shop_id, const OrderTaxContext& order,
                                    ProductRowCache* cache) {
  std::unordered_set<std::string> seen;
  std::vector<Json> unread;
  for (const Json& line : order.lines) {
    auto found = order.product_map().find(text_of(line, "productId"));
    if (found == order.product_map().end() || !is_larger_unit(found->second)) continue;
    const Json& classify = field_or_null(found->second, "classifyId");
    // A null classifyId names no variant to look up; base_unit_of makes the same test and keeps
    // the line's own product.
    if (classify.is_null()) continue;
    std::string text = text_of(found->second, "classifyId");
    if (!seen.insert(text).second) continue;
    // The key alone tells whether a read is needed: a variant found earlier to have no base-unit
    // row is in the cache too, with an empty value.
    if (!cache || !cache->base_units().contains(text)) unread.push_back(classify);
  }
  BaseUnitMap out;
  if (!unread.empty()) {
    auto rows = select_rows(conn, "Products",
                            StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                   StoreFilter::In("classifyId", unread), StoreFilter::Eq("unitId", 0)},
                                       .index = {"shopId", "classifyId"}});
    if (!rows) return fail(rows.error());
    for (Json& row : *rows) {
      std::string classify = text_of(row, "classifyId");
      out.try_emplace(std::move(classify), std::move(row));
    }
  }
  if (!cache) return out;
  // Every variant just asked for is recorded, with an empty value when no row came back, so that a
  // later order does not query it again.
  for (const Json& classify : unread) {
    const std::string text = scalar_text(&classify).value_or("");
    auto found = out.find(text);
    cache->base_units().emplace(text, found == out.end() ? std::nullopt : std::optional<Json>(found->second));
  }
  // Variants the cache knew beforehand were not read above and are copied in here. One with an
  // empty value stays out of the result, which makes base_unit_of fall back to the line's product.
  for (const std::string& text : seen)
    if (const std::optional<Json>& row = cache->base_units()[text]; row) out.try_emplace(text, *row);
  return out;
}

// The product a line is counted as, and its quantity in that product's unit.
std::pair<const Json*, double> base_unit_of(const ProductMap& products, const BaseUnitMap& base_units,
                                            const Json& product, double quantity) {
  // The pointer returned leads to the given product or into one of the two maps, so these must
  // stay alive while it is used. Example: a quantity of 2 of a product with ratio 24 becomes 48 of
  // the base-unit product.
  if (!is_larger_unit(product)) return std::pair{&product, quantity};
  const double ratio = number_field(product, "ratioToBaseUnit");
  const Json& classify = field_or_null(product, "classifyId");
  auto base = classify.is_null() ? base_units.end() : base_units.find(text_of(product, "classifyId"));
  // Without a base-unit row the line still counts, as its own product.
  if (base == base_units.end()) return std::pair{&product, quantity};
  // When the order's product map holds the base product as well, that row is used, so a line in
  // the larger unit and a line in the base unit are counted from the same row.
  auto known = products.find(text_of(base->second, "productId"));
  if (known != products.end()) return std::pair{&known->second, quantity * ratio};
  return std::pair{&base->second, quantity * ratio};
}

Status write_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id, const WriterSpec& spec,
                             const TaxWriteShare& share) {
  auto enabled = is_tax_data_enabled(conn, shop_id);
  if (!enabled) return fail(enabled.error());
  if (!*enabled) return {};
  auto loaded = load_order_tax_context(conn, shop_id, order_id, spec.tables, share);
  if (!loaded) return fail(loaded.error());
  if (!*loaded) return {};
  const OrderTaxContext& order = **loaded;
  const Json* extra = get_object_field(order.order, "extraInfo");
  // This leaves before anything is built, so a referred return does not touch the change mark
  // either.
  if (spec.skip_referred && extra && truthy_field(*extra, "referId")) return {};

  TaxLineContext context{std::string(shop_id), std::string(order_id), field_or_null(order.order, spec.tables.time_column),
                         std::string(spec.refer_name)};
  std::vector<TaxLineEntry> entries;
  if (spec.rent) {
    for (const Json& line : order.lines) rent_line_entries(context, order, line, spec.tables.line_key, entries);
  } else {
    auto built = build_order_tax_entries(conn, context, order, spec.tables.line_key, spec.tax_money, share.products);
    if (!built) return fail(built.error());
    entries = std::move(*built);
  }
  // Merging has to come before the insert: of two entries with the same table key, INSERT OR
  // IGNORE would drop the second together with its quantity and money.
  entries = merge_tax_entries(std::move(entries));
  if (!spec.tables.parent_column.empty()) {
    // The parent's rates are taken before the sign is turned, so take_parent_rates sees the
    // entries as they were built from the lines.
    auto taken = take_parent_rates(conn, shop_id, text_of(order.order, spec.tables.parent_column), std::move(entries));
    if (!taken) return fail(taken.error());
    entries = std::move(*taken);
  }
  if (spec.negate) entries = negate_tax_entries(std::move(entries));
  if (auto inserted = insert_tax_lines(conn, entries); !inserted) return inserted;
  // Recalls come after the insert because they look up and reduce the rows in TaxLines. A missing
  // recalls member, or one that is not an array, counts as an empty list.
  if (spec.recalls) {
    const Json* recalls = extra ? member_of(*extra, "recalls") : nullptr;
    const Json list = recalls && recalls->is_array() ? *recalls : Json::array();
    if (auto applied = apply_tax_line_recalls(conn, shop_id, order_id, list); !applied) return applied;
  }
  // This is reached even when the order gave no entries, so an existing order that passes the gate
  // sets the mark unless it is a skipped return or a step fails.
  return mark_tax_inventory_changed(conn, shop_id);
}

// With the gate open, deletes the order's lines of the kind and gives true;
// a closed gate deletes nothing and gives false.
Result<bool> delete_gated_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view refer_name,
                                    std::string_view order_id) {
  auto enabled = is_tax_data_enabled(conn, shop_id);
  // One return serves both cases: a failed gate check passes on its error, a closed gate passes on
  // false.
  if (!enabled || !*enabled) return enabled;
  // The kind is part of the condition, so rows booked under the same order id by another kind of
  // writer stay.
  auto deleted = delete_rows(conn, "TaxLines",
                             {StoreFilter::Eq("shopId", std::string(shop_id)),
                              StoreFilter::Eq("referFromName", std::string(refer_name)),
                              StoreFilter::Eq("referFromId", std::string(order_id))});
  if (!deleted) return fail(deleted.error());
  return true;
}

}  // namespace

Result<std::vector<Json>> load_order_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                           std::string_view lines_table) {
  // Named: with the planner's sampled statistics of a large shop, the
  // shop's wide covering indexes have been taken over the order's own index,
  // turning every sale's read of its lines into a walk of the shop's lines.
  // Every order-lines table declares its ["orderId"] index.
  return select_rows(conn, lines_table,
                     StoreQuery{.filters = shop_order_filters(shop_id, order_id), .index = {"orderId"}});
}

Result<std::optional<OrderTaxContext>> load_order_tax_context(DbConn& conn, std::string_view shop_id,
                                                              std::string_view order_id, const OrderTables& tables,
                                                              const TaxWriteShare& share) {
  // Only what the writers read of the order (extraInfo where the table has
  // it): its side tables and other JSON fields cost reads of their own.
  const Model& model = lookup_model(tables.orders);
  std::vector<FieldName> columns{tables.time_column};
  if (model.find_field("extraInfo")) columns.emplace_back("extraInfo");
  if (!tables.parent_column.empty()) columns.emplace_back(tables.parent_column);
  auto order = select_rows(
      conn, model,
      StoreQuery{.limit = 1, .filters = shop_order_filters(shop_id, order_id), .columns = std::move(columns)});
  if (!order) return fail(order.error());
  // An empty optional tells the caller that there is no such order, which is different from an
  // error.
  if (order->empty()) return std::optional<OrderTaxContext>{};
  OrderTaxContext context;
  context.order = std::move(order->front());
  if (share.lines) {
    // The caller's lines are copied, so whatever the sold-line make-up does to context.lines
    // leaves the caller's vector as it was.
    context.lines = *share.lines;
  } else {
    auto lines = load_order_lines(conn, shop_id, order_id, tables.lines);
    if (!lines) return fail(lines.error());
    context.lines = std::move(*lines);
  }

  std::vector<Json> breakdowns;
  // The test looks at the lines as stored, before a return's lines take over anything from the
  // sale. The rows read here are those of the order itself.
  if (needs_breakdowns(context.lines)) {
    // Named, so that the plan never rests on SQLite's guesses for a table
    // it has no statistics of.
    auto rows = select_rows(conn, "LineBreakdowns",
                            StoreQuery{.filters = {StoreFilter::Eq("referFromId", std::string(order_id))},
                                       .index = {"referFromId"}});
    if (!rows) return fail(rows.error());
    breakdowns = std::move(*rows);
  }
  if (!tables.parent_column.empty()) {
    auto sold = take_sold_line_make_up(conn, shop_id, text_of(context.order, tables.parent_column), context.lines,
                                       tables.line_key);
    if (!sold) return fail(sold.error());
    // A line that takes over the sold line's make-up loses its own breakdown rows first; with both
    // sets left in, the grouping by lineId would count it from both. Erasing after the append
    // could remove the new rows as well.
    std::erase_if(breakdowns, [&](const Json& row) { return sold->line_keys.contains(text_of(row, "lineId")); });
    for (Json& row : sold->breakdowns) breakdowns.push_back(std::move(row));
    context.rent_line_keys = std::move(sold->rent_line_keys);
  }
  // Ids are gathered after the make-up is settled, so that products named just by the sold line's
  // breakdown rows are loaded too. Each row can name the line's product, a contained product and a
  // list of ingredients.
  std::unordered_set<std::string> seen;
  std::vector<std::string> ids;
  for (const Json& line : context.lines) push_unique_text(seen, text_of(line, "productId"), ids);
  for (const Json& row : breakdowns) {
    push_unique_text(seen, text_of(row, "lineProductId"), ids);
    push_unique_text(seen, text_of(row, "containId"), ids);
    for (std::string& id : string_elements_of(member_of(row, "ingredientIds"))) push_unique_text(seen, std::move(id), ids);
  }
  std::optional<std::string> repair_id;
  // The repair product is looked for under the shop's id, taken from the first line. An order
  // without lines leaves repair_id empty, and the cache may then serve as it is.
  if (!context.lines.empty()) repair_id = text_of(context.lines.front(), "shopId");
  // The cache's rows serve as they are, unless the order names the repair
  // product, which the tax books see otherwise than the store.
  const bool repair_named = repair_id && std::find(ids.begin(), ids.end(), *repair_id) != ids.end();
  if (share.products && !repair_named) {
    if (auto fetched = share.products->fetch(conn, ids); !fetched) return fail(fetched.error());
    // A pointer is kept instead of a copy, and product_map() then prefers it. The cache must
    // therefore live as long as this context.
    context.cached_products = &share.products->rows();
  } else {
    // The cache is still passed along when the repair product rules out using its rows directly;
    // the products then land in the context's own map.
    auto products = load_line_products(conn, ids, repair_id, share.products);
    if (!products) return fail(products.error());
    for (Json& product : *products) {
      std::string id = text_of(product, "productId");
      context.products.insert_or_assign(std::move(id), std::move(product));
    }
  }
  for (Json& row : breakdowns) {
    // The key is read before the row is moved away. Rows of one line keep their relative order
    // within the group.
    std::string line_id = text_of(row, "lineId");
    context.breakdowns_by_line[line_id].push_back(std::move(row));
  }
  return std::optional<OrderTaxContext>(std::move(context));
}

Result<std::vector<TaxLineEntry>> build_order_tax_entries(DbConn& conn, const TaxLineContext& context,
                                                          const OrderTaxContext& order, std::string_view line_key,
                                                          bool tax_money, ProductRowCache* cache) {
  // A lasting empty vector lets the reference below bind to something when a line has no breakdown
  // rows, without copying the rows of lines that have some.
  static const std::vector<Json> kNoRows;
  auto base_units = load_base_units(conn, context.shop_id, order, cache);
  if (!base_units) return fail(base_units.error());
  std::vector<TaxLineEntry> out;
  for (const Json& line : order.lines) {
    // This comes before the base-unit conversion, so a returned rental line goes to the rental
    // rule with its own unit and quantity.
    if (order.rent_line_keys.contains(text_of(line, line_key))) {
      rent_line_entries(context, order, line, line_key, out);
      continue;
    }
    auto found = order.product_map().find(text_of(line, "productId"));
    // A line whose product was not loaded gives no entries and does not fail the order.
    if (found == order.product_map().end()) continue;
    auto group = order.breakdowns_by_line.find(text_of(line, line_key));
    const std::vector<Json>& rows = group == order.breakdowns_by_line.end() ? kNoRows : group->second;
    // Just the product and the quantity are converted; the line itself is passed on as stored. A
    // line of 3 with ratio 10 goes on as 30 of the base-unit product, with the line's money
    // unchanged.
    auto [product, quantity] = base_unit_of(order.product_map(), *base_units, found->second, number_field(line, "quantity"));
    auto entries = build_line_tax_entries(context, line, quantity, *product, rows, order.product_map(), tax_money);
    for (TaxLineEntry& entry : entries) out.push_back(std::move(entry));
  }
  return out;
}

Status insert_tax_lines(DbConn& conn, const std::vector<TaxLineEntry>& entries) {
  if (entries.empty()) return {};
  // One prepared statement serves all entries. The sixteen parameters are bound by position, so
  // the column list and the bind numbers below must change together.
  auto st = conn.prepare(
      R"(INSERT OR IGNORE INTO "TaxLines" ("lineId","shopId","productId","pTaxId","quantity","time","price",)"
      R"("netAmount","taxMoney","taxStock","vatRate","tncnRate","referFromName","referFromId","createdAt","updatedAt"))"
      R"( VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?))");
  if (!st) return fail(st.error());
  const std::string stamp = format_now_iso();
  for (const TaxLineEntry& entry : entries) {
    const std::string id = generate_uuid();
    // A time that cannot be normalized is stored as NULL and does not fail the insert. Binding
    // NULL explicitly also keeps the previous entry's time from carrying over.
    const std::optional<std::string> time = normalize_time_value(entry.time);
    st->bind(1, id).bind(2, entry.shop_id).bind(3, entry.product_id).bind(4, entry.p_tax_id).bind(5, entry.quantity);
    if (time) st->bind(6, *time);
    else st->bind(6, nullptr);
    st->bind(7, entry.price).bind(8, entry.net_amount);
    st->bind(9, std::int64_t{entry.tax_money ? 1 : 0}).bind(10, std::int64_t{entry.tax_stock ? 1 : 0});
    st->bind(11, entry.vat_rate).bind(12, entry.tncn_rate).bind(13, entry.refer_name).bind(14, entry.refer_id);
    st->bind(15, stamp).bind(16, stamp);
    if (auto ran = st->run(); !ran) return ran;
  }
  return {};
}

Status apply_tax_line_recalls(DbConn& conn, std::string_view shop_id, std::string_view order_id, const Json& recalls) {
  if (!recalls.is_array()) return {};
  for (const Json& recall : recalls) {
    // A recall that is not an object is treated like one without a productId and is skipped.
    const Json product = recall.is_object() ? field_or_null(recall, "productId") : Json();
    if (product.is_null()) continue;  // a null condition matches no row
    // The row is read anew for each recall, so two recalls of the same product add up: the second
    // starts from what the first left. Rows with just one of the two flags, such as a rental
    // booked without stock, are not matched.
    auto row = select_first_row(conn, "TaxLines",
                                {StoreFilter::Eq("shopId", std::string(shop_id)),
                                 StoreFilter::Eq("referFromId", std::string(order_id)),
                                 StoreFilter::Eq("productId", product), StoreFilter::Eq("taxStock", true),
                                 StoreFilter::Eq("taxMoney", true)});
    if (!row) return fail(row.error());
    if (!*row) continue;
    const double taken = number_field(recall, "itemQuantity");
    const double price = number_field(recall, "price");
    const double quantity = quantity_left(number_field(**row, "quantity"), taken);
    // Example: a row of quantity 10 and net amount 1000 with a recall of 3 at price 90 leaves
    // quantity 7 and amount 730, so the new price is 730 / 7, about 104.29.
    const double amount = number_field(**row, "netAmount") - price * taken;
    // The recall is dropped as a whole, quantity included, when the money would go negative: 1000
    // less 3 at 400 is -200, and the row stays as it was. Written as a negation, the test also
    // stops an amount that is not a number.
    if (!(amount >= 0)) continue;
    // With nothing left there is no amount per unit to work out, so the row keeps its price. This
    // also avoids dividing by zero when the whole quantity is recalled.
    const double new_price = quantity > 0 ? amount / quantity : number_field(**row, "price");
    // JSON has no infinity or NaN, so a price that is not finite is written as null.
    Json changes{{"quantity", quantity},
                 {"netAmount", amount},
                 {"price", std::isfinite(new_price) ? Json(new_price) : Json(nullptr)}};
    auto updated = update_rows(conn, "TaxLines", changes, {StoreFilter::Eq("lineId", field_or_null(**row, "lineId"))});
    if (!updated) return fail(updated.error());
  }
  return {};
}

Status write_sell_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                  const TaxWriteShare& share) {
  return write_order_tax_lines(conn, shop_id, order_id,
                               {.tables = kSellTables, .refer_name = kReferSellOrder, .recalls = true}, share);
}

Status write_return_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    const TaxWriteShare& share) {
  // A return is read from the same tables as a sale but booked at its time column. Naming parentId
  // as the parent column switches on both the sold-line make-up during loading and the parent
  // rates after merging.
  return write_order_tax_lines(conn, shop_id, order_id,
                               {.tables = {"SellOrders", "SellLines", "orderLineId", "time", "parentId"},
                                .refer_name = kReferReturnOrder,
                                .negate = true,
                                .skip_referred = true},
                               share);
}

Status write_rent_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                  const TaxWriteShare& share) {
  // Rentals share the sale's tables and recall step. The rent flag replaces
  // build_order_tax_entries with the rental rule for all lines, so no base-unit rows are read.
  return write_order_tax_lines(conn, shop_id, order_id,
                               {.tables = kSellTables, .refer_name = kReferRentOrder, .recalls = true, .rent = true},
                               share);
}

Status write_export_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    std::string_view orders_table, std::string_view lines_table,
                                    std::string_view time_column, std::string_view refer_name,
                                    const TaxWriteShare& share) {
  // Without a parent column, negation or recalls, such an order goes from merging straight to the
  // insert. Its quantities keep the sign they were built with.
  return write_order_tax_lines(conn, shop_id, order_id,
                               {.tables = {orders_table, lines_table, "lineId", time_column},
                                .refer_name = refer_name,
                                .tax_money = false},
                               share);
}

Status delete_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view refer_name,
                              std::string_view order_id) {
  auto deleted = delete_gated_tax_lines(conn, shop_id, refer_name, order_id);
  if (!deleted) return fail(deleted.error());
  // The closed gate has to end the call here: going on would remove the breakdowns of an order
  // whose tax lines were kept.
  if (!*deleted) return {};
  if (auto removed = delete_line_breakdowns(conn, order_id); !removed) return removed;
  return mark_tax_inventory_changed(conn, shop_id);
}

Status write_import_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                    const TaxWriteShare& share) {
  return write_export_order_tax_lines(conn, shop_id, order_id, "ImportOrders", "ImportLines", "changeStatusTime",
                                      kReferImportOrder, share);
}

Status write_export_voucher_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                      const TaxWriteShare& share) {
  return write_export_order_tax_lines(conn, shop_id, order_id, "ExportOrders", "ExportLines", "time",
                                      kReferExportOrder, share);
}

namespace {

using OrderTaxWriter = Status (*)(DbConn&, std::string_view, std::string_view, const TaxWriteShare&);

Status rewrite_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view refer_name,
                               std::string_view order_id, OrderTaxWriter write) {
  // The gate is asked before deleting: with it closed the writer would write
  // nothing, and the order's lines would be lost for good.
  auto deleted = delete_gated_tax_lines(conn, shop_id, refer_name, order_id);
  if (!deleted) return fail(deleted.error());
  if (!*deleted) return {};
  // The empty share makes the writer read the order and its products afresh, so edits already
  // stored on this connection are picked up.
  return write(conn, shop_id, order_id, {});
}

}  // namespace

Status rewrite_sell_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  // The refer name must be the one the writer books under; with another name the old rows would
  // survive the deletion and block the new ones.
  return rewrite_order_tax_lines(conn, shop_id, kReferSellOrder, order_id, write_sell_order_tax_lines);
}

Status rewrite_import_order_tax_lines(DbConn& conn, std::string_view shop_id, std::string_view order_id) {
  // The same pairing holds here: write_import_order_tax_lines books under kReferImportOrder, the
  // name used for deleting.
  return rewrite_order_tax_lines(conn, shop_id, kReferImportOrder, order_id, write_import_order_tax_lines);
}

}  // namespace mirel
