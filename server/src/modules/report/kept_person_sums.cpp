#include "modules/report/kept_person_sums.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "modules/report/memory_groups.hpp"
#include "modules/report/narrow_order_indexes.hpp"
#include "modules/report/query_kit.hpp"
#include "modules/report/taken_days.hpp"
#include "store/kept_table.hpp"
#include "store/text_ids.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
// Named, not anonymous: the folder builds as one unity file.
namespace kept_person_parts {

// The kept row of an order: its shop, the day of its time, its status and
// kind, and its persons.
const KeptKey& key() {
  static const KeptKey kept{kKeptPersonSumsName,
                            {{"shopId", "TEXT", KeyMatch::Equal},
                             {"time", "TEXT", KeyMatch::Equal, day_of_sql},
                             {"statusOfOrder", "INTEGER"},
                             {"kindOfOrder", "INTEGER"},
                             {"contactId", "TEXT"},
                             {"employeeId", "TEXT"}}};
  return kept;
}
constexpr KeptNewest kNewest{"maxCreatedAt", "createdAt"};

std::string table() { return quote_identifier(kKeptPersonSumsName); }
std::vector<std::string> part_names() { return exact_part_names(kKeptOrderAmounts); }

std::string kept_sql(std::string_view prefix) {
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text')", row_column(prefix, "shopId"),
                     row_column(prefix, "time"));
}

std::string odd_sql(std::string_view prefix) {
  const auto type_of = [&](std::string_view c) { return "typeof(" + row_column(prefix, c) + ")"; };
  return fmt::format(
      "(CASE WHEN {} OR {} <> 'integer' OR {} NOT IN ('integer', 'null') OR {} NOT IN ('text', 'null') OR {} NOT IN "
      "('text', 'null') OR {} NOT IN ('text', 'null') OR {} IS NULL THEN 1 ELSE 0 END)",
      kept_order_amounts_odd_sql(prefix), type_of("statusOfOrder"), type_of("kindOfOrder"), type_of("contactId"),
      type_of("employeeId"), type_of("createdAt"), row_column(prefix, "orderId"));
}

std::string declaration() { return key().declaration(", \"maxCreatedAt\" TEXT", part_names()); }

std::string fill_sql() {
  std::string names = ", \"n\", \"odd\", \"maxCreatedAt\"",
              sums = ", COUNT(*), TOTAL(" + odd_sql("") + "), MAX(" + kNewest.text_sql("") + ")";
  for (const std::string& p : part_names()) names += ", " + p;
  for (const std::string& p : kept_order_parts_sql("")) sums += ", TOTAL(" + p + ")";
  return key().fill_sql("SellOrders", kept_sql(""), names, sums);
}

// The fill in code (KeptTableSql's contract): each order's day and odd flag
// computed by SQLite as fill_sql computes them, its count, newest creation
// time and exact parts added per key, the rows in the order of fill_sql's
// GROUP BY (shop, day, status, kind, customer, employee; null first, texts
// by their bytes). Only the kept rows are held, where the statement's
// grouping would sort every order in memory. It declines a shop, customer
// or employee that is no text, a status that is no integer, a kind neither
// an integer nor null.
constexpr std::size_t kPartCount = kKeptOrderAmounts.size() * kExactSumParts.size();

struct PersonRow {
  std::uint32_t shop = 0, day = 0, contact = 0, employee = 0;  // text ids; a person 0 for null, else its id + 1
  bool kind_null = true;
  std::int64_t status = 0, kind = 0;
  std::int64_t n = 0, odd = 0;
  NewestText max_created = {};
  std::array<std::int64_t, kPartCount> parts{};
};

