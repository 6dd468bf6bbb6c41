/*
 * Reads the shop's promotions, reminders and birthday offers, singly or merged into one tagged
 * list, and records which contact was sent which discount. The lists share one query helper that
 * filters by the session's shop. For a sent message the body check must run first: the pair it
 * returns is both the lookup key and the row to insert.
 */
#include "modules/shop_settings/discount_lists.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/field_rules.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::string_view kDiscountKinds[] = {"PROMOTION", "REMINDER", "BIRTHDAY"};
constexpr FieldRule kSentMessageRules[] = {
    {"discountId", FieldKind::Text, true, false},
    {"contactId", FieldKind::Text, true, false},
    {.name = "discountType", .kind = FieldKind::TextOneOf, .allowed_texts = kDiscountKinds},
};

// Every row of the table of the shop; oldest createdAt first (empty ones
// last) when `by_creation`, else in the store's order.
Result<std::vector<Json>> list_shop_rows(DbConn& conn, std::string_view table, const Session& session,
                                         bool by_creation) {
  StoreQuery query{.filters = {StoreFilter::Eq("shopId", session.shopId)}};
  // The false asks for ascending order, which puts the oldest row first.
  if (by_creation) query.order = {{"createdAt", false}};
  return select_rows(conn, table, std::move(query));
}

// Appends the rows to the list, each with its discount kind as "type".
void add_tagged_rows(Json& list, std::vector<Json>&& rows, std::string_view kind) {
  for (Json& row : rows) {
    // Assignment, so a column already named "type" would be overwritten. It must precede the move
    // on the next line.
    row["type"] = std::string(kind);
    list.push_back(std::move(row));
  }
}

// Shared by the lookup and the update so that both address the same row. at() throws on a missing
// key, so the pair has to come from check_sent_message_body.
std::vector<StoreFilter> tracker_filters(const Json& pair) {
  return {StoreFilter::Eq("discountId", pair.at("discountId")), StoreFilter::Eq("contactId", pair.at("contactId"))};
}

}  // namespace

Result<Json> list_reminders(DbConn& conn, const Session& session) {
  auto rows = list_shop_rows(conn, "Reminders", session, true);
  if (!rows) return fail(rows.error());
  return Json{{"reminders", std::move(*rows)}};
}

Result<Json> list_promotions(DbConn& conn, const Session& session) {
  auto rows = list_shop_rows(conn, "Promotions", session, false);
  if (!rows) return fail(rows.error());
  return Json{{"promotions", std::move(*rows)}};
}

Result<Json> list_discounts(DbConn& conn, const Session& session) {
  struct Programme {
    std::string_view table;
    bool by_creation;
    std::string_view kind;
  };
  // The order here is the order of the merged answer, and each flag matches what the single-list
  // calls use.
  constexpr Programme kProgrammes[] = {
      {"Promotions", false, "PROMOTION"}, {"Reminders", true, "REMINDER"}, {"Birthdays", false, "BIRTHDAY"}};
  Json discounts = Json::array();
  for (const Programme& programme : kProgrammes) {
    auto rows = list_shop_rows(conn, programme.table, session, programme.by_creation);
    // One failed table fails the whole answer; the rows gathered so far are dropped.
    if (!rows) return fail(rows.error());
    add_tagged_rows(discounts, std::move(*rows), programme.kind);
  }
  return Json{{"discounts", std::move(discounts)}};
}

Result<Json> check_sent_message_body(Json& body) {
  auto checked = check_fields(body, kSentMessageRules);
  if (!checked) return fail(checked.error());
  // discountType has been checked but is left out here, so the pair holds just the two columns
  // that record_sent_message inserts.
  return pick_json_fields(body, {"discountId", "contactId"});
}

// Looks up first and inserts only when nothing is found, so it relies on the caller's lock and
// transaction to keep a second row for the pair from appearing in between.
Result<Json> record_sent_message(DbConn& conn, const Session&, const Json& pair) {
  auto found = select_first_row(conn, "DiscountMessageTrackers", tracker_filters(pair));
  if (!found) return fail(found.error());
  if (!*found) {
    auto row = insert_row(conn, "DiscountMessageTrackers", pair);
    if (!row) return fail(row.error());
    return Json{{"result", Json::array({std::move(*row), true})}};
  }
  // The change object is empty on purpose: the update is made only for its effect on updatedAt.
  auto touched = update_rows(conn, "DiscountMessageTrackers", Json::object(), tracker_filters(pair));
  if (!touched) return fail(touched.error());
  // This row was read before the update, so it still carries the earlier updatedAt.
  return Json{{"result", Json::array({std::move(**found), false})}};
}

}  // namespace mirel
