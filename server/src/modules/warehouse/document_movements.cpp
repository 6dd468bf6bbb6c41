/*
 * Builds stock vouchers from documents carried in an event payload. Each writer reads the document
 * and its product map, makes one StockMovementLine per usable line, fills a StockMovement header
 * and passes both to write_movement. The stock check and the price change split their input into
 * two groups first, so one event can leave two vouchers, goods in before goods out. Lines whose
 * product is not in the map are left out, while header figures may come from the document itself
 * and so need not equal the sum of the written lines.
 */
#include "modules/warehouse/document_movements.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "modules/warehouse/stock_lines.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "text/time.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

namespace {

// The product a line names in the payload's product map, or nullptr.
const Json* line_product(const Json& products, const Json& line) {
  // The result points into products, so the payload must outlive it. A key that is there but holds
  // null counts as missing, which leaves callers a single nullptr test.
  const Json* product = member_of(products, json_text_integers_kept_field(line, "productId"));
  return product == nullptr || product->is_null() ? nullptr : product;
}

// The stock-check voucher of one group (found or missing goods).
Status write_check_group(DbConn& conn, const Json& check, const Json& products, const std::vector<Json>& group,
                         std::int64_t type) {
  // A group without lines leaves no voucher, so a check that found goods but missed none writes
  // just the goods-in one. A group with lines of unknown products only still writes its header,
  // with zero totals.
  if (group.empty()) return {};
  const Json employee = clone_field_value(check, "employeeId");
  const Json time = clone_field_value(check, "changeStatusTime");
  MovementLines built;
  for (const Json& line : group) {
    const Json* product = line_product(products, line);
    if (product == nullptr) continue;
    const double counted = number_field_unreadable_nan(line, "quantity");
    // The sign is dropped because the voucher's type already tells the direction. With 10 in
    // appInventory and 7 counted, d is 3 on a goods-out voucher, and at a cost of 2000 the line's
    // netAmount is 6000.
    const double d = std::fabs(quantity_left(counted, number_field_unreadable_nan(line, "appInventory")));
    const double cost = number_field_unreadable_nan(*product, "priceCost");
    // The line's noInventory is the counted amount, the stock as it stands after the check, while
    // quantity holds just the difference. Both cost fields take the product's own priceCost, so no
    // ratio is applied here.
    built.lines.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                            .classifyId = clone_field_value(*product, "classifyId"),
                                            .employeeId = employee,
                                            .time = time,
                                            .quantity = d,
                                            .priceCost = cost,
                                            .averagePriceCost = cost,
                                            .netAmount = cost * d,
                                            .noInventory = counted,
                                            .ratioToBaseUnit = number_field_unreadable_nan(*product, "ratioToBaseUnit"),
                                            .type = type,
                                            .action = kActionStockCheck});
    built.netAmount += cost * d;
    built.quantity = quantity_sum(built.quantity, d);
  }
  // noProduct counts the lines of the group, also those skipped above for want of a product;
  // noQuantity and netAmount add up the written lines only. Three lines with one unknown product
  // give noProduct 3 over two line rows.
  StockMovement movement{.shopId = json_text_integers_kept_field(check, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = "Kiểm kho " + json_text_integers_kept_field(check, "checkCode"),
                         .referFromId = clone_field_value(check, "checkId"),
                         .referFromName = kReferCheckInventory,
                         .type = type,
                         .action = kActionStockCheck,
                         .noProduct = static_cast<double>(group.size()),
                         .netAmount = built.netAmount,
                         .noQuantity = built.quantity};
  // A stock check has no contact, so null is passed and the search text is left with the voucher
  // code and the note.
  return write_movement(conn, std::move(movement), std::move(built.lines), nullptr);
}

