/*
 * Assembles one JSON object from several tables: the order row first, then its contact, lines,
 * products and payments, each under its own key. A failed read ends the load with that read's
 * error, while an order that is not found comes back as an empty optional. Products are fetched in
 * one query and joined to the lines in memory by productId. On a repair order the built-in product
 * replaces the joined one, so that step has to follow the join. The full form ends by completing
 * extraInfo in the returned object.
 */
#include "modules/orders/detail.hpp"

#include <array>
#include <utility>

#include "http/replies.hpp"
#include "modules/orders/store.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The order of the names matters: the lite form takes a prefix by position, so a column inserted
// before `weight` pushes `weight` out of it unless kLiteLeadingColumns grows too. productId has to
// stay, since attach_products matches on it.
constexpr std::array<FieldName, 36> kProductColumns = {"productId",
                                                       "productName",
                                                       "price",
                                                       "pricePromotion",
                                                       "priceWholesale",
                                                       "arrayPriceWholesales",
                                                       "unit",
                                                       "unitBase",
                                                       "skuCode",
                                                       "images",
                                                       "variantImages",
                                                       "ratioToBaseUnit",
                                                       "unitId",
                                                       "units",
                                                       "properties",
                                                       "classifyId",
                                                       "classifies",
                                                       "isTopping",
                                                       "toppingIds",
                                                       "ingredientIds",
                                                       "ingredientQuantities",
                                                       "weight",
                                                       "noInventory",
                                                       "enableInventory",
                                                       "outOfStock",
                                                       "noStoreNotSale",
                                                       "recallId",
                                                       "hasReducedValue",
                                                       "containId",
                                                       "vat",
                                                       "enableTax",
                                                       "expiryDate",
                                                       "isChargeByHour",
                                                       "priceRent",
                                                       "metaInfo",
                                                       "active"};
// The lite form: the columns up to `weight`, then `active`.
constexpr std::size_t kLiteLeadingColumns = 22;

// Lite gives 23 columns, the 22 leading ones and `active`, which stands last in the full list and
// so lies outside the prefix.
std::vector<FieldName> product_columns(bool lite) {
  if (!lite) return {kProductColumns.begin(), kProductColumns.end()};
  std::vector<FieldName> columns(kProductColumns.begin(), kProductColumns.begin() + kLiteLeadingColumns);
  columns.push_back("active");
  return columns;
}

// Filters by order id alone: load_order_detail calls it only once the order has been found for the
// shop. Sorting by rowid keeps the rows in the same order from one read to the next.
Result<std::vector<Json>> rows_of_order(DbConn& conn, std::string_view table, std::string_view order_id) {
  return select_rows(
      conn, table,
      StoreQuery{.filters = {StoreFilter::Eq("orderId", std::string(order_id))}, .order = {{"rowid", false}}});
}

// The query has no filter on `active`, so an old order still shows a product that has since been
// deactivated.
Status attach_products(DbConn& conn, std::vector<Json>& lines, bool lite) {
  std::vector<Json> ids;
  for (const Json& line : lines) ids.emplace_back(read_string_field(line, "productId"));
  auto products = select_rows(
      conn, "Products", StoreQuery{.filters = {StoreFilter::In("productId", ids)}, .columns = product_columns(lite)});
  if (!products) return fail(products.error());
  for (Json& line : lines) {
    std::string id = read_string_field(line, "productId");
    // Set before the search so that the key exists, as null, even when no product row matches.
    line["Product"] = nullptr;
    for (const Json& product : *products) {
      if (read_string_field(product, "productId") == id) {
        // A copy, not a move: several lines may name the same product.
        line["Product"] = product;
        break;
      }
    }
  }
  return {};
}

// Runs after attach_products and overwrites the first line's Product. When no line carries the
// shop's id, the lines keep their order and the first one still gets the built-in product.
void put_repair_line_first(std::vector<Json>& lines, std::string_view shop_id) {
  if (lines.empty()) return;
  if (read_string_field(lines.front(), "productId") != shop_id) {
    // A swap, not a shift: lines A, B, repair become repair, B, A.
    if (auto at = find_line_index_by_product(lines, shop_id)) std::swap(lines.front(), lines[*at]);
  }
  lines.front()["Product"] = build_repair_service_product(shop_id);
}

// Completes the debt offset's time and employee from its root entry.
Status complete_debt_offset(DbConn& conn, std::string_view shop_id, std::string_view order_id, Json& extra,
                            Json& order) {
  // The contains test comes first because operator[] on a mutable object would insert a null under
  // a missing key. The pointer leads into `extra`, so it must not be used after posDebtOffset is
  // replaced below.
  const Json* offset = extra.contains("posDebtOffset") ? &extra["posDebtOffset"] : nullptr;
  if (offset == nullptr || !offset->is_object()) return {};
  // Members read through member_of: a const lookup of an absent key must
  // not be made.
  const Json* root = member_of(*offset, "rootId");
  bool needs = !truthy_field(*offset, "time") || !truthy_field(*offset, "employeeId");
  // The pay book is read only when there is something to fill: an offset without a root, a
  // canceled one, or one that already has both time and employee is left alone.
  if (!is_json_truthy(root) || truthy_field(*offset, "canceledAt") || !needs) return {};
  auto entry =
      select_first_row(conn, "PayBooks",
                       {StoreFilter::Eq("shopId", std::string(shop_id)),
                        StoreFilter::Eq("orderId", std::string(order_id)), StoreFilter::Eq("payBookId", *root)});
  if (!entry) return fail(entry.error());
  // A root entry that cannot be found is no error; the offset stays incomplete.
  if (!*entry) return {};
  Json completed = *offset;
  for (const char* key : {"time", "employeeId"}) {
    // Only gaps are filled: an offset that has its time but no employeeId keeps the time and takes
    // just the employee from the entry.
    if (!is_json_truthy(completed.contains(key) ? &completed[key] : nullptr)) {
      completed[key] = clone_field_value(**entry, key);
    }
  }
  extra["posDebtOffset"] = std::move(completed);
  // `extra` is the caller's working copy, so the change shows in the order only once it is written
  // back.
  order["extraInfo"] = extra;
  return {};
}

