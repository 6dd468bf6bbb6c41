/*
 * Turns the steps of a goods debt (creating, deleting, repaying, cancelling a repayment) into
 * warehouse movements. Each payload writer derives the direction of the goods from a type field
 * and hands a header with its lines to write_movement. Steps on one product pass through
 * write_debt_goods_product_movement, those on several through write_recall_items. Products without
 * enableInventory are left out, and a step with nothing to move succeeds without writing. The same
 * writers are reached through the table of goods_debt_steps and, for the undoing ones, through
 * apply_goods_debt_cancellations.
 */
#include "modules/warehouse/debt_goods_movements.hpp"

#include <vector>

#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/events/warehouse.hpp"
#include "modules/warehouse/movement.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// "{before}{name}{after}" with the contact's fullName.
std::string note_with_name(const char* before, const Json& contact, const char* after) {
  return before + json_text_integers_kept_field(contact, "fullName") + after;
}

// The note of a repayment step: a truthy payload note replaces the built one.
Json repayment_note(const Json& payload, std::string built) {
  // The truthiness test also covers a missing note, so the pointer is followed only when there is
  // a value.
  const Json* given = member_of(payload, "note");
  return is_json_truthy(given) ? *given : Json(std::move(built));
}

// What differs between repaying several items and cancelling that repayment. stock_rises must
// agree with type: both callers set it exactly when type is kGoodsIn, since it decides whether a
// line's stock goes up or down. items is a reference into the payload, which must outlive the
// walk.
struct RecallWalk {
  const Json& items;
  std::int64_t type;
  std::int64_t action;
  bool stock_rises;
};

// The recalled items of stock-tracked products as lines, with their totals.
Status write_recall_items(DbConn& conn, const Json& payload, const RecallWalk& walk, StockMovement header) {
  const Json& products = field_or_null(payload, "mapProducts");
  const Json& customer = field_or_null(payload, "customer");
  std::vector<StockMovementLine> lines;
  double money = 0, quantity = 0;
  // A payload without an item list is not an error; it moves nothing.
  if (!walk.items.is_array()) return {};
  for (const Json& item : walk.items) {
    const Json* product = member_of(products, json_text_integers_kept_field(item, "productId"));
    // An item whose product is absent from mapProducts, null or not stock-tracked adds neither a
    // line nor anything to the totals.
    if (product == nullptr || product->is_null() || !truthy_field(*product, "enableInventory")) continue;
    const double q = number_field_unreadable_nan(item, "itemQuantity");
    const double c = number_field_unreadable_nan(*product, "priceCost");
    const double s = number_field_unreadable_nan(*product, "noInventory");
    // noInventory on the line is the stock after the movement, worked out from the figure in the
    // payload. With a stock of 10 and an item of 3 it is 13 when stock rises and 7 when it falls.
    // The quantity itself carries no direction; type does.
    lines.push_back(StockMovementLine{.productId = clone_field_value(item, "productId"),
                                      .classifyId = clone_field_value(*product, "classifyId"),
                                      .contactId = clone_field_value(customer, "contactId"),
                                      .employeeId = header.employeeId,
                                      .time = header.time,
                                      .quantity = q,
                                      .priceCost = c,
                                      .averagePriceCost = c,
                                      .netAmount = q * c,
                                      .noInventory = walk.stock_rises ? quantity_sum(s, q) : quantity_left(s, q),
                                      .ratioToBaseUnit = number_field_unreadable_nan(*product, "ratioToBaseUnit"),
                                      .type = walk.type,
                                      .action = walk.action});
    // Adds up the same figures the lines carry, so the header agrees with them. Items of 3 at 2000
    // and 2 at 500 give a netAmount of 7000, a noQuantity of 5 and a noProduct of 2.
    money += q * c;
    quantity = quantity_sum(quantity, q);
  }
  // Without this return a header with no lines would be written when none of the items is
  // stock-tracked.
  if (lines.empty()) return {};
  // Callers fill in the shop, employee, time, note and any reference. The contact, direction and
  // totals are set here, because the totals depend on which items were kept.
  header.contactId = clone_field_value(customer, "contactId");
  header.type = walk.type;
  header.action = walk.action;
  header.noProduct = static_cast<double>(lines.size());
  header.netAmount = money;
  header.noQuantity = quantity;
  return write_movement(conn, std::move(header), std::move(lines), nullptr);
}

}  // namespace

