/*
 * Derives a rental's totals from the payment lists in its extraInfo, and builds new payment
 * entries and the answers that show the result. A rebuild reads both payment lists, normalises
 * their entries, sums them along with the cashbacks, and writes lists and totals into a copy of
 * extraInfo. The change object and the rendered answer are both filled from that one summary, so
 * they agree with each other. A caller has to change the list in the order first and rebuild
 * afterwards, since a total changed on its own is overwritten.
 */
#include "modules/rent_order/pay_summary.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The total kept before the lists existed: an amount above 0 (true reads 1).
double legacy_pay_total(const Json* value) {
  const double amount = read_number_or_zero(value);
  // Zero is the caller's signal for "no payment"; a negative or NaN amount ends up there too.
  return amount > 0 ? amount : 0;
}

std::optional<Json> normalize_rent_payment(const Json& entry, const Json& default_money, const Json& default_time,
                                           const Json& order) {
  Json out = entry.is_object() ? entry : Json::object();
  // An entry stored without an id gets a different UUID on each rebuild until a rebuilt list is
  // saved.
  out["paymentId"] = pick_truthy_or(member_of(entry, "paymentId"), Json(generate_uuid()));
  out["moneyPay"] = make_json_number(read_number_or_zero(member_of(entry, "moneyPay")));
  out["typeOfMoneyId"] = pick_truthy_or(member_of(entry, "typeOfMoneyId"), default_money);
  out["time"] = pick_truthy_or(member_of(entry, "time"), default_time);
  out["employeeId"] = pick_truthy_or(member_of(entry, "employeeId"), field_or_null(order, "employeeId"));
  // The negated comparison also drops a NaN amount, which a test for <= 0 would let through.
  if (!(number_field(out, "moneyPay") > 0)) return std::nullopt;
  return out;
}

std::vector<Json> read_rent_pay_list(const Json& order, RentPayList which, const Json& default_time) {
  const std::string_view list_key = rent_pay_list_key(which);
  // This key is used twice: for the old total in extraInfo, and for the money type of that total
  // in mapTypeOfMoney.
  const std::string_view legacy_key = which == RentPayList::Deposit ? "moneyCreate" : "moneyPickup";
  const Json& extra = field_or_null(order, "extraInfo");
  const Json money = pick_truthy_or(member_of(field_or_null(extra, "mapTypeOfMoney"), legacy_key),
                                    field_or_null(order, "typeOfMoneyId"));
  const Json time = pick_truthy_or(&default_time, field_or_null(order, "time"));
  std::vector<Json> out;
  // An array wins even when it is empty or all its entries are dropped. Falling through to the
  // totals would bring a deleted payment back as a legacy entry.
  if (const Json* list = member_of(extra, list_key); list != nullptr && list->is_array()) {
    for (const Json& entry : *list)
      if (auto payment = normalize_rent_payment(entry, money, time, order)) out.push_back(std::move(*payment));
    return out;
  }
  double amount = legacy_pay_total(member_of(extra, legacy_key));
  // With moneyCreate 0 and depositHoldDate 200 the deposit is 200. When both are set only
  // moneyCreate counts, so the same deposit is not taken twice.
  if (amount == 0 && which == RentPayList::Deposit) amount = legacy_pay_total(member_of(extra, "depositHoldDate"));
  if (amount == 0) return out;
  Json entry = Json::object();
  // Built from the list key and not random, so repeated reads give the same id (pickupPays-legacy)
  // and a caller can still find the payment by it.
  entry["paymentId"] = std::string(list_key) + "-legacy";
  entry["moneyPay"] = make_json_number(amount);
  entry["typeOfMoneyId"] = money;
  entry["time"] = time;
  entry["employeeId"] = clone_field_value(order, "employeeId");
  out.push_back(std::move(entry));
  return out;
}

double sum_money_pay(const Json& list) {
  double total = 0;
  // Anything but an array sums to 0, so an order without cashbacks needs no special case.
  if (list.is_array())
    for (const Json& entry : list) total += number_field(entry, "moneyPay");
  return total;
}

// Keeps the order of first appearance: sources A, B from the deposits followed by B, C from the
// pickups give A, B, C.
void add_sources(Json& ids, const Json& list) {
  if (!list.is_array()) return;
  for (const Json& entry : list) {
    const Json* source = truthy_member_of(entry, "typeOfMoneyId");
    if (source != nullptr && std::find(ids.begin(), ids.end(), *source) == ids.end()) ids.push_back(*source);
  }
}

}  // namespace

std::string_view rent_pay_list_key(RentPayList list) {
  return list == RentPayList::Deposit ? "depositHoldDatePays" : "pickupPays";
}

Json pick_truthy_or(const Json* value, const Json& fallback) { return is_json_truthy(value) ? *value : fallback; }

const Json* renting_status_time(const Json& order) { return member_of(field_or_null(order, "trackingTime"), "4"); }

