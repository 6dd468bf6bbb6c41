/*
 * Writes the SQL of a totals table and of its triggers from one DayTotalsTable, then hands all of
 * it to sync_kept_table. day_totals_columns fixes the column order, and the declaration, the fill
 * and the upsert rely on it by position. The same row expressions serve the fill (no prefix) and
 * the triggers ("NEW." and "OLD."), so taking a row off subtracts what adding it put in.
 */
#include "store/day_totals.hpp"

#include <fmt/format.h>

#include "store/exact_sum.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// Shared by the carried amount, the odd flag and the magnitude: the three must agree on which
// values are carried, or a skipped amount could go unflagged.
constexpr auto kDayTotalsTypes = WholeUnitTypes::Real;

std::vector<std::string> amount_values(const DayTotalsTable& t, std::string_view prefix) {
  std::vector<std::string> out;
  for (std::string_view a : t.amounts) out.push_back(row_column(prefix, a));
  return out;
}

// The kept row of a source row under the clock: its shop, the clock, the
// clock's day and its group, each compared with =.
KeptKey key_of(const DayTotalsTable& t, std::size_t clock) {
  // The order here is the order of the first four names in day_totals_columns. The clock is stored
  // as its index, so reordering t.clocks changes what existing rows mean.
  return {t.name,
          {{"shopId", "TEXT NOT NULL", KeyMatch::Equal},
           {"clock", "INTEGER NOT NULL", KeyMatch::Equal, key_literal, std::to_string(clock)},
           {"day", "TEXT NOT NULL", KeyMatch::Equal, day_of_sql, std::string(t.clocks[clock])},
           {"grp", "INTEGER NOT NULL", KeyMatch::Equal, row_column, std::string(t.group)}}};
}

// The values of one row of the source as a kept row after its key
// (aggregated when `grouped`), in column_names order, each after ", ".
std::string rest_values_sql(const DayTotalsTable& t, std::string_view prefix, bool grouped) {
  // TOTAL, not SUM, which fails on an integer overflow: a float past 2^53
  // only ever meets a magnitude past the readers' bound.
  const auto agg = [&](const std::string& e) { return grouped ? "TOTAL(" + e + ")" : e; };
  // COUNT skips NULLs, so it equals the sum of the per-row flags: amounts 5, NULL, 7 give 2 by
  // either form.
  const auto cnt = [&](std::string_view c) {
    return grouped ? "COUNT(" + row_column(prefix, c) + ")" : "(" + row_column(prefix, c) + " IS NOT NULL)";
  };
  std::string out = fmt::format(", {}, {}, {}", grouped ? "COUNT(*)" : "1", agg(odd_row_sql(t, prefix)),
                                agg(magnitude_sql(t, prefix)));
  for (std::string_view a : t.amounts) out += ", " + agg(carried_amount_sql(prefix, a)) + ", " + cnt(a);
  for (std::string_view c : t.counted) out += ", " + cnt(c);
  return out;
}

std::string declaration(const DayTotalsTable& t) {
  const KeptKey key = key_of(t, 0);
  std::string out = "CREATE TABLE " + quote_identifier(t.name) + " (" + key.declared();
  const std::vector<std::string> names = day_totals_columns(t);
  // The fill's TOTAL gives a REAL; the INTEGER affinity declared here stores it as an integer
  // again when it holds a whole number in range.
  for (std::size_t i = key.columns.size(); i < names.size(); ++i)
    out += ", " + quote_identifier(names[i]) + " INTEGER NOT NULL";
  return out + ", PRIMARY KEY (" + key.names() + ")) WITHOUT ROWID";
}

std::string fill_sql(const DayTotalsTable& t) {
  std::string out;
  // Each clock fills rows of its own, so a source row kept under two clocks counts once under
  // each. Positions 1, 3 and 4 are shop, day and group; 2 is the clock's index, constant within
  // one INSERT.
  for (std::size_t k = 0; k < t.clocks.size(); ++k)
    out += fmt::format("INSERT INTO {} ({}) SELECT {}{} FROM {} WHERE {} GROUP BY 1, 3, 4;\n", quote_identifier(t.name),
                       quoted_names(day_totals_columns(t)), key_of(t, k).values(""), rest_values_sql(t, "", true),
                       quote_identifier(t.source), kept_row_sql(t, "", t.clocks[k]));
  return out;
}

