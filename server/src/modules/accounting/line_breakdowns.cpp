/*
 * Turns the lines of an order into LineBreakdowns rows, which record what each line's product is
 * made of, down to the ingredients of a combo's complex parts. write_line_breakdowns loads the
 * needed products into one map, derives the rows of every line from that map alone, then inserts
 * them. A row names the product it describes and the product it sits under, so the rows of a line
 * form a small tree. Products are read through load_line_products, and a ProductRowCache passed
 * along spares repeated reads across calls. delete_line_breakdowns removes an order's rows by the
 * same referFromId the writer stores.
 */
#include "modules/accounting/line_breakdowns.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "modules/events/product.hpp"
#include "modules/orders/detail.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Map keys and line lookups both take their ids through this one conversion, so the two agree.
std::string id_text_of(const Json& record, std::string_view key) {
  return scalar_text_field(record, key);
}

const Json* find_product(const ProductMap& products, const std::string& id) {
  auto it = products.find(id);
  return it == products.end() ? nullptr : &it->second;
}

// A row already in the map under the same id is replaced. Ids the store does not have add no
// entry, which the callers see as a null from find_product.
Status put_products(DbConn& conn, const std::vector<std::string>& ids, ProductMap& products, ProductRowCache* cache) {
  auto rows = load_line_products(conn, ids, std::nullopt, cache);
  if (!rows) return fail(rows.error());
  for (Json& row : *rows) {
    std::string id = id_text_of(row, "productId");
    products.insert_or_assign(std::move(id), std::move(row));
  }
  return {};
}

// The lines' products and their ingredients, two levels deep.
Result<ProductMap> load_breakdown_products(DbConn& conn, const std::vector<Json>& lines, ProductRowCache* cache) {
  std::vector<std::string> ids;
  for (const Json& line : lines)
    if (std::string id = id_text_of(line, "productId"); !id.empty()) ids.push_back(std::move(id));
  ProductMap products;
  if (auto put = put_products(conn, ids, products, cache); !put) return fail(put.error());

  // Ids still to be read, without duplicates and in order of discovery. For a line with combo C of
  // X and p, where X is complex and made of a, the reads are C, then X and p, then a.
  std::vector<std::string> pending;
  auto add_pending = [&](const Json& product) {
    for (std::string& id : string_elements_of(member_of(product, "ingredientIds")))
      if (!products.contains(id) && std::find(pending.begin(), pending.end(), id) == pending.end())
        pending.push_back(std::move(id));
  };
  for (const Json& line : lines) {
    const Json* product = find_product(products, id_text_of(line, "productId"));
    if (!product) continue;
    const std::int64_t kind = integer_field(*product, "type");
    if (kind == kProductKindCombo || kind == kProductKindComplex) add_pending(*product);
  }
  if (pending.empty()) return products;
  auto first = load_line_products(conn, pending, std::nullopt, cache);
  if (!first) return fail(first.error());
  // Only complex ingredients are opened further, as in line_rows; a combo inside a combo is loaded
  // but its own ingredients are not. The ids added here go on the end of pending, after the ones
  // this read already asked for.
  for (Json& row : *first) {
    if (integer_field(row, "type") == kProductKindComplex) add_pending(row);
    std::string id = id_text_of(row, "productId");
    products.insert_or_assign(std::move(id), std::move(row));
  }
  // Holds the second-level ids, plus ids the read above did not find; with a cache, the latter are
  // answered from its missing_ set without another query.
  std::vector<std::string> missing;
  for (const std::string& id : pending)
    if (!products.contains(id)) missing.push_back(id);
  if (auto put = put_products(conn, missing, products, cache); !put) return fail(put.error());
  return products;
}

// lineProductId is the product this row describes, not always the one on the order line: for an
// ingredient's row it is the ingredient.
Json order_row_head(const BreakdownOrder& order, std::string_view line_id, const Json& product) {
  Json row = Json::object();
  row["lineId"] = line_id;
  row["shopId"] = order.shop_id;
  row["referFromName"] = order.refer_name;
  row["referFromId"] = order.refer_id;
  row["lineProductId"] = field_or_null(product, "productId");
  return row;
}

