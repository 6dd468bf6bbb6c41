/*
 * Keeps a course's row and its item rows in step while orders sell, use and cancel treatments. A
 * new order takes two passes: treatment lines first become courses, remembered in a map, and then
 * the lines that use a course are booked, so a line can use a course sold beside it. Cancelling
 * gives uses back before it looks for courses to delete. Booking and release move the same amount
 * between used and left on both tables, so the two still add up to what was bought. The first
 * error from a write is returned, with earlier writes left to the caller's savepoint.
 */
#include "modules/contact/treatment.hpp"

#include <map>

#include "modules/contact/record.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// The result refers into `line`, or to one shared empty object when metaInfo is missing or not an
// object, so callers can read members without a check but must keep the line alive meanwhile.
const Json& meta_info(const Json& line) {
  static const Json kEmpty = Json::object();
  const Json* meta = member_of(line, "metaInfo");
  return meta && meta->is_object() ? *meta : kEmpty;
}

// A course sold on the order being processed, named by the selling line's
// localComboId and the treatment product's id.
std::string treatment_key(const Json* local_combo_id, const Json* product_id) {
  // The two texts are joined with nothing between them, local id first: "7" and "P1" give "7P1".
  // The code that fills the map and the code that searches it both have to build their keys here.
  return json_text_whole_as_integer_or_undefined(local_combo_id) + json_text_whole_as_integer_or_undefined(product_id);
}

// Books `quantity` uses of the product on the course for the line.
Status book_treatment_usage(DbConn& conn, const std::string& course_id, const std::string& product_id, double quantity,
                            const std::string& line_id) {
  // The item counters change by signed steps in the store, without being read first: 3 uses add 3
  // to itemUsedQuantity and take 3 from itemRemain.
  auto items =
      increment_columns(conn, kTreatmentItemsTable, {{"itemUsedQuantity", quantity}, {"itemRemain", -quantity}},
                        {F::Eq("ctId", course_id), F::Eq("itemProductId", product_id)});
  if (!items) return fail(items.error());
  // Unlike the item counters, the course row is read, changed and written back, because
  // usedLineIds is a list that has to be extended. Another writer between the read and the update
  // would lose its change, hence the need for the caller's lock.
  auto course = select_row_by_pk(conn, kTreatmentsTable, course_id);
  if (!course) return fail(course.error());
  if (!*course) return {};
  Json used = clone_array_or_empty(member_of(**course, "usedLineIds"));
  used.push_back(line_id);
  // With quantityUsed 2 and remain 8, booking 3 writes 5 and 5; the bought quantity of 10 is not
  // touched.
  Json changes = {{"usedLineIds", std::move(used)},
                  {"quantityUsed", make_json_number(number_field(**course, "quantityUsed") + quantity)},
                  {"remain", make_json_number(number_field(**course, "remain") - quantity)}};
  auto written = update_rows(conn, kTreatmentsTable, changes, {F::Eq("ctId", course_id)});
  if (!written) return fail(written.error());
  return {};
}

// The course a using line names: its metaInfo.ctId, or the course of this
// order's table under (localLineIdOfTreatment, treatmentId).
Result<std::optional<Json>> course_used_by(DbConn& conn, const Json& line, const TreatmentSale& sale,
                                           const std::map<std::string, Json>& sold) {
  const Json& meta = meta_info(line);
  // A ctId on the line wins over the order's own table. The lookup also asks for the sale's shop
  // and customer, so the id of another customer's course finds nothing.
  if (auto course_id = nonempty_text_member(meta, "ctId"))
    return find_treatment_of_customer(conn, *course_id, sale.shopId, sale.customerId);
  auto it =
      sold.find(treatment_key(member_of(meta, "localLineIdOfTreatment"), member_of(meta, "treatmentId")));
  // No match is an empty result and not an error; book_used_lines then passes over the line.
  if (it == sold.end()) return std::optional<Json>();
  return std::optional<Json>(it->second);
}

