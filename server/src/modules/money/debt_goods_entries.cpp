/*
 * Checks and carries out goods debts entered by hand and later edits of their notes. The rule
 * tables decide which body fields get through, and the operations expect a body that has passed
 * them. Creating makes all its refusals before the insert, then raises the event and recomputes
 * the balances. Updating writes the row first and recomputes from the stored entry overlaid with
 * the changes.
 */
#include "modules/money/debt_goods_entries.hpp"

#include "modules/money/book_kinds.hpp"
#include "http/field_rules.hpp"
#include "modules/events/money.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/money/debt_goods_products.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/money_util.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using K = FieldKind;
constexpr double kGoodsDebtTypes[] = {2, 1};

// The amount rule lets 0 pass; check_create_debt_goods_body refuses it afterwards, so that it gets
// its own error code.
constexpr FieldRule kGoodsCreateRules[] = {
    {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},
    {"amount", K::NonNegativeNumber, true, false},
    {"contactId", K::NonEmptyText, true, false},
    {"productId", K::NonEmptyText, true, false},
    {"accessToWareHouse", K::BoolLike, true, false},
    {"time", K::NotFutureTime, true, false},
    {.name = "type", .kind = K::NumberOneOf, .required = true, .allowed = kGoodsDebtTypes},
};
// Holds no amount, type, time, contact or product. update_debt_goods_entry writes the checked body
// straight to the row, so a field added here becomes editable at once.
constexpr FieldRule kGoodsUpdateRules[] = {
    {"debtGoodsId", K::NonEmptyText, true, false},
    {"note", K::Text, false, true},
    {"noteImages", K::TextList, false, false},
};

// Goods lent out of the stock (type 2 through the warehouse) may not exceed
// it; an amount equal to the stock passes.
Status check_lent_stock(const Json& body, const Json& product) {
  // The checked body keeps values as they were sent, so the flag can be a boolean or the text
  // "true", and both are compared.
  const Json& access = field_or_null(body, "accessToWareHouse");
  const bool through_stock = access == Json(true) || access == Json("true");
  if (!through_stock || number_field(body, "type") != kContactOwesGoods) return {};
  // With 5 in stock, lending 5 passes and 6 is refused.
  if (number_field(body, "amount") > number_field(product, "noInventory")) return fail_code("PRODUCT_OUT_OF_STOCK");
  return {};
}

}  // namespace

Result<Json> check_create_debt_goods_body(const Json& body) {
  auto checked = pick_checked_fields(body, kGoodsCreateRules);
  if (!checked) return checked;
  auto amount = read_rule_number((*checked)["amount"]);
  if (!amount || *amount <= 0) return fail_code("AMOUNT_INVALID");
  return checked;
}

Result<Json> check_update_debt_goods_body(const Json& body) { return pick_checked_fields(body, kGoodsUpdateRules); }

Result<Json> create_debt_goods_entry(DbConn& conn, const Session& session, const Json& body,
                                     std::span<const EventListener> listeners) {
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const Json& contact_id = field_or_null(body, "contactId");
  auto contact = find_active_contact(conn, contact_id, session.shopId);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_code("NOT_EXIST_MEMBER");
  auto product = find_active_product_by_id(conn, field_or_null(body, "productId"));
  if (!product) return fail(product.error());
  if (!*product) return fail_code("NOT_EXIST_PRODUCT");
  if (auto st = check_lent_stock(body, **product); !st) return fail(st.error());

  auto stored = write_debt_goods(conn, body, **contact, session.shopId, session.ownerId);
  if (!stored) return fail(stored.error());
  Json payload = Json::object();
  // Copied, not moved, because the recomputation and the reply still need the stored row. The
  // shop, contact and product are moved into the payload and must not be read after this block.
  payload["debtGoods"] = *stored;
  payload["shop"] = std::move(*shop);
  payload["customer"] = std::move(**contact);
  payload["employeeId"] = session.ownerId;
  payload["product"] = std::move(**product);
  emit_event_with(listeners, conn, session, kCreateDebtGoods, payload);

  // Read again because the earlier contact row was moved into the payload; contact_id still holds,
  // as it refers to the body.
  auto customer = contact_row_or_null(conn, contact_id, session.shopId, true);
  if (!customer) return fail(customer.error());
  // Must come before the stored row is moved into the reply. A failure here is only logged, so the
  // create still succeeds.
  process_debt_goods_amount(conn, *stored);
  Json reply = Json::object();
  reply["debtGoods"] = std::move(*stored);
  reply["customer"] = std::move(*customer);
  return reply;
}

Result<Json> update_debt_goods_entry(DbConn& conn, const Session& session, const Json& body) {
  auto loaded = load_debt_goods_entry(conn, text_member(body, "debtGoodsId"), session.shopId);
  if (!loaded) return fail(loaded.error());
  // A hand-back is answered exactly like a missing entry, so its note cannot be changed here.
  if (!*loaded || is_pay_book_payment(**loaded)) return fail_code("NOT_EXIST_DEBT");
  const Json& entry = **loaded;

  Json changes = body;
  const Json& note = field_or_null(body, "note");
  // A note left out of the body reads as null and so also keeps the old words.
  const bool new_words = note.is_string() && !note.get_ref<const std::string&>().empty();
  changes["textSearch"] =
      search_text_of_values({field_or_null(entry, "contactName"), field_or_null(entry, "contactPhone"),
                             new_words ? note : field_or_null(entry, "note"), field_or_null(entry, "amount")});
  auto updated = update_rows(conn, "DebtGoods", changes, {StoreFilter::Eq("debtGoodsId", field_or_null(body, "debtGoodsId"))});
  if (!updated) return fail(updated.error());
  auto customer = contact_row_or_null(conn, field_or_null(entry, "contactId"), session.shopId, false);
  if (!customer) return fail(customer.error());

  // The recomputation needs the entry's shop, contact, product, time and createdAt, which the body
  // does not carry, so the anchor starts as the stored row with the changes laid over it.
  Json anchor = entry;
  for (const auto& [key, value] : changes.items()) anchor[key] = value;
  // Contact and shop are put back from the stored row, so the recomputed chain is the one the
  // entry belongs to, whatever the body held.
  anchor["contactId"] = field_or_null(entry, "contactId");
  anchor["shopId"] = field_or_null(entry, "shopId");
  process_debt_goods_amount(conn, anchor);
  return Json{{"customer", std::move(*customer)}};
}

}  // namespace mirel
