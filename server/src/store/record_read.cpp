// Reading records: one main statement per query, then the side storage of
// the selected JSON-like fields for all rows at once, in batches.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "base/api_error.hpp"
#include "store/records.hpp"
#include "store/row_cache.hpp"
#include "store/row_text.hpp"

namespace mirel {
namespace {

Result<std::string> read_text_column(const Stmt& st, int col, std::string_view what) {
  if (st.column_type(col) != SQLITE_TEXT)
    return fail(ApiError::db(DbError{
        SQLITE_MISMATCH, "Invalid column type at index " + std::to_string(col) + ", name: " + std::string(what)}));
  return st.text(col);
}

// One requested name of a select.
struct SelectItem {
  std::string_view name;
  const Field* json_field = nullptr;  // set for a JSON-like field
  FieldType type = FieldType::Text;   // plain column type
  int first_col = 0;
};

// The main statement of a select and how its columns map to members.
struct SelectPlan {
  std::string sql;
  std::vector<SqlValue> params;
  std::vector<SelectItem> items;
  std::vector<std::size_t> json_items;  // positions in items of the JSON-like fields
  const Field* key = nullptr;           // the row key, read when a JSON-like field is selected
  int key_col = -1;
  int row_id_col = -1;                  // the row id, read last for a page's rows
  int column_count = 0;
};

// The rows read by the main statement, with what their side storage needs.
struct RowsRead {
  std::vector<Json> rows;
  std::vector<std::string> key_texts;                  // per row, when the plan has a key
  std::vector<std::vector<std::size_t>> element_rows;  // per JSON-like field: rows with side-table elements
  std::vector<std::size_t> leaf_rows;                  // rows with leaves in Attrs
  std::vector<std::int64_t> row_ids;                   // per row, when the plan reads them
};

Json& member_at(Json& row, std::size_t position) {
  auto& members = row.get_ref<Json::object_t&>();
  return (members.begin() + static_cast<std::ptrdiff_t>(position))->second;
}

// The requested names in order: the query's columns (a name asked for twice
// is read once: it would give the same value) or every field.
std::vector<std::string_view> requested_names(const Model& model, const StoreQuery& query) {
  std::vector<std::string_view> names;
  if (!query.columns) {
    names.reserve(model.fields.size());
    for (const Field& f : model.fields) names.push_back(f.name);
    return names;
  }
  names.reserve(query.columns->size());
  for (FieldName c : *query.columns)
    if (std::find(names.begin(), names.end(), c.view()) == names.end()) names.push_back(c.view());
  return names;
}

void append_order_and_limit(const StoreQuery& query, SelectPlan& plan) {
  if (!query.order.empty()) {
    plan.sql += " ORDER BY ";
    for (std::size_t i = 0; i < query.order.size(); ++i) {
      if (i) plan.sql += ',';
      const StoreOrder& term = query.order[i];
      // A name the code writes with a leading "+" ("+rowid") is an
      // expression no index sorts by, written as it is.
      const std::string_view name = term.field.view();
      plan.sql += name.starts_with('+') ? std::string(name) : quote_identifier(name);
      if (term.nulls_lowest)
        plan.sql += term.desc ? " DESC" : " ASC";
      else
        plan.sql += term.desc ? " DESC NULLS FIRST" : " ASC NULLS LAST";
    }
  }
  if (!query.limit) return;
  plan.sql += " LIMIT ?";
  plan.params.emplace_back(*query.limit);
  if (query.offset) {
    plan.sql += " OFFSET ?";
    plan.params.emplace_back(*query.offset);
  }
}

// The columns of the query's fields with what reads them back; the row id
// last when asked.
SelectPlan build_columns(const Model& model, const StoreQuery& query, bool with_row_id) {
  const std::vector<std::string_view> names = requested_names(model, query);
  SelectPlan plan;
  plan.items.reserve(names.size());
  plan.sql = "SELECT ";
  // All fields: the model's own column list, already written out.
  const bool all_fields = !query.columns;
  auto add_column = [&](std::string_view column) {
    if (!all_fields) {
      if (plan.column_count) plan.sql += ',';
      plan.sql += quote_identifier(column);
    }
    ++plan.column_count;
  };
  for (std::string_view name : names) {
    SelectItem item{name, nullptr, FieldType::Text, plan.column_count};
    const Field* f = model.find_field(name);
    if (f && f->is_json_like()) {
      item.json_field = f;
      plan.json_items.push_back(plan.items.size());
      for (const ColumnSpec& c : f->columns) add_column(c.name);
    } else {
      item.type = f ? f->type : FieldType::Text;
      add_column(name);
    }
    plan.items.push_back(item);
  }
  if (all_fields) plan.sql += model.all_columns_sql;
  if (!plan.json_items.empty()) {
    plan.key = model.row_key();
    if (!plan.key) fatal(model.table + " không có khóa chính");
    for (const SelectItem& item : plan.items)
      if (item.name == plan.key->name) plan.key_col = item.first_col;
    if (plan.key_col < 0) {
      plan.key_col = plan.column_count;
      add_column(plan.key->name);
    }
  }
  if (with_row_id) {
    plan.sql += plan.column_count ? ",rowid" : "rowid";
    plan.row_id_col = plan.column_count++;
  }
  plan.sql += " FROM " + quote_identifier(model.table);
  return plan;
}

// " INDEXED BY" the declared index the query names, or nothing.
std::string indexed_by(const Model& model, const StoreQuery& query) {
  if (query.index.empty()) return {};
  for (const Index& index : model.indexes) {
    if (!std::equal(index.fields.begin(), index.fields.end(), query.index.begin(), query.index.end(),
                    [](const std::string& a, FieldName b) { return a == b.view(); }))
      continue;
    return " INDEXED BY " + quote_identifier(index_name(model, index));
  }
  fatal(model.table + " không có chỉ mục được yêu cầu");
}

SelectPlan build_select(const Model& model, const StoreQuery& query) {
  SelectPlan plan = build_columns(model, query, false);
  plan.sql += indexed_by(model, query);
  WhereClause where = build_where_clause(model, query.filters);
  plan.sql += where.sql;
  plan.params = std::move(where.params);
  append_order_and_limit(query, plan);
  return plan;
}

// The starting value of a JSON-like field from its main-table columns: null,
// a "cols" object, or an empty list that the side table fills. Marks the row
// for the elements and leaves still to load.
Json json_field_start(const Stmt& st, const SelectItem& item, std::vector<std::size_t>& element_rows,
                      std::size_t row_index, bool& has_leaves) {
  const Field& f = *item.json_field;
  const Json n_json = column_json(st, item.first_col, FieldType::Integer);
  if (!n_json.is_number_integer()) return nullptr;
  const std::int64_t n = n_json.get<std::int64_t>();
  if (n < 0) has_leaves = true;
  const StoreAs mode = f.storage();
  if (mode == StoreAs::Cols) {
    Json value = Json::object();
    for (std::size_t k = 0; k < f.keys.size(); ++k) {
      const int c = item.first_col + 1 + static_cast<int>(k);
      if (!st.is_null(c)) value[f.keys[k].name] = column_json(st, c, f.keys[k].type);
    }
    return value;
  }
  if (mode != StoreAs::List && mode != StoreAs::Rows) return nullptr;
  if (n != 0 && n != -1) element_rows.push_back(row_index);
  return Json::array();
}

// Runs the main statement: one object per row, members in requested order.
Status read_main_rows(DbConn& conn, const SelectPlan& plan, RowsRead& out) {
  out.element_rows.resize(plan.json_items.size());
  auto st = store_statement(conn, plan.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all_static(plan.params);
  for (;;) {
    auto has = st->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return {};
    if (plan.column_count > st->column_count())
      return fail(ApiError::db(DbError{SQLITE_RANGE, "column index out of range"}));
    const std::size_t row_index = out.rows.size();
    Json row = Json::object();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(plan.items.size());
    bool has_leaves = false;
    std::size_t j = 0;
    for (const SelectItem& item : plan.items) {
      Json value = item.json_field ? json_field_start(*st, item, out.element_rows[j++], row_index, has_leaves)
                                   : column_json(*st, item.first_col, item.type);
      members.emplace_back(std::string(item.name), std::move(value));
    }
    if (plan.key) {
      out.key_texts.push_back(json_value_to_string(column_json(*st, plan.key_col, plan.key->type)));
      if (has_leaves) out.leaf_rows.push_back(row_index);
    }
    if (plan.row_id_col >= 0) out.row_ids.push_back(st->int64(plan.row_id_col));
    out.rows.push_back(std::move(row));
  }
}

// The elements of the j-th JSON-like field of the plan, for the rows that
// have some (a key read twice fills its first row).
Status load_elements(DbConn& conn, const SelectPlan& plan, std::size_t j, RowsRead& read) {
  const Field& f = *plan.items[plan.json_items[j]].json_field;
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> keys;
  std::vector<std::size_t> row_of;
  seen.reserve(read.element_rows[j].size());
  for (std::size_t r : read.element_rows[j])
    if (seen.insert(read.key_texts[r]).second) {
      keys.push_back(read.key_texts[r]);
      row_of.push_back(r);
    }
  return walk_side_elements(conn, f, keys, [&](std::size_t k, const Stmt& st) {
    member_at(read.rows[row_of[k]], plan.json_items[j]).push_back(side_element_json(st, f));
  });
}

// Places one Attrs row (id, col, path, kind, value) into its row's field, if
// the row and the field were selected.
Status place_attrs_row(const Stmt& st, const SelectPlan& plan,
                       const std::unordered_map<std::string_view, std::size_t>& row_of,
                       const std::unordered_map<std::string_view, std::size_t>& field_of, RowsRead& read) {
  auto id = read_text_column(st, 0, "id");
  if (!id) return std::unexpected(id.error());
  auto column = read_text_column(st, 1, "col");
  if (!column) return std::unexpected(column.error());
  auto row_it = row_of.find(*id);
  if (row_it == row_of.end()) return {};
  auto field_it = field_of.find(*column);
  if (field_it == field_of.end()) return {};
  auto path = read_text_column(st, 2, "path");
  if (!path) return std::unexpected(path.error());
  if (st.column_type(3) != SQLITE_INTEGER)
    return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 3, name: kind"}));
  Json leaf = leaf_value(st.int64(3), st.value(4));
  place_leaf(member_at(read.rows[row_it->second], plan.json_items[field_it->second]), *path, std::move(leaf));
  return {};
}

// The leaves of every selected JSON-like field, each field's in the order
// written. The order by row, field, then rowid is the index's own (rowid ends
// every entry of Attrs_owner): no sort, whose memory would be locked and
// wiped under cipher_memory_security.
Status load_leaves(DbConn& conn, const Model& model, const SelectPlan& plan, RowsRead& read) {
  std::unordered_map<std::string_view, std::size_t> row_of;
  row_of.reserve(read.leaf_rows.size());
  std::vector<std::string_view> keys;
  for (std::size_t r : read.leaf_rows) {
    row_of[read.key_texts[r]] = r;
    keys.push_back(read.key_texts[r]);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  std::unordered_map<std::string_view, std::size_t> field_of;
  for (std::size_t j = 0; j < plan.json_items.size(); ++j)
    field_of.emplace(plan.items[plan.json_items[j]].json_field->name, j);

  // The table written literally (text/sql_identifier.hpp): a bound one would
  // be weighed against the partial indexes on Attrs at every run.
  const std::string head = "SELECT \"id\", \"col\", \"path\", \"kind\", \"value\" FROM \"Attrs\" WHERE \"tbl\" = " +
                           quote_text_literal(model.table) + " AND \"id\" IN (";
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY \"id\", \"col\", rowid");
    if (!st) return std::unexpected(st.error());
    for (std::size_t k = 0; k < n; ++k) st->bind_static(static_cast<int>(k + 1), keys[start + k]);
    for (;;) {
      auto has = st->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      if (auto r = place_attrs_row(*st, plan, row_of, field_of, read); !r) return r;
    }
  }
  return {};
}

// The side storage of the rows read: the elements of each JSON-like field
// that has some, then the leaves.
Status load_side_storage(DbConn& conn, const Model& model, const SelectPlan& plan, RowsRead& read) {
  for (std::size_t j = 0; j < plan.json_items.size(); ++j)
    if (!read.element_rows[j].empty())
      if (auto r = load_elements(conn, plan, j, read); !r) return r;
  if (!read.leaf_rows.empty()) return load_leaves(conn, model, plan, read);
  return {};
}

// The row ids of a page: the query's conditions, order, limit and offset in
// a statement that reads no other column.
Result<std::vector<std::int64_t>> select_page_row_ids(DbConn& conn, const Model& model, const StoreQuery& query) {
  SelectPlan plan;
  plan.sql = "SELECT rowid FROM " + quote_identifier(model.table) + indexed_by(model, query);
  WhereClause where = build_where_clause(model, query.filters);
  plan.sql += where.sql;
  plan.params = std::move(where.params);
  append_order_and_limit(query, plan);
  auto st = store_statement(conn, plan.sql);
  if (!st) return std::unexpected(st.error());
  st->bind_all_static(plan.params);
  std::vector<std::int64_t> ids;
  for (;;) {
    auto has = st->step();
    if (!has) return std::unexpected(has.error());
    if (!*has) return ids;
    ids.push_back(st->int64(0));
  }
}

// The rows read, put in the order of their ids in `ids`.
std::vector<Json> in_row_id_order(RowsRead& read, const std::vector<std::int64_t>& ids) {
  std::unordered_map<std::int64_t, std::size_t> position;
  position.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], i);
  std::vector<Json*> slots(ids.size(), nullptr);
  for (std::size_t r = 0; r < read.rows.size(); ++r)
    if (auto it = position.find(read.row_ids[r]); it != position.end()) slots[it->second] = &read.rows[r];
  std::vector<Json> out;
  out.reserve(read.rows.size());
  for (Json* row : slots)
    if (row) out.push_back(std::move(*row));
  return out;
}