RentPaySummary rebuild_rent_pay_summary(const Json& order) {
  RentPaySummary s;
  // The copies keep the keys of extraInfo and mapTypeOfMoney that the rebuild does not write
  // itself.
  Json extra = clone_object_or_empty(member_of(order, "extraInfo"));
  Json money_map = clone_object_or_empty(member_of(extra, "mapTypeOfMoney"));
  s.depositHoldDatePays = read_rent_pay_list(order, RentPayList::Deposit, field_or_null(order, "time"));
  const Json pickup_time = pick_truthy_or(renting_status_time(order), field_or_null(order, "changeStatusTime"));
  s.pickupPays = read_rent_pay_list(order, RentPayList::Pickup, pickup_time);
  const Json deposits(s.depositHoldDatePays);
  const Json pickups(s.pickupPays);
  // Has to be read before extra is written below, because adding keys to extra could move the
  // array this name refers to.
  const Json& cashbacks = field_or_null(extra, "arrayCashback");
  s.depositTotal = sum_money_pay(deposits);
  s.pickupTotal = sum_money_pay(pickups);
  const double cashback_total = sum_money_pay(cashbacks);
  // "Last" means the position in the list; the times are not compared. With an empty list, or a
  // last entry without a source, the earlier mapping stays.
  if (const Json* last = s.depositHoldDatePays.empty() ? nullptr : &s.depositHoldDatePays.back();
      last != nullptr && truthy_field(*last, "typeOfMoneyId"))
    money_map["moneyCreate"] = field_or_null(*last, "typeOfMoneyId");
  if (const Json* last = s.pickupPays.empty() ? nullptr : &s.pickupPays.back();
      last != nullptr && truthy_field(*last, "typeOfMoneyId"))
    money_map["moneyPickup"] = field_or_null(*last, "typeOfMoneyId");
  add_sources(s.typeOfMoneyIds, deposits);
  add_sources(s.typeOfMoneyIds, pickups);
  add_sources(s.typeOfMoneyIds, cashbacks);
  const double net = number_field(order, "netAmount");
  // With netAmount 500, deposits 300, pickups 400 and cashbacks 50, paid is 700, depositWarrant
  // 200, moneyPay 500 and moneyFromCustomer 650. Cashbacks lower only moneyFromCustomer.
  const double paid = s.depositTotal + s.pickupTotal;
  extra["depositHoldDatePays"] = deposits;
  extra["pickupPays"] = pickups;
  extra["depositHoldDate"] = make_json_number(s.depositTotal);
  extra["moneyCreate"] = make_json_number(s.depositTotal);
  extra["moneyPickup"] = make_json_number(s.pickupTotal);
  extra["cashback"] = make_json_number(cashback_total);
  extra["depositWarrant"] = make_json_number(std::max(paid - net, 0.0));
  extra["mapTypeOfMoney"] = std::move(money_map);
  s.extraInfo = std::move(extra);
  s.moneyFromCustomer = paid - cashback_total;
  s.moneyPay = std::min(net, std::max(paid, 0.0));
  return s;
}

void write_rent_pay_summary_fields(Json& target, const RentPaySummary& summary) {
  target["extraInfo"] = summary.extraInfo;
  target["moneyPay"] = make_json_number(summary.moneyPay);
  target["moneyFromCustomer"] = make_json_number(summary.moneyFromCustomer);
  target["typeOfMoneyIds"] = summary.typeOfMoneyIds;
}

std::pair<RentPaySummary, Json> rebuild_rent_pay_changes(const Json& order) {
  RentPaySummary summary = rebuild_rent_pay_summary(order);
  Json changes = Json::object();
  write_rent_pay_summary_fields(changes, summary);
  // The changes hold their own copies by now, so moving the summary out does not empty them.
  return {std::move(summary), std::move(changes)};
}

Json render_rent_pay_result(const RentPaySummary& summary, const Json* payment) {
  Json out = Json::object();
  out["extraInfo"] = summary.extraInfo;
  out["moneyFromCustomer"] = make_json_number(summary.moneyFromCustomer);
  out["moneyPay"] = make_json_number(summary.moneyPay);
  out["typeOfMoneyIds"] = summary.typeOfMoneyIds;
  if (payment != nullptr) out["payment"] = *payment;
  return out;
}

Json make_rent_payment_entry(const Json& money_pay, const Json& type_of_money_id, const Json* time,
                             const Json& employee_id) {
  Json when = Json(format_now_iso());
  if (is_json_truthy(time)) {
    auto normal = normalize_time_value(*time);
    // A null time does not survive a rebuild: normalize_rent_payment replaces it with the list's
    // default time.
    when = normal ? Json(*normal) : Json();
  }
  Json entry = Json::object();
  entry["paymentId"] = generate_uuid();
  // The amount is not checked here. An entry of 0 or less is still built, and drops out when its
  // list is next normalised.
  entry["moneyPay"] = make_json_number(read_number_or_zero(&money_pay));
  entry["typeOfMoneyId"] = type_of_money_id;
  entry["time"] = std::move(when);
  entry["employeeId"] = employee_id;
  return entry;
}

}  // namespace mirel
