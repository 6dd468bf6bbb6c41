/*
 * Turns the loaded rows into the report's timeline in memory. Orders become entries first;
 * returns, pay books, cash rows and goods debts are then attached to them or given entries of
 * their own. The passes share the builder's entry list and orders_, which leads from an order id
 * to its entry, so the later passes depend on the earlier ones having filled it. Once all rows are
 * placed, build_activity_rows sorts the entries and serialises them.
 */
#include "modules/report/activity_timeline.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "modules/events/refer_names.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

using LinesByOrder = std::unordered_map<std::string, std::vector<const Json*>>;

double positive_amount(const Json& row) {
  const double a = number_field_unreadable_nan(row, "amount");
  return std::isfinite(a) && a > 0 ? a : 0;
}

// The type cut to an integer; not a finite number 0.
std::int64_t type_of(const Json& row) {
  const double t = number_field_unreadable_nan(row, "type");
  return std::isfinite(t) ? saturating_trunc_to_i64(t) : 0;
}

std::string_view order_kind_label(const Json& order) {
  const double kind = number_field_unreadable_nan(order, "kindOfOrder");
  switch (std::isfinite(kind) ? saturating_trunc_to_i64(kind) : 0) {
    case -1: return "Trả hàng";
    case 2: return "Sửa chữa";
    case 3: return "Cho thuê";
    default: return "Bán hàng";
  }
}

// Gives the sale's id only for a kindOfOrder of exactly -1 whose extraInfo names a sell order. Any
// other order, a return without that reference included, is listed as an entry of its own.
std::optional<std::string> returned_sale_id(const Json& order) {
  if (number_field_unreadable_nan(order, "kindOfOrder") != -1) return std::nullopt;
  const Json& extra = object_field_or_null(order, "extraInfo");
  const Json* refer = member_of(extra, "referName");
  if (refer == nullptr || *refer != kReferSellOrder) return std::nullopt;
  return read_truthy_text(extra, "referId");
}

// Good for one build(), which moves the entries out. It keeps references and row pointers into the
// sources and lookups, so both must outlive it and stay unmodified meanwhile.
class TimelineBuilder {
 public:
  TimelineBuilder(const ActivitySources& sources, const ActivityLookups& lookups, std::string_view time_type)
      : sources_(sources), lookups_(lookups), time_type_(time_type) {
    for (const Json& line : sources.order_lines) lines_[json_value_text(field_or_null(line, "orderId"))].push_back(&line);
    for (const Json& pay_book : sources.pay_books)
      if (auto ref = order_ref_of_book_entry(pay_book)) pay_books_of_order_[*ref].push_back(&pay_book);
  }

  std::vector<ActivityEntry> build() {
    // Sales go before returns because fold_return looks for the sale's entry, and a return can
    // stand ahead of its sale in the list. Both go before the money and goods rows, which find
    // their order through orders_.
    for (const Json& order : sources_.orders)
      if (!returned_sale_id(order)) add_order_entry(order);
    for (const Json& order : sources_.orders)
      if (auto sale = returned_sale_id(order)) fold_return(order, *sale);
    for (const Json& row : sources_.pay_books) add_pay_book(row);
    for (const Json& row : sources_.cash_books) add_cash_book(row);
    for (const Json& row : sources_.debt_goods) add_debt_goods(row);
    return std::move(builder_.entries);
  }

 private:
  const ActivitySources& sources_;
  const ActivityLookups& lookups_;
  std::string time_type_;
  ActivityBuilder builder_;
  LinesByOrder lines_;
  std::unordered_map<std::string, std::size_t> orders_;  // order id text -> entry position
  std::unordered_map<std::string, double> taken_;        // pay-book id text -> amount cash rows took
  // The period's pay books by the order they belong to, in list order.
  std::unordered_map<std::string, std::vector<const Json*>> pay_books_of_order_;

  // The reference holds only until the next push, which can move the vector's storage. Methods
  // therefore pass positions around and call this after the entry has been made.
  ActivityEntry& at(std::size_t position) { return builder_.entries[position]; }