// The rows of one line, in the order the tax shares read them.
void line_rows(const BreakdownOrder& order, const std::string& line_id, const Json& product,
               const ProductMap& products, std::vector<Json>& rows) {
  // Example: combo C holds complex X and plain p with a containId; X holds a with a containId and
  // b without. The rows are C (parent null), X (parent C), a (parent X) and p (parent C); b gives
  // none. A product of any other kind gives no rows.
  const std::int64_t kind = integer_field(product, "type");
  const Json own_id = Json(id_text_of(product, "productId"));
  // An ingredient listed twice gives two rows, and one absent from the map is skipped.
  auto contain_rows_of = [&](const Json& holder, const Json& parent) {
    for (const std::string& id : string_elements_of(member_of(holder, "ingredientIds"))) {
      const Json* part = find_product(products, id);
      if (part && truthy_field(*part, "containId")) rows.push_back(make_contain_breakdown_row(order, line_id, *part, parent));
    }
  };
  if (kind == kProductKindPlain) {
    if (truthy_field(product, "containId")) rows.push_back(make_contain_breakdown_row(order, line_id, product, nullptr));
  } else if (kind == kProductKindComplex) {
    rows.push_back(make_ingredient_breakdown_row(order, line_id, product, nullptr, products));
    contain_rows_of(product, own_id);
  } else if (kind == kProductKindCombo) {
    rows.push_back(make_ingredient_breakdown_row(order, line_id, product, nullptr, products));
    for (const std::string& id : string_elements_of(member_of(product, "ingredientIds"))) {
      const Json* part = find_product(products, id);
      if (!part) continue;
      if (integer_field(*part, "type") == kProductKindComplex) {
        rows.push_back(make_ingredient_breakdown_row(order, line_id, *part, own_id, products));
        contain_rows_of(*part, Json(id));
      } else if (truthy_field(*part, "containId")) {
        rows.push_back(make_contain_breakdown_row(order, line_id, *part, own_id));
      }
    }
  }
}

}  // namespace

// Null or a value that is no array gives an empty list. Elements that are not strings are dropped;
// order and duplicates are kept.
std::vector<std::string> string_elements_of(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const Json& item : *value)
    if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// Built in memory rather than read from Products; the tax fields set here replace any that the
// built product carries.
Json make_tax_repair_product(std::string_view repair_id) {
  Json product = build_repair_service_product(repair_id);
  product["enableTax"] = true;
  product["vatRate"] = 5;
  product["tncnRate"] = 2;
  return product;
}

// Asks the store only for ids not yet known as found or absent. A row is kept as first read, so
// later changes to the product are not seen through the same cache.
Status ProductRowCache::fetch(DbConn& conn, const std::vector<std::string>& ids) {
  std::vector<Json> unseen;
  // The views point into the caller's ids, which outlive this set.
  std::unordered_set<std::string_view> asked;
  for (const std::string& id : ids)
    if (!rows_.contains(id) && !missing_.contains(id) && asked.insert(id).second) unseen.emplace_back(id);
  for (std::size_t start = 0; start < unseen.size(); start += kStoreBatchSize) {
    const auto first = unseen.begin() + static_cast<std::ptrdiff_t>(start);
    std::vector<Json> batch(first, first + static_cast<std::ptrdiff_t>(std::min(kStoreBatchSize, unseen.size() - start)));
    auto rows = select_rows(conn, "Products", StoreQuery{.filters = {StoreFilter::In("productId", batch)}});
    if (!rows) return fail(rows.error());
    for (Json& row : *rows) {
      std::string id = id_text_of(row, "productId");
      rows_.insert_or_assign(std::move(id), std::move(row));
    }
    // Runs only after the batch was read successfully, so a failed read never marks an id as
    // absent. Batches finished before a failure stay cached.
    for (const Json& id : batch)
      if (!rows_.contains(id.get_ref<const std::string&>())) missing_.insert(id.get<std::string>());
  }
  return {};
}

const Json* ProductRowCache::find(const std::string& id) const { return find_product(rows_, id); }

