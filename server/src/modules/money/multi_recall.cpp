/*
 * Books one request in which a contact and the shop settle owed goods for several products at
 * once. The request is read into one RecallRequest, each product key is planned against its latest
 * goods balance, and only then are entries written: the covered part of a product first, its
 * excess in the opposite direction after it. Planning needs the contact name already in the shared
 * context, because the notes are composed there. The write steps need the shop, customer and
 * product rows that are loaded after planning. All entry times come from one base and one running
 * counter.
 */
#include "modules/money/multi_recall.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "http/field_rules.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/contact_lookup.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/money/debt_goods_products.hpp"
#include "modules/money/display_text.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/multi_recall_plan.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// 2 is goods coming back from the contact, 1 goods given back by the shop. A body without a type
// is read as 2.
constexpr double kRecallTypes[] = {2, 1};
// These rules only see the top level: multiRecallInfo is accepted here as any object, and its
// entries are checked separately in check_multi_recall_body.
constexpr FieldRule kMultiRecallRules[] = {
    {"contactId", FieldKind::NonEmptyText, true, false},
    {"employeeId", FieldKind::Text, false, true},
    {.name = "type", .kind = FieldKind::NumberOneOf, .allowed = kRecallTypes},
    {"note", FieldKind::Text, false, true},
    {"time", FieldKind::NotFutureTime, false, false},
    {"orderId", FieldKind::Text, false, true},
    {"multiRecallInfo", FieldKind::Object, false, false},
};

constexpr const char* kOffsetNotSettled = "Chỉ được thu hồi vỏ cho đơn cấn trừ đã hoàn thành và chưa hủy.";
constexpr const char* kOffsetOtherContact = "Thông tin thu hồi vỏ không khớp với khách hàng của đơn bán.";
constexpr const char* kNoGoodsDebt = "Khách hàng chưa có công nợ hàng hóa cho sản phẩm này";

// Every item an object, and its quantity, when it reads as a number, finite
// and within kMaxAmount (an unreadable text only drops the item later).
bool recall_items_well_formed(const Json& info) {
  const Json* items = member_of(info, "recallItems");
  if (!info.is_object() || !items || !items->is_array()) return false;
  for (const Json& item : *items) {
    if (!item.is_object()) return false;
    // A missing quantity passes just as an unreadable one does, since the plan keeps only items
    // with a readable quantity above 0.
    const Json* quantity = member_of(item, "itemQuantity");
    auto read = quantity ? number_if_readable(*quantity) : std::nullopt;
    if (read && !is_within_amount_bound(*read)) return false;
  }
  return true;
}

// What every step of one request reads.
struct RecallRequest {
  // The session and the listeners are borrowed, not owned, so a RecallRequest must not outlive the
  // call that built it. The shop, customer and context.contact_name start empty and are filled in
  // by process_multi_recall as its lookups succeed.
  const Session& session;
  std::span<const EventListener> listeners;
  Json contact_id;
  Json order_id;
  Json refer_from_name;  // the document kind, null without a document
  RecallPlanContext context;
  std::int64_t give_back_type = kContactReturnsGoods;
  Json shop;
  Json customer;
};

// A plan with the active product rows of its kept items by productId text.
struct PlannedRecall {
  ProductRecallPlan plan;
  Json products = Json::object();
};

// Turns the checked body into the values shared by every step and settles the defaults in one
// place. It touches no database, so the name, shop and customer are still unset in the result.
RecallRequest read_recall_request(const Session& session, const Json& body, std::span<const EventListener> listeners) {
  RecallRequest r{.session = session, .listeners = listeners};
  r.contact_id = field_or_null(body, "contactId");
  r.context.type = body.contains("type") ? read_integer_or_zero(field_or_null(body, "type")) : 2;
  const Json& time = field_or_null(body, "time");
  // A missing or unreadable time falls back to the current time. The base is fixed once here, so
  // that all entries of the request are offsets from the same instant.
  auto base_ms = is_value_truthy(time) ? time_value_to_millis(time) : std::nullopt;
  r.context.base_ms = base_ms ? *base_ms : get_now_millis();
  r.order_id = field_or_null(body, "orderId");
  r.context.has_document = is_value_truthy(r.order_id);
  // The document kind follows from the direction: type 2 refers to a sale, type 1 to an import
  // order. Without an order id the name stays null.
  if (r.context.has_document)
    r.refer_from_name = std::string(r.context.type == 2 ? kReferSellOrder : kReferImportOrder);
  r.give_back_type = r.context.type == 2 ? kContactReturnsGoods : kShopReturnsGoods;
  return r;
}

