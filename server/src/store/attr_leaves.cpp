#include "store/attr_leaves.hpp"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "base/api_error.hpp"
#include "store/write_steps.hpp"

namespace mirel {
namespace {

constexpr std::string_view kLeafInsert =
    "INSERT INTO \"Attrs\" (\"tbl\", \"id\", \"col\", \"path\", \"kind\", \"value\") VALUES ";
// Leaves changed in place, by rowid, many a statement.
constexpr std::string_view kLeafUpdateHead = "WITH \"v\" (\"r\", \"k\", \"x\") AS (VALUES ";
constexpr std::string_view kLeafUpdateTail =
    ") UPDATE \"Attrs\" SET \"kind\" = \"v\".\"k\", \"value\" = \"v\".\"x\" FROM \"v\" WHERE \"Attrs\".rowid = "
    "\"v\".\"r\"";
constexpr std::size_t kNoLeaf = static_cast<std::size_t>(-1);

// Whether two stored values are the same, reals bit for bit (0.0 and -0.0
// read back differently).
bool same_stored_value(const SqlValue& a, const SqlValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* i = std::get_if<std::int64_t>(&a)) return *i == std::get<std::int64_t>(b);
  if (const auto* d = std::get_if<double>(&a))
    return std::bit_cast<std::uint64_t>(*d) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  if (const auto* text = std::get_if<std::string>(&a)) return *text == std::get<std::string>(b);
  if (const auto* blob = std::get_if<Blob>(&a)) return blob->bytes == std::get<Blob>(b).bytes;
  return true;  // both NULL
}

// Inserts the leaves, in order (their rowids follow it).
Status insert_leaf_rows(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                        const std::vector<const AttrLeaf*>& rows) {
  return run_value_rows(conn, kLeafInsert, 6, rows.size(), [&](Stmt& st, int p, std::size_t i) {
    const AttrLeaf& leaf = *rows[i];
    st.bind_static(p, model.table).bind_static(p + 1, key).bind_static(p + 2, field.name);
    st.bind_static(p + 3, leaf.path).bind(p + 4, static_cast<std::int64_t>(leaf.kind)).bind_static(p + 5, leaf.value);
  });
}

// Deletes leaves by rowid, in batches whose size is rounded up to a power of
// two (the last rowid repeated), so that few statement shapes are prepared.
Status delete_leaf_rows(DbConn& conn, const std::vector<std::int64_t>& rowids) {
  for (std::size_t start = 0; start < rowids.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, rowids.size() - start);
    const std::size_t shape = std::bit_ceil(n);
    auto st = store_statement(conn, "DELETE FROM \"Attrs\" WHERE rowid IN (" + make_sql_placeholders(shape) + ")");
    if (!st) return std::unexpected(st.error());
    for (std::size_t k = 0; k < shape; ++k) st->bind(static_cast<int>(k + 1), rowids[start + std::min(k, n - 1)]);
    if (auto r = st->run(); !r) return r;
  }
  return {};
}

// Whether the leaves placed in the order `order` (indexes into `leaves`)
// rebuild the value the leaves in their own order rebuild: the same members
// in the same order everywhere. Only the shapes are built (every leaf null).
bool rebuilds_alike(const std::vector<AttrLeaf>& leaves, const std::vector<std::size_t>& order) {
  Json in_order, reordered;
  for (const AttrLeaf& leaf : leaves) place_leaf(in_order, leaf.path, Json());
  for (std::size_t i : order) place_leaf(reordered, leaves[i].path, Json());
  return in_order == reordered;
}

// For each new leaf, the stored leaf (index into `earlier`) it keeps in
// place, or kNoLeaf for a leaf to insert. A path stored twice, or a leaf of
// no valid kind (damaged data), keeps no leaf beyond the first sound one.
std::vector<std::size_t> plan_kept_leaves(const std::vector<StoredLeaf>& earlier, const std::vector<AttrLeaf>& leaves) {
  std::unordered_map<std::string_view, std::size_t> stored_at;
  stored_at.reserve(earlier.size());
  for (std::size_t j = 0; j < earlier.size(); ++j)
    if (earlier[j].kind >= 0) stored_at.emplace(earlier[j].path, j);
  std::vector<std::size_t> kept(leaves.size(), kNoLeaf);
  for (std::size_t i = 0; i < leaves.size(); ++i)
    if (auto it = stored_at.find(leaves[i].path); it != stored_at.end()) kept[i] = it->second;

  // The leading new leaves kept in rowid order read back in the new order
  // whatever follows them; so do all kept leaves when only new ones follow.
  std::size_t lead = 0;
  while (lead < kept.size() && kept[lead] != kNoLeaf && (lead == 0 || kept[lead] > kept[lead - 1])) ++lead;
  if (std::all_of(kept.begin() + lead, kept.end(), [](std::size_t j) { return j == kNoLeaf; })) return kept;

  // Otherwise the rowid order is the kept leaves in their stored order, then
  // the new ones: keep them all when that order rebuilds the value alike,
  // else only the leading ones.
  std::vector<std::size_t> by_stored(earlier.size(), kNoLeaf);
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i] != kNoLeaf) by_stored[kept[i]] = i;
  std::vector<std::size_t> order;
  order.reserve(leaves.size());
  for (std::size_t i : by_stored)
    if (i != kNoLeaf) order.push_back(i);
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i] == kNoLeaf) order.push_back(i);
  if (!rebuilds_alike(leaves, order)) std::fill(kept.begin() + lead, kept.end(), kNoLeaf);
  return kept;
}

}  // namespace

