#include "modules/report/stock_movement_sums.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <utility>
#include <variant>

#include "modules/report/time_filters.hpp"
#include "modules/report/voucher_type_sums.hpp"
#include "store/exact_sum.hpp"
#include "store/side_storage.hpp"
#include "store/sqlite_sum.hpp"
#include "text/time.hpp"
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

// The offsets (minutes) whose buckets the code makes itself: a day either
// way; beyond it the statement's expression buckets every row.
constexpr std::int64_t kMaxMemoryOffset = 24 * 60;

unsigned digits_at(std::string_view s, std::size_t at, std::size_t n, bool& ok) {
  unsigned v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') ok = false;
    v = v * 10 + static_cast<unsigned>(s[i] - '0');
  }
  return v;
}

// Whether the text's seconds part, from its 17th byte, is the canonical
// ":SS.sssZ" of a real clock.
bool canonical_seconds(std::string_view t) {
  if (t.size() != 24 || t[16] != ':' || t[19] != '.' || t[23] != 'Z') return false;
  bool ok = true;
  const unsigned second = digits_at(t, 17, 2, ok);
  (void)digits_at(t, 20, 3, ok);
  return ok && second <= 59;
}

// The bucket bucket_sql_expr gives a canonical time text
// ("YYYY-MM-DDTHH:MM:SS.sssZ", a real date and clock) moved by
// `offset_minutes` (whole minutes, so the seconds never carry): the hour,
// the weekday (0 Sunday) or the day of the month as an integer, the month
// ("YYYY-MM-01") or the day ("YYYY-MM-DD") as a text. std::nullopt for any
// other text, or a local year outside 0..9999.
std::optional<MovementBucket> canonical_time_bucket(std::string_view t, std::string_view interval,
                                                    std::int64_t offset_minutes) {
  if (!canonical_seconds(t) || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':') return std::nullopt;
  bool ok = true;
  const unsigned year = digits_at(t, 0, 4, ok), month = digits_at(t, 5, 2, ok), day = digits_at(t, 8, 2, ok),
                 hour = digits_at(t, 11, 2, ok), minute = digits_at(t, 14, 2, ok);
  if (!ok || !is_calendar_date(year, month, day) || hour > 23 || minute > 59) return std::nullopt;
  const std::int64_t minutes = days_from_civil(year, month, day) * 1440 + hour * 60 + minute + offset_minutes;
  const std::int64_t days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  const std::int64_t of_day = minutes - days * 1440;
  if (interval == "hour") return MovementBucket{of_day / 60};
  if (interval == "weekday") return MovementBucket{static_cast<std::int64_t>(weekday_of_days(days))};
  const CivilDate local = civil_from_days(days);
  if (interval == "monthday") return MovementBucket{static_cast<std::int64_t>(local.day)};
  if (local.year < 0 || local.year > 9999) return std::nullopt;
  if (interval == "month") return MovementBucket{fmt::format("{:04}-{:02}-01", local.year, local.month)};
  return MovementBucket{fmt::format("{:04}-{:02}-{:02}", local.year, local.month, local.day)};
}

// A bucket's cell as the statement's row gives it.
Json movement_bucket_json(const MovementBucket& bucket) {
  if (const auto* text = std::get_if<std::string>(&bucket)) return column_value_to_json(FieldType::Text, SqlValue{*text});
  if (const auto* number = std::get_if<std::int64_t>(&bucket)) return Json(*number);
  return Json();
}

Json movement_key_json(const std::optional<std::int64_t>& key) { return key ? Json(*key) : Json(); }

using MovementBucketKey = std::pair<MovementBucket, std::optional<std::int64_t>>;
struct MovementBucketGroup {
  Json bucket;  // the cell as the statement gives it
  ExactSum sum;
};

// The chart's rows of its groups in key order; std::nullopt when a sum is
// not certain.
std::optional<std::vector<Json>> movement_bucket_rows(std::map<MovementBucketKey, MovementBucketGroup>& groups) {
  std::vector<Json> rows;
  rows.reserve(groups.size());
  for (auto& [key, group] : groups) {
    std::optional<Json> total = exact_sum_cell(group.sum);
    if (!total) return std::nullopt;
    rows.push_back(Json{{"type", movement_key_json(key.second)},
                        {"timeNormal", std::move(group.bucket)},
                        {"totalNetAmount", std::move(*total)}});
  }
  return rows;
}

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
    std::optional<Json> total = exact_sum_cell(group.sum);
    if (!total) return Out();
    rows.push_back(Json{{"type", movement_key_json(key.first)},
                        {"action", movement_key_json(key.second)},
                        {"totalNetAmount", std::move(*total)},
                        {"totalTurn", group.turns}});
  }
  return Out(std::move(rows));
}