// A sale with a live counter debt offset takes recalls only once completed,
// offset not cancelled, for its own customer and from the customer (type 2).
Status check_offset_order(DbConn& conn, const RecallRequest& r) {
  // A recall without a document has no sale to check. An id that matches no sale of this shop
  // passes as well, which is what lets an import order's id through.
  if (!r.context.has_document) return {};
  auto sale = select_first_row(conn, "SellOrders",
                               {StoreFilter::Eq("orderId", r.order_id), StoreFilter::Eq("shopId", r.session.shopId)});
  if (!sale) return fail(sale.error());
  if (!*sale) return {};
  // Most of the guard hangs on this field: a sale without a posDebtOffset record takes recalls in
  // whatever state it is, and for either type.
  const Json& offset = field_or_null(field_or_null(**sale, "extraInfo"), "posDebtOffset");
  if (!is_value_truthy(offset)) return {};
  if (integer_field(**sale, "statusOfOrder") != kOrderCompleted || truthy_field(offset, "canceledAt"))
    return fail_invalid_data(kOffsetNotSettled);
  if (field_or_null(**sale, "contactId") != r.contact_id || r.context.type != 2)
    return fail_invalid_data(kOffsetOtherContact);
  return {};
}

// Looks the contact up across shops because the name is only needed for note texts. A missing
// contact is no error at this point; process_multi_recall refuses it later, when it looks for an
// active contact of the session's shop.
Result<std::string> recall_contact_name(DbConn& conn, const Json& contact_id) {
  auto contact = find_contact_by_id_any_shop(conn, contact_id);
  if (!contact) return fail(contact.error());
  return value_to_display_text(*contact ? field_or_null(**contact, "fullName") : Json());
}

// The debtAmount of the contact's live latest entry of the product.
Result<Json> latest_goods_balance(DbConn& conn, const RecallRequest& r, const std::string& product_id) {
  // The balance belongs to the product key of the request, not to the productId of the items
  // listed under it. No entry at all is a refusal, while an entry with a balance of 0 is accepted
  // and sends everything to the excess.
  auto latest = select_rows(
      conn, "DebtGoods",
      StoreQuery{.limit = 1,
                 .filters = {StoreFilter::Eq("shopId", r.session.shopId), StoreFilter::Eq("contactId", r.contact_id),
                             StoreFilter::Eq("productId", product_id), StoreFilter::Eq("aliveStatus", kAlive),
                             StoreFilter::Eq("isLatest", true)},
                 .order = {{"time", true}},
                 .columns = std::vector<FieldName>{"debtAmount"}});
  if (!latest) return fail(latest.error());
  if (latest->empty()) return fail_invalid_data(kNoGoodsDebt);
  return field_or_null(latest->front(), "debtAmount");
}

// Plans in the key order of the request and stops at the first product without a balance. Nothing
// is written here, so a refusal leaves the books untouched.
Result<std::vector<PlannedRecall>> plan_recalls(DbConn& conn, const RecallRequest& r, const Json& info) {
  std::vector<PlannedRecall> plans;
  for (const auto& [product_id, entry] : info.items()) {
    auto balance = latest_goods_balance(conn, r, product_id);
    if (!balance) return fail(balance.error());
    // The number of plans made so far is this plan's position, counted from 0, and becomes its
    // millisecond offset: the third product is dated base + 2.
    plans.push_back({plan_product_recall(product_id, field_or_null(entry, "recallItems"), *balance,
                                         static_cast<std::int64_t>(plans.size()), r.context)});
  }
  return plans;
}

// The kept items' products; for type 1, every item against its product's stock.
Status map_plan_products(DbConn& conn, const RecallRequest& r, PlannedRecall& planned) {
  // Only kept items are looked up, so an item dropped for its quantity cannot cause a stock
  // refusal.
  for (const Json& item : planned.plan.kept) {
    auto product = find_active_product_by_id(conn, field_or_null(item, "productId"));
    if (!product) return fail(product.error());
    // A missing product becomes a null row and is not refused here. It matters only if some of
    // that item ends up in the excess, where write_excess_entries requires the product.
    const Json row = *product ? std::move(**product) : Json();
    // Goods leave the shop in type 1, so the item's whole requested quantity is compared, covered
    // and excess together. With a stock of 5, a quantity of 5 passes and 6 is refused.
    if (r.context.type == 1 && truthy_field(row, "enableInventory") &&
        number_field(item, "itemQuantity") > number_field(row, "noInventory")) {
      return fail_message("PRODUCT_OUT_OF_STOCK",
                          fmt::format("{} chỉ còn {} sản phẩm, không đủ số lượng hoàn trả!",
                                      value_to_display_text(field_or_null(row, "productName")),
                                      value_to_display_text(field_or_null(row, "noInventory"))));
    }
    // Keyed by the item's own productId, so replacement goods get their rows next to those of the
    // planned product.
    planned.products[text_member(item, "productId")] = row;
  }
  return {};
}