// The rows of a query, read from the database.
Result<std::vector<Json>> read_rows(DbConn& conn, const Model& model, const StoreQuery& query) {
  const SelectPlan plan = build_select(model, query);
  RowsRead read;
  if (auto r = read_main_rows(conn, plan, read); !r) return std::unexpected(r.error());
  if (auto r = load_side_storage(conn, model, plan, read); !r) return std::unexpected(r.error());
  return std::move(read.rows);
}

}  // namespace

Result<std::vector<Json>> select_rows(DbConn& conn, const Model& model, StoreQuery query) {
  if (auto key = kept_row_key(conn, model, query))
    return select_kept_row(conn, model, *key, query, [&](const StoreQuery& q) { return read_rows(conn, model, q); });
  return read_rows(conn, model, query);
}

Result<std::vector<Json>> select_page(DbConn& conn, const Model& model, StoreQuery query) {
  auto ids = select_page_row_ids(conn, model, query);
  if (!ids) return std::unexpected(ids.error());
  if (ids->empty()) return std::vector<Json>();
  SelectPlan plan = build_columns(model, query, true);
  const std::string head = plan.sql + " WHERE rowid IN (";
  RowsRead read;
  for (std::size_t start = 0; start < ids->size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, ids->size() - start);
    plan.sql = head + make_sql_placeholders(n) + ")";
    plan.params.assign(ids->begin() + static_cast<std::ptrdiff_t>(start),
                       ids->begin() + static_cast<std::ptrdiff_t>(start + n));
    if (auto r = read_main_rows(conn, plan, read); !r) return std::unexpected(r.error());
  }
  if (auto r = load_side_storage(conn, model, plan, read); !r) return std::unexpected(r.error());
  return in_row_id_order(read, *ids);
}