Result<bool> fill_rows(DbConn& conn) {
  std::string sql = fmt::format(
      R"(SELECT "shopId", {}, "statusOfOrder", "kindOfOrder", "contactId", "employeeId", {}, "createdAt")",
      day_of_sql("", "time"), odd_sql(""));
  for (std::string_view a : kKeptOrderAmounts) sql += ", " + kept_order_amount_sql("", a);
  sql += R"( FROM "SellOrders" WHERE )" + kept_sql("");
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  TextIds shops, days, persons;
  KeyIndex<7> at;
  std::vector<PersonRow> rows;
  bool taken = true;
  const auto person_id = [&](const Stmt& order, int col) {
    return order.column_type(col) == SQLITE_NULL ? 0 : persons.id_of(order.text_view(col)) + 1;
  };
  const auto text_or_null = [](const Stmt& order, int col) {
    return order.column_type(col) == SQLITE_TEXT || order.column_type(col) == SQLITE_NULL;
  };
  auto walked = take_every_row(*st, [&](Stmt& order) {
    const int kind_type = order.column_type(3);
    if (order.column_type(0) != SQLITE_TEXT || order.column_type(1) != SQLITE_TEXT ||
        order.column_type(2) != SQLITE_INTEGER || (kind_type != SQLITE_INTEGER && kind_type != SQLITE_NULL) ||
        !text_or_null(order, 4) || !text_or_null(order, 5))
      return taken = false;
    PersonRow key{shops.id_of(order.text_view(0)), days.id_of(order.text_view(1)), person_id(order, 4),
                  person_id(order, 5), kind_type == SQLITE_NULL, order.int64(2),
                  kind_type == SQLITE_NULL ? 0 : order.int64(3)};
    const auto [row, added] = at.emplace({key.shop, key.day, key.contact, key.employee, key.kind_null,
                                          std::bit_cast<std::uint64_t>(key.status),
                                          std::bit_cast<std::uint64_t>(key.kind)});
    if (added) rows.push_back(std::move(key));
    PersonRow& r = rows[row];
    ++r.n;
    r.odd += order.int64(6);
    r.max_created.keep(order, 7);
    for (std::size_t a = 0; a < kKeptOrderAmounts.size(); ++a)
      (void)add_value_parts(order, 8 + static_cast<int>(a),
                            std::span(r.parts).subspan(a * kExactSumParts.size()).first<kExactSumParts.size()>());
    return true;
  });
  if (!walked) return fail(walked.error());
  if (!taken) return false;
  for (const PersonRow& r : rows)
    if (!exact_parts_total(r.parts, r.n)) return false;
  const std::vector<std::uint32_t> shop_at = shops.places(), day_at = days.places(), person_at = persons.places();
  const auto place = [&](std::uint32_t person) { return person == 0 ? 0 : person_at[person - 1] + 1; };
  const auto order = [&](const PersonRow& r) {
    return std::tuple(shop_at[r.shop], day_at[r.day], r.status, !r.kind_null, r.kind, place(r.contact),
                      place(r.employee));
  };
  std::sort(rows.begin(), rows.end(), [&](const PersonRow& a, const PersonRow& b) { return order(a) < order(b); });
  std::vector<std::string> columns = {"\"n\"", "\"odd\"", "\"maxCreatedAt\""}, parts = part_names();
  columns.insert(columns.end(), parts.begin(), parts.end());
  auto insert = conn.prepare_uncached(key().insert_sql(columns));
  if (!insert) return fail(insert.error());
  const auto bind_person = [&](int col, std::uint32_t person) {
    person == 0 ? insert->bind(col, nullptr) : insert->bind_static(col, persons.text(person - 1));
  };
  for (const PersonRow& r : rows) {
    insert->bind_static(1, shops.text(r.shop)).bind_static(2, days.text(r.day)).bind(3, r.status);
    r.kind_null ? insert->bind(4, nullptr) : insert->bind(4, r.kind);
    bind_person(5, r.contact);
    bind_person(6, r.employee);
    insert->bind(7, r.n).bind(8, r.odd);
    r.max_created.bind(*insert, 9);
    for (std::size_t i = 0; i < kPartCount; ++i) insert->bind(10 + static_cast<int>(i), r.parts[i]);
    if (auto done = insert->run(); !done) return fail(done.error());
  }
  return true;
}

std::string add_new_sql() {
  const std::string sets = counts_sets(odd_sql("NEW."), '+') + ", " + kNewest.add_set() +
                           moved_sets(part_names(), kept_order_parts_sql("NEW."), '+');
  return key().add_sql("NEW.", kept_sql("NEW."), sets);
}

