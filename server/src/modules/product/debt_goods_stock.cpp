/*
 * Turns goods-debt events into signed changes of noInventory on product rows. The apply and
 * reverse functions choose a sign from the type and go through spread_signed to
 * spread_stock_change_over_units, which converts the amount for each unit of the variant. Supplier
 * returns take another path: apply_inventory_data_to_units sets stock and cost from figures the
 * payload already holds. The debt changes are relative, so handling one event twice moves the
 * stock twice.
 */
#include "modules/product/debt_goods_stock.hpp"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "modules/product/classify_stock.hpp"
#include "text/values.hpp"
#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// The gate the debt and return functions pass before writing; the is_object test covers a payload
// whose product is null or of another kind.
bool keeps_stock(const Json& product) { return product.is_object() && truthy_field(product, "enableInventory"); }

// +amount or -amount of the product's own unit over its variant's rows.
Status spread_signed(DbConn& conn, const Json& product, double amount, bool positive) {
  return spread_stock_change_over_units(conn, product, positive ? amount : -amount);
}

}  // namespace

Status spread_stock_change_over_units(DbConn& conn, const Json& product, double quantity) {
  const Json& units = field_or_null(product, "units");
  // The units come from the product object handed in, not from the store, so a unit missing from
  // that list keeps its stock unchanged.
  if (!units.is_array()) return {};
  // Goes through the base unit: 2 boxes of ratio 12 are 24 base units, which gives +2 on the box
  // row, +24 on the row of ratio 1 and +4 on a row of ratio 6.
  const double base_quantity = quantity_times(quantity, unit_ratio_of(product));
  std::vector<StoreFilter> variant{StoreFilter::Eq("classifyId", text_member(product, "classifyId"))};
  // The product row names its shop; with it the (shopId, classifyId) index
  // finds the rows instead of a scan of every product.
  if (const Json* shop = member_of(product, "shopId"); shop && shop->is_string())
    variant.insert(variant.begin(), StoreFilter::Eq("shopId", *shop));
  for (const Json& unit : units) {
    double change = base_quantity / read_unit_ratio(unit);
    // An amount so large that the product overflows to infinity becomes a change of 0 instead of
    // reaching the stored quantity.
    if (!std::isfinite(change)) change = 0;
    // A fresh copy for each unit, because the filters are moved into the call below.
    std::vector<StoreFilter> where = variant;
    where.push_back(StoreFilter::Eq("unitId", field_or_null(unit, "id")));
    auto written = add_to_quantity_columns(conn, kProductsTable, {{"noInventory", change}}, std::move(where));
    if (!written) return fail(written.error());
  }
  return {};
}

Status apply_debt_goods_stock(DbConn& conn, const Json& entry) {
  const Json& debt = field_or_null(entry, "debtGoods");
  const Json& product = field_or_null(entry, "product");
  if (!truthy_field(debt, "accessToWareHouse") || !keeps_stock(product)) return {};
  // With amount 3, type 2 gives -3 and any other type +3.
  return spread_signed(conn, product, number_field(debt, "amount"),
                       integer_field(debt, "type") != kDebtGoodsContactOwes);
}

Status reverse_debt_goods_stock(DbConn& conn, const Json& entry) {
  const Json& debt = field_or_null(entry, "debtGoods");
  const Json& product = field_or_null(entry, "product");
  if (!debt.is_object() || !truthy_field(debt, "accessToWareHouse") || !keeps_stock(product)) return {};
  // The same comparison with == in place of !=, so the sign is opposite for every type. Change the
  // two together, or deleting an entry no longer restores the stock it moved.
  return spread_signed(conn, product, number_field(debt, "amount"),
                       integer_field(debt, "type") == kDebtGoodsContactOwes);
}

Status reverse_debt_goods_pay_stock(DbConn& conn, const Json& pay) {
  const Json& product = field_or_null(pay, "product");
  if (!keeps_stock(product)) return {};
  // A pay of type 22 brought goods in, so undoing one of 5 takes 5 out.
  return spread_signed(conn, product, number_field(pay, "amount"),
                       integer_field(pay, "type") != kDebtGoodsContactGivesBack);
}

Status apply_multi_recall_stock(DbConn& conn, const Json& recall, const Json& items, bool reverse) {
  const Json& products = field_or_null(recall, "mapProducts");
  // On booleans != is an exclusive or: type 22 moves goods in, type 22 reversed moves them out,
  // another type moves them out, and another type reversed moves them in.
  const bool positive = (integer_field(recall, "type") == kDebtGoodsContactGivesBack) != reverse;
  if (!items.is_array()) return {};
  for (const Json& item : items) {
    // mapProducts is keyed by text, so a numeric productId such as 12 is looked up as "12". An
    // item whose product is not in the map is skipped.
    const Json* product = member_of(products, json_text_whole_as_integer(member_of(item, "productId")));
    if (!product || !keeps_stock(*product)) continue;
    if (auto moved = spread_signed(conn, *product, number_field(item, "itemQuantity"), positive); !moved) return moved;
  }
  return {};
}

Status reverse_canceled_debt_goods_stock(DbConn& conn, const Json& payload) {
  for (const Json& pay : array_field_or_empty(payload, "canceledDebtGoodsPays")) {
    if (auto done = reverse_debt_goods_pay_stock(conn, pay); !done) return done;
  }
  for (const Json& recall : array_field_or_empty(payload, "canceledDebtGoodsMultiRecalls")) {
    // The items sit under the recall's debtGoods, while type and mapProducts are read from the
    // recall itself.
    const Json& items = array_field_or_empty(field_or_null(recall, "debtGoods"), "recallItems");
    if (auto done = apply_multi_recall_stock(conn, recall, items, true); !done) return done;
  }
  for (const Json& entry : array_field_or_empty(payload, "deletedDebtGoods")) {
    if (auto done = reverse_debt_goods_stock(conn, entry); !done) return done;
  }
  return {};
}

Status apply_inventory_data_to_units(DbConn& conn, const Json& payload, std::string_view document_key) {
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& inventory = field_or_null(payload, "inventoryData");
  std::unordered_set<std::string> seen;
  for (const Json& line : array_field_or_empty(field_or_null(payload, document_key), "ImportLines")) {
    const Json* product = member_of(products, json_text_whole_as_integer(member_of(line, "productId")));
    if (!product || !keeps_stock(*product)) continue;
    std::string classify_id = text_member(*product, "classifyId");
    // Several lines may name one variant in different units, but the figures are per variant, so
    // one write covers them. The stock test comes first, so a line whose product keeps no stock
    // does not use up its variant.
    if (!seen.insert(classify_id).second) continue;
    const Json& entry = field_or_null(inventory, classify_id);
    ClassifyUnitValues values;
    // A missing or unreadable figure is passed on as none, not as a stock or cost of 0.
    values.base_stock = present_number_field(entry, "noInventory");
    values.base_cost = present_number_field(entry, "priceCost");
    if (auto written = write_classify_unit_values(conn, *product, classify_id, values); !written) return written;
  }
  return {};
}

}  // namespace mirel
