#pragma once
// The days a day plan (store/kept_table.hpp) takes whole less a part, for a
// reader of kept rows that keep a greatest creation time: such a day's
// groups stand apart from the others until their greatest creation times
// are known to be the range's, since a greatest value does not subtract.
// The kept line sums per product or employee and the kept person sums read
// their edge days so.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/report/memory_groups.hpp"
#include "store/kept_table.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {

// `Sums` has a `max_created` (std::optional<std::string>).
template <class Sums>
struct TakenDays {
  std::vector<std::string> days;
  KeyedGroups<Sums> groups;
  Sums total;
  // Per key, the rows of the taken days (net: the kept rows' counts less
  // the rows taken off) and the greatest creation time of the rows taken off.
  struct Taken {
    std::int64_t rows = 0;
    std::optional<std::string> max_created;
  };
  KeyedGroups<Taken> taken;
  Taken total_taken;

  // The days of the plan's spans taken off.
  explicit TakenDays(const DayPlan& plan) {
    for (const DaySpan& span : plan.spans)
      if (span.sign < 0 && !holds(span.from.substr(0, 10))) days.push_back(span.from.substr(0, 10));
  }
  bool holds(std::string_view day) const { return std::ranges::find(days, day) != days.end(); }

  // Counts a row taken off `key`'s group (and the total's), created at
  // `created`.
  void take_off(const std::optional<std::string_view>& key, const std::optional<std::string_view>& created) {
    for (Taken* t : {&taken.of(key), &total_taken}) {
      --t->rows;
      keep_max_text(t->max_created, created);
    }
  }

  // The taken days' sums into `into` and `into_total` by `merge(into, from)`,
  // when each one's greatest creation time is still its part inside's (with
  // `newest`; without, only the counts are checked): it is when no row taken
  // off holds it, or no row is left inside, where the key is no group of the
  // range. False when one might (or a count fell below zero): the caller then
  // reads the days' parts inside.
  template <class Merge>
  bool merge_into(KeyedGroups<Sums>& into, Sums& into_total, bool newest, Merge merge) {
    const auto holds_max = [&](const Sums& sums, const Taken& t) {
      return t.rows < 0 || (newest && t.rows > 0 && t.max_created && sums.max_created == t.max_created);
    };
    if (holds_max(total, total_taken)) return false;
    const auto sorted = groups.sorted([](const auto&, const auto&) { return false; });
    for (const auto* g : sorted)
      if (holds_max(g->sums, taken.of(g->key))) return false;
    for (const auto* g : sorted)
      if (taken.of(g->key).rows > 0) merge(into.of(g->key), g->sums);
    if (total_taken.rows > 0) merge(into_total, total);
    return true;
  }
};

}  // namespace mirel
