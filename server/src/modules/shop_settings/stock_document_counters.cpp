/*
 * Turns the payloads of export, import and return events into signed steps for a shop's counters.
 * The functions that walk document lines find each product row by `productId` and add up local
 * sums; the counters are written by one closing call, so a line that fails with the
 * missing-product error moves none of them. Stock is counted once per variant, with a `seen` set
 * of `classifyId`, while goods on their way are counted line by line. Product rows give the stock
 * before the change in their own unit and the variant data give it afterwards in base units, so
 * one side is converted before they are compared.
 */
#include "modules/shop_settings/stock_document_counters.hpp"

#include <set>
#include <string>
#include <unordered_map>

#include "modules/events/import_export.hpp"
#include "modules/shop_settings/counters.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// One line of an export or import walked against the product row before the
// change (P) and its variant's stock after the change in base units (D).
struct LineStock {
  double before;      // L: P's noInventory, in P's unit
  double ratio;       // K: P's ratioToBaseUnit as given
  double held_back;   // S: P's noStoreNotSale
  double after;       // M: D's noInventory, in base units
  double units;       // U: P's unit count
  double safe_ratio;  // K for the stock-state tests and as a divisor

  LineStock(const Json& product, const Json& data)
      : before(number_field(product, "noInventory")),
        ratio(number_field(product, "ratioToBaseUnit")),
        held_back(number_field(product, "noStoreNotSale")),
        after(number_field(data, "noInventory")),
        units(unit_count_of(product)),
        safe_ratio(unit_ratio_of(product)) {}

  // Signed, in base units: 10 boxes of 12 before and 108 pieces after give 108 - 10 * 12 = -12.
  double quantity_change() const { return after - before * ratio; }
};

// Goods of import lines that are no longer on their way: a product whose
// noArriving equals its line's quantity stops arriving, and each line's
// quantity leaves the goods on their way. Lines whose product the map lacks
// are passed over. `rest`, when given, gets what is left on its way of each
// product (null when that is not a finite number).
struct ArrivingChange {
  double products = 0;  // noProductArriving
  double quantity = 0;  // noQuantityArriving
};
ArrivingChange take_lines_off_the_way(const Json& lines, const Json& products,
                                      std::unordered_map<std::string, Json>* rest = nullptr) {
  ArrivingChange change;
  for (const Json& line : lines) {
    std::string id = json_text_field(line, "productId");
    const Json* product = member_of(products, id);
    if (!product) continue;
    const Json& line_quantity = field_or_null(line, "quantity");
    // Equality means this line was all that was arriving, so the product leaves the count. With
    // noArriving 8 and a line of 5, only the quantity drops, by 5.
    if (json_values_loosely_equal(field_or_null(*product, "noArriving"), line_quantity)) change.products -= 1;
    change.quantity -= read_json_f64(line_quantity);
    // Kept for count_updated_import_order, which judges the new lines by what remains without the
    // old ones: 8 arriving less an old line of 5 leaves 3.
    if (rest) (*rest)[id] = make_json_number(number_field(*product, "noArriving") - read_json_f64(line_quantity));
  }
  return change;
}

// The goods of an import's lines come into stock (received) or go back out
// (a completed import cancelled); each variant counts once.
StockSummary import_stock_change(const Json& lines, const Json& products, const Json& classifies, bool received) {
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : lines) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) continue;
    std::string classify = json_text_field(*product, "classifyId");
    const Json* data = member_of(classifies, classify);
    if (!is_json_truthy(data)) continue;
    // The data hold the variant's stock after the change, so one line already gives the full
    // difference; counting a second line of the variant would double it.
    if (!seen.insert(classify).second) continue;
    LineStock stock(*product, *data);
    double quantity = stock.quantity_change();
    // Brought to the row's unit, which `held_back` uses: 36 pieces at ratio 12 are 3 boxes, above
    // a limit of 2 but not above a limit of 3.
    double after_in_unit = stock.after / stock.safe_ratio;
    sums.quantity += quantity;
    // A receipt leaves `sums.money` at 0, since count_import_status_change takes the value from
    // the order's netAmount. Only the crossing from out of stock to stocking is tested here.
    if (received) {
      if (stock.before <= stock.held_back && after_in_unit > stock.held_back) {
        sums.stocking += stock.units;
        sums.out_of_stock -= stock.units;
      }
    } else {
      // Goods going out make the quantity negative, so the value falls with it.
      sums.money += quantity * number_field(*data, "priceCost");
      if (stock.before > stock.held_back && stock.held_back >= after_in_unit) {
        sums.stocking -= stock.units;
        sums.out_of_stock += stock.units;
      }
    }
  }
  return sums;
}

