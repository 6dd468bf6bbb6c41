/*
 * Builds the rows of an activity report from JSON records of cash, debts and goods.
 * ActivityBuilder holds the entries and finds them by key, so several records can add lines,
 * notes, employees and amounts to one entry; order_activity_entries then sorts them and
 * serialize_activity_entry turns each into a JSON row. The payment functions at the end split a
 * payment over the orders it settles. Goods travel as text: goods_item_text writes "quantity x
 * name", and collected_details reads that form back to add up equal names, so the two must change
 * together.
 */
#include "modules/report/activity_entries.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "modules/events/refer_names.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Shown for a missing or unprintable time, in the same layout as a real one.
constexpr std::string_view kNoTimeText = "NaN:NaN NaN/NaN/NaN";

// A stable merge sort that only asks whether b must come before a: it never
// fails, also for the orders that are not consistent where times are missing.
template <class T, class Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
  std::vector<T> buffer;
  // Runs of 1, 2, 4 and so on items are merged in pairs until one run covers the list; a list of
  // none or one skips the loop.
  for (std::size_t width = 1; width < items.size(); width *= 2) {
    buffer.clear();
    buffer.reserve(items.size());
    for (std::size_t lo = 0; lo < items.size(); lo += 2 * width) {
      // Both ends are clamped, so a last run without a partner passes through unchanged: with 5
      // items at width 1, lo 4 gives mid 5 and hi 5.
      const std::size_t mid = std::min(lo + width, items.size()), hi = std::min(lo + 2 * width, items.size());
      // On a tie less is false and the item of the left run goes first, which is what keeps the
      // sort stable.
      std::size_t i = lo, j = mid;
      while (i < mid && j < hi) buffer.push_back(std::move(less(items[j], items[i]) ? items[j++] : items[i++]));
      while (i < mid) buffer.push_back(std::move(items[i++]));
      while (j < hi) buffer.push_back(std::move(items[j++]));
    }
    // The merged items were moved into buffer, so the swap must come before the next width reads
    // items again.
    items.swap(buffer);
  }
}

std::string quantity_number_text(double n) {
  // Infinite and NaN values print as 0, so an unreadable quantity never shows up as a word in the
  // report.
  if (!std::isfinite(n)) return "0";
  std::string text = number_text_saturating(n);
  std::ranges::replace(text, '.', ',');
  return text;
}

// "HH:MM DD/MM/YYYY" of the local time (UTC minus the client's offset).
std::string local_time_text(const std::optional<std::int64_t>& time, double offset_hours) {
  if (!time) return std::string(kNoTimeText);
  // The offset is subtracted, so zones ahead of UTC have a negative one: with -7, 20:30 UTC reads
  // 03:30 of the next day.
  const double local = static_cast<double>(*time) - static_cast<double>(offset_hours_to_millis(offset_hours));
  // Written as a negated comparison so that NaN fails it too; the bound keeps the cast to a 64-bit
  // integer in range.
  if (!(std::fabs(local) < 9.2e18)) return std::string(kNoTimeText);
  auto text = format_time_millis(static_cast<std::int64_t>(local));  // YYYY-MM-DDTHH:MM:SS.mmmZ
  if (!text) return std::string(kNoTimeText);
  const std::string_view t = *text;
  // Leading zeros go but the last digit stays, so 0987 reads 987 and 0000 reads 0.
  std::string_view year = t.substr(0, 4);
  while (year.size() > 1 && year.front() == '0') year.remove_prefix(1);
  return fmt::format("{}:{} {}/{}/{}", t.substr(11, 2), t.substr(14, 2), t.substr(8, 2), t.substr(5, 2), year);
}