  std::optional<std::size_t> order_entry(const std::optional<std::string>& ref) const {
    if (!ref) return std::nullopt;
    auto it = orders_.find(*ref);
    if (it == orders_.end()) return std::nullopt;
    return it->second;
  }

  std::vector<std::string> product_lines(const std::string& order_id, bool negate) const {
    std::vector<std::string> texts;
    auto it = lines_.find(order_id);
    if (it == lines_.end()) return texts;
    for (const Json* line : it->second) {
      if (!negate) {
        texts.push_back(goods_item_text(*line, "quantity"));
        continue;
      }
      // Works on a copy since the source rows are shared and read-only. A quantity of 2 and one of
      // -2 both become -2, and an unreadable one 0.
      Json copy = *line;
      const double q = number_field_unreadable_nan(*line, "quantity");
      copy["quantity"] = std::isfinite(q) ? -std::fabs(q) : 0.0;
      texts.push_back(goods_item_text(copy, "quantity"));
    }
    return texts;
  }

  void add_order_entry(const Json& order) {
    const std::string id = json_value_text(field_or_null(order, "orderId"));
    const Json* time = truthy_member_of(order, time_type_);
    if (time == nullptr) time = member_of(order, "time");
    ActivityEntry entry = new_activity_entry("order:" + id, time, std::string(order_kind_label(order)),
                                             read_truthy_text(order, "contactName"), read_truthy_text(order, "employeeId"));
    if (auto code = read_truthy_text(order, "optionOrderCode")) entry.transaction_code = *code;
    else if (auto plain = read_truthy_text(order, "orderCode")) entry.transaction_code = *plain;
    entry.products = fmt::format("{}", fmt::join(product_lines(id, false), "\n"));
    if (const Json* note = truthy_member_of(order, "note"); note != nullptr && note->is_string())
      entry.notes.push_back(note->get<std::string>());
    orders_[id] = builder_.push(std::move(entry));
  }

  void fold_return(const Json& order, const std::string& sale) {
    auto position = order_entry(sale);
    if (!position) {
      add_order_entry(order);
      return;
    }
    // The sale's entry keeps its time, code and customer; the return adds its goods with negative
    // quantities, its employee and its note. A sale of 2 with 1 returned reads as two product
    // lines, one starting with 2 and one with -1.
    ActivityEntry& entry = at(*position);
    const std::string id = json_value_text(field_or_null(order, "orderId"));
    std::vector<std::string> texts;
    if (!entry.products.empty()) texts.push_back(entry.products);
    for (std::string& text : product_lines(id, true))
      if (!text.empty()) texts.push_back(std::move(text));
    entry.products = fmt::format("{}", fmt::join(texts, "\n"));
    add_entry_employee(entry, read_truthy_text(order, "employeeId"));
    add_entry_note(entry, member_of(order, "note"));
    // Sends the return's id to the sale's entry, so that money rows referring to the return land
    // there too.
    orders_[id] = *position;
  }

  // Finds or makes, since both the pay-book pass and a cash row can ask for the same entry; either
  // way there is one per pay-book id.
  std::size_t pay_book_entry(const Json& row) {
    std::string key = "paybook:" + json_value_text(field_or_null(row, "payBookId"));
    if (auto found = builder_.find(key)) return *found;
    return builder_.push(new_activity_entry(std::move(key), member_of(row, "time"),
                                            std::string(pay_book_type_label(field_or_null(row, "type"))),
                                            read_truthy_text(row, "contactName"), read_truthy_text(row, "employeeId")));
  }

  void add_pay_book_line(std::size_t position, const Json& row, double share) {
    ActivityEntry& entry = at(position);
    const double x = share > 0 ? share : 0;
    const std::int64_t t = type_of(row);
    // Types 2 and 11 raise the debt, the others that get here lower it: 500 of type 2 and 200 of
    // type 22 in one entry leave 300.
    entry.debt_money += (t == 2 || t == 11) ? x : -x;
    push_entry_line(entry, member_of(row, "time"),
                    fmt::format("{} {}", pay_book_type_label(field_or_null(row, "type")), money_text_two_places(x)),
                    read_truthy_text(row, "employeeId"));
    add_entry_note(entry, member_of(row, "note"));
  }

