/*
 * Folds the entries of one shop, type and range into one exact accumulator per contact, in a
 * single read, then sorts the contacts and returns one page as JSON. The page-0 totals are merged
 * from the same accumulators, so nothing is read twice. An empty optional tells the caller to run
 * its SQL statements instead, while database failures come back as errors. The index must exist
 * before the first call, because the statement names it.
 */
#include "modules/report/debt_contact_groups.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "modules/report/memory_groups.hpp"
#include "store/exact_sum.hpp"
#include "store/sqlite_sum.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// amount, paid, remain: the sums of the report, in its columns' order.
constexpr std::size_t kDebtSums = 3;
// Position s means the same amount here, in the sums arrays and in columns 2 to 4 of the SELECT.
// Reordering one of them alone would put sums under the wrong names.
constexpr std::array<const char*, kDebtSums> kDebtSumNames = {"totalAmount", "totalPaid", "totalRemain"};

struct DebtGroup {
  std::int64_t entries = 0;  // COUNT("payBookId"): the entries with an id
  std::array<ExactSum, kDebtSums> sums{};
  std::optional<std::string> last_time;
};

// A group's cells as the statement gives them; false when a sum is not
// certain.
struct DebtCells {
  std::int64_t entries = 0;
  std::array<std::optional<double>, kDebtSums> sums{};
  std::optional<std::string> last_time;
  std::optional<std::string> contact;
};

// On false, `out` is partly filled and must be discarded.
bool debt_cells_of(const DebtGroup& group, DebtCells& out) {
  out.entries = group.entries;
  out.last_time = group.last_time;
  for (std::size_t s = 0; s < kDebtSums; ++s) {
    const SumAnswer answer = exact_sum_result(group.sums[s]);
    if (!answer.certain()) return false;
    out.sums[s] = answer.sum();
  }
  return true;
}

// An absent sum becomes null, not 0.
Json debt_sum_json(const std::optional<double>& sum) { return sum ? make_json_number(*sum) : Json(); }

// The five cells in the statement's column order.
Json debt_cells_json(const DebtCells& cells) {
  Json row = Json::object();
  row["totalTransaction"] = cells.entries;
  for (std::size_t s = 0; s < kDebtSums; ++s) row[kDebtSumNames[s]] = debt_sum_json(cells.sums[s]);
  row["lastTime"] = text_cell_json(cells.last_time);
  return row;
}

// The statement's order of two groups under the term; 0 a tie.
int compare_debt_cells(const DebtCells& a, const DebtCells& b, std::string_view sort_by, bool ascending) {
  // The direction is already applied in the result: below 0 means that `a` is shown first, under
  // ASC and DESC alike.
  if (sort_by == "lastTime") return compare_by_term(a.last_time, b.last_time, ascending);
  if (sort_by == "totalTransaction")
    return compare_by_term(std::optional(a.entries), std::optional(b.entries), ascending);
  for (std::size_t s = 0; s < kDebtSums; ++s)
    if (sort_by == kDebtSumNames[s]) return compare_by_term(a.sums[s], b.sums[s], ascending);
  // An unknown sort word makes all groups tie, which leaves them in contact order or its reverse.
  return 0;
}

}  // namespace