// Writes a movement of a single product. It does not look at enableInventory, so the caller must
// test that first, as the three writers below do.
Status write_debt_goods_product_movement(DbConn& conn, const Json& product, const Json& customer,
                                         const DebtGoodsMovement& m) {
  const double c = number_field_unreadable_nan(product, "priceCost");
  const double s = number_field_unreadable_nan(product, "noInventory");
  // The sign applies to the resulting stock only. With a stock of 10 and a quantity of 4, goods
  // going out leave 6 and goods coming in give 14, while the line and the header both record the
  // quantity as 4.
  const double d = m.type == kGoodsOut ? -m.quantity : m.quantity;
  // A customer that is not an object leaves the movement without a contact instead of failing.
  const Json contact = customer.is_object() ? clone_field_value(customer, "contactId") : Json(nullptr);
  std::vector<StockMovementLine> lines{
      StockMovementLine{.productId = clone_field_value(product, "productId"),
                        .classifyId = clone_field_value(product, "classifyId"),
                        .contactId = contact,
                        .employeeId = m.employeeId,
                        .time = m.time,
                        .quantity = m.quantity,
                        .priceCost = c,
                        .averagePriceCost = c,
                        .netAmount = m.quantity * c,
                        .noInventory = quantity_sum(s, d),
                        .ratioToBaseUnit = number_field_unreadable_nan(product, "ratioToBaseUnit"),
                        .type = m.type,
                        .action = m.action}};
  // With one line, the header repeats that line's amount and quantity.
  StockMovement header{.shopId = m.shopId,
                       .employeeId = m.employeeId,
                       .contactId = contact,
                       .time = m.time,
                       .note = m.note,
                       .referFromId = m.referFromId,
                       .referFromName = m.referFromName,
                       .type = m.type,
                       .action = m.action,
                       .noProduct = 1,
                       .netAmount = m.quantity * c,
                       .noQuantity = m.quantity};
  return write_movement(conn, std::move(header), std::move(lines), nullptr);
}

Status write_goods_debt_create_movement(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  const Json& debt = field_or_null(payload, "debtGoods");
  const Json& customer = field_or_null(payload, "customer");
  // A debt without accessToWareHouse is kept apart from the stock, so creating it writes no
  // movement even for a stock-tracked product.
  if (!truthy_field(debt, "accessToWareHouse") || !truthy_field(product, "enableInventory")) return {};
  // When the contact owes the goods, they have left the shop, so the movement goes out; for goods
  // the shop borrowed it comes in.
  const bool lent = integer_field(debt, "type") == kContactOwesGoods;
  // The time is that of the debt, not of the request, and referFromId ties the movement to the
  // debt.
  return write_debt_goods_product_movement(
      conn, product, customer,
      DebtGoodsMovement{.shopId = json_text_integers_kept_field(field_or_null(payload, "shop"), "shopId"),
                        .quantity = number_field_unreadable_nan(debt, "amount"),
                        .type = lent ? kGoodsOut : kGoodsIn,
                        .action = kActionDebtGoodsCreated,
                        .employeeId = clone_field_value(payload, "employeeId"),
                        .time = clone_field_value(debt, "time"),
                        .note = lent ? note_with_name("Xuất kho do cho ", customer, " mượn nợ hàng hóa")
                                     : note_with_name("Nhập kho do mượn nợ hàng hóa từ ", customer, ""),
                        .referFromId = clone_field_value(debt, "debtGoodsId"),
                        .referFromName = kReferDebtGoods});
}

Status write_debt_goods_delete_movement(DbConn& conn, const Json& payload) {
  const Json& debt = field_or_null(payload, "debtGoods");
  const Json& product = field_or_null(payload, "product");
  // Tests accessToWareHouse as creation does, so a debt that moved no stock when it was made moves
  // none when it is deleted.
  if (!truthy_field(debt, "accessToWareHouse") || product.is_null() || !truthy_field(product, "enableInventory"))
    return {};
  // The contact is read from the debt record itself, where creation reads the payload's customer.
  const Json& contact = field_or_null(debt, "Contact");
  // The direction is the reverse of creation: a debt of 4 that the contact owed took 4 out, and
  // deleting it brings 4 back in.
  const bool lent = integer_field(debt, "type") == kContactOwesGoods;
  // The shop comes from the debt but the time from the payload. referFromId is null, so the
  // movement names the kind of its source without pointing at a record.
  return write_debt_goods_product_movement(
      conn, product, contact,
      DebtGoodsMovement{.shopId = json_text_integers_kept_field(debt, "shopId"),
                        .quantity = number_field_unreadable_nan(debt, "amount"),
                        .type = lent ? kGoodsIn : kGoodsOut,
                        .action = kActionDebtGoodsDeleted,
                        .employeeId = clone_field_value(payload, "employeeId"),
                        .time = clone_field_value(payload, "time"),
                        .note = lent ? note_with_name("Nhập kho do hủy cho ", contact, " mượn nợ hàng hóa")
                                     : note_with_name("Xuất kho do hủy mượn nợ hàng hóa từ ", contact, ""),
                        .referFromId = nullptr,
                        .referFromName = kReferDebtGoods});
}