  void add_pay_book(const Json& row) {
    const std::int64_t t = type_of(row);
    const auto own = order_entry(order_ref_of_book_entry(row));
    if (t == 1 || t == 2 || t == 11 || t == 22) {
      const double d = positive_amount(row);
      // A payment of 300 whose mapAmount holds 200 and 100 splits into those shares. If only the
      // first debt's order is in the report, 200 is placed there and the remaining 100 goes to the
      // pay book's own entry.
      const auto shares = allocate_pay_book_to_orders(&row, d, sources_.pay_book_map);
      double placed = 0;
      for (const auto& [ref, share] : shares)
        if (auto position = order_entry(ref)) {
          add_pay_book_line(*position, row, share);
          placed += share;
        }
      const double rest = std::max(0.0, d - placed);
      // Empty shares still write a line, even for a rest of 0, so the pay book does not vanish
      // from the report.
      if (rest > 0 || shares.empty()) add_pay_book_line(own ? *own : pay_book_entry(row), row, rest);
    } else if (t == 33 || t == 44) {
      // These two types are shown as a line only: debt_money stays as it was and nothing is split
      // over orders.
      ActivityEntry& entry = at(own ? *own : pay_book_entry(row));
      const double amount = number_field_unreadable_nan(row, "amount");
      push_entry_line(entry, member_of(row, "time"),
                      fmt::format("{} {}", pay_book_type_label(field_or_null(row, "type")),
                                  money_text_two_places(std::isfinite(amount) ? amount : 0)),
                      read_truthy_text(row, "employeeId"));
      add_entry_note(entry, member_of(row, "note"));
    }
  }

  void add_cash_book_line(std::size_t position, const Json& row, double amount) {
    const double x = amount > 0 ? amount : 0;
    if (x == 0) return;
    ActivityEntry& entry = at(position);
    // Type 1 counts as income and any other type, an unreadable one included, as expense.
    const bool receipt = number_field_or_nan(row, "type") == 1;
    (receipt ? entry.income : entry.expense) += x;
    const std::string money = read_truthy_text(row, "typeOfMoneyId").value_or("unknown");
    auto label = lookups_.find(money);
    std::string source = label != lookups_.end() && !label->second.empty() ? label->second : "Chưa xác định";
    push_entry_line(entry, member_of(row, "time"),
                    fmt::format("{} {} ({})", receipt ? "Thu" : "Chi", money_text_two_places(x), source),
                    read_truthy_text(row, "employeeId"));
    entry.sources.push_back(std::move(source));
    add_entry_note(entry, member_of(row, "note"));
    if (entry.customer_name.empty()) entry.customer_name = read_truthy_text(row, "contactName").value_or("");
  }

  double pay_book_remaining(const Json& pay_book) const {
    auto taken = taken_.find(json_value_text(field_or_null(pay_book, "payBookId")));
    return std::max(0.0, positive_amount(pay_book) - (taken == taken_.end() ? 0 : taken->second));
  }

  // The period's pay book of the order, type and instant that a receipt or
  // payment of an order outside the report settles, or nullptr.
  const Json* matching_pay_book(const Json& row, const std::string& ref, double a) const {
    const auto time = json_to_epoch_millis(member_of(row, "time"));
    if (!time) return nullptr;
    // A receipt looks for a pay book of type 22 and a payment for one of type 11, both at the
    // row's own millisecond. An exact fit of what remains wins over a larger one: with 800 and 500
    // left, a receipt of 500 takes the second. Without an exact fit the first that is large enough
    // is used.
    const std::int64_t wanted = number_field_or_nan(row, "type") == 1 ? 22 : 11;
    const Json* at_least = nullptr;
    auto of_order = pay_books_of_order_.find(ref);
    if (of_order == pay_books_of_order_.end()) return nullptr;
    for (const Json* pay_book : of_order->second) {
      if (type_of(*pay_book) != wanted || json_to_epoch_millis(member_of(*pay_book, "time")) != time) continue;
      const double remaining = pay_book_remaining(*pay_book);
      if (remaining == a) return pay_book;
      if (at_least == nullptr && remaining >= a) at_least = pay_book;
    }
    return at_least;
  }

