/*
 * Removes one goods-debt entry at a user's request, either a debt or a hand-back. Both handlers
 * load the live entry through the same loader, finish their business refusals while the row still
 * exists, and then delete it. The event payload and the balance recompute work from the copy
 * loaded at the start, since the row is gone by then. Stock itself is not written here: the
 * handlers only check that it can give the goods back and leave the movement to the event
 * listeners.
 */
#include "modules/money/debt_goods_removal.hpp"

#include "http/field_rules.hpp"
#include "modules/events/money.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/money/debt_goods_products.hpp"
#include "modules/money/debt_goods_steps.hpp"
#include "modules/money/money_util.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr FieldRule kGoodsEntryIdRules[] = {{"debtGoodsId", FieldKind::NonEmptyText, true, false}};

// The shop's live entry of the id that is a hand-back (`hand_back`) or a
// debt (otherwise): NOT_EXIST_DEBT for none or the other kind,
// NO_ACTION_PAYBOOK_DIE for one no longer live.
Result<Json> load_live_goods_entry(DbConn& conn, const Session& session, const Json& body, bool hand_back) {
  // The kind is compared before the live state, so a dead entry of the other kind gives
  // NOT_EXIST_DEBT and not NO_ACTION_PAYBOOK_DIE. For example, a type 22 entry sent to the delete
  // route fails at the kind check, whatever its aliveStatus.
  auto loaded = load_debt_goods_entry(conn, text_member(body, "debtGoodsId"), session.shopId);
  if (!loaded) return fail(loaded.error());
  if (!*loaded || is_pay_book_payment(**loaded) != hand_back) return fail_code("NOT_EXIST_DEBT");
  if (!truthy_field(**loaded, "aliveStatus")) return fail_code("NO_ACTION_PAYBOOK_DIE");
  return std::move(**loaded);
}

// The entry's active product, or null.
Result<Json> entry_product_or_null(DbConn& conn, const Json& entry) {
  // A missing product is no error: only a failed lookup is passed on, and the event then carries
  // product as null.
  auto product = find_active_product_by_id(conn, field_or_null(entry, "productId"));
  if (!product) return fail(product.error());
  return *product ? std::move(**product) : Json();
}

// PRODUCT_OUT_OF_STOCK when taking the entry's amount out of the product's
// stock would go below zero (only for a product that keeps stock).
Status check_stock_holds_amount(const Json& entry, const Json& product) {
  if (!truthy_field(product, "enableInventory")) return {};
  // The comparison is strict, so taking out exactly what is left passes: amount 5 against stock 5
  // leaves 0, while 6 against 5 is refused.
  if (number_field(entry, "amount") > number_field(product, "noInventory")) return fail_code("PRODUCT_OUT_OF_STOCK");
  return {};
}

}  // namespace

Result<Json> check_debt_goods_id_body(const Json& body) { return pick_checked_fields(body, kGoodsEntryIdRules); }

Result<Json> delete_debt_goods_entry(DbConn& conn, const Session& session, const Json& body,
                                     std::span<const EventListener> listeners) {
  auto entry = load_live_goods_entry(conn, session, body, false);
  if (!entry) return fail(entry.error());
  if (has_array_items(member_of(*entry, "historyPay"))) return fail_code("CAN_NOT_DELETE_PAYBOOK_HAS_HISTORY");
  auto product = entry_product_or_null(conn, *entry);
  if (!product) return fail(product.error());
  // A debt of the shop taken into the stock leaves it again.
  if (truthy_field(*entry, "accessToWareHouse") && integer_field(*entry, "type") == kShopOwesGoods)
    if (auto st = check_stock_holds_amount(*entry, *product); !st) return fail(st.error());

  // From here on the row is gone, so a failure of the contact lookup below returns with the delete
  // already done and counts on the caller's rollback.
  if (auto st = delete_debt_goods_row(conn, *entry); !st) return fail(st.error());
  auto customer = contact_row_or_null(conn, field_or_null(*entry, "contactId"), session.shopId, false);
  if (!customer) return fail(customer.error());
  process_debt_goods_amount(conn, *entry);
  emit_event_with(listeners, conn, session, kDeleteDebtGoods,
                  deleted_debt_goods_payload(*entry, std::move(*product), Json(session.ownerId)));
  return Json{{"customer", std::move(*customer)}};
}

Result<Json> cancel_debt_goods_hand_back(DbConn& conn, const Session& session, const Json& body,
                                         std::span<const EventListener> listeners) {
  auto entry = load_live_goods_entry(conn, session, body, true);
  if (!entry) return fail(entry.error());
  auto contact = find_active_contact(conn, field_or_null(*entry, "contactId"), session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  auto product = entry_product_or_null(conn, *entry);
  if (!product) return fail(product.error());

  // Undoing a hand-back by the contact takes its goods out of the stock again.
  const bool from_contact = integer_field(*entry, "type") == kContactReturnsGoods;
  // Whether the entry lists items decides both how the stock is checked and which event is raised,
  // so the two tests on items must agree.
  const Json& items = array_field_or_empty(*entry, "recallItems");
  Json map_products = Json::object();
  if (!items.empty()) {
    // from_contact is passed as the stock check switch: cancelling a hand-back by the shop only
    // loads the products for the event.
    auto products = recall_item_products(conn, items, session.shopId, from_contact);
    if (!products) return fail(products.error());
    map_products = std::move(*products);
  } else if (from_contact && !product->is_null()) {
    if (auto st = check_stock_holds_amount(*entry, *product); !st) return fail(st.error());
  }

  if (auto st = delete_debt_goods_row(conn, *entry); !st) return fail(st.error());
  // The event gets the contact attached to the loaded entry; the active contact looked up above
  // serves only as a precondition.
  const Json& customer = field_or_null(*entry, "Contact");
  const Json employee(session.ownerId);
  if (!items.empty()) {
    emit_event_with(listeners, conn, session, kCancelPayDebtGoodsMultiRecallData,
                    canceled_multi_recall_payload(*entry, customer, session.shopId, employee, std::move(map_products)));
  } else {
    emit_event_with(listeners, conn, session, kCancelPayDebtGoodsData,
                    canceled_pay_payload(*entry, customer, session.shopId, employee, std::move(*product)));
  }
  process_debt_goods_amount(conn, *entry);
  return Json::object();
}

}  // namespace mirel