// With a cache the rows come in the order of ids, each id once; without one, in whatever order the
// store returns them.
Result<std::vector<Json>> load_line_products(DbConn& conn, const std::vector<std::string>& ids,
                                             std::optional<std::string_view> repair_id, ProductRowCache* cache) {
  if (ids.empty()) return std::vector<Json>{};
  Result<std::vector<Json>> rows;
  if (cache) {
    if (auto fetched = cache->fetch(conn, ids); !fetched) return fail(fetched.error());
    std::unordered_set<std::string_view> seen;
    for (const std::string& id : ids)
      if (const Json* row = cache->find(id); row && seen.insert(id).second) rows->push_back(*row);
  } else {
    std::vector<Json> values(ids.begin(), ids.end());
    rows = select_rows(conn, "Products", StoreQuery{.filters = {StoreFilter::In("productId", std::move(values))}});
    if (!rows) return fail(rows.error());
  }
  // Added to the result only, after the stored rows, so the cache never holds it.
  if (repair_id && std::find(ids.begin(), ids.end(), *repair_id) != ids.end())
    rows->push_back(make_tax_repair_product(*repair_id));
  return std::move(*rows);
}

// Ingredient prices are copied into the row, so it keeps them when a product's price changes
// later. With ingredientIds a, a, b, where a costs 300 and b is not in products, ingredientPrices
// is {a: 300, b: 0}; a null price also becomes 0.
Json make_ingredient_breakdown_row(const BreakdownOrder& order, std::string_view line_id, const Json& product,
                                   const Json& parent, const ProductMap& products) {
  Json row = order_row_head(order, line_id, product);
  const Json& ids = field_or_null(product, "ingredientIds");
  row["ingredientIds"] = ids.is_null() ? Json::array() : ids;
  const Json& quantities = field_or_null(product, "ingredientQuantities");
  row["ingredientQuantities"] = quantities.is_null() ? Json::object() : quantities;
  Json prices = Json::object();
  for (const std::string& id : string_elements_of(&ids)) {
    if (prices.contains(id)) continue;
    const Json* part = find_product(products, id);
    const Json price = part ? field_or_null(*part, "price") : Json();
    prices[id] = price.is_null() ? Json(0) : price;
  }
  row["ingredientPrices"] = std::move(prices);
  row["parentProductId"] = parent;
  return row;
}

// The ingredient fields are written empty rather than left out, so they are present in both shapes
// of row; containId and containQuantity are set only here.
Json make_contain_breakdown_row(const BreakdownOrder& order, std::string_view line_id, const Json& product,
                                const Json& parent) {
  Json row = order_row_head(order, line_id, product);
  row["ingredientIds"] = Json::array();
  row["ingredientQuantities"] = Json::object();
  row["ingredientPrices"] = Json::object();
  row["containId"] = field_or_null(product, "containId");
  const Json& quantity = field_or_null(product, "containQuantity");
  row["containQuantity"] = quantity.is_null() ? Json(0) : quantity;
  row["parentProductId"] = parent;
  return row;
}

std::string breakdown_line_id(const Json& line) {
  return truthy_field(line, "orderLineId") ? id_text_of(line, "orderLineId") : id_text_of(line, "lineId");
}

// Every row is built before the first insert, so a failed product read writes nothing. A failed
// insert stops the loop, and undoing the rows before it is left to the caller. Lines whose product
// is not found are skipped. Rows from an earlier write are not removed here.
Status write_line_breakdowns(DbConn& conn, const BreakdownOrder& order, const std::vector<Json>& lines,
                             ProductRowCache* cache) {
  auto products = load_breakdown_products(conn, lines, cache);
  if (!products) return fail(products.error());
  std::vector<Json> rows;
  for (const Json& line : lines) {
    const Json* product = find_product(*products, id_text_of(line, "productId"));
    if (!product) continue;
    line_rows(order, breakdown_line_id(line), *product, *products, rows);
  }
  for (const Json& row : rows)
    if (auto inserted = insert_row_only(conn, "LineBreakdowns", row); !inserted)
      return fail(inserted.error());
  return {};
}

// order_id must be the refer_id the rows were written with; the rows of all the order's lines go
// together.
Status delete_line_breakdowns(DbConn& conn, std::string_view order_id) {
  auto deleted = delete_rows(conn, "LineBreakdowns", {StoreFilter::Eq("referFromId", std::string(order_id))});
  if (!deleted) return fail(deleted.error());
  return {};
}

}  // namespace mirel
