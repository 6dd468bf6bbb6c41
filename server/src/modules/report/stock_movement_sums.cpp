#include "modules/report/stock_movement_sums.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <utility>
#include <variant>

#include "modules/report/voucher_type_sums.hpp"
#include "store/exact_sum.hpp"
#include "store/side_storage.hpp"
#include "store/sqlite_sum.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// A group key column that must be an integer or null (nullopt first, as
// GROUP BY sorts null first); false for any other value.
bool read_movement_key(const Stmt& row, int col, std::optional<std::int64_t>& out) {
  switch (row.column_type(col)) {
    case SQLITE_INTEGER:
      out = row.int64(col);
      return true;
    case SQLITE_NULL:
      out.reset();
      return true;
    default:
      return false;
  }
}

// A chart bucket as GROUP BY orders it: null, then integers, then texts by
// their bytes (the variant's order is its alternatives' order).
using MovementBucket = std::variant<std::monostate, std::int64_t, std::string>;

bool read_movement_bucket(const Stmt& row, int col, MovementBucket& out) {
  switch (row.column_type(col)) {
    case SQLITE_INTEGER:
      out = row.int64(col);
      return true;
    case SQLITE_TEXT:
      out = std::string(row.text_view(col));
      return true;
    case SQLITE_NULL:
      out = std::monostate{};
      return true;
    default:
      return false;
  }
}

// SUM's cell of an exact sum; false when the sum is not certain.
bool movement_sum_cell(const ExactSum& sum, Json& out) {
  const SumAnswer answer = exact_sum_result(sum);
  if (!answer.certain()) return false;
  const std::optional<double> value = answer.sum();
  out = value ? make_json_number(*value) : Json();
  return true;
}

Json movement_key_json(const std::optional<std::int64_t>& key) { return key ? Json(*key) : Json(); }

std::string movement_index_sql(std::string_view columns) {
  return fmt::format(R"(SELECT {}, "netAmount" FROM "WareHouses" INDEXED BY "{}" WHERE "shopId" = ? AND )"
                     R"("time" >= ? AND "time" <= ? AND {})",
                     columns, kVoucherTypeSumsIndexName, kVoucherTypeSumsCondition);
}

}  // namespace

Result<std::optional<std::vector<Json>>> stock_movement_groups_from_index(DbConn& conn, const std::string& shop_id,
                                                                          const std::string& start,
                                                                          const std::string& end) {
  using Out = std::optional<std::vector<Json>>;
  static const std::string sql = movement_index_sql(R"("type", "action")");
  auto st = conn.prepare(sql);
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all({shop_id, start, end});
  struct Group {
    ExactSum sum;
    std::int64_t turns = 0;
  };
  std::map<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>, Group> groups;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::int64_t> type, action;
    ExactSum amount;
    if (!read_movement_key(row, 0, type) || !read_movement_key(row, 1, action) || !read_exact_amounts(row, 2, {&amount, 1}))
      return false;
    Group& group = groups[{type, action}];
    group.sum.add_scaled(amount, 1);
    ++group.turns;
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();
  std::vector<Json> rows;
  rows.reserve(groups.size());
  for (const auto& [key, group] : groups) {
    Json total;
    if (!movement_sum_cell(group.sum, total)) return Out();
    rows.push_back(Json{{"type", movement_key_json(key.first)},
                        {"action", movement_key_json(key.second)},
                        {"totalNetAmount", std::move(total)},
                        {"totalTurn", group.turns}});
  }
  return Out(std::move(rows));
}

Result<std::optional<std::vector<Json>>> stock_movement_buckets_from_index(DbConn& conn, const std::string& shop_id,
                                                                           const std::string& start,
                                                                           const std::string& end,
                                                                           std::string_view bucket_sql) {
  using Out = std::optional<std::vector<Json>>;
  auto st = conn.prepare(movement_index_sql(fmt::format(R"({}, "type")", bucket_sql)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all({shop_id, start, end});
  struct Group {
    Json bucket;  // the cell as the statement gives it
    ExactSum sum;
  };
  using Key = std::pair<MovementBucket, std::optional<std::int64_t>>;
  std::map<Key, Group> groups;
  Key key;
  Group* last = nullptr;  // the group of the row before: the rows come by time, so mostly the same
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::int64_t> type;
    ExactSum amount;
    if (!read_movement_key(row, 1, type) || !read_exact_amounts(row, 2, {&amount, 1})) return false;
    const int kind = row.column_type(0);
    const bool same = last != nullptr && type == key.second &&
                      ((kind == SQLITE_TEXT && std::holds_alternative<std::string>(key.first) &&
                        row.text_view(0) == std::get<std::string>(key.first)) ||
                       (kind == SQLITE_INTEGER && std::holds_alternative<std::int64_t>(key.first) &&
                        row.int64(0) == std::get<std::int64_t>(key.first)) ||
                       (kind == SQLITE_NULL && std::holds_alternative<std::monostate>(key.first)));
    if (!same) {
      if (!read_movement_bucket(row, 0, key.first)) return false;
      key.second = type;
      auto [at, added] = groups.try_emplace(key);
      if (added) at->second.bucket = column_json(row, 0, FieldType::Text);
      last = &at->second;
    }
    last->sum.add_scaled(amount, 1);
    return true;
  });
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();
  std::vector<Json> rows;
  rows.reserve(groups.size());
  for (auto& [key, group] : groups) {
    Json total;
    if (!movement_sum_cell(group.sum, total)) return Out();
    rows.push_back(
        Json{{"type", movement_key_json(key.second)}, {"timeNormal", std::move(group.bucket)}, {"totalNetAmount", std::move(total)}});
  }
  return Out(std::move(rows));
}

}  // namespace mirel
