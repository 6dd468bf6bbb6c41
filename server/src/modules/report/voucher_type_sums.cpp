/*
 * Sums voucher amounts per type over a time range by trying three sources in turn: kept day
 * totals, an exact sum over a covering index, and the caller's own statement. An empty optional
 * from one of the first two means "cannot answer" and passes control on, while a database error
 * ends the call. The index read names its index, so the schema sync must have created it first.
 */
#include "modules/report/voucher_type_sums.hpp"

#include <fmt/format.h>
#include <map>
#include <optional>
#include <utility>

#include "modules/report/day_total_sums.hpp"
#include "modules/report/kept_day_totals.hpp"
#include "store/exact_sum.hpp"
#include "store/json_rows.hpp"
#include "store/sqlite_sum.hpp"
#include "text/values.hpp"

namespace mirel {

Result<std::optional<std::vector<Json>>> voucher_type_sums_from_index(DbConn& conn, const std::string& shop_id,
                                                                      const std::string& start,
                                                                      const std::string& end) {
  static const std::string sql = fmt::format(
      R"(SELECT "type", "netAmount" FROM "WareHouses" INDEXED BY "{}" WHERE "shopId" = ? AND "time" >= ? AND )"
      R"("time" <= ? AND {} AND typeof("type") = 'integer')",
      kVoucherTypeSumsIndexName, kVoucherTypeSumsCondition);
  // SQLite refuses to prepare a statement whose INDEXED BY index is missing or unusable, and it
  // uses a partial index when the WHERE clause implies the index's condition. Both the name and
  // the condition therefore come from the constants that the sync below uses.
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all({shop_id, start, end});
  std::map<std::int64_t, ExactSum> sums;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    return add_exact_amount(row, 1, sums[row.int64(0)]);
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return std::nullopt;
  std::vector<Json> rows;
  // The map is ordered by key, so types read as 3, 1, 3 come out as rows 1 and 3. One sum that
  // does not qualify discards the rows of the other types too.
  for (const auto& [type, sum] : sums) {
    std::optional<Json> cell = exact_sum_cell(sum);
    if (!cell) return std::nullopt;
    rows.push_back(Json{{"type", type}, {"totalNetAmount", std::move(*cell)}});
  }
  return rows;
}

Result<std::vector<Json>> voucher_type_sums(DbConn& conn, const std::string& shop_id, const std::string& start,
                                            const std::string& end, const char* row_sql) {
  const DaySumsQuery kept{&voucher_day_totals(), 0, shop_id, start, end, "type",
                          {{"totalNetAmount", DaySum::Of::Amount, "netAmount"}}};
  auto from_days = kept_day_total_sums(conn, kept);
  if (!from_days) return std::unexpected(std::move(from_days.error()));
  // This tests the optional, not the list: an empty list is an answer and stops here.
  if (*from_days) return std::move(**from_days);
  auto from_index = voucher_type_sums_from_index(conn, shop_id, start, end);
  if (!from_index) return std::unexpected(std::move(from_index.error()));
  if (*from_index) return std::move(**from_index);
  return query_json_rows(conn, row_sql, {shop_id, start, end});
}

Status sync_voucher_type_sums_index(DbConn& conn) {
  if (auto dropped = conn.exec(fmt::format("DROP INDEX IF EXISTS \"{}\"", kShortVoucherTypeSumsIndexName)); !dropped)
    return dropped;
  // shopId (equality) and time (range) lead so that they bound the scan; the remaining columns are
  // there so the sums need no table row.
  return conn.exec(fmt::format("CREATE INDEX IF NOT EXISTS \"{}\"\n  ON \"WareHouses\" (\"shopId\", \"time\", \"type\", "
                               "\"netAmount\", \"action\") WHERE {}",
                               kVoucherTypeSumsIndexName, kVoucherTypeSumsCondition));
}

}  // namespace mirel