// The stock of returned import lines, for each tracked variant once:
// `direction` -1 when the goods go back to the supplier, +1 when the return
// is cancelled.
Status count_return_import_stock(DbConn& conn, const Json& document, const Json& product_map,
                                 const Json& inventory_data, double direction) {
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : array_field_or_empty(document, "ImportLines")) {
    const Json* product = member_of(product_map, json_text_field(line, "productId"));
    if (!product || !is_tracked_row(*product)) continue;
    std::string classify = json_text_field(*product, "classifyId");
    if (seen.contains(classify)) continue;
    const Json* entry = member_of(inventory_data, classify);
    // A line without a product is skipped, but a tracked variant without stock data ends the count
    // with an error, before anything is written.
    if (!entry) return fail(missing_product_error());
    double a = number_field(*entry, "noInventory");
    double c = number_field(*entry, "priceCost");
    double n = number_field(*product, "noInventory");
    double r = number_field(*product, "ratioToBaseUnit");
    double s = number_field(*product, "noStoreNotSale");
    double u = unit_count_of(*product);
    // The limit in base units, to compare with `a`; `n` and `s` share the row's unit and are
    // compared as they are.
    double held_back_base = s * unit_ratio_of(*product);
    // `direction` only selects which crossing counts, and stock equal to the limit is out of
    // stock. With s 2 and ratio 12 the limit is 24: going from n 3 to a 24 takes the row's units
    // out of stocking, going to a 25 does not.
    if (direction < 0 && n > s && a <= held_back_base) {
      sums.stocking -= u;
      sums.out_of_stock += u;
    } else if (direction > 0 && n <= s && a > held_back_base) {
      sums.stocking += u;
      sums.out_of_stock -= u;
    }
    // The sign comes from the stock and not from `direction`: n 5 at r 12 with a 48 gives 48 - 60
    // = -12, and at c 1000 the value falls by 12000.
    double quantity = a - n * r;
    sums.quantity += quantity;
    sums.money += quantity * c;
    seen.insert(std::move(classify));
  }
  return write_stock_summary(conn, shop_id_of(document), sums);
}

}  // namespace

// The quantity and money changes are read ready-made from the inventory entry, not worked out from
// the stock before and after. Lines without a product or an entry are skipped, where
// count_new_export_order fails.
Status count_deleted_export_order(DbConn& conn, const Json& payload) {
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& inventory = field_or_null(payload, "inventoryData");
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : array_field_or_empty(field_or_null(payload, "exportOrder"), "ExportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) continue;
    std::string classify = json_text_field(*product, "classifyId");
    const Json* entry = member_of(inventory, classify);
    if (!entry) continue;
    if (!seen.insert(classify).second) continue;
    sums.quantity += number_field(*entry, "changeQuantity");
    sums.money += number_field(*entry, "changeMoney");
    double held_back = number_field(*product, "noStoreNotSale");
    // The stock before is compared in the row's unit and the stock after in base units. With 3
    // held back at ratio 10, a row that was out returns to stocking at 31 but not at 30.
    bool was_out = number_field(*product, "noInventory") <= held_back;
    if (was_out && number_field(*entry, "noInventoryAfter") > held_back * unit_ratio_of(*product)) {
      double units = unit_count_of(*product);
      sums.stocking += units;
      sums.out_of_stock -= units;
    }
  }
  return write_stock_summary(conn, shop_id_of(payload), sums);
}

