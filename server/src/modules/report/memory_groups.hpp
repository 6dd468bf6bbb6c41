#pragma once
// The pieces the reports that group a range's rows in memory share, so that
// their sums are the ones SQLite's statements give to the last bit: SQLite's
// SUM over REAL values, the readers of a row's values that keep to that REAL
// path, and the groups of a text key (null included) in first-seen order,
// sorted as a GROUP BY statement sorts them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "store/db.hpp"
#include "store/sqlite_sum.hpp"

namespace mirel {

// A line's kindOfOrder as the factors of the line statements' sums: `in`
// 1 for a kind of 1 or more (a sale, an import), `ret` 1 for -1 (a return),
// `sign` 1 for a kind of 1 or more and -1 otherwise (a null kind included).
struct KindFactors {
  std::int64_t in = 0, ret = 0, sign = -1;
};
// Column `col` as those factors; false for a value neither INTEGER nor null
// (the statements would compare a text or a REAL by other rules).
bool read_kind_factors(const Stmt& st, int col, KindFactors& out);

// Steps `st` through its rows, handing each to `take(Stmt&) -> bool`,
// until the rows end or `take` refuses one (a value the in-memory path does
// not sum as the statement would); then resets `st`. Gives whether every row
// was taken, or the statement's error.
template <class Take>
Result<bool> take_every_row(Stmt& st, Take&& take) {
  bool taken = true;
  for (;;) {
    auto more = st.step();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    if (!take(st)) {
      taken = false;
      break;
    }
  }
  sqlite3_reset(st.raw());
  return taken;
}

// Groups of `Sums` per text key, in the order their keys were first met.
template <class Sums>
class KeyedGroups {
 public:
  struct Group {
    std::optional<std::string> key;
    Sums sums;
  };

  // The sums of `key`'s group, made when the key is new.
  Sums& of(const std::optional<std::string_view>& key) { return groups_[position_of(key)].sums; }

  // The position of `key`'s group (made when the key is new), which stays
  // valid while groups are added, unlike the reference `of` gives.
  std::size_t position_of(const std::optional<std::string_view>& key) {
    if (!key) {
      if (!null_group_) {
        null_group_ = groups_.size();
        groups_.push_back(Group{std::nullopt, Sums{}});
        hashes_.push_back(0);
      }
      return *null_group_;
    }
    const std::size_t hash = std::hash<std::string_view>{}(*key);
    if (2 * (keyed_ + 1) > slots_.size()) grow();
    std::size_t i = hash & (slots_.size() - 1);
    for (; slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      const std::size_t at = slots_[i] - 1;
      if (hashes_[at] == hash && *groups_[at].key == *key) return at;
    }
    slots_[i] = groups_.size() + 1;
    ++keyed_;
    groups_.push_back(Group{std::string(*key), Sums{}});
    hashes_.push_back(hash);
    return groups_.size() - 1;
  }
  // The sums of the group at `position` (from position_of).
  Sums& at(std::size_t position) { return groups_[position].sums; }

  // The groups in a grouped statement's output order: by `before` (a strict
  // weak order over the groups), equal groups in the GROUP BY order (null
  // key first, then the keys' bytes).
  // The groups stay in place (they are large); the view points at them.
  template <class Before>
  std::vector<const Group*> sorted(Before before) const {
    std::vector<const Group*> view;
    view.reserve(groups_.size());
    for (const Group& g : groups_) view.push_back(&g);
    // Keys are unique (one null group), so the order is total: one sort.
    std::ranges::sort(view, [&](const Group* a, const Group* b) {
      if (before(*a, *b)) return true;
      if (before(*b, *a)) return false;
      return a->key < b->key;
    });
    return view;
  }

  // COUNT(DISTINCT key): the groups with a key.
  std::int64_t keyed_count() const { return static_cast<std::int64_t>(keyed_); }

 private:
  // Doubles the slots (at least 64) and places every keyed group again.
  void grow() {
    std::vector<std::size_t> slots(std::max<std::size_t>(64, 2 * slots_.size()), 0);
    for (std::size_t at = 0; at < groups_.size(); ++at) {
      if (!groups_[at].key) continue;
      std::size_t i = hashes_[at] & (slots.size() - 1);
      while (slots[i] != 0) i = (i + 1) & (slots.size() - 1);
      slots[i] = at + 1;
    }
    slots_ = std::move(slots);
  }

  std::vector<Group> groups_;
  // The keys' hashes by group, and an open-addressed table of the keyed
  // groups (position + 1, 0 free; at most half full): a lookup touches the
  // group only when the hashes agree, and copies no key.
  std::vector<std::size_t> hashes_;
  std::vector<std::size_t> slots_;
  std::size_t keyed_ = 0;
  std::optional<std::size_t> null_group_;
};

// A kept text's cell as the grouped statements answered it (the JSON of a
// text-typed column's value), null when there is none.
Json text_cell_json(const std::optional<std::string>& text);

// Keeps the greatest text (BINARY order) of MAX(column); null adds nothing.
void keep_max_text(std::optional<std::string>& max, const std::optional<std::string_view>& text);

// The statement's order of two nullable values under an order term "x ASC
// NULLS LAST" (ascending) or "x DESC NULLS FIRST": -1 a first, 1 b first,
// 0 a tie.
template <class T>
int compare_by_term(const std::optional<T>& x, const std::optional<T>& y, bool ascending) {
  if (x.has_value() != y.has_value()) return (ascending ? x.has_value() : y.has_value()) ? -1 : 1;
  if (!x || *x == *y) return 0;
  return (ascending ? *x < *y : *x > *y) ? -1 : 1;
}

// The statement's order of MAX(createdAt) DESC: the newest first, null last.
inline bool newer_first(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (a.has_value() != b.has_value()) return a.has_value();
  return a && *a > *b;
}

// The [first, last) rows of page `page` (20 rows at saturating_page_offset)
// of `count` rows.
std::pair<std::size_t, std::size_t> report_page_bounds(std::int64_t page, std::size_t count);

}  // namespace mirel