// Works on a copy of extraInfo and writes it back only where something was added, so an order with
// neither case keeps its stored value.
Status complete_extra_info(DbConn& conn, std::string_view shop_id, std::string_view order_id, Json& order) {
  Json extra = clone_object_or_empty(order.contains("extraInfo") ? &order["extraInfo"] : nullptr);
  if (number_field(order, "otherFee") > 0 &&
      !is_json_truthy(extra.contains("extraFees") ? &extra["extraFees"] : nullptr)) {
    // An otherFee of 20000 with no extraFees becomes a single entry whose value and money are both
    // 20000; an otherFee of 0 adds none.
    Json fee = {
        {"id", 1}, {"name", "Thu khác"}, {"value", order["otherFee"]}, {"money", order["otherFee"]}, {"type", "$"}};
    extra["extraFees"] = Json::array({std::move(fee)});
    order["extraInfo"] = extra;
  }
  // Passes on the copy that may already hold the fee, so writing it back there keeps both
  // additions.
  return complete_debt_offset(conn, shop_id, order_id, extra, order);
}

}  // namespace

// Shaped like a product row so that code reading products needs no special case. With type 1,
// fill_lines_from_products gives its line an empty ingredient map, and the ratio of 1 makes it its
// own base unit.
Json build_repair_service_product(std::string_view shop_id) {
  return {{"productId", shop_id},
          {"classifyId", shop_id},
          {"productName", "DỊCH VỤ SỬA CHỮA"},
          {"price", 0},
          {"pricePromotion", 0},
          {"priceCost", 0},
          {"unit", "lần"},
          {"units", Json::array()},
          {"unitId", 0},
          {"unitBase", "lần"},
          {"ratioToBaseUnit", 1},
          {"type", 1},
          {"images", Json::array()},
          {"variantImages", Json::array()},
          {"classifies", Json::array()},
          {"properties", Json::array()},
          {"enableInventory", false},
          {"noInventory", 0},
          {"noSold", 0},
          {"noStoreNotSale", 0},
          {"noArriving", 0},
          {"noDelivering", 0},
          {"noReservation", 0},
          {"enableTax", true},
          {"vatRate", 5},
          {"tncnRate", 2}};
}

// Index 0 is a valid hit, so callers must test the optional and not the number in it.
std::optional<std::size_t> find_line_index_by_product(const std::vector<Json>& lines, std::string_view product_id) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (read_string_field(lines[i], "productId") == product_id) return i;
  }
  return std::nullopt;
}

Result<std::optional<Json>> load_order_detail(DbConn& conn, std::string_view shop_id, std::string_view order_id,
                                              bool lite) {
  auto found = find_sell_order_by_id(conn, shop_id, order_id);
  // One return serves both outcomes: the error of a failed read, or the empty optional of an order
  // the shop does not have.
  if (!found || !*found) return found;
  Json order = std::move(**found);
  auto contact = select_row_by_pk(conn, "Contacts", read_string_field(order, "contactId"));
  if (!contact) return fail(contact.error());
  // A customer row that is missing gives a null Contact and does not stop the load.
  order["Contact"] = *contact ? std::move(**contact) : Json(nullptr);
  auto lines = rows_of_order(conn, "SellLines", order_id);
  if (!lines) return fail(lines.error());
  if (auto attached = attach_products(conn, *lines, lite); !attached) return fail(attached.error());
  if (integer_field(order, "kindOfOrder") == 2) put_repair_line_first(*lines, shop_id);
  order["SellLines"] = Json(std::move(*lines));
  auto pays = rows_of_order(conn, "OrderPays", order_id);
  if (!pays) return fail(pays.error());
  order["OrderPays"] = Json(std::move(*pays));
  if (!lite) {
    // Needs the order row's own otherFee and extraInfo, and may read the pay book, a query the
    // lite form is spared.
    if (auto completed = complete_extra_info(conn, shop_id, order_id, order); !completed)
      return fail(completed.error());
  }
  return std::optional<Json>(std::move(order));
}

Json stock_shortage_body(const StockShortage& shortage) {
  // The message goes in as a view, which holds because `shortage` outlives the call.
  Json body = error_body("PRODUCT_OUT_OF_STOCK",
                         shortage.message.empty() ? std::nullopt : std::optional<std::string_view>(shortage.message));
  body["inventoryData"] = shortage.inventoryData;
  return body;
}

}  // namespace mirel