// The covered items as the entry keeps them: the columns of its recallItems
// rows, not whatever else the request's items carried.
Json stored_recall_items(const Json& covered) {
  Json rows = Json::array();
  for (const Json& item : covered)
    rows.push_back(
        pick_json_fields(item, {"itemQuantity", "productId", "productName", "unit", "ratioToBaseUnit", "unitBase"}));
  return rows;
}

// The hand-back entry of a plan that covers something, and its event.
Status write_give_back(DbConn& conn, const RecallRequest& r, const PlannedRecall& planned) {
  // The entry is booked on the planned product even when replacements make up part of it. With a
  // balance of 5 on A and a recall of 3 A and 4 B, this writes an amount of 5 on A with
  // recallItems 3 A and 2 B. The other 2 B go to write_excess_entries.
  const ProductRecallPlan& plan = planned.plan;
  const Json amount = make_json_number(plan.covered_total);
  Json entry = {{"type", r.give_back_type},
                {"time", plan.entry_time},
                {"shopId", r.session.shopId},
                {"contactId", r.contact_id},
                {"productId", plan.product_key},
                {"contactName", field_or_null(r.customer, "fullName")},
                {"contactPhone", field_or_null(r.customer, "phone")},
                {"employeeId", r.session.ownerId},
                {"amount", amount},
                {"note", plan.note}};
  // The search text uses the same name, phone, note and amount as the entry itself, so a change to
  // one of those fields has to be made in both places.
  entry["textSearch"] = search_text_of_values(
      {field_or_null(r.customer, "fullName"), field_or_null(r.customer, "phone"), Json(plan.note), amount});
  entry["referFromId"] = r.order_id;
  entry["referFromName"] = r.refer_from_name;
  entry["recallItems"] = stored_recall_items(plan.covered);
  auto stored = insert_row(conn, "DebtGoods", entry);
  if (!stored) return fail(stored.error());
  // Runs after the insert, because the recomputed balances have to take the new entry into
  // account.
  process_debt_goods_amount(conn, *stored);

  // The planned rows are copied into a wrapper object because attach_products_to_map_products
  // works on the mapProducts member in place, and the plan itself is const here.
  Json products = {{"mapProducts", planned.products}};
  if (auto st = attach_products_to_map_products(conn, products); !st) return st;
  // Listeners receive the covered items with all their request keys, unlike the stored entry,
  // which keeps only the picked columns.
  Json payload = {{"debtGoodsId", field_or_null(*stored, "debtGoodsId")},
                  {"mapProducts", std::move(products["mapProducts"])},
                  {"amount", amount},
                  {"time", plan.entry_time},
                  {"shop", r.shop},
                  {"employeeId", r.session.ownerId},
                  {"customer", r.customer},
                  {"type", r.give_back_type},
                  {"note", plan.note},
                  {"recallItems", plan.covered}};
  emit_event_with(r.listeners, conn, r.session, kPayDebtGoodsMultiRecall, payload);
  return {};
}