Result<std::vector<Json>> select_page(DbConn& conn, std::string_view table, StoreQuery query) {
  return select_page(conn, lookup_model(table), std::move(query));
}

Result<std::vector<Json>> select_rows(DbConn& conn, std::string_view table, StoreQuery query) {
  return select_rows(conn, lookup_model(table), std::move(query));
}

Result<std::optional<Json>> select_first_row(DbConn& conn, const Model& model, std::vector<StoreFilter> filters) {
  StoreQuery q;
  q.limit = 1;
  q.filters = std::move(filters);
  auto rows = select_rows(conn, model, std::move(q));
  if (!rows) return std::unexpected(rows.error());
  if (rows->empty()) return std::optional<Json>();
  return std::optional<Json>(std::move(rows->front()));
}

Result<std::optional<Json>> select_first_row(DbConn& conn, std::string_view table, std::vector<StoreFilter> filters) {
  return select_first_row(conn, lookup_model(table), std::move(filters));
}

Result<std::optional<Json>> select_row_by_pk(DbConn& conn, const Model& model, std::string_view key) {
  const Field* k = model.row_key();
  if (!k) fatal(model.table + " không có khóa chính");
  std::vector<StoreFilter> filters;
  filters.push_back(StoreFilter::Eq(k->name, Json(std::string(key))));
  return select_first_row(conn, model, std::move(filters));
}

Result<std::optional<Json>> select_row_by_pk(DbConn& conn, std::string_view table, std::string_view key) {
  return select_row_by_pk(conn, lookup_model(table), key);
}

}  // namespace mirel
