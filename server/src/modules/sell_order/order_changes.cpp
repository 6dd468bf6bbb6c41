/*
 * Compares the sent body and its lines with the stored order and gathers the fields whose value
 * differs. collect_order_changes walks one fixed table, and the rule beside a key picks the
 * comparison: loose, by instant, whole value, redeem members or line by line. Lines are put in the
 * same key order on both sides before they are paired. Nothing is written to a store here, and the
 * inputs stay as they were.
 */
#include "modules/sell_order/order_changes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// How a field's stored and sent values are compared.
enum class ChangeCompare { Loose, Time, Whole, Redeem, Lines };

// The key is looked up in both the body and the stored order, so the two must use the same name
// for a field.
struct OrderField {
  std::string_view key;
  ChangeCompare rule;
};

// The fields an edit may change, in the order of the change record.
constexpr std::array<OrderField, 32> kOrderFields{{
    {"enableWholeSalePrice", ChangeCompare::Loose},
    {"enableDelivery", ChangeCompare::Loose},
    {"addressToShip", ChangeCompare::Whole},
    {"contactId", ChangeCompare::Loose},
    {"discountType", ChangeCompare::Loose},
    {"discountValue", ChangeCompare::Loose},
    {"promotionId", ChangeCompare::Loose},
    {"birthdayId", ChangeCompare::Loose},
    {"reminderId", ChangeCompare::Loose},
    {"moneyPromotion", ChangeCompare::Loose},
    {"moneyBirthday", ChangeCompare::Loose},
    {"moneyReminder", ChangeCompare::Loose},
    {"moneyDiscount", ChangeCompare::Loose},
    {"productAmount", ChangeCompare::Loose},
    {"netAmount", ChangeCompare::Loose},
    {"time", ChangeCompare::Time},
    {"transportFee", ChangeCompare::Loose},
    {"otherFee", ChangeCompare::Loose},
    {"note", ChangeCompare::Loose},
    {"noteImages", ChangeCompare::Whole},
    {"moneyProfit", ChangeCompare::Loose},
    {"moneyCost", ChangeCompare::Loose},
    {"moneyRedeem", ChangeCompare::Loose},
    {"rewardPoint", ChangeCompare::Loose},
    {"redeemInfo", ChangeCompare::Redeem},
    {"redeemId", ChangeCompare::Loose},
    {"appointmentTime", ChangeCompare::Time},
    {"metaInfo", ChangeCompare::Whole},
    {"employeeId", ChangeCompare::Loose},
    {"SellLines", ChangeCompare::Lines},
    {"extraInfo", ChangeCompare::Whole},
    {"priceListId", ChangeCompare::Loose},
}};

// The line fields whose difference makes the lines changed.
constexpr std::array<std::string_view, 11> kLineFields{"productId",     "priceReal",  "productAmount", "localComboId",
                                                       "note",          "employeeId", "quantity",      "discountType",
                                                       "discountValue", "batchNo",    "expDate"};

// Two falsy values count as the same and a falsy one never equals a truthy one. Two truthy ones
// are compared by four members alone, so a difference in another member is not a change.
bool same_redeem_info(const Json& a, const Json& b) {
  const bool truthy_a = is_json_truthy(&a);
  if (truthy_a != is_json_truthy(&b)) return false;
  if (!truthy_a) return true;
  for (std::string_view key : {"pointValue", "redeemType", "redeemValue", "isDirectRedeem"})
    if (!compare_loose_values(member_of(a, key), member_of(b, key))) return false;
  return true;
}

// Lines has no case of its own because collect_order_changes handles it before this is reached;
// the default serves Loose.
bool same_by_rule(ChangeCompare rule, const Json& sent, const Json& stored) {
  switch (rule) {
    case ChangeCompare::Time:
      return same_instant(sent, stored);
    case ChangeCompare::Whole:
      return json_strictly_equal(sent, stored);
    case ChangeCompare::Redeem:
      return same_redeem_info(sent, stored);
    default:
      return compare_loose_values(&sent, &stored);
  }
}

// A key missing from the body means "leave as is". A null sent for a key the stored order lacks is
// no change either, but null against a stored 0 is one: the null check comes before the loose
// comparison, which therefore cannot equate them.
bool field_changed(ChangeCompare rule, const Json* sent, const Json* stored) {
  if (sent == nullptr) return false;
  if (stored == nullptr) return !sent->is_null();
  if (sent->is_null() != stored->is_null()) return true;
  return !same_by_rule(rule, *sent, *stored);
}

// After sorting, the lines are paired by position. Lines that share a key keep the order they came
// in, so swapping two different lines without a combo id counts as a change.
bool lines_changed(std::span<const Json> new_lines, std::span<const Json> stored_lines) {
  if (new_lines.size() != stored_lines.size()) return true;
  // Sorts pointers into the caller's spans, so no line is copied and the inputs keep their order.
  auto sorted_refs = [](std::span<const Json> lines) {
    std::vector<const Json*> refs;
    refs.reserve(lines.size());
    for (const Json& line : lines) refs.push_back(&line);
    sort_lines_by_combo_id(refs);
    return refs;
  };
  const std::vector<const Json*> sent = sorted_refs(new_lines);
  const std::vector<const Json*> stored = sorted_refs(stored_lines);
  // The size check above is what makes stored[i] valid for each i.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    for (std::string_view key : kLineFields)
      if (!compare_loose_values(member_of(*sent[i], key), member_of(*stored[i], key))) return true;
  }
  return false;
}

// The sort key of a line's localComboId: "null" for the falsy values.
std::string combo_key_text(const Json& line) {
  // A string "5" and the number 5 give the same key. Objects and arrays share the empty key, which
  // sorts before the others.
  const Json* id = member_of(line, "localComboId");
  if (!is_json_truthy(id)) return "null";
  if (id->is_boolean()) return "true";
  if (id->is_string()) return id->get<std::string>();
  if (id->is_number_unsigned()) return std::to_string(id->get<std::uint64_t>());
  if (id->is_number_integer()) return std::to_string(id->get<std::int64_t>());
  if (id->is_number_float()) return number_text_exact(id->get<double>());
  return "";
}

}  // namespace

Json collect_order_changes(const Json& body, std::span<const Json> new_lines, const Json& stored_order,
                           std::span<const Json> stored_lines) {
  Json changes = Json::object();
  for (const OrderField& field : kOrderFields) {
    // The lines come from the two spans; a SellLines key in the body or in the stored order is not
    // read.
    if (field.rule == ChangeCompare::Lines) {
      if (lines_changed(new_lines, stored_lines)) {
        // One differing line records the full new list, not just that line.
        Json copies = Json::array();
        for (const Json& line : new_lines) copies.push_back(line);
        changes[std::string(field.key)] = std::move(copies);
      }
      continue;
    }
    const Json* sent = member_of(body, field.key);
    // Reading *sent is sound because field_changed returns false for a null pointer.
    if (field_changed(field.rule, sent, member_of(stored_order, field.key))) changes[std::string(field.key)] = *sent;
  }
  return changes;
}

void sort_lines_by_combo_id(std::vector<const Json*>& lines) {
  std::vector<std::pair<std::string, const Json*>> keyed;
  keyed.reserve(lines.size());
  // Each key is built once here instead of in every comparison. The order is that of text, not of
  // numbers: ids 9, 10 and none give "10", "9", "null".
  for (const Json* line : lines) keyed.emplace_back(combo_key_text(*line), line);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i] = keyed[i].second;
}

}  // namespace mirel