// The price-change voucher of one group (rises or falls).
Status write_cost_group(DbConn& conn, const Json& payload, const std::vector<std::pair<std::string, Json>>& group,
                        std::int64_t type, const std::string& now) {
  if (group.empty()) return {};
  const Json& old_import = field_or_null(payload, "oldImport");
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  const Json employee = clone_field_value(payload, "employeeId");
  MovementLines built;
  // The group's key is also the key into mapChangeProductData; it ties the product's stock figures
  // to its change in money and price.
  for (const auto& [key, product] : group) {
    const Json& change = field_or_null(changes, key);
    // changeMoney is signed, and its sign has already chosen the group. The voucher stores the
    // size of the change and lets the type say whether the stock's value rose or fell.
    const double cm = std::fabs(number_field_unreadable_nan(change, "changeMoney"));
    const double inv = number_field_unreadable_nan(product, "noInventory");
    const double r = number_field_unreadable_nan(product, "ratioToBaseUnit");
    // No goods move, so quantity is 0 and the money alone carries the change. priceCost is that
    // money spread over the stock: 30000 over 10 units gives 3000 a unit. With a stock of 0 the
    // quotient is not finite, and the line writer passes it through finite_or_null. newPriceCost
    // is multiplied by the product's ratio to reach the price of its own unit.
    built.lines.push_back(StockMovementLine{.productId = clone_field_value(product, "productId"),
                                            .classifyId = clone_field_value(product, "classifyId"),
                                            .employeeId = employee,
                                            .time = now,
                                            .quantity = 0,
                                            .priceCost = cm / inv,
                                            .averagePriceCost = number_field_unreadable_nan(change, "newPriceCost") * r,
                                            .netAmount = cm,
                                            .noInventory = inv,
                                            .ratioToBaseUnit = r,
                                            .type = type,
                                            .action = kActionImportCostChanged});
    built.netAmount += cm;
  }
  // The voucher refers to the import as it was before the change, taken from oldImport. Its
  // noQuantity is 0 to match the lines, and netAmount is the sum of the absolute money changes.
  StockMovement movement{.shopId = json_text_integers_kept_field(old_import, "shopId"),
                         .employeeId = employee,
                         .time = now,
                         .note = "Thay đổi giá nhập hàng của đơn " + json_text_integers_kept_field(old_import, "warehouseCode"),
                         .referFromId = clone_field_value(old_import, "orderId"),
                         .referFromName = kReferImportOrder,
                         .type = type,
                         .action = kActionImportCostChanged,
                         .noProduct = static_cast<double>(group.size()),
                         .netAmount = built.netAmount,
                         .noQuantity = 0};
  return write_movement(conn, std::move(movement), std::move(built.lines), nullptr);
}

}  // namespace

// Walks the order's lines once, adding up the quantity for the header and building a line for each
// product found. There is no early return for an empty list, so the header is written whatever the
// loop yields.
Status write_export_order_movement(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "exportOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& lines = array_field_or_empty(order, "ExportLines");
  const Json employee = clone_field_value(order, "employeeId");
  const Json time = clone_field_value(order, "time");
  double quantity = 0;
  std::vector<StockMovementLine> written;
  for (const Json& line : lines) {
    const double q = number_field_unreadable_nan(line, "quantity");
    // Added before the product lookup, so the header's noQuantity covers the whole document,
    // including lines that get no row of their own.
    quantity = quantity_sum(quantity, q);
    const Json* product = line_product(products, line);
    if (product == nullptr) continue;
    const double ratio = number_field_unreadable_nan(*product, "ratioToBaseUnit");
    // Price and stock are kept per classify in the base unit, so they come from mapDataClassifies
    // and are converted with the product's ratio below.
    const Json& cls = field_or_null(classifies, json_text_integers_kept_field(*product, "classifyId"));
    const double cost = number_field_unreadable_nan(*product, "priceCost");
    // Price goes up with the ratio and stock goes down. For a box of 12 with a classify priceCost
    // of 500 and noInventory of 60, averagePriceCost is 6000 and noInventory is 5 boxes. netAmount
    // uses the product's own priceCost instead, times the exported quantity.
    written.push_back(StockMovementLine{.productId = clone_field_value(*product, "productId"),
                                        .classifyId = clone_field_value(*product, "classifyId"),
                                        .employeeId = employee,
                                        .time = time,
                                        .quantity = q,
                                        .priceCost = cost,
                                        .averagePriceCost = ratio * number_field_unreadable_nan(cls, "priceCost"),
                                        .netAmount = cost * q,
                                        .noInventory = number_field_unreadable_nan(cls, "noInventory") / ratio,
                                        .ratioToBaseUnit = ratio,
                                        .type = kGoodsOut,
                                        .action = kActionExportOrder});
  }
  // netAmount is the order's own figure, not the sum of the line amounts, and noProduct is the
  // number of document lines, so a product listed twice counts twice.
  StockMovement movement{.shopId = json_text_integers_kept_field(order, "shopId"),
                         .employeeId = employee,
                         .time = time,
                         .note = clone_field_value(order, "note"),
                         .referFromId = clone_field_value(order, "orderId"),
                         .referFromName = kReferExportOrder,
                         .type = kGoodsOut,
                         .action = kActionExportOrder,
                         .noProduct = static_cast<double>(lines.size()),
                         .netAmount = number_field_unreadable_nan(order, "netAmount"),
                         .noQuantity = quantity};
  return write_movement(conn, std::move(movement), std::move(written), nullptr);
}