Status insert_leaves(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                     const std::vector<AttrLeaf>& leaves, Json* stored) {
  std::vector<const AttrLeaf*> rows;
  rows.reserve(leaves.size());
  for (const AttrLeaf& leaf : leaves) rows.push_back(&leaf);
  if (auto r = insert_leaf_rows(conn, model, field, key, rows); !r) return r;
  if (stored)
    for (const AttrLeaf& leaf : leaves) place_leaf(*stored, leaf.path, leaf_value(leaf.kind, leaf.value));
  return {};
}

Result<std::vector<std::vector<StoredLeaf>>> read_field_leaves(DbConn& conn, const Model& model, const Field& field,
                                                               const std::vector<std::string>& keys) {
  std::vector<std::vector<StoredLeaf>> out(keys.size());
  std::unordered_map<std::string_view, std::size_t> key_at;
  key_at.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) key_at.emplace(keys[i], i);
  // In the order of Attrs_owner (tbl, id, col, rowid): no sort.
  // The table and the field written literally (text/sql_identifier.hpp): bound
  // ones would be weighed against the partial indexes on Attrs at every run.
  const std::string head = "SELECT \"id\", rowid, \"path\", \"kind\", \"value\" FROM \"Attrs\" WHERE \"tbl\" = " +
                           quote_text_literal(model.table) + " AND \"col\" = " + quote_text_literal(field.name) +
                           " AND \"id\" IN (";
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY \"id\", rowid");
    if (!st) return std::unexpected(st.error());
    for (std::size_t k = 0; k < n; ++k) st->bind_static(static_cast<int>(k + 1), keys[start + k]);
    for (;;) {
      auto has = st->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      auto it = key_at.find(st->text_view(0));
      if (it == key_at.end()) continue;
      // A path or kind of another type (damaged data) is kind -1, which
      // matches no new leaf.
      const bool sound = st->column_type(2) == SQLITE_TEXT && st->column_type(3) == SQLITE_INTEGER;
      out[it->second].push_back(
          StoredLeaf{st->int64(1), sound ? st->text(2) : std::string(), sound ? st->int64(3) : -1, st->value(4)});
    }
  }
  return out;
}

Status replace_leaves(DbConn& conn, const Model& model, const Field& field, std::string_view key,
                      const std::vector<StoredLeaf>& earlier, const std::vector<AttrLeaf>& leaves) {
  if (earlier.empty()) return insert_leaves(conn, model, field, key, leaves);
  const std::vector<std::size_t> kept = plan_kept_leaves(earlier, leaves);

  std::vector<bool> stays(earlier.size(), false);
  for (std::size_t j : kept)
    if (j != kNoLeaf) stays[j] = true;
  std::vector<std::int64_t> gone;
  for (std::size_t j = 0; j < earlier.size(); ++j)
    if (!stays[j]) gone.push_back(earlier[j].rowid);
  if (gone.size() == earlier.size()) {
    auto st = store_statement(conn, "DELETE FROM \"Attrs\" WHERE \"tbl\" = " + quote_text_literal(model.table) +
                                        " AND \"id\" = ? AND \"col\" = " + quote_text_literal(field.name));
    if (!st) return std::unexpected(st.error());
    st->bind_static(1, key);
    if (auto r = st->run(); !r) return r;
  } else if (!gone.empty()) {
    if (auto r = delete_leaf_rows(conn, gone); !r) return r;
  }

  std::vector<std::pair<const StoredLeaf*, const AttrLeaf*>> changed;
  std::vector<const AttrLeaf*> added;
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    const AttrLeaf& leaf = leaves[i];
    if (kept[i] == kNoLeaf) {
      added.push_back(&leaf);
      continue;
    }
    const StoredLeaf& old = earlier[kept[i]];
    if (old.kind != leaf.kind || !same_stored_value(old.value, leaf.value)) changed.emplace_back(&old, &leaf);
  }
  if (auto r = run_value_rows(
          conn, kLeafUpdateHead, 3, changed.size(),
          [&](Stmt& st, int p, std::size_t i) {
            const auto& [old, leaf] = changed[i];
            st.bind(p, old->rowid).bind(p + 1, static_cast<std::int64_t>(leaf->kind)).bind_static(p + 2, leaf->value);
          },
          kLeafUpdateTail);
      !r)
    return r;
  return insert_leaf_rows(conn, model, field, key, added);
}

}  // namespace mirel