Result<std::optional<std::vector<Json>>> stock_movement_buckets_from_index(DbConn& conn, const std::string& shop_id,
                                                                           const std::string& start,
                                                                           const std::string& end,
                                                                           std::string_view interval,
                                                                           double client_gmt_offset) {
  using Out = std::optional<std::vector<Json>>;
  const std::int64_t offset_minutes = local_offset_minutes(client_gmt_offset);
  const std::string bucket_sql = bucket_sql_expr(R"("time")", interval, client_gmt_offset);
  const bool in_memory = offset_minutes >= -kMaxMemoryOffset && offset_minutes <= kMaxMemoryOffset;
  auto st = conn.prepare(movement_index_sql(in_memory ? std::string(R"("time", "type")")
                                                      : fmt::format(R"({}, "type")", bucket_sql)));
  if (!st) return std::unexpected(std::move(st.error()));
  st->bind_all({shop_id, start, end});
  // A time whose bucket the code does not make is bucketed by the statement's
  // own expression, bound to it.
  const std::string one_sql = "SELECT " + bucket_sql_expr("?", interval, client_gmt_offset);
  const auto bucket_by_sql = [&](std::string_view time, MovementBucket& out) -> Result<bool> {
    auto one = conn.prepare(one_sql);
    if (!one) return std::unexpected(std::move(one.error()));
    one->bind_all({std::string(time)});
    auto stepped = one->step();
    if (!stepped) return std::unexpected(std::move(stepped.error()));
    return *stepped && read_movement_bucket(*one, 0, out);
  };
  using Key = MovementBucketKey;
  using Group = MovementBucketGroup;
  std::map<Key, Group> groups;
  Key key;
  Group* last = nullptr;     // the group of the row before: the rows come by time, so mostly the same
  std::string last_minute;  // the canonical time's minute whose bucket key.first holds
  std::optional<ApiError> failed;
  auto taken = take_every_row(*st, [&](Stmt& row) {
    std::optional<std::int64_t> type;
    ExactSum amount;
    if (!read_movement_key(row, 1, type) || !read_exact_amounts(row, 2, {&amount, 1})) return false;
    bool same_bucket = false;
    if (in_memory) {
      if (row.column_type(0) != SQLITE_TEXT) return false;  // the range admits texts only
      const std::string_view time = row.text_view(0);
      if (!last_minute.empty() && time.size() == 24 && time.substr(0, 16) == last_minute &&
          canonical_seconds(time)) {
        same_bucket = true;
      } else if (auto made = canonical_time_bucket(time, interval, offset_minutes)) {
        key.first = std::move(*made);
        last_minute.assign(time.substr(0, 16));
      } else {
        auto by_sql = bucket_by_sql(time, key.first);
        if (!by_sql) {
          failed = std::move(by_sql.error());
          return false;
        }
        if (!*by_sql) return false;
        last_minute.clear();
      }
    } else {
      const int kind = row.column_type(0);
      same_bucket = last != nullptr &&
                    ((kind == SQLITE_TEXT && std::holds_alternative<std::string>(key.first) &&
                      row.text_view(0) == std::get<std::string>(key.first)) ||
                     (kind == SQLITE_INTEGER && std::holds_alternative<std::int64_t>(key.first) &&
                      row.int64(0) == std::get<std::int64_t>(key.first)) ||
                     (kind == SQLITE_NULL && std::holds_alternative<std::monostate>(key.first)));
      if (!same_bucket && !read_movement_bucket(row, 0, key.first)) return false;
    }
    if (!same_bucket || type != key.second) {
      key.second = type;
      auto [at, added] = groups.try_emplace(key);
      if (added) at->second.bucket = movement_bucket_json(key.first);
      last = &at->second;
    }
    last->sum.add_scaled(amount, 1);
    return true;
  });
  if (failed) return std::unexpected(std::move(*failed));
  if (!taken) return std::unexpected(std::move(taken.error()));
  if (!*taken) return Out();
  return movement_bucket_rows(groups);
}

}  // namespace mirel