// The quantity and name of a collected item "<quantity> x <name>", or none.
std::optional<std::pair<double, std::string>> summable_item(const std::string& item) {
  if (item.find('\n') != std::string::npos) return std::nullopt;
  // Cuts at the first " x ", so a name may hold another one: "2 x Hose x 5m" gives 2 and "Hose x
  // 5m". An empty name is refused.
  const std::size_t cut = item.find(" x ");
  if (cut == std::string::npos || cut + 3 >= item.size()) return std::nullopt;
  std::string quantity = item.substr(0, cut);
  std::size_t i = quantity.starts_with('-') ? 1 : 0;
  const std::size_t digits_start = i;
  while (i < quantity.size() && std::isdigit(static_cast<unsigned char>(quantity[i]))) ++i;
  if (i == digits_start) return std::nullopt;
  if (i < quantity.size()) {
    if (quantity[i] != ',' && quantity[i] != '.') return std::nullopt;
    // A decimal comma becomes a point for strtod, so "2,5" reads 2.5. Only one separator is taken:
    // "1.234,5" stops at the comma and is refused, and the item is then listed as it stands.
    quantity[i] = '.';
    const std::size_t fraction_start = ++i;
    while (i < quantity.size() && std::isdigit(static_cast<unsigned char>(quantity[i]))) ++i;
    if (i == fraction_start || i != quantity.size()) return std::nullopt;
  }
  return std::pair{std::strtod(quantity.c_str(), nullptr), item.substr(cut + 3)};
}

std::string collected_details(const std::vector<std::string>& items) {
  std::vector<std::string> names, others;
  std::unordered_map<std::string, double> sums;
  for (const std::string& item : items) {
    auto summed = summable_item(item);
    if (!summed) {
      others.push_back(item);
      continue;
    }
    // The map has no order of its own, so names remembers where each name first appeared and the
    // output follows that.
    auto [it, added] = sums.try_emplace(summed->second, 0.0);
    if (added) names.push_back(summed->second);
    it->second += summed->first;
  }
  std::vector<std::string> lines;
  for (const std::string& name : names) {
    const double sum = sums[name];
    // Names that cancel out are dropped: "2 x A" and "-2 x A" leave no line, while "2 x A" and
    // "1,5 x A" give "3,5 x A".
    if (sum != 0 || std::isnan(sum)) lines.push_back(quantity_number_text(sum) + " x " + name);
  }
  // Items that could not be read as quantity and name follow the sums, unmerged and in their own
  // order.
  lines.insert(lines.end(), others.begin(), others.end());
  return fmt::format("{}", fmt::join(lines, "\n"));
}

std::string event_text(const ActivityEntry& entry, const ActivityLookups& lookups, double offset_hours) {
  // Sorts pointers because the entry is const; its stored lines keep the order in which they were
  // pushed.
  std::vector<const ActivityLine*> lines;
  for (const ActivityLine& line : entry.lines) lines.push_back(&line);
  // A line without a time compares as equal to every other line.
  stable_merge_sort(lines, [](const ActivityLine* a, const ActivityLine* b) { return a->time && b->time && *a->time < *b->time; });
  std::vector<std::string> out;
  for (const ActivityLine* line : lines) {
    std::string text = local_time_text(line->time, offset_hours) + " - " + line->text;
    // Names are added only when two or more employees share the entry; with one, the employee
    // column already tells who it was. An id without a known name adds nothing here.
    if (entry.employees.size() >= 2 && line->employee_id) {
      auto it = lookups.find(*line->employee_id);
      if (it != lookups.end() && !it->second.empty()) text += " (" + it->second + ")";
    }
    out.push_back(std::move(text));
  }
  return fmt::format("{}", fmt::join(out, "\n"));
}

}  // namespace

std::size_t ActivityBuilder::push(ActivityEntry entry) {
  // The key must be copied into the index before the entry is moved away. emplace keeps an
  // existing key, so after a second push of the same key find still returns the first entry.
  index.emplace(entry.key, entries.size());
  entries.push_back(std::move(entry));
  // A position stays valid while entries grows, which a pointer would not, but sorting the entries
  // makes it stale.
  return entries.size() - 1;
}