// The greatest creation time of the orders of OLD's row: the orders of its
// shop and day (a range of the order time; it holds every text whose first
// ten bytes are the day, but for texts with the byte 0xFF after them, which
// no UTF-8 text has) of its status, kind and persons.
std::string row_max_created_sql() {
  const std::string day = day_of_sql("OLD.", "time");
  return fmt::format(
      "(SELECT MAX({0}) FROM \"SellOrders\" o WHERE o.\"shopId\" = OLD.\"shopId\" AND o.\"time\" >= {1} AND "
      "o.\"time\" < CAST({1} || X'FF' AS TEXT) AND {2} AND {3} = {1} AND {4})",
      kNewest.text_sql("o."), day, kept_sql("o."), day_of_sql("o.", "time"), key().same("o.", "OLD.", 2));
}

// Takes OLD's order off its row; `update` when NEW is added after it (an
// order is written again in place, the newest of its row, as it is paid or
// edited, so the orders are then not read again).
std::string take_old_sql(bool update) {
  const std::string stays = update ? kNewest.stays_sql(key(), kept_sql("NEW.")) : "";
  const std::string sets = counts_sets(odd_sql("OLD."), '-') + ", " + kNewest.take_set(row_max_created_sql(), stays) +
                           moved_sets(part_names(), kept_order_parts_sql("OLD."), '-');
  return key().take_sql("OLD.", kept_sql("OLD."), sets);
}

std::string triggers_sql() {
  std::vector<std::string_view> watched;
  for (const KeptKeyColumn& c : key().columns) watched.push_back(c.name);
  for (std::string_view c : {"orderId", "createdAt", "noQuantity", "netAmount", "moneyPay", "moneyProfit"})
    watched.push_back(c);
  return kept_row_triggers_sql({kKeptPersonSumsName, "SellOrders", std::move(watched), add_new_sql(),
                                take_old_sql(false), kept_sql("NEW."), kept_sql("OLD."), take_old_sql(true)});
}

// The read's conditions around its range: the shop, the statuses and the
// kinds (then " AND "), and their values with the range's two bounds last.
struct PersonRead {
  std::string head;
  std::vector<SqlValue> params;
  PersonOf of;

  std::vector<SqlValue> with_bounds(std::string_view from, std::string_view to) const {
    std::vector<SqlValue> out = params;
    out.emplace_back(std::string(from));
    out.emplace_back(std::string(to));
    return out;
  }
  // The person of a row whose contactId and employeeId are its columns 0
  // and 1, and the orders an order of it counts for.
  int person_column() const { return of == PersonOf::Customer ? 0 : 1; }
  std::int64_t counted(const std::optional<std::string_view>& person, std::int64_t orders) const {
    return of == PersonOf::Employee && !person ? 0 : orders;
  }
};

using PersonTakenDays = TakenDays<PersonSales>;

void add_person(PersonGroups& groups, PersonSales& total, const std::optional<std::string_view>& person,
            const KeptOrderSums& sums, std::int64_t sign, const std::optional<std::string_view>& created) {
  for (PersonSales* s : {&groups.of(person), &total}) {
    s->sums.add(sums, sign);
    keep_max_text(s->max_created, created);
  }
}

constexpr int kKeptPartsAt = 6;
constexpr int kKeptDayAt = kKeptPartsAt + static_cast<int>(kKeptOrderAmounts.size() * kExactSumParts.size());

// The kept rows of the days [first, last), those of a taken day into
// `taken`.
Result<bool> read_kept_person_rows(DbConn& conn, const PersonRead& read, const DayPlan& plan, PersonGroups& groups,
                            PersonSales& total, PersonTakenDays& taken) {
  std::string columns;
  for (const std::string& p : part_names()) columns += ", t." + p;
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."contactId", t."employeeId", t."kindOfOrder", t."n", t."odd", t."maxCreatedAt"{}, t."time" )"
      R"(FROM {} t{}t."time" >= ? AND t."time" < ?)",
      columns, table(), read.head));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(read.with_bounds(plan.first, plan.last));
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> contact, employee, max_created;
    KindFactors kind;
    if (!read_text(row, 0, contact) || !read_text(row, 1, employee) || !read_kind_factors(row, 2, kind) ||
        !read_text(row, 5, max_created) || row.column_type(kKeptDayAt) != SQLITE_TEXT)
      return false;
    if (row.column_type(3) != SQLITE_INTEGER || row.column_type(4) != SQLITE_INTEGER || row.int64(4) != 0) return false;
    const std::int64_t n = row.int64(3);
    if (n <= 0) return true;
    const std::optional<std::string_view>& person = read.person_column() == 0 ? contact : employee;
    KeptOrderSums sums{read.counted(person, n), 0, 0, {}};
    if (!read_exact_parts(row, kKeptPartsAt, sums.amounts)) return false;
    if (!taken.holds(row.text_view(kKeptDayAt))) {
      add_person(groups, total, person, sums, kind.sign, max_created);
      return true;
    }
    add_person(taken.groups, taken.total, person, sums, kind.sign, max_created);
    taken.taken.of(person).rows += n;
    taken.total_taken.rows += n;
    return true;
  });
}