// Adds NEW's contributions to its kept rows (one per clock).
std::string add_new_sql(const DayTotalsTable& t) {
  const std::vector<std::string> names = day_totals_columns(t);
  std::string sets;
  // Index 4 is "n", the first column after the key. A kept sum of 10 that meets a new row's 3
  // becomes 10 + 3 = 13.
  for (std::size_t i = 4; i < names.size(); ++i)
    sets += fmt::format("{0}{1} = {1} + excluded.{1}", i > 4 ? ", " : "", quote_identifier(names[i]));
  std::string out;
  for (std::size_t k = 0; k < t.clocks.size(); ++k)
    out += key_of(t, k).upsert_sql("NEW.", kept_row_sql(t, "NEW.", t.clocks[k]), ", " + quoted_names(names, 4),
                                   rest_values_sql(t, "NEW.", false), sets);
  return out;
}

// Takes OLD's contributions off its kept rows.
std::string take_old_sql(const DayTotalsTable& t) {
  std::string out;
  for (std::size_t k = 0; k < t.clocks.size(); ++k) {
    // The mirror of rest_values_sql for a single row: a total added there needs its subtraction
    // here, or the kept row drifts from its source rows.
    std::string sets = "\"n\" = \"n\" - 1";
    sets += fmt::format(", \"odd\" = \"odd\" - {}, \"magnitude\" = \"magnitude\" - ({})", odd_row_sql(t, "OLD."),
                        magnitude_sql(t, "OLD."));
    for (std::string_view a : t.amounts)
      sets +=
          fmt::format(", {0} = {0} - ({1}), {2} = {2} - ({3} IS NOT NULL)", quote_identifier(a),
                      carried_amount_sql("OLD.", a), quote_identifier(std::string(a) + "Count"), row_column("OLD.", a));
    for (std::string_view c : t.counted)
      sets += fmt::format(", {0} = {0} - ({1} IS NOT NULL)", quote_identifier(std::string(c) + "Count"),
                          row_column("OLD.", c));
    out += key_of(t, k).update_sql("OLD.", kept_row_sql(t, "OLD.", t.clocks[k]), sets);
  }
  return out;
}

std::string triggers_sql(const DayTotalsTable& t) {
  // Every source column that the key, the filter or a total reads. One newly used in those
  // expressions belongs in this list too.
  std::vector<std::string_view> watched = {"shopId", t.group};
  watched.insert(watched.end(), t.clocks.begin(), t.clocks.end());
  watched.insert(watched.end(), t.amounts.begin(), t.amounts.end());
  watched.insert(watched.end(), t.counted.begin(), t.counted.end());
  return kept_row_triggers_sql({t.name, t.source, std::move(watched), add_new_sql(t), take_old_sql(t)});
}

}  // namespace

Status sync_day_totals(DbConn& conn, const DayTotalsTable& t) {
  return sync_kept_table(conn, {t.name, "dayTotals:" + std::string(t.name), declaration(t), fill_sql(t), triggers_sql(t)});
}

std::vector<std::string> day_totals_columns(const DayTotalsTable& t) {
  // Amounts {"paid"} and counted {"ref"} give the seven fixed names, then paid, paidCount,
  // refCount. Moving a name means moving its value in rest_values_sql as well.
  std::vector<std::string> names = {"shopId", "clock", "day", "grp", "n", "odd", "magnitude"};
  for (std::string_view a : t.amounts) {
    names.emplace_back(a);
    names.push_back(std::string(a) + "Count");
  }
  for (std::string_view c : t.counted) names.push_back(std::string(c) + "Count");
  return names;
}

std::string kept_row_sql(const DayTotalsTable& t, std::string_view prefix, std::string_view clock) {
  // typeof gives 'null' for NULL, so an unset clock or group fails the test like a wrong type
  // does. Such a row is in no total, not even "n".
  return fmt::format("({} IS NOT NULL AND typeof({}) = 'text' AND typeof({}) = 'integer')",
                     row_column(prefix, "shopId"), row_column(prefix, clock), row_column(prefix, t.group));
}

std::string carried_amount_sql(std::string_view prefix, std::string_view amount) {
  return whole_units_sql(row_column(prefix, amount), kDayTotalsTypes);
}

std::string odd_row_sql(const DayTotalsTable& t, std::string_view prefix) {
  return whole_units_odd_sql(amount_values(t, prefix), kDayTotalsTypes);
}

std::string magnitude_sql(const DayTotalsTable& t, std::string_view prefix) {
  return whole_units_magnitude_sql(amount_values(t, prefix), kDayTotalsTypes);
}

}  // namespace mirel