// One entry the other way per excess item, each with its event.
Status write_excess_entries(DbConn& conn, const RecallRequest& r, const ProductRecallPlan& plan,
                            std::int64_t& time_counter) {
  // The two forms take the same arguments in the same order, the contact name and then the item
  // text. Both must keep exactly two placeholders, since a format chosen at run time is not
  // checked during compilation.
  const char* note_form = r.context.type == 2 ? "Ghi nợ sản phẩm thay thế trả dư khi thu hồi từ {} ({})"
                                              : "Ghi nợ sản phẩm thay thế trả dư khi hoàn trả cho {} ({})";
  for (const Json& item : plan.excess) {
    // The product is read again here because each entry's event carries the full row. Unlike in
    // map_plan_products, a missing one ends the request.
    auto product = find_active_product_by_id(conn, field_or_null(item, "productId"));
    if (!product) return fail(product.error());
    if (!*product) return fail_code("NOT_EXIST_PRODUCT");
    // Each excess item is booked on its own productId, not on the planned product. The type is the
    // reverse of the recall: when the contact hands over too much, the shop owes the surplus, and
    // the other way round.
    Json entry = {
        {"contactId", r.contact_id},
        {"productId", field_or_null(item, "productId")},
        {"referFromId", r.order_id},
        {"referFromName", r.refer_from_name},
        {"note", fmt::format(fmt::runtime(note_form), r.context.contact_name, recall_items_text(Json::array({item})))},
        {"amount", field_or_null(item, "itemQuantity")},
        {"time", next_entry_time_text(r.context.base_ms, time_counter)},
        {"type", r.context.type == 2 ? kShopOwesGoods : kContactOwesGoods},
        {"accessToWareHouse", true}};
    auto stored = write_debt_goods(conn, std::move(entry), r.customer, r.session.shopId, r.session.ownerId);
    if (!stored) return fail(stored.error());
    // Must come before the payload is built, because the stored row is moved into it.
    process_debt_goods_amount(conn, *stored);
    Json payload = {{"debtGoods", std::move(*stored)},
                    {"shop", r.shop},
                    {"customer", r.customer},
                    {"employeeId", r.session.ownerId},
                    {"product", std::move(**product)}};
    emit_event_with(r.listeners, conn, r.session, kCreateDebtGoods, payload);
  }
  return {};
}

}  // namespace

Result<Json> check_multi_recall_body(const Json& body) {
  auto checked = pick_checked_fields(body, kMultiRecallRules);
  if (!checked) return checked;
  // The entries can be walked directly because the rules have already made sure that a present
  // value is an object. An absent one is accepted and leads to a request without plans.
  if (const Json* info = member_of(*checked, "multiRecallInfo"))
    for (const auto& [product_id, entry] : info->items())
      if (!recall_items_well_formed(entry)) return fail_validate();
  return checked;
}

Result<Json> process_multi_recall(DbConn& conn, const Session& session, const Json& body,
                                  std::span<const EventListener> listeners) {
  RecallRequest r = read_recall_request(session, body, listeners);
  const Json* given = member_of(body, "multiRecallInfo");
  // Without a usable map the request has no plans, yet the offset, shop and customer checks still
  // run and the closing event is still sent.
  const Json info = given && given->is_object() ? *given : Json::object();
  if (auto st = check_offset_order(conn, r); !st) return fail(st.error());
  auto name = recall_contact_name(conn, r.contact_id);
  if (!name) return fail(name.error());
  // Has to be set before plan_recalls, which writes the name into the notes.
  r.context.contact_name = std::move(*name);
  auto plans = plan_recalls(conn, r, info);
  if (!plans) return fail(plans.error());

  // The shop and customer are loaded after planning, which fixes which refusal the caller sees
  // first: a product without goods debt is reported before an unknown customer.
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  r.shop = std::move(*shop);
  auto customer = find_active_contact(conn, r.contact_id, session.shopId);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  r.customer = std::move(**customer);
  for (PlannedRecall& planned : *plans)
    if (auto st = map_plan_products(conn, r, planned); !st) return fail(st.error());

  // Offsets 0 to size - 1 belong to the plans, so the excess starts right behind them. With two
  // products, the first excess entry is dated base + 2. A plan that covers nothing still uses up
  // its offset.
  std::int64_t time_counter = static_cast<std::int64_t>(plans->size());
  for (const PlannedRecall& planned : *plans) {
    // Nothing is covered when the balance is 0 or the plan kept no items. A hand-back entry of
    // amount 0 would only clutter the books, so the plan goes straight to its excess.
    if (planned.plan.covered_total > 0)
      if (auto st = write_give_back(conn, r, planned); !st) return fail(st.error());
    if (auto st = write_excess_entries(conn, r, planned.plan, time_counter); !st) return fail(st.error());
  }
  // The closing event repeats the request's own map rather than the computed split, and it is sent
  // once, after all entries are stored.
  Json payload = {
      {"multiRecallInfo", info}, {"orderId", r.order_id}, {"shopId", session.shopId}, {"type", r.context.type}};
  emit_event_with(listeners, conn, session, kProcessMultiRecall, payload);
  return Json::object();
}

}  // namespace mirel
