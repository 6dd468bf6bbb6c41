#pragma once
// The money of a rental kept in its extraInfo: the deposit payments taken
// while the dates are held (depositHoldDatePays), the payments taken while
// the goods are out (pickupPays) and the money handed back (arrayCashback).
// Every total the rest of the system reads (moneyPay, moneyFromCustomer,
// typeOfMoneyIds and the summary keys of extraInfo) is derived here from
// those lists; a writer changes a list and stores what the rebuild gives,
// never a total on its own. Orders written before the lists existed hold
// only totals; a total is read as one "{list}-legacy" entry. Pure: no store,
// no failure.
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// The two payment lists of a rental.
enum class RentPayList { Deposit, Pickup };

// The extraInfo key of the list ("depositHoldDatePays" or "pickupPays").
std::string_view rent_pay_list_key(RentPayList list);

// A copy of the value when it is present and truthy, else the fallback.
Json pick_truthy_or(const Json* value, const Json& fallback);

// The time the rental went out: trackingTime["4"], or nullptr.
const Json* renting_status_time(const Json& order);

// One rebuild of a rental's payment summary.
struct RentPaySummary {
  Json extraInfo;                        // the order's extraInfo with the summary keys written
  std::vector<Json> depositHoldDatePays;  // normalised: every entry an object with moneyPay > 0
  std::vector<Json> pickupPays;
  Json typeOfMoneyIds = Json::array();  // distinct truthy sources: deposits, pickups, cashbacks
  double depositTotal = 0;
  double pickupTotal = 0;
  double moneyFromCustomer = 0;  // deposits + pickups - cashbacks
  double moneyPay = 0;           // min(netAmount, max(deposits + pickups, 0))

  std::vector<Json>& list(RentPayList which) { return which == RentPayList::Deposit ? depositHoldDatePays : pickupPays; }
};

// The summary of the order (a SellOrders row or the record about to be
// written); the order is not changed. Entries are normalised: a missing
// paymentId gets a new UUID, moneyPay is read as an amount and written as a
// number (the entry dropped unless above 0), a missing typeOfMoneyId,
// time or employeeId falls back to the list's default (mapTypeOfMoney of the
// list's total, then the order's typeOfMoneyId; the order's time, for
// pickups trackingTime["4"] then changeStatusTime first; the order's
// employeeId). extraInfo gets, in place where a key exists and appended
// otherwise: the two lists, depositHoldDate, moneyCreate, moneyPickup,
// cashback, depositWarrant (what was paid beyond netAmount, never below 0)
// and mapTypeOfMoney (moneyCreate/moneyPickup set to the source of each
// list's newest entry when truthy; other keys kept).
RentPaySummary rebuild_rent_pay_summary(const Json& order);

// Sets extraInfo, moneyPay, moneyFromCustomer and typeOfMoneyIds of the
// target from the summary, in that order.
void write_rent_pay_summary_fields(Json& target, const RentPaySummary& summary);

// The summary of the order and the change object of exactly those four
// columns, ready for the order's SellOrders row.
std::pair<RentPaySummary, Json> rebuild_rent_pay_changes(const Json& order);

// The answer of the payment routes: extraInfo, moneyFromCustomer, moneyPay,
// typeOfMoneyIds, then payment when one is given.
Json render_rent_pay_result(const RentPaySummary& summary, const Json* payment);

// A new payment entry {paymentId (new UUID), moneyPay (read as an amount,
// written as a number), typeOfMoneyId, time, employeeId}. The time is the
// given one normalised (null when it is no time) when truthy, else now.
Json make_rent_payment_entry(const Json& money_pay, const Json& type_of_money_id, const Json* time,
                             const Json& employee_id);

}  // namespace mirel