// Works from the stored lines even when the order carries its own SellLines, so the lines must be
// in the table before this runs. Their orderLineId is what goes into usedLineIds and what
// release_treatment_usage later takes out. Of `sale`, just the shop and customer are used, which
// do not change from line to line.
Status book_used_lines(DbConn& conn, const Json& order, const TreatmentSale& sale,
                       const std::map<std::string, Json>& sold) {
  auto lines = select_sell_lines_of_order_in_contacts(conn, order);
  if (!lines) return fail(lines.error());
  for (const Json& line : *lines) {
    if (!truthy_field(meta_info(line), "useFromTreatment")) continue;
    auto course = course_used_by(conn, line, sale, sold);
    if (!course) return fail(course.error());
    if (!*course) continue;
    if (auto booked = book_treatment_usage(conn, json_text_whole_as_integer_or_undefined(member_of(**course, "ctId")),
                                           json_text_whole_as_integer_or_undefined(member_of(line, "productId")),
                                           number_field(line, "quantity"),
                                           json_text_whole_as_integer_or_undefined(member_of(line, "orderLineId")));
        !booked)
      return booked;
  }
  return {};
}

}  // namespace

std::optional<Json> find_order_product_in_contacts(DbConn& conn, const Json* map_products, const std::string& id) {
  if (map_products && map_products->is_object())
    if (auto it = map_products->find(id); it != map_products->end() && it->is_object()) return *it;
  // Callers cannot tell a failed read from a missing product. For a selling line it means no
  // course is created; for an ingredient it means a price of 0.
  auto row = select_row_by_pk(conn, "Products", id);
  if (!row || !*row) return std::nullopt;
  return std::move(**row);
}

Result<std::vector<Json>> order_lines_in_contacts(DbConn& conn, const Json& order) {
  const Json* lines = member_of(order, "SellLines");
  // An empty list still counts as the order's lines: the store is not asked, and the order is
  // treated as having none.
  if (lines && lines->is_array()) return std::vector<Json>(lines->begin(), lines->end());
  return select_sell_lines_of_order_in_contacts(conn, order);
}

Result<std::vector<Json>> select_sell_lines_of_order_in_contacts(DbConn& conn, const Json& order) {
  auto order_id = nonempty_text_member(order, "orderId");
  if (!order_id) return std::vector<Json>();
  return select_rows(conn, "SellLines",
                     StoreQuery{.filters = {F::Eq("orderId", *order_id)}, .order = {{"createdAt", false}}});
}

Status create_treatments_from_order(DbConn& conn, std::string_view shop_id, const Json& order,
                                    const Json* map_products) {
  auto customer = nonempty_text_member(order, "contactId");
  if (!customer) return {};
  // One sale object serves the whole order. Customer, time, order and shop are set here once;
  // price, localComboId and packages are placeholders that the loop overwrites before each course
  // is created. The order's own shopId is preferred to the parameter.
  TreatmentSale sale{.customerId = *customer,
                     .time = clone_field_value(order, "time"),
                     .price = 0,
                     .orderId = json_text_whole_as_integer_or_undefined(member_of(order, "orderId")),
                     .orderCode = order_display_code_text(order),
                     .shopId = nonempty_text_member(order, "shopId").value_or(std::string(shop_id)),
                     .localComboId = nullptr,
                     .packages = 1};
  auto lines = order_lines_in_contacts(conn, order);
  if (!lines) return fail(lines.error());
  std::map<std::string, Json> sold;
  bool any_use = false;
  for (const Json& line : *lines) {
    // Noted before the product check below, since a line that uses a course usually sells a plain
    // service and would be skipped by the `continue`.
    any_use = any_use || truthy_field(meta_info(line), "useFromTreatment");
    auto product = find_order_product_in_contacts(conn, map_products,
                                                  json_text_whole_as_integer_or_undefined(member_of(line, "productId")));
    if (!product || !truthy_field(meta_info(*product), "isTreatment")) continue;
    sale.price = number_field(line, "priceReal");
    sale.localComboId = clone_field_value(line, "localComboId");
    const double quantity = number_field(line, "quantity");
    // A quantity of 3 gives 3 packages, while 1, 0.5 or 0 give one, so a course is not created
    // with fewer uses than one package holds.
    sale.packages = quantity > 1 ? quantity : 1;
    auto course = create_treatment_with_items(conn, *product, map_products, sale);
    if (!course) return fail(course.error());
    // Kept for book_used_lines, which reads the ctId from it. If two lines share a key, both
    // courses are stored but the later one takes the place in the map.
    sold[treatment_key(member_of(line, "localComboId"), member_of(line, "productId"))] = std::move(*course);
  }
  // Spares the second read of the lines when none of them uses a course.
  if (!any_use) return {};
  return book_used_lines(conn, order, sale, sold);
}

