/*
 * Answers one stock check with the product data joined to its lines. The check is found by id and
 * shop, the products of its lines are read in one query and indexed by id, and each line then
 * receives its own copy of the columns. The work is done on the row held in memory, so the stock
 * figures put into an open check reach the answer and not the table. A check without lines is
 * answered before any product is read.
 */
#include "modules/warehouse/check_inventory_detail.hpp"

#include <string_view>
#include <vector>

#include "modules/warehouse/check_inventory_record.hpp"
#include "modules/events/warehouse.hpp"
#include "modules/warehouse/query_params.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// The product columns a line of the detail carries, in answer order.
const std::vector<std::string_view> kCheckProductColumns{"productId",
                                                         "productName",
                                                         "unitBase",
                                                         "price",
                                                         "pricePromotion",
                                                         "priceWholesale",
                                                         "arrayPriceWholesales",
                                                         "unit",
                                                         "ratioToBaseUnit",
                                                         "barCode",
                                                         "skuCode",
                                                         "noDelivering",
                                                         "noStoreNotSale",
                                                         "noSold",
                                                         "images",
                                                         "properties",
                                                         "units",
                                                         "orderInGroup",
                                                         "groupId",
                                                         "classifyId",
                                                         "unitId",
                                                         "classifies",
                                                         "publicOnWeb",
                                                         "enableTax",
                                                         "noArriving",
                                                         "noReservation",
                                                         "categories",
                                                         "categoryId",
                                                         "labelId",
                                                         "slug",
                                                         "textSearch",
                                                         "description",
                                                         "location",
                                                         "internalNote",
                                                         "valueWarningInventory",
                                                         "ingredientIds",
                                                         "ingredientQuantities",
                                                         "toppingIds",
                                                         "type",
                                                         "isTopping",
                                                         "isIngredient",
                                                         "variantImages",
                                                         "updatedAt",
                                                         "allowDirectSelling",
                                                         "weight",
                                                         "priceListIds",
                                                         "priceListData",
                                                         "recallId",
                                                         "expiryDate",
                                                         "isForRent",
                                                         "priceRent",
                                                         "videos",
                                                         "taxGroup",
                                                         "vatRate",
                                                         "tncnRate",
                                                         "hasReducedValue",
                                                         "vat",
                                                         "isChargeByHour",
                                                         "metaInfo",
                                                         "priceCost",
                                                         "priceImport",
                                                         "enableInventory",
                                                         "noInventory",
                                                         "outOfStock",
                                                         "debtGoodsFromBuyer",
                                                         "debtGoodsFromSeller"};

// The line's `Product`: every detail column, null where the product (or
// its value) is missing.
Json line_product_columns(const Json* product) {
  // Walks the column list and not the product, so each line has the same keys whatever was found.
  // A null pointer stands for a product that is gone: its line still gets the complete object,
  // with null under each key.
  Json out = Json::object();
  for (std::string_view column : kCheckProductColumns)
    out[std::string(column)] = product == nullptr ? Json(nullptr) : clone_field_value(*product, column);
  return out;
}

}  // namespace

Result<Json> check_inventory_detail(DbConn& conn, const Session& session, const std::string& check_id) {
  auto found = find_check_inventory(conn, check_id, session.shopId);
  // Two different outcomes: a failed read passes the store's error on, while a read that found no
  // row becomes NOT_EXIST_ORDER.
  if (!found) return fail(found.error());
  if (!*found) return fail_code("NOT_EXIST_ORDER");
  Json check = std::move(**found);
  const bool in_progress = read_check_status(check) == kCheckInventorySaved;
  // contains has to come before the indexing: on an object that can be changed, operator[] would
  // add a missing "lines" key as null, and it would then show in the answer. The pointer leads
  // into check, so check must not be moved until the loop over the lines is done.
  Json* lines = check.contains("lines") && check["lines"].is_array() ? &check["lines"] : nullptr;
  // Lines that are missing, not a list or empty end here, with the check answered as stored; the
  // query below therefore has at least one line to take ids from.
  if (lines == nullptr || lines->empty()) return Json{{"checkInventory", std::move(check)}};
  // The only filter is the product id: a product no longer active is still shown on the checks
  // that counted it. A column that filter_model_columns leaves out of the query still appears in
  // the answer, as null, because line_product_columns goes through the full list.
  auto rows = select_rows(conn, "Products",
                          StoreQuery{.filters = {F::In("productId", line_product_ids(*lines))},
                                     .columns = filter_model_columns("Products", kCheckProductColumns)});
  if (!rows) return fail(rows.error());
  // An index by id replaces a search through the rows for each line. Should two rows give the same
  // key, the later one stays.
  Json by_id = Json::object();
  for (Json& row : *rows) {
    // The key is read before the row is moved into the index, as the row has no content to read
    // afterwards. The lookup below builds its key with the same function; the two have to change
    // together or lines stop finding their products.
    std::string key = json_text_integers_kept_field(row, "productId");
    by_id[key] = std::move(row);
  }
  for (Json& line : *lines) {
    // Setting a key on a number or a text would throw, and on a null would turn it into an object,
    // so such lines stay in the answer as they are.
    if (!line.is_object()) continue;
    // The columns are copied out of the index, not moved, so two lines of an open check that name
    // the same product both get its full data.
    Json product = line_product_columns(member_of(by_id, json_text_integers_kept_field(line, "productId")));
    // Completing a check is refused with DATA_APP_NOT_SYNC when a line's appInventory differs from
    // the stock. If a line was saved against 10 and the stock is now 8, the answer says 8, and
    // sending that back passes as long as the stock stays at 8. A product that is gone makes the
    // value null. A completed check keeps the figure it was counted against. This line must run
    // before product is moved into the line below.
    if (in_progress) line["appInventory"] = product["noInventory"];
    line["Product"] = std::move(product);
  }
  return Json{{"checkInventory", std::move(check)}};
}

}  // namespace mirel