std::optional<std::size_t> ActivityBuilder::find(const std::string& key) const {
  auto it = index.find(key);
  if (it == index.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> read_truthy_text(const Json& row, std::string_view key) {
  const Json* value = truthy_member_of(row, key);
  if (value == nullptr) return std::nullopt;
  return json_value_text(*value);
}

std::optional<std::int64_t> json_to_epoch_millis(const Json* value) {
  if (value == nullptr) return std::nullopt;
  // Tested before the signed case, because is_number_integer is also true for unsigned values; one
  // above INT64_MAX gives no time instead of wrapping to a negative.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_string()) return parse_rfc3339_millis(value->get_ref<const std::string&>());
  // Fractional numbers, booleans and null end here and count as no time.
  return std::nullopt;
}

std::optional<std::string> order_ref_of_book_entry(const Json& row) {
  const Json* name = member_of(row, "referFromName");
  if (name == nullptr || !name->is_string()) return std::nullopt;
  const std::string& n = name->get_ref<const std::string&>();
  // Only these four kinds point straight at an order; for another kind the caller gets none and
  // may look further, as allocate_pay_book_to_orders does.
  if (n != kReferReturnOrder && n != kReferRepairOrder && n != kReferSellOrder && n != kReferRentOrder) return std::nullopt;
  return read_truthy_text(row, "referFromId");
}

ActivityEntry new_activity_entry(std::string key, const Json* time, std::string label,
                                 std::optional<std::string> customer_name, std::optional<std::string> employee_id) {
  ActivityEntry entry;
  entry.time = json_to_epoch_millis(time);
  entry.key = std::move(key);
  if (employee_id) entry.employees.push_back(std::move(*employee_id));
  entry.customer_name = customer_name.value_or("");
  entry.transaction = std::move(label);
  return entry;
}

void add_entry_employee(ActivityEntry& entry, const std::optional<std::string>& employee_id) {
  // Keeps the order of first appearance, so the employee given at creation stays first in the
  // list.
  if (employee_id && std::ranges::find(entry.employees, *employee_id) == entry.employees.end())
    entry.employees.push_back(*employee_id);
}

void add_entry_note(ActivityEntry& entry, const Json* note) {
  if (note == nullptr || !note->is_string()) return;
  // Trimmed before the comparison, so " paid " and "paid" are kept as one note.
  const std::string text(trim_unicode_whitespace(note->get_ref<const std::string&>()));
  if (!text.empty() && std::ranges::find(entry.notes, text) == entry.notes.end()) entry.notes.push_back(text);
}

void push_entry_line(ActivityEntry& entry, const Json* time, std::string text, std::optional<std::string> employee_id) {
  // Must run before the next statement, which moves employee_id away. It also keeps each line's
  // employee in the entry's list, whose size event_text tests.
  add_entry_employee(entry, employee_id);
  entry.lines.push_back(ActivityLine{json_to_epoch_millis(time), std::move(text), std::move(employee_id)});
}

std::size_t ensure_cash_book_entry(ActivityBuilder& builder, const Json& row) {
  std::string key = "cashbook:" + json_value_text(field_or_null(row, "cashBookId"));
  // A later row with the same id gets the existing entry, whose time, label and names stay those
  // of the first row.
  if (auto found = builder.find(key)) return *found;
  // An unreadable type becomes NaN, which never equals 1, so it takes the second label like other
  // types.
  const char* label = number_field_unreadable_nan(row, "type") == 1 ? "Khoản thu" : "Khoản chi";
  return builder.push(new_activity_entry(std::move(key), member_of(row, "time"), label,
                                         read_truthy_text(row, "contactName"), read_truthy_text(row, "employeeId")));
}

std::string_view debt_goods_type_label(std::int64_t type) {
  switch (type) {
    case 1: return "Nợ vỏ khách";
    case 2: return "Cho nợ vỏ";
    case 11: return "Trả vỏ khách";
    case 22: return "Thu vỏ";
    // An unlisted type still gets a label, though apply_debt_goods_row changes no figure for it.
    default: return "Giao dịch nợ vỏ";
  }
}

void apply_debt_goods_row(ActivityEntry& entry, const Json& row, bool attached) {
  const double read = number_field_unreadable_nan(row, "amount");
  // Negative and unreadable amounts count as 0, so the direction comes from the type alone: an
  // amount of 3 moves debt_goods by +3 for type 2 and by -3 for an ordinary type 1.
  const double amount = std::isfinite(read) && read > 0 ? read : 0;
  const std::int64_t type = integer_field(row, "type");
  const Json* name = member_of(row, "referFromName");
  // An attached type 1 row from a sale that reached the warehouse counts as goods collected, not
  // as a change of the goods debt.
  const bool warehouse_sale = attached && type == 1 && name != nullptr && *name == kReferSellOrder &&
                              truthy_field(row, "accessToWareHouse");
  const std::vector<std::string> items = debt_goods_item_texts(row);
  if (type == 1 && warehouse_sale) {
    entry.collect_goods += amount;
    entry.collected_items.insert(entry.collected_items.end(), items.begin(), items.end());
  } else if (type == 1) {
    entry.debt_goods -= amount;
  } else if (type == 2) {
    entry.debt_goods += amount;
  } else if (type == 22) {
    entry.collect_goods += amount;
    entry.collected_items.insert(entry.collected_items.end(), items.begin(), items.end());
  } else if (type == 11) {
    // Lowers the collected count only; the items are not added to collected_items, so the details
    // do not show this return.
    entry.collect_goods -= amount;
  }
  const std::string item_text = fmt::format("{}", fmt::join(items, ", "));
  push_entry_line(entry, member_of(row, "time"), fmt::format("{}: {}", debt_goods_type_label(type), item_text),
                  read_truthy_text(row, "employeeId"));
  add_entry_note(entry, member_of(row, "note"));
  // A row standing on its own has no order to name the goods, so the first one with any item text
  // fills the products column.
  if (!attached && entry.products.empty()) entry.products = item_text;
}

std::vector<std::string> debt_goods_item_texts(const Json& row) {
  const Json* recall = nonempty_array_member(row, "recallItems");
  // Without a list of recalled items the row itself describes the goods, with its own amount as
  // the quantity.
  if (recall == nullptr) return {goods_item_text(row, "amount")};
  std::vector<std::string> texts;
  for (const Json& item : *recall) {
    if (!item.is_object()) continue;
    const double quantity = number_field_unreadable_nan(item, "itemQuantity");
    // Zero and unreadable quantities are skipped but negative ones stay, so the result may be
    // empty.
    if (std::isfinite(quantity) && quantity != 0) texts.push_back(goods_item_text(item, "itemQuantity"));
  }
  return texts;
}

std::string goods_item_text(const Json& item, std::string_view quantity_key) {
  const Json& product = object_field_or_null(item, "Product");
  std::string name = "Sản phẩm";
  // The item's own name wins over the product's, and the general word above remains when neither
  // is set.
  if (const Json* own = truthy_member_of(item, "productName")) name = json_value_text(*own);
  else if (const Json* of_product = truthy_member_of(product, "productName")) name = json_value_text(*of_product);
  std::string properties;
  const auto chosen = first_truthy_value({member_of(item, "productProperties"), member_of(item, "properties"),
                                          member_of(product, "properties")});
  if (chosen && chosen->is_array()) {
    std::vector<std::string> values;
    for (const Json& p : *chosen)
      if (const Json* value = p.is_object() ? truthy_member_of(p, "value") : nullptr) values.push_back(json_value_text(*value));
    // The values become part of the name, as in "2 x Bottle (12kg-Grey)", so collected_details
    // sums each variant on its own.
    if (!values.empty()) properties = fmt::format(" ({})", fmt::join(values, "-"));
  }
  const Json* quantity = member_of(item, quantity_key);
  if (quantity == nullptr || quantity->is_null()) quantity = member_of(item, "amount");
  return fmt::format("{} x {}{}", format_quantity_text(quantity), name, properties);
}

std::string format_quantity_text(const Json* value) {
  return quantity_number_text(value == nullptr ? 0 : read_number_unreadable_nan(*value));
}

void order_activity_entries(std::vector<ActivityEntry>& entries) {
  stable_merge_sort(entries, [](const ActivityEntry& a, const ActivityEntry& b) {
    // Oldest first; with equal times, or one missing, the key decides. Keys compare as text, so
    // "cashbook:10" comes before "cashbook:9".
    if (a.time && b.time && *a.time != *b.time) return *a.time < *b.time;
    return a.key < b.key;
  });
}

Json serialize_activity_entry(const ActivityEntry& entry, const ActivityLookups& lookups, double offset_hours) {
  std::vector<std::string> employees;
  for (const std::string& id : entry.employees) {
    auto it = lookups.find(id);
    // An employee without a known name is shown by id, so nobody drops out of the column.
    employees.push_back(it != lookups.end() && !it->second.empty() ? it->second : id);
  }
  std::vector<std::string> sources;
  for (const std::string& source : entry.sources)
    if (std::ranges::find(sources, source) == sources.end()) sources.push_back(source);
  std::optional<std::string> time = entry.time ? format_time_millis(*entry.time) : std::nullopt;
  Json row = Json::object();
  row["key"] = entry.key;
  row["time"] = time ? Json(*time) : Json();
  row["employee"] = fmt::format("{}", fmt::join(employees, ", "));
  row["customerName"] = entry.customer_name;
  row["transactionCode"] = entry.transaction_code;
  row["transaction"] = entry.transaction;
  row["products"] = entry.products;
  row["income"] = make_json_number(entry.income);
  row["expense"] = make_json_number(entry.expense);
  row["sourceText"] = fmt::format("{}", fmt::join(sources, "\n"));
  row["debtMoney"] = make_json_number(entry.debt_money);
  row["debtGoods"] = make_json_number(entry.debt_goods);
  row["collectGoods"] = make_json_number(entry.collect_goods);
  row["collectGoodsDetails"] = collected_details(entry.collected_items);
  row["eventText"] = event_text(entry, lookups, offset_hours);
  row["note"] = fmt::format("{}", fmt::join(entry.notes, "\n"));
  return row;
}

double mapped_amount(const Json& map_amount, const Json& id) {
  const Json* value = member_of(map_amount, json_value_text(id));
  const double n = value == nullptr ? 0 : read_number_unreadable_nan(*value);
  // Amounts that are zero, negative or unreadable weigh nothing, which keeps the total and the
  // shares in payment_order_shares from going below zero through them.
  return std::isfinite(n) && n > 0 ? n : 0;
}

std::vector<std::pair<std::optional<std::string>, double>> payment_order_shares(const Json& payment, double amount,
                                                                                 const PayBookMap& pay_books) {
  std::vector<std::pair<std::optional<std::string>, double>> shares;
  const Json& ids = array_field_or_empty(payment, "payForIds");
  const Json& map_amount = object_field_or_null(payment, "mapAmount");
  double total = 0;
  for (const Json& id : ids) total += mapped_amount(map_amount, id);
  // Guards the division below; with nothing mapped there is no basis for a split and the amount
  // goes to no order.
  if (total == 0) return shares;
  for (const Json& id : ids) {
    // Each id takes its part of the total: an amount of 100 with 30 and 10 mapped gives 75 and 25.
    const double share = amount * mapped_amount(map_amount, id) / total;
    if (!(share > 0)) continue;
    auto debt = pay_books.find(json_value_text(id));
    // A debt that is not in pay_books still yields its share, with no order named, so the shares
    // keep adding up to the amount apart from rounding.
    shares.emplace_back(debt == pay_books.end() ? std::nullopt : order_ref_of_book_entry(debt->second), share);
  }
  return shares;
}

std::vector<std::pair<std::optional<std::string>, double>> allocate_pay_book_to_orders(const Json* pay_book,
                                                                                        double amount,
                                                                                        const PayBookMap& pay_books) {
  if (pay_book == nullptr) return {};
  // A direct link to an order takes the whole amount, and payForIds is then not looked at.
  if (auto order = order_ref_of_book_entry(*pay_book)) return {{std::move(order), amount}};
  return payment_order_shares(*pay_book, amount, pay_books);
}

std::vector<std::string> next_unseen_pay_book_id(const std::vector<Json>& cash_rows, const PayBookMap& known) {
  std::vector<std::string> ids;
  for (const Json& row : cash_rows) {
    const Json* name = member_of(row, "referFromName");
    if (name == nullptr || *name != kReferPayBook) continue;
    auto id = read_truthy_text(row, "referFromId");
    // An id named by two rows is listed twice, because known does not change during the loop.
    if (id && !known.contains(*id)) ids.push_back(std::move(*id));
  }
  return ids;
}

Json owner_employee_row(std::string_view user_id) {
  return Json{{"userId", std::string(user_id)}, {"nameUserInShop", "Chủ Shop"}, {"phone", nullptr}};
}

}  // namespace mirel