// The orders of one span of the plan on the narrow index, each value taken
// apart exactly: added to the groups, or taken off the taken days' groups.
Result<bool> read_person_span_orders(DbConn& conn, const PersonRead& read, const DaySpan& span, PersonGroups& groups,
                              PersonSales& total, PersonTakenDays* taken) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT t."contactId", t."employeeId", t."kindOfOrder", t."noQuantity", t."netAmount", t."moneyPay", )"
      R"(t."netAmount" - t."moneyPay", t."moneyProfit", t."createdAt"{})",
      narrow_orders_from(kPersonSalesIndexName, read.head + span.sql(R"(t."time")"))));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all(read.with_bounds(span.from, span.to));
  return take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> contact, employee, created;
    KindFactors kind;
    if (!read_text(row, 0, contact) || !read_text(row, 1, employee) || !read_kind_factors(row, 2, kind) ||
        !read_text(row, 8, created))
      return false;
    const std::optional<std::string_view>& person = read.person_column() == 0 ? contact : employee;
    KeptOrderSums order{read.counted(person, 1), 0, 0, {}};
    if (!read_exact_amounts(row, 3, order.amounts)) return false;
    if (!taken) {
      add_person(groups, total, person, order, kind.sign, created);
      return true;
    }
    add_person(taken->groups, taken->total, person, negated(order), kind.sign, std::nullopt);
    taken->take_off(person, created);
    return true;
  });
}

}  // namespace kept_person_parts

Result<bool> read_kept_person_sales(DbConn& conn, const SaleConditions& conditions, PersonOf of, bool newest,
                                    PersonGroups& groups, PersonSales& total) {
  using namespace kept_person_parts;
  if (!person_index_reads(conditions)) return false;
  const std::optional<DayPlan> plan = day_plan(conditions.start, conditions.end);
  if (!plan) return false;
  WhereBuilder others = sale_where_but_range(conditions);
  const PersonRead read{render_where(others.clauses) + " AND ", std::move(others.params), of};
  PersonTakenDays taken(*plan);
  Result<bool> done = read_kept_person_rows(conn, read, *plan, groups, total, taken);
  for (const DaySpan& span : plan->spans)
    if (done && *done) done = read_person_span_orders(conn, read, span, groups, total, span.sign < 0 ? &taken : nullptr);
  const auto merge = [](PersonSales& into, const PersonSales& from) {
    into.sums.add(from.sums, 1);
    keep_max_text(into.max_created, from.max_created);
  };
  if (done && *done && !taken.days.empty() && !taken.merge_into(groups, total, newest, merge)) {
    // A greatest creation time does not subtract: where an order taken off
    // may hold it, the taken days' parts inside are read from the orders.
    for (const std::string& day : taken.days)
      if (done && *done) done = read_person_span_orders(conn, read, plan->inside_of(day), groups, total, nullptr);
  }
  return done;
}

namespace kept_person_parts {
KeptTableSql table_sql() {
  return {kKeptPersonSumsName, "keptPersonSums:" + std::string(kKeptPersonSumsName), declaration(), fill_sql(),
          triggers_sql(), fill_rows};
}
}  // namespace kept_person_parts

Status sync_kept_person_sums(DbConn& conn) { return sync_kept_table(conn, kept_person_parts::table_sql()); }

Status fill_kept_person_sums(DbConn& conn, bool in_code) {
  return fill_kept_table(conn, kept_person_parts::table_sql(), in_code);
}

}  // namespace mirel
