#include "store/metadata.hpp"

namespace mirel {

namespace {
Json text_or_null(const Stmt& st, int column) { return st.is_null(column) ? Json(nullptr) : Json(st.text(column)); }
}  // namespace

Result<Json> load_metadata_group(DbConn& conn, std::string_view group_key) {
  // The order of insertion (row id) is the order the labels are shown in; the
  // record store's queries cannot order by it, so the few plain columns are
  // read here directly.
  auto st = conn.prepare(
      "SELECT \"id\", \"groupKey\", \"label\", \"option\", \"noChange\", \"createdAt\", \"updatedAt\" "
      "FROM \"MetaData\" WHERE \"groupKey\" = ?1 ORDER BY rowid ASC");
  if (!st) return fail(st.error());
  st->bind(1, group_key);
  Json rows = Json::array();
  for (;;) {
    auto has_row = st->step();
    if (!has_row) return fail(has_row.error());
    if (!*has_row) break;
    Json row = Json::object();
    row["id"] = text_or_null(*st, 0);
    row["groupKey"] = text_or_null(*st, 1);
    row["label"] = text_or_null(*st, 2);
    row["option"] = text_or_null(*st, 3);
    row["noChange"] = st->is_null(4) ? Json(nullptr) : Json(st->int64(4) != 0);
    row["createdAt"] = text_or_null(*st, 5);
    row["updatedAt"] = text_or_null(*st, 6);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace mirel