  // Tries its places in turn: the entry of the order it refers to, a matching pay book of an order
  // outside the report, the orders behind a pay book it pays, and last an entry for what is left.
  void add_cash_book(const Json& row) {
    const double a = positive_amount(row);
    double placed = 0;
    const auto ref = order_ref_of_book_entry(row);
    if (auto position = order_entry(ref)) {
      add_cash_book_line(*position, row, a);
      placed = a;
    } else if (ref) {
      if (const Json* pay_book = matching_pay_book(row, *ref, a)) {
        // Books the amount against the pay book, so a later cash row of the same instant sees only
        // what is left: after 300 of 500, 200.
        taken_[json_value_text(field_or_null(*pay_book, "payBookId"))] += a;
        add_cash_book_line(pay_book_entry(*pay_book), row, a);
        placed = a;
      }
    }
    if (placed != 0) return;
    const Json* name = member_of(row, "referFromName");
    const auto pay_ref = read_truthy_text(row, "referFromId");
    if (name == nullptr || *name != kReferPayBook || !pay_ref) {
      add_cash_book_line(ensure_cash_book_entry(builder_, row), row, a);
      return;
    }
    auto found = sources_.pay_book_map.find(*pay_ref);
    const Json* pay_book = found == sources_.pay_book_map.end() ? nullptr : &found->second;
    for (const auto& [order, share] : allocate_pay_book_to_orders(pay_book, a, sources_.pay_book_map))
      if (auto position = order_entry(order)) {
        add_cash_book_line(*position, row, share);
        placed += share;
      }
    // What the orders in the report did not take. The max keeps a rounding surplus of the shares
    // from turning it negative.
    const double rest = std::max(0.0, a - placed);
    if (!(rest > 0)) return;
    // A rest with the same instant as its pay book joins that pay book's entry; otherwise it goes
    // to the cash row's own. The row's time is tested first, so two missing times do not count as
    // equal.
    const auto row_time = json_to_epoch_millis(member_of(row, "time"));
    if (pay_book != nullptr && row_time && row_time == json_to_epoch_millis(member_of(*pay_book, "time")))
      add_cash_book_line(pay_book_entry(*pay_book), row, rest);
    else
      add_cash_book_line(ensure_cash_book_entry(builder_, row), row, rest);
  }

  void add_debt_goods(const Json& row) {
    if (auto position = order_entry(order_ref_of_book_entry(row))) {
      apply_debt_goods_row(at(*position), row, true);
      return;
    }
    // Also reached by a row whose order is outside the report. The entry is made first and then
    // filled through its position.
    const std::size_t position = builder_.push(new_activity_entry(
        "debtgoods:" + json_value_text(field_or_null(row, "debtGoodsId")), member_of(row, "time"),
        std::string(debt_goods_type_label(integer_field(row, "type"))), read_truthy_text(row, "contactName"),
        read_truthy_text(row, "employeeId")));
    apply_debt_goods_row(at(position), row, false);
  }
};

}  // namespace

std::string_view pay_book_type_label(const Json& type) {
  const double t = read_number_unreadable_nan(type);
  switch (std::isfinite(t) ? saturating_trunc_to_i64(t) : 0) {
    case 1: return "Nợ khách";
    case 2: return "Cho khách nợ";
    case 11: return "Trả nợ khách";
    case 22: return "Khách trả nợ";
    case 33: return "Tôi cấn trừ nợ";
    case 44: return "Khách cấn trừ nợ";
    default: return "Giao dịch nợ tiền";
  }
}

std::vector<Json> build_activity_rows(const ActivitySources& sources, const ActivityLookups& lookups,
                                      std::string_view time_type, double offset_hours) {
  std::vector<ActivityEntry> entries = TimelineBuilder(sources, lookups, time_type).build();
  // Sorting waits until building is done, because it changes the positions that orders_ and the
  // builder's index hold.
  order_activity_entries(entries);
  std::vector<Json> rows;
  rows.reserve(entries.size());
  for (const ActivityEntry& entry : entries) rows.push_back(serialize_activity_entry(entry, lookups, offset_hours));
  return rows;
}

}  // namespace mirel