// Runs in two passes, because the course row needs the total of uses and the items need a price
// factor, and both depend on the full list of ingredients. The course is inserted first, then its
// items under the ctId generated for it.
Result<Json> create_treatment_with_items(DbConn& conn, const Json& product, const Json* map_products,
                                         const TreatmentSale& sale) {
  const std::vector<std::string> ids = strings_from_json_array(member_of(product, "ingredientIds"));
  const Json* quantities = member_of(product, "ingredientQuantities");
  std::vector<std::pair<double, double>> counts_and_prices;  // per package
  double total = 0, value = 0;
  for (const std::string& id : ids) {
    // An ingredient without an entry in ingredientQuantities still gets an item row, with zero
    // uses.
    const double count = quantities && quantities->is_object() ? number_field(*quantities, id) : 0.0;
    auto service = find_order_product_in_contacts(conn, map_products, id);
    const double price = service ? number_field(*service, "price") : 0.0;
    counts_and_prices.emplace_back(count, price);
    total += count;
    value += price * count;
  }
  // Spreads the price paid over the items in proportion to their list prices. With 5 uses at 100
  // and 2 at 250, `value` is 1000; a package sold at 800 gives a factor of 0.8 and item prices of
  // 80 and 200, and 5 * 80 + 2 * 200 is 800 again. When the list value is 0 the factor is 1, which
  // avoids a division by zero.
  const double factor = value != 0 ? sale.price / value : 1.0;
  // The same 5 and 2 uses in 3 packages make 21. Prices are per package and are not multiplied.
  const Json uses = make_json_number(total * sale.packages);
  Json course = {{"ctId", generate_uuid()},
                 {"customerId", sale.customerId},
                 {"shopId", sale.shopId},
                 {"time", sale.time},
                 {"price", make_json_number(sale.price)},
                 {"treatmentId", clone_field_value(product, "productId")},
                 {"quantity", uses},
                 {"quantityUsed", 0},
                 {"remain", uses},
                 {"status", "active"},
                 {"orderId", sale.orderId},
                 {"orderCode", sale.orderCode},
                 {"localComboId", sale.localComboId}};
  auto stored = insert_row(conn, kTreatmentsTable, course);
  if (!stored) return fail(stored.error());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // `ids` and `counts_and_prices` run in parallel: the first loop adds one pair per id, even
    // when the product was not found.
    const auto [count, price] = counts_and_prices[i];
    const Json item_uses = make_json_number(count * sale.packages);
    Json item = {{"ctId", course.at("ctId")}, {"itemProductId", ids[i]},
                 {"itemQuantity", item_uses}, {"itemRemain", item_uses},
                 {"itemUsedQuantity", 0},     {"itemPrice", make_json_number(price * factor)}};
    if (auto inserted = insert_row(conn, kTreatmentItemsTable, item); !inserted) return fail(inserted.error());
  }
  return std::move(*stored);
}

// The reverse of book_treatment_usage, with the same steps and opposite signs. It has to be given
// the product, quantity and line id that were booked, or the counters will not return to where
// they were.
Status release_treatment_usage(DbConn& conn, std::string_view product_id, std::string_view course_id, double quantity,
                               std::string_view line_id) {
  const std::string course(course_id);
  auto items =
      increment_columns(conn, kTreatmentItemsTable, {{"itemUsedQuantity", -quantity}, {"itemRemain", quantity}},
                        {F::Eq("ctId", course), F::Eq("itemProductId", std::string(product_id))});
  if (!items) return fail(items.error());
  auto row = select_row_by_pk(conn, kTreatmentsTable, course);
  if (!row) return fail(row.error());
  if (!*row) return {};
  // Ids are compared as text, and every entry equal to the line's id is dropped, not just the
  // first.
  Json used = Json::array();
  for (const Json& id : clone_array_or_empty(member_of(**row, "usedLineIds")))
    if (json_text_whole_as_integer_or_undefined(&id) != line_id) used.push_back(id);
  Json changes = {{"usedLineIds", std::move(used)},
                  {"quantityUsed", make_json_number(number_field(**row, "quantityUsed") - quantity)},
                  {"remain", make_json_number(number_field(**row, "remain") + quantity)}};
  auto written = update_rows(conn, kTreatmentsTable, changes, {F::Eq("ctId", course)});
  if (!written) return fail(written.error());
  return {};
}