Status write_debt_goods_pay_cancel_movement(DbConn& conn, const Json& payload) {
  const Json& product = field_or_null(payload, "product");
  const Json& customer = field_or_null(payload, "customer");
  // Only the product is tested here; accessToWareHouse plays no part in this step.
  if (product.is_null() || !truthy_field(product, "enableInventory")) return {};
  // The type is read from the payload itself, not from a nested debt. If the contact had returned
  // 4, cancelling takes those 4 out again; if the shop had returned them, they come back in.
  const bool contact_repaid = integer_field(payload, "type") == kContactReturnsGoods;
  return write_debt_goods_product_movement(
      conn, product, customer,
      DebtGoodsMovement{
          .shopId = json_text_integers_kept_field(payload, "shopId"),
          .quantity = number_field_unreadable_nan(payload, "amount"),
          .type = contact_repaid ? kGoodsOut : kGoodsIn,
          .action = kActionDebtGoodsRepayCancelled,
          .employeeId = clone_field_value(payload, "employeeId"),
          .time = clone_field_value(payload, "time"),
          .note = repayment_note(payload, contact_repaid
                                              ? note_with_name("Xuất kho ", customer, " hủy trả nợ hàng hóa")
                                              : note_with_name("Nhập kho do hủy trả nợ hàng hóa cho ", customer, "")),
          .referFromId = nullptr,
          .referFromName = nullptr});
}

Status write_multi_recall_movement(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  // Goods the contact returns come in, and goods the shop returns go out.
  const bool contact_repaid = integer_field(payload, "type") == kContactReturnsGoods;
  // The contact, type, action and totals are left unset on purpose of order: write_recall_items
  // fills them once the lines are known.
  StockMovement header{.shopId = json_text_integers_kept_field(field_or_null(payload, "shop"), "shopId"),
                       .employeeId = clone_field_value(payload, "employeeId"),
                       .time = clone_field_value(payload, "time"),
                       .note = repayment_note(
                           payload, contact_repaid ? note_with_name("Nhập kho do ", customer, " trả nợ hàng hóa")
                                                   : note_with_name("Xuất kho do trả nợ hàng hóa cho ", customer, "")),
                       .referFromId = clone_field_value(payload, "debtGoodsId"),
                       .referFromName = kReferDebtGoods};
  return write_recall_items(conn, payload,
                            RecallWalk{field_or_null(payload, "recallItems"), contact_repaid ? kGoodsIn : kGoodsOut,
                                       kActionDebtGoodsRepaid, contact_repaid},
                            std::move(header));
}

Status write_multi_recall_cancel_movement(DbConn& conn, const Json& payload) {
  const Json& customer = field_or_null(payload, "customer");
  const bool contact_repaid = integer_field(payload, "type") == kContactReturnsGoods;
  // Unlike the repayment, this header takes shopId from the top of the payload and sets no
  // reference to the debt.
  StockMovement header{
      .shopId = json_text_integers_kept_field(payload, "shopId"),
      .employeeId = clone_field_value(payload, "employeeId"),
      .time = clone_field_value(payload, "time"),
      .note = repayment_note(payload, contact_repaid
                                          ? note_with_name("Xuất kho ", customer, " hủy trả nợ hàng hóa")
                                          : note_with_name("Nhập kho do hủy trả nợ hàng hóa cho ", customer, ""))};
  // The items come from inside debtGoods, while mapProducts and customer are still read from the
  // top of the payload. Both the type and stock_rises are the reverse of the repayment, so a
  // returned item of 3 that raised the stock now lowers it by 3.
  return write_recall_items(
      conn, payload,
      RecallWalk{field_or_null(field_or_null(payload, "debtGoods"), "recallItems"),
                 contact_repaid ? kGoodsOut : kGoodsIn, kActionDebtGoodsRepayCancelled, !contact_repaid},
      std::move(header));
}

std::span<const std::pair<std::string_view, GoodsDebtStep>> goods_debt_steps() {
  // The table is static, so the span returned below stays valid after the call.
  static constexpr std::pair<std::string_view, GoodsDebtStep> kSteps[] = {
      {kCreateDebtGoods, write_goods_debt_create_movement},
      {kDeleteDebtGoods, write_debt_goods_delete_movement},
      {kPayDebtGoodsMultiRecall, write_multi_recall_movement},
      {kCancelPayDebtGoodsData, write_debt_goods_pay_cancel_movement},
      {kCancelPayDebtGoodsMultiRecallData, write_multi_recall_cancel_movement}};
  return kSteps;
}

Status apply_goods_debt_cancellations(DbConn& conn, const Json& payload) {
  using Step = Status (*)(DbConn&, const Json&);
  // Repayments are cancelled before debts are deleted, and the loop keeps the order of this array.
  // Each element of a list is a whole payload for its writer, in the form that writer reads when
  // called on its own.
  const std::pair<const char*, Step> lists[] = {{"canceledDebtGoodsPays", write_debt_goods_pay_cancel_movement},
                                                {"canceledDebtGoodsMultiRecalls", write_multi_recall_cancel_movement},
                                                {"deletedDebtGoods", write_debt_goods_delete_movement}};
  for (const auto& [key, step] : lists) {
    for (const Json& element : array_field_or_empty(payload, key)) {
      // The first failure ends the run and is returned as it is; the elements and lists after it
      // are not processed.
      if (auto r = step(conn, element); !r) return r;
    }
  }
  return {};
}

}  // namespace mirel