Status count_new_export_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "exportOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  StockSummary sums;
  std::set<std::string> seen;
  for (const Json& line : array_field_or_empty(order, "ExportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) return fail(missing_product_error());
    std::string classify = json_text_field(*product, "classifyId");
    const Json* data = member_of(classifies, classify);
    // Both lookups come before the `seen` test, so even a repeated variant needs its product and
    // data; one gap fails the whole order with no counter moved.
    if (!data || !is_value_truthy(*data)) return fail(missing_product_error());
    if (!seen.insert(classify).second) continue;
    LineStock line_stock(*product, *data);
    // In base units, so the cost per row unit is divided by the ratio below: -12 pieces of a box
    // of 12 costing 24000 give -12 * 24000 / 12 = -24000.
    double quantity = line_stock.quantity_change();
    sums.quantity += quantity;
    // The money of a line is in the row's unit: divided by a ratio that
    // can never be zero, so no infinite amount reaches the shop.
    sums.money += quantity * number_field(*product, "priceCost") / line_stock.safe_ratio;
    // Landing exactly on the limit leaves stocking: 2 held back at ratio 12 and 24 pieces after
    // the export count as out of stock. A row already at or under its limit before is not moved
    // again.
    if (line_stock.before > line_stock.held_back && line_stock.held_back * line_stock.safe_ratio >= line_stock.after) {
      sums.stocking -= line_stock.units;
      sums.out_of_stock += line_stock.units;
    }
  }
  return write_stock_summary(conn, shop_id_of(order), sums);
}

Status count_new_import_order(DbConn& conn, const Json& payload) {
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  double arriving = 0;
  double quantity = 0;
  for (const Json& line : array_field_or_empty(order, "ImportLines")) {
    const Json* product = member_of(products, json_text_field(line, "productId"));
    if (!product) return fail(missing_product_error());
    // Only a product with nothing on its way yet is a new arriving one. Lines of 4 and 6, the
    // second for a product already arriving, add 1 product and 10 to the quantity.
    if (!truthy_field(*product, "noArriving")) arriving += 1;
    quantity += number_field(line, "quantity");
  }
  // The import itself counts once as in process, whatever its number of lines.
  return increment_shop_counters(
      conn, shop_id_of(order),
      {{"noQuantityArriving", quantity}, {"noProductArriving", arriving}, {"noProcessingImport", 1}});
}

// Takes the old lines off the way and puts the new ones on, then writes the net difference. Each
// half runs only when that version of the order has the ordered status. An only line raised from 5
// to 7 gives -1 and +1 product and -5 and +7 quantity: no change in products, 2 more on their way.
Status count_updated_import_order(DbConn& conn, const Json& payload) {
  const Json& old_order = field_or_null(payload, "oldImportOrder");
  const Json& new_order = field_or_null(payload, "newImportOrder");
  // What is left on its way of each product once the old lines are taken off.
  std::unordered_map<std::string, Json> rest;
  ArrivingChange change;
  if (number_field(old_order, "status") == kImportOrdered)
    change = take_lines_off_the_way(array_field_or_empty(old_order, "ImportLines"),
                                    field_or_null(payload, "mapOldProducts"), &rest);
  if (number_field(new_order, "status") == kImportOrdered) {
    const Json& products = field_or_null(payload, "mapNewProducts");
    for (const Json& line : array_field_or_empty(new_order, "ImportLines")) {
      std::string id = json_text_field(line, "productId");
      auto left = rest.find(id);
      // A remainder that is not a finite number is stored as null and counts the product as newly
      // arriving.
      if (left != rest.end() && left->second.is_null()) {
        change.products += 1;
      } else if (left != rest.end() && read_json_f64(left->second) >= 0) {
        // Nothing left means the old lines had taken the product out of the count, so it comes
        // back in; a remainder above 0 means it is still arriving and adds nothing.
        if (read_json_f64(left->second) == 0) change.products += 1;
      } else {
        // Reached for a product the old lines did not cover, or one whose remainder is negative;
        // the new product row then decides.
        const Json* product = member_of(products, id);
        if (!product) return fail(missing_product_error());
        if (!product->is_object() || !truthy_field(*product, "noArriving")) change.products += 1;
      }
      change.quantity += number_field(line, "quantity");
    }
  }
  return increment_shop_counters(
      conn, shop_id_of(old_order),
      {{"noProcessingImport", 0}, {"noProductArriving", change.products}, {"noQuantityArriving", change.quantity}});
}

