/*
 * Decides whether an order may be cancelled or change status, through separate checks that each
 * return success or a failure code. Most of them read the order's JSON alone or with one lookup;
 * the check for completed orders combines two larger ones, goods to give back against stock and
 * treatment courses against their use. Both of those gather totals over all rows or lines first
 * and judge afterwards, because a single row does not tell whether the cancel is possible.
 * Database errors are passed on as failures, apart from the refusal codes.
 */
#include "modules/sell_order/cancel_checks.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "modules/orders/lines.hpp"
#include "modules/orders/store.hpp"
#include "modules/sell_order/order_lookups.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::int64_t kRecallDebt = 22;
constexpr std::int64_t kGoodsDebtToCustomer = 1;

// The goods a cancel would have to give back, per product: a type-22 row by
// its recall items when it lists any (the row's own product and amount
// otherwise).
void add_recall_row(KeyedQuantities& totals, const Json& row) {
  // When items are listed, the row's own amount is not added as well, which would count the goods
  // twice: a row of amount 5 with items of 2 and 3 adds 2 and 3.
  const Json* items = member_of(row, "recallItems");
  if (items == nullptr || !items->is_array() || items->empty()) {
    add_product_amount(totals, read_opt_string_field(row, "productId"), number_field(row, "amount"));
    return;
  }
  for (const Json& item : *items) {
    if (!item.is_object()) continue;
    add_product_amount(totals, read_opt_string_field(item, "productId"), number_field(item, "itemQuantity"));
  }
}

// One entry of the treatment tally: a course and the use not yet covered by
// the order's own lines.
struct CourseUse {
  std::string id;
  double remaining = 0;
};

// The first meeting of a course starts its remaining use at quantityUsed; later meetings return
// the same entry with earlier subtractions kept. The reference points into the vector, so it must
// be used before the next call, which may reallocate it.
CourseUse& tally_entry(std::vector<CourseUse>& tally, const Json& course) {
  std::string id = read_string_field(course, "ctId");
  for (CourseUse& use : tally)
    if (use.id == id) return use;
  tally.push_back({std::move(id), number_field(course, "quantityUsed")});
  return tally.back();
}

struct OrderKeys {
  std::string shop;
  std::string contact;
  std::string order;
};

// A line that names a ctId is looked up by it, within the order's shop and contact. Otherwise the
// course is sought through this order and the local line id, if the line has one.
Result<std::optional<Json>> find_course_used_by_line(DbConn& conn, const OrderKeys& keys, const Json& meta) {
  std::string ct_id = read_string_field(meta, "ctId");
  if (!ct_id.empty()) {
    return select_first_row(conn, "CustomerTreatments",
                            {StoreFilter::Eq("ctId", ct_id), StoreFilter::Eq("shopId", keys.shop),
                             StoreFilter::Eq("customerId", keys.contact)});
  }
  const Json* local = member_of(meta, "localLineIdOfTreatment");
  return find_order_customer_treatment(conn, keys.shop, keys.contact, keys.order,
                                       local ? std::optional<Json>(*local) : std::nullopt);
}

}  // namespace

std::string change_time_from_body(const Json& body) {
  if (const Json* time = member_of(body, "time"); time != nullptr && is_json_truthy(time)) {
    // A time that cannot be read is not refused: like a missing one, it falls through to the
    // current time.
    if (auto text = normalize_time_value(*time)) return *text;
  }
  return format_now_iso();
}

// The change must be strictly later: after a last status at 1000 ms, 1000 is refused and 1001
// passes. A missing or unreadable last time becomes the smallest integer, so it blocks nothing
// that is later than that, and an unreadable change time counts as 0.
Status ensure_change_after_last_status(const Json& order, std::string_view change_time) {
  const std::int64_t change = time_value_to_millis(Json(change_time)).value_or(0);
  const Json* last = member_of(order, "changeStatusTime");
  std::int64_t last_ms = std::numeric_limits<std::int64_t>::min();
  if (last != nullptr) last_ms = time_value_to_millis(*last).value_or(last_ms);
  if (change > last_ms) return {};
  return fail_code("TIME_CHANGE_STATUS_INVALID");
}

bool order_takes_money_from_debt(const Json& order) {
  const Json* money = member_of(field_or_null(order, "extraInfo"), "moneyFromDebt");
  // Null, arrays and objects are ruled out before the value is read as a number.
  if (money == nullptr || !(money->is_number() || money->is_string() || money->is_boolean())) return false;
  return read_json_f64(*money) > 0;
}

Status ensure_retained_change_reversible(DbConn& conn, const Json& order) {
  auto plan = check_retained_change_reversal(conn, order);
  if (!plan) return fail(plan.error());
  return {};
}

Status ensure_no_return_level(const Json& order) {
  if (number_field(order, "returnLevel") == 0) return {};
  return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_RETURN_ITEM");
}

