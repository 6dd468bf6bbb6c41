#include "modules/contact/visit_stats.hpp"

#include "modules/contact/record.hpp"
#include "modules/contact/last_order.hpp"
#include "modules/contact/sale_counters.hpp"
#include "modules/contact/shipping_address.hpp"
#include "modules/events/sell_order.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

double net_amount(const Json& order) { return number_field(order, "netAmount"); }

double money_from_recall(const Json& order) {
  return number_field(field_or_null(order, "extraInfo"), "moneyFromRecall");
}

std::int64_t order_status(const Json& order) { return integer_field(order, "statusOfOrder"); }

// Counters, then the other columns; an empty map writes nothing.
Status write_visit_changes(DbConn& conn, std::string_view contact_id, const ContactCounterChanges& counters,
                           const Json& changes) {
  if (auto added = increment_contact_counters(conn, contact_id, counters); !added) return added;
  if (auto written = update_contact_by_id(conn, contact_id, changes); !written) return fail(written.error());
  return {};
}

// A completed order counted for its customer: the visit and what it spent.
Status count_completion(DbConn& conn, std::string_view contact_id, ContactCounterChanges counters, const Json& order,
                        const Json* contact, const Json* time) {
  counters.insert(counters.end(), {{"numberOfVisit", 1}, {"noReceivedOrder", 1}, {"spendMoney", net_amount(order)}});
  Json changes = {{"hasTransaction", true}};
  set_last_visited_if_later(changes, contact, time);
  return write_visit_changes(conn, contact_id, counters, changes);
}

// A completed order taken from its customer (cancelled, or moved by an
// edit): the visit out, and its spending less what was recalled.
Status uncount_completion(DbConn& conn, std::string_view contact_id, ContactCounterChanges counters, const Json& order,
                          const Json* contact) {
  counters.insert(counters.begin(), {{"numberOfVisit", -1}, {"noReceivedOrder", -1}});
  counters.emplace_back("spendMoney", money_from_recall(order) - net_amount(order));
  Json changes = Json::object();
  if (contact && number_field(*contact, "numberOfVisit") == 1) changes["hasTransaction"] = false;
  return write_visit_changes(conn, contact_id, counters, changes);
}

// The counter of an open status (1, 2, 4), or none.
const char* open_status_counter(std::int64_t status) {
  switch (status) {
    case kOrderWaiting:
      return "noWaitingOrder";
    case kOrderConfirmed:
      return "noPreOrder";
    case kOrderDelivering:
      return "noDeliveringOrder";
    default:
      return nullptr;
  }
}

}  // namespace

Status increment_contact_counters(DbConn& conn, std::string_view contact_id, const ContactCounterChanges& changes) {
  auto changed =
      increment_columns(conn, kContactsTable, changes, {StoreFilter::Eq("contactId", std::string(contact_id))});
  if (!changed) return fail(changed.error());
  return {};
}

void set_last_visited_if_later(Json& changes, const Json* contact, const Json* time) {
  if (!time) return;
  std::optional<std::string> next = normalize_time_value(*time);
  if (!next) return;
  if (contact) {
    const Json* stored = member_of(*contact, "lastVisited");
    std::optional<std::string> last = stored ? normalize_time_value(*stored) : std::nullopt;
    if (last && *next <= *last) return;
  }
  changes["lastVisited"] = *next;
}

Status update_visit_stats_on_status_change(DbConn& conn, std::int64_t old_status, std::int64_t new_status,
                                           const Json& order, std::string_view contact_id, const Json* contact,
                                           const Json* time) {
  const auto pair = [&](std::int64_t from, std::int64_t to) { return old_status == from && new_status == to; };
  ContactCounterChanges counters;
  if (pair(kOrderWaiting, kOrderConfirmed))
    counters = {{"noWaitingOrder", -1}, {"noPreOrder", 1}};
  else if (pair(kOrderWaiting, kOrderRejected))
    counters = {{"noWaitingOrder", -1}};
  else if (pair(kOrderConfirmed, kOrderDelivering))
    counters = {{"noDeliveringOrder", 1}, {"noPreOrder", -1}};
  else if (pair(kOrderConfirmed, kOrderCancelled))
    counters = {{"noPreOrder", -1}, {"noCanceledOrder", 1}};
  else if (pair(kOrderDelivering, kOrderCompleted))
    return count_completion(conn, contact_id, {{"noDeliveringOrder", -1}}, order, contact, time);
  else if (pair(kOrderDelivering, kOrderCancelled))
    counters = {{"noDeliveringOrder", -1}, {"noCanceledOrder", 1}};
  else if (pair(kOrderCompleted, kOrderCancelled))
    return uncount_completion(conn, contact_id, {{"noCanceledOrder", 1}}, order, contact);
  else
    return {};
  return increment_contact_counters(conn, contact_id, counters);
}

Status move_booking_count(DbConn& conn, std::string_view from_contact, std::string_view to_contact) {
  for (const auto& [id, step] : {std::pair{from_contact, -1.0}, std::pair{to_contact, 1.0}}) {
    if (auto moved = increment_contact_counters(conn, id, {{"noPreOrder", step}}); !moved) return moved;
  }
  return {};
}

Status count_completed_sale(DbConn& conn, std::string_view contact_id, const Json& order, const Json* contact,
                            const Json* time) {
  return count_completion(conn, contact_id, {}, order, contact, time);
}

Status write_last_order_info(DbConn& conn, std::string_view contact_id, const Json& order, const Json& map_products) {
  auto info = build_last_order_info(conn, order, &map_products);
  if (!info) return fail(info.error());
  auto written = update_contact_by_id(conn, contact_id, Json{{"lastOrderInfo", std::move(*info)}});
  if (!written) return fail(written.error());
  return {};
}

Status add_new_order_visit_stats(DbConn& conn, const Json& order, std::string_view contact_id, const Json& contact,
                                 const Json* time) {
  const std::int64_t status = order_status(order);
  Status counted;
  if (status == kOrderCompleted)
    counted = count_completed_sale(conn, contact_id, order, &contact, time);
  else if (const char* counter = open_status_counter(status))
    counted = increment_contact_counters(conn, contact_id, {{counter, 1}});
  if (!counted) return counted;
  return remember_shipping_address(conn, order, contact_id, contact);
}

Status remove_order_visit_stats(DbConn& conn, const Json& order, std::string_view contact_id, const Json* contact) {
  const std::int64_t status = order_status(order);
  if (status == kOrderCompleted) return uncount_completion(conn, contact_id, {}, order, contact);
  if (const char* counter = open_status_counter(status))
    return increment_contact_counters(conn, contact_id, {{counter, -1}});
  return {};
}

}  // namespace mirel
