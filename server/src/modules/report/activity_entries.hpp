#pragma once
// The entries of the activity report: one per business event (an order, a
// pay-book, cash-book or goods-debt movement), their dated lines, the pieces
// that fill them from rows already read, their order and their JSON form.
// Pure computation over JSON rows: nothing here touches the database.
// Shared, within the report module, by the activity report and the reports
// that list the same entries.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// One dated step of an entry.
struct ActivityLine {
  std::optional<std::int64_t> time;  // epoch milliseconds
  std::string text;
  std::optional<std::string> employee_id;
};

struct ActivityEntry {
  std::optional<std::int64_t> time;
  std::string key;  // "order:", "paybook:", "cashbook:" or "debtgoods:" and the row's id text
  std::vector<std::string> employees;  // no repeats, first seen first
  std::string customer_name;
  std::string transaction_code;
  std::string transaction;
  std::string products;
  std::vector<std::string> collected_items;
  std::vector<std::string> sources;  // repeats kept; dropped when serialised
  std::vector<ActivityLine> lines;
  std::vector<std::string> notes;  // no repeats
  double income = 0;
  double expense = 0;
  double debt_money = 0;
  double debt_goods = 0;
  double collect_goods = 0;
};

// Id text -> label: money types, categories and employee names.
using ActivityLookups = std::unordered_map<std::string, std::string>;
// Pay-book id text -> pay-book row.
using PayBookMap = std::unordered_map<std::string, Json>;

// The entries in creation order and the index of their keys.
struct ActivityBuilder {
  std::vector<ActivityEntry> entries;
  std::unordered_map<std::string, std::size_t> index;
  // Appends the entry and registers its key; gives its position.
  std::size_t push(ActivityEntry entry);
  std::optional<std::size_t> find(const std::string& key) const;
};

// The member's text (json_value_text) when it is present and truthy.
std::optional<std::string> read_truthy_text(const Json& row, std::string_view key);
// An integer as epoch milliseconds, an RFC 3339 text as its instant
// (sub-millisecond digits cut); anything else, nullptr included, none.
std::optional<std::int64_t> json_to_epoch_millis(const Json* value);
// referFromId's truthy text when referFromName is exactly Sell_Order,
// Return_Order, Repair_Order or Rent_Order; else none.
std::optional<std::string> order_ref_of_book_entry(const Json& row);

ActivityEntry new_activity_entry(std::string key, const Json* time, std::string label,
                                 std::optional<std::string> customer_name, std::optional<std::string> employee_id);
void add_entry_employee(ActivityEntry& entry, const std::optional<std::string>& employee_id);
// A text note, trimmed, unless empty or already there; other values ignored.
void add_entry_note(ActivityEntry& entry, const Json* note);
void push_entry_line(ActivityEntry& entry, const Json* time, std::string text, std::optional<std::string> employee_id);

// The position of the cash-book row's own entry ("cashbook:" and its id),
// made on first use ("Khoản thu" for type 1, else "Khoản chi"); a second row
// of the same id changes nothing of it.
std::size_t ensure_cash_book_entry(ActivityBuilder& builder, const Json& row);
// Adds one goods-debt movement to the entry: its totals by type, its line
// "<label>: <items>", its note, and (not attached, products still empty)
// the item texts as products. `attached`: the entry is the order's the row
// refers to.
void apply_debt_goods_row(ActivityEntry& entry, const Json& row, bool attached);
// The goods-debt kinds' labels (1, 2, 11, 22; any other "Giao dịch nợ vỏ").
std::string_view debt_goods_type_label(std::int64_t type);
// The item texts of a goods-debt row: its recallItems with a quantity other
// than 0, or the row itself when it has none.
std::vector<std::string> debt_goods_item_texts(const Json& row);
// "<quantity> x <name>< (properties)>".
std::string goods_item_text(const Json& item, std::string_view quantity_key);
// Whole numbers as integers, others in their shortest decimal with ","; not
// finite or missing: 0.
std::string format_quantity_text(const Json* value);

// Stable: by time when both have one and they differ, else by key bytes.
void order_activity_entries(std::vector<ActivityEntry>& entries);
// The entry's row of the answer, 16 keys in order. `offset_hours`: the
// client's offset with the browser's sign (UTC+7 is -7); NaN counts as 0.
Json serialize_activity_entry(const ActivityEntry& entry, const ActivityLookups& lookups, double offset_hours);

// The id's number in mapAmount; missing, not finite or negative: 0.
double mapped_amount(const Json& map_amount, const Json& id);
// A payment of `amount` split over the debts it pays (payForIds) in the
// proportions of mapAmount: (order of the debt's pay book, or none; share)
// for each share above 0. Nothing when mapAmount sums to 0.
std::vector<std::pair<std::optional<std::string>, double>> payment_order_shares(const Json& payment, double amount,
                                                                                 const PayBookMap& pay_books);
// None: nothing; a pay book of an order: that order with the whole amount;
// otherwise payment_order_shares.
std::vector<std::pair<std::optional<std::string>, double>> allocate_pay_book_to_orders(const Json* pay_book,
                                                                                        double amount,
                                                                                        const PayBookMap& pay_books);
// The referFromId texts of the cash-book rows that record a pay-book payment
// ("PayBook"), in row order, leaving out ids the map already holds.
std::vector<std::string> next_unseen_pay_book_id(const std::vector<Json>& cash_rows, const PayBookMap& known);
// {"userId", "nameUserInShop": "Chủ Shop", "phone": null}.
Json owner_employee_row(std::string_view user_id);

}  // namespace mirel