// Only the stock value moves, by the sum over the changed products: 500 and -200 give 300. A
// payload without a change object adds 0.
Status count_import_price_change(DbConn& conn, const Json& payload) {
  double money = 0;
  const Json& changes = field_or_null(payload, "mapChangeProductData");
  if (changes.is_object()) {
    for (const auto& [id, change] : changes.items()) money += number_field(change, "changeMoney");
  }
  return increment_shop_counters(conn, shop_id_of(field_or_null(payload, "oldImport")), {{"costWareHouse", money}});
}

Status count_import_status_change(DbConn& conn, const Json& payload) {
  const double from = number_field(payload, "oldStatus");
  const double to = number_field(payload, "newStatus");
  const std::string shop_id = shop_id_of(payload);
  const Json& order = field_or_null(payload, "importOrder");
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& classifies = field_or_null(payload, "mapDataClassifies");
  const Json& lines = array_field_or_empty(order, "ImportLines");
  // Worked out ahead of the branches; the cancelling of a received import does not use it, as
  // those goods are already in stock.
  const ArrivingChange arrived = take_lines_off_the_way(lines, products);

  // Receiving moves goods from arriving to stock, so both groups of counters change in the same
  // call, with the order's netAmount as the added value.
  if (from == kImportOrdered && to == kImportReceived) {
    StockSummary sums = import_stock_change(lines, products, classifies, true);
    return increment_shop_counters(conn, shop_id,
                                   {{"noProcessingImport", -1},
                                    {"noProductArriving", arrived.products},
                                    {"noQuantityArriving", arrived.quantity},
                                    {"noQuantityWareHouse", sums.quantity},
                                    {"costWareHouse", number_field(order, "netAmount")},
                                    {"noProductStocking", sums.stocking},
                                    {"noProductOutOfStock", sums.out_of_stock}});
  }
  if (from == kImportReceived && to == kImportCancelled)
    return write_stock_summary(conn, shop_id, import_stock_change(lines, products, classifies, false));
  // An ordered import that is cancelled leaves the imports in process and takes its goods off the
  // way, with stock untouched: a single line of 5 with noArriving 5 gives -1, -1 and -5.
  return increment_shop_counters(conn, shop_id,
                                 {{"noProcessingImport", from == kImportOrdered && to == kImportCancelled ? -1.0 : 0.0},
                                  {"noProductArriving", arrived.products},
                                  {"noQuantityArriving", arrived.quantity}});
}

// Passes -1, so only rows falling to their held-back limit or below change state.
Status count_new_return_import(DbConn& conn, const Json& payload) {
  return count_return_import_stock(conn, field_or_null(payload, "returnImport"), field_or_null(payload, "mapProducts"),
                                   field_or_null(payload, "inventoryData"), -1);
}

// The document is under `returnOrder` here, not `returnImport`; passing 1 counts only rows that
// rise above their limit.
Status count_cancelled_return_import(DbConn& conn, const Json& payload) {
  return count_return_import_stock(conn, field_or_null(payload, "returnOrder"), field_or_null(payload, "mapProducts"),
                                   field_or_null(payload, "inventoryData"), 1);
}

}  // namespace mirel