// Both loops go over the same list of lines, and the order between them matters: uses are returned
// first, courses deleted second.
Status cancel_treatments_of_order(DbConn& conn, std::string_view shop_id, const Json& order) {
  const std::string customer = json_text_whole_as_integer_or_undefined(member_of(order, "contactId"));
  const std::string order_id = json_text_whole_as_integer_or_undefined(member_of(order, "orderId"));
  auto lines = order_lines_in_contacts(conn, order);
  if (!lines) return fail(lines.error());
  for (const Json& line : *lines) {
    const Json& meta = meta_info(line);
    if (!truthy_field(meta, "useFromTreatment")) continue;
    std::optional<std::string> course_id = nonempty_text_member(meta, "ctId");
    // Without a ctId the line used a course sold on this same order, so it is searched by order
    // and local id. A missing or otherwise falsy local id is searched as null.
    if (!course_id) {
      const Json* local = member_of(meta, "localLineIdOfTreatment");
      auto course =
          find_customer_treatment(conn, customer, shop_id, order_id, is_json_truthy(local) ? *local : Json(nullptr));
      if (!course) return fail(course.error());
      if (!*course) continue;
      course_id = json_text_whole_as_integer_or_undefined(member_of(**course, "ctId"));
    }
    if (auto released = release_treatment_usage(conn, json_text_whole_as_integer_or_undefined(member_of(line, "productId")),
                                                *course_id, number_field(line, "quantity"),
                                                json_text_whole_as_integer_or_undefined(member_of(line, "orderLineId")));
        !released)
      return released;
  }
  // The row is read again here, after the releases. A course of 10 with 3 uses taken by this very
  // order stood at remain 7; the first loop brought it back to 10, so it now counts as unused. Run
  // earlier, this test would have kept it.
  for (const Json& line : *lines) {
    if (!truthy_field(meta_info(line), "isTreatment")) continue;
    auto course = find_customer_treatment(conn, customer, shop_id, order_id, clone_field_value(line, "localComboId"));
    if (!course) return fail(course.error());
    // A course that still has uses booked by another order has remain below quantity and stays,
    // together with its items.
    if (!*course || number_field(**course, "remain") != number_field(**course, "quantity")) continue;
    const Json course_id = clone_field_value(**course, "ctId");
    if (auto gone = delete_rows(conn, kTreatmentItemsTable, {F::Eq("ctId", course_id)}); !gone)
      return fail(gone.error());
    if (auto gone = delete_rows(conn, kTreatmentsTable, {F::Eq("ctId", course_id)}); !gone) return fail(gone.error());
  }
  return {};
}

Result<std::optional<Json>> find_customer_treatment(DbConn& conn, std::string_view customer_id,
                                                    std::string_view shop_id, std::string_view order_id,
                                                    const Json& local_combo_id) {
  return select_first_row(conn, kTreatmentsTable,
                          {F::Eq("shopId", std::string(shop_id)), F::Eq("customerId", std::string(customer_id)),
                           F::Eq("orderId", std::string(order_id)), F::Eq("localComboId", local_combo_id)});
}

// Matching shop and customer as well as the id makes this the ownership check for booking by ctId
// and for build_treatment_detail.
Result<std::optional<Json>> find_treatment_of_customer(DbConn& conn, std::string_view course_id,
                                                       std::string_view shop_id, std::string_view customer_id) {
  return select_first_row(conn, kTreatmentsTable,
                          {F::Eq("ctId", std::string(course_id)), F::Eq("shopId", std::string(shop_id)),
                           F::Eq("customerId", std::string(customer_id))});
}

}  // namespace mirel