Status write_stock_check_movements(DbConn& conn, const Json& payload) {
  const Json& check = field_or_null(payload, "checkInventory");
  // A check saved in another status moves no stock yet. It succeeds without a voucher, so the
  // event's other work is not held up.
  if (integer_field(check, "status") != kCheckInventoryCompleted) return {};
  const Json& lines = field_or_null(check, "lines");
  const Json& products = field_or_null(payload, "mapProducts");
  // The type has to be paired with the right group here: write_check_group keeps only the absolute
  // difference and cannot tell found goods from missing ones.
  if (auto r = write_check_group(conn, check, products, next_line_counted_above_app_inventory(lines), kGoodsIn); !r)
    return r;
  return write_check_group(conn, check, products, next_line_counted_below_app_inventory(lines), kGoodsOut);
}

Status write_import_cost_change_movements(DbConn& conn, const Json& payload) {
  // Both groups are drawn from this one reduced map, so the rises and the falls are judged on the
  // same products. It must be built before the split.
  const Json base = base_unit_products_by_classify_in_warehouse(field_or_null(payload, "mapProducts"));
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  // Read once and handed to both groups, so the two vouchers of one price change carry the same
  // time.
  const std::string now = format_now_iso();
  if (auto r = write_cost_group(conn, payload, next_key_with_money_increase(base, changes), kGoodsIn, now); !r)
    return r;
  return write_cost_group(conn, payload, next_key_with_money_decrease(base, changes), kGoodsOut, now);
}

Status write_import_status_movement(DbConn& conn, const Json& payload, const ImportStatusMovement& kind) {
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& customer = field_or_null(payload, "customer");
  // trackingTime is keyed by the status number as text, so a status of 3 reads the member "3". The
  // temporary string lives until the end of the full expression, which keeps the c_str pointer
  // valid for the call.
  const Json time = clone_field_value(field_or_null(order, "trackingTime"), std::to_string(kind.status).c_str());
  const Json employee = clone_field_value(payload, "employeeId");
  std::vector<StockMovementLine> lines;
  for (const Json& line : array_field_or_empty(order, "ImportLines")) {
    const Json* product = line_product(products, line);
    // Products without enableInventory have no stock to move, so their lines are dropped together
    // with those of unknown products.
    if (product == nullptr || !truthy_field(*product, "enableInventory")) continue;
    // The context is the same for all lines but is built anew for each, with its own copy of the
    // contact id. The line's contact comes from customer, the header's from the order.
    lines.push_back(import_document_line(line, *product, classifies,
                                         LineContext{.type = kind.type,
                                                     .action = kind.action,
                                                     .employeeId = employee,
                                                     .contactId = clone_field_value(customer, "contactId"),
                                                     .time = time}));
  }
  // Unlike an export, an import that has no stock-tracked line leaves no voucher at all.
  if (lines.empty()) return {};
  // The totals are those of the whole import and are not reduced for lines left out above. An
  // import of five products with two of them tracked keeps its own noProduct over two line rows.
  StockMovement movement{.shopId = json_text_integers_kept_field(payload, "shopId"),
                         .employeeId = employee,
                         .contactId = clone_field_value(order, "contactId"),
                         .time = time,
                         .note = std::string(kind.note_prefix) + json_text_integers_kept_field(order, "warehouseCode"),
                         .referFromId = clone_field_value(order, "orderId"),
                         .referFromName = kReferImportOrder,
                         .type = kind.type,
                         .action = kind.action,
                         .noProduct = number_field_unreadable_nan(order, "noProduct"),
                         .netAmount = number_field_unreadable_nan(order, "netAmount"),
                         .noQuantity = number_field_unreadable_nan(order, "noQuantity")};
  // The customer is passed as the contact so that the voucher can be found by phone and full name
  // as well as by code and note.
  return write_movement(conn, std::move(movement), std::move(lines), customer);
}

}  // namespace mirel