// Gives JSON null when the order has no debt entry, otherwise the entry itself for the caller to
// use. A paid amount blocks the cancel only if the contact is found as well; without the contact
// the entry is returned despite the payment.
Result<Json> check_debt_entry_unpaid(DbConn& conn, std::string_view shop_id, const Json& order) {
  auto debt = find_order_debt_entry(conn, shop_id, read_string_field(order, "orderId"));
  if (!debt) return fail(debt.error());
  if (!*debt) return Json(nullptr);
  if (number_field(**debt, "paid") > 0) {
    auto customer = find_contact_by_id(conn, shop_id, read_string_field(order, "contactId"), true);
    if (!customer) return fail(customer.error());
    if (*customer) return fail_code("CAN_NOT_CANCEL_WHEN_EXIST_PAYBOOK_HISTORY");
  }
  return std::move(**debt);
}

// Each check runs only if the order's own flag asks for it. Stock comes first, so its code is the
// one reported when both would fail.
Status check_completed_order_cancellable(DbConn& conn, std::string_view shop_id, const Json& order) {
  if (truthy_field(field_or_null(order, "extraInfo"), "needRecallInfo")) {
    auto stock = check_recall_stock_for_cancel(conn, shop_id, read_string_field(order, "contactId"),
                                               read_string_field(order, "orderId"));
    if (!stock) return stock;
  }
  if (truthy_field(field_or_null(order, "metaInfo"), "hasTreatment")) {
    auto unused = order_treatments_unused(conn, order);
    if (!unused) return fail(unused.error());
    if (!*unused) return fail_code("CAN_NOT_CANCEL_WHEN_TREATMENT_USED");
  }
  return {};
}

Status check_recall_stock_for_cancel(DbConn& conn, std::string_view shop_id, std::string_view contact_id,
                                     std::string_view order_id) {
  KeyedQuantities totals;
  auto recalls = select_order_debt_goods(conn, shop_id, contact_id, order_id, kRecallDebt);
  if (!recalls) return fail(recalls.error());
  for (const Json& row : *recalls) add_recall_row(totals, row);
  auto owed = select_order_debt_goods(conn, shop_id, contact_id, order_id, kGoodsDebtToCustomer);
  if (!owed) return fail(owed.error());
  // Owed goods count here only when flagged accessToWareHouse; the others leave the totals
  // untouched.
  for (const Json& row : *owed) {
    if (truthy_field(row, "accessToWareHouse"))
      add_product_amount(totals, read_opt_string_field(row, "productId"), number_field(row, "amount"));
  }
  // Compared after both kinds of rows are added up: 3 to recall and 4 owed of one product would
  // each fit a stock of 6, but together 7 > 6 refuses the cancel. A total equal to the stock
  // passes. Products that no longer have a row or do not track inventory are not held against the
  // order.
  for (const auto& [product_id, total] : totals) {
    auto product = select_row_by_pk(conn, "Products", product_id);
    if (!product) return fail(product.error());
    if (!*product) continue;
    if (truthy_field(**product, "enableInventory") && total > number_field(**product, "noInventory"))
      return fail_code("CAN_NOT_CANCEL_WHEN_NOT_ENOUGH_RECALL_PRODUCT_TO_REFUND");
  }
  return {};
}

// A course sold by this order counts as unused when the order's own lines account for all its use.
// With quantityUsed 3, lines using 2 and 1 leave 0 and the answer is true; a single line using 2
// leaves 1 and the answer is false.
Result<bool> order_treatments_unused(DbConn& conn, const Json& order) {
  const OrderKeys keys{read_string_field(order, "shopId"), read_string_field(order, "contactId"),
                       read_string_field(order, "orderId")};
  std::vector<CourseUse> tally;
  std::vector<std::string> created;
  for (const Json& line : read_object_list(member_of(order, "SellLines"))) {
    const Json* meta = member_of(line, "metaInfo");
    if (meta == nullptr || !meta->is_object()) continue;
    if (truthy_field(*meta, "isTreatment")) {
      const Json* combo = member_of(line, "localComboId");
      auto sold = find_order_customer_treatment(conn, keys.shop, keys.contact, keys.order,
                                                combo ? std::optional<Json>(*combo) : std::nullopt);
      if (!sold) return fail(sold.error());
      if (*sold) created.push_back(tally_entry(tally, **sold).id);
    }
    // Not an else branch: one line may both sell a course and use one. The use may also come
    // before the line that sold the course, since tally_entry starts from quantityUsed in either
    // case.
    if (truthy_field(*meta, "useFromTreatment")) {
      auto used = find_course_used_by_line(conn, keys, *meta);
      if (!used) return fail(used.error());
      if (*used) tally_entry(tally, **used).remaining -= number_field(line, "quantity");
    }
  }
  // Judged after the last line, when all subtractions are done. Courses that the order used but
  // did not sell are in the tally too, and are ignored here.
  for (const std::string& id : created) {
    for (const CourseUse& use : tally)
      if (use.id == id && use.remaining > 0) return false;
  }
  return true;
}

}  // namespace mirel
