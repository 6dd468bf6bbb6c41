#pragma once
// SQLite's SUM over REAL values reproduced outside a statement, so that code
// folding a statement's rows in memory gives the very double the statement
// would (the reports that group a range's rows, the tax books); the readers
// of a row's values that keep to that REAL path; the walk of a statement's
// rows; and the groups of a text key (null included) in first-seen order,
// sorted as a GROUP BY statement sorts them.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "store/db.hpp"
#include "store/exact_sum.hpp"

namespace mirel {

// SQLite's SUM over REAL values: Kahan-Babuska-Neumaier summation from 0.0,
// the result rSum + rErr (rSum alone when rErr is not finite), NaN as null,
// and null when nothing was added. The values must be added in the order the
// statement's rows would reach the aggregate.
struct KbnSum {
  double sum = 0.0;
  double err = 0.0;
  bool seen = false;

  void add(double r);
  // Adds the statement's REAL x INTEGER product `v * factor` (rounded before
  // it is added); a null `v` adds nothing, as in SUM.
  void add_product(const std::optional<double>& v, std::int64_t factor);
  std::optional<double> result() const;
};

// Column `col` as a REAL, or null; false for anything else (an INTEGER would
// sum in SQLite's integer mode, a text by its numeric prefix).
bool read_real(const Stmt& st, int col, std::optional<double>& out);
// Adds column `col`'s REAL to `sum` exactly (a null adds nothing); false
// for a column that is no REAL or null, or a value the exact sums do not
// carry (store/exact_sum.hpp): the one reading of a REAL cell into an
// exact sum.
bool add_exact_amount(const Stmt& st, int col, ExactSum& sum);
// Adds to `into` (a row's five parts of one amount, add_exact_parts) the
// parts exact_parts_sql gives column `col`'s value: none for a null, the
// count alone for a value the parts do not carry (then false: the value is
// odd), else exact_value_parts'.
bool add_value_parts(const Stmt& st, int col, std::span<std::int64_t, 5> into);
// Columns `first` onwards into `out`, each an exact one-value sum (a null
// leaves its sum empty); false as add_exact_amount refuses.
bool read_exact_amounts(const Stmt& st, int first, std::span<ExactSum> out);
// A kept row's stored parts from column `first` onwards into `out`, five
// columns a sum in kExactSumParts' order (store/exact_sum.hpp); false for a
// part that is no INTEGER (a sum that ran past the integers turned REAL) or
// parts outside exact_sum_of_parts' range.
bool read_exact_parts(const Stmt& st, int first, std::span<ExactSum> out);
// Column `col` as a TEXT, or null; false for anything else.
bool read_text(const Stmt& st, int col, std::optional<std::string_view>& out);

// A sum's cell as the grouped statements answer it (the JSON of a
// text-typed column's value: a whole number as an integer), null when there
// is none.
Json sum_cell_json(const KbnSum& sum);
// SUM's cell of an exact sum (exact_sum_result): null for no value, else
// the value as make_json_number writes it (the cell a REAL column reads
// as); std::nullopt when the sum is not certain (the reader then takes the
// statement).
std::optional<Json> exact_sum_cell(const ExactSum& sum);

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

}  // namespace mirel