Result<std::optional<std::pair<std::vector<Json>, Json>>> debt_contact_groups(DbConn& conn,
                                                                              const DebtContactAsk& ask) {
  using Out = std::optional<std::pair<std::vector<Json>, Json>>;
  // INDEXED BY makes the prepare fail when the index is missing or unusable. The index's own
  // condition is repeated in the WHERE so that SQLite can prove the partial index applies.
  static const std::string sql = fmt::format(
      R"(SELECT "contactId", "time", "amount", "paid", "remain", "payBookId" IS NOT NULL FROM "PayBooks" INDEXED BY )"
      R"("{}" WHERE "shopId" = ? AND "type" = ? AND COALESCE("aliveStatus", 1) = 1 AND "time" >= ? AND "time" <= ? )"
      R"(AND {})",
      kDebtContactIndexName, kDebtContactIndexCondition);
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all({ask.shop_id, ask.type, ask.start, ask.end});
  KeyedGroups<DebtGroup> groups;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::string_view> id, time;
    std::array<ExactSum, kDebtSums> amounts{};
    if (!read_text(row, 0, id) || !read_text(row, 1, time) || !read_exact_amounts(row, 2, amounts)) return false;
    DebtGroup& group = groups.of(id);
    // Column 5 is 0 or 1, so three entries of which one has no id add up to 2, as
    // COUNT("payBookId") gives.
    group.entries += row.int64(5);
    for (std::size_t s = 0; s < kDebtSums; ++s) group.sums[s].add_scaled(amounts[s], 1);
    keep_max_text(group.last_time, time);
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();

  // The groups in the GROUP BY order: null first, then the contacts' bytes.
  const auto by_contact = groups.sorted([](const auto&, const auto&) { return false; });
  std::vector<DebtCells> cells;
  cells.reserve(by_contact.size());
  DebtGroup all;
  for (const auto* group : by_contact) {
    DebtCells& c = cells.emplace_back();
    // The sort needs the cells of every contact, so one uncertain sum gives up the whole answer,
    // even for a contact outside the asked page.
    if (!debt_cells_of(group->sums, c)) return Out();
    c.contact = group->key;
    all.entries += group->sums.entries;
    // Merges the exact accumulators, not the rounded cells, so the grand total does not pick up
    // each contact's rounding.
    for (std::size_t s = 0; s < kDebtSums; ++s) all.sums[s].add_scaled(group->sums.sums[s], 1);
    if (group->sums.last_time) keep_max_text(all.last_time, std::string_view(*group->sums.last_time));
  }
  // Ties fall in the GROUP BY order under ASC and in its reverse under DESC
  // (the statement's sorter orders its rows' sequence numbers with the term).
  std::vector<std::size_t> order(cells.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The position breaks ties, so no two elements compare equal and an unstable sort is enough.
  // With sums 5, 7, 5 at positions 0, 1, 2, ASC gives 0, 2, 1 and DESC gives 1, 2, 0.
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    const int c = compare_debt_cells(cells[a], cells[b], ask.sort_by, ask.ascending);
    if (c != 0) return c < 0;
    return ask.ascending ? a < b : a > b;
  });
  // The bounds are half-open and count positions in `order`, not in `cells`.
  const auto [first, last] = report_page_bounds(ask.page, cells.size());
  std::vector<Json> rows;
  rows.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const DebtCells& c = cells[order[i]];
    Json row = debt_cells_json(c);
    row["contactId"] = text_cell_json(c.contact);
    rows.push_back(std::move(row));
  }
  Json total;
  if (ask.page == 0) {
    DebtCells whole;
    if (!debt_cells_of(all, whole)) return Out();
    total = debt_cells_json(whole);
    // Stands for COUNT(DISTINCT "contactId"), which leaves out the null contact although that
    // group has a row of its own.
    total["totalGroupBy"] = groups.keyed_count();
  }
  return Out(std::pair{std::move(rows), std::move(total)});
}

// The index holds every column the SELECT reads, so the table's wide rows stay untouched. IF NOT
// EXISTS looks at the name alone: an existing index keeps its old columns, so a changed column
// list needs a new name.
Status sync_debt_contact_index(DbConn& conn) {
  return conn.exec(fmt::format(
      "CREATE INDEX IF NOT EXISTS \"{}\"\n  ON \"PayBooks\" (\"shopId\", \"type\", \"time\", \"aliveStatus\", "
      "\"contactId\", \"amount\", \"paid\", \"remain\", \"payBookId\") WHERE {}",
      kDebtContactIndexName, kDebtContactIndexCondition));
}

}  // namespace mirel
