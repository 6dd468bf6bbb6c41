// Reading records: one main statement per query, then the side storage of
// the selected JSON-like fields for all rows at once, in batches.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/api_error.hpp"
#include "store/records.hpp"

namespace mirel {
namespace {

// Appends the text with every ill-formed UTF-8 sequence replaced by U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    const unsigned char b = byte(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    }
    std::size_t good = len ? 1 : 0;
    if (len) {
      for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= n) break;
        const unsigned char c = byte(i + k);
        const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) break;
        ++good;
      }
    }
    if (len && good == len) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<std::size_t>(good, 1);
    }
  }
}

bool is_valid_utf8(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) {
      std::string tmp;
      append_utf8_lossy(tmp, s);
      return tmp == s;
    }
  return true;
}

Json text_to_json(std::string_view text) {
  if (is_valid_utf8(text)) return Json(std::string(text));
  std::string out;
  append_utf8_lossy(out, text);
  return Json(std::move(out));
}

Json real_to_json(double d) {
  if (!std::isfinite(d)) return nullptr;
  if (d == std::trunc(d) && std::fabs(d) < 9e15) return Json(static_cast<std::int64_t>(d));
  return Json(d);
}

Json integer_to_json(FieldType type, std::int64_t i) {
  if (type == FieldType::Real) return Json(static_cast<double>(i));
  if (type == FieldType::Boolean) return Json(i != 0);
  return Json(i);
}

// column_value_to_json straight from a result column.
Json column_json(const Stmt& st, int col, FieldType type) {
  switch (st.column_type(col)) {
    case SQLITE_INTEGER: return integer_to_json(type, st.int64(col));
    case SQLITE_FLOAT: return real_to_json(st.real(col));
    case SQLITE_TEXT: return text_to_json(st.text_view(col));
    default: return nullptr;  // NULL, BLOB
  }
}

Json list_element_json(const Stmt& st, int col) {
  switch (st.column_type(col)) {
    case SQLITE_INTEGER: return Json(st.int64(col));
    case SQLITE_FLOAT: {
      const double d = st.real(col);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT: return text_to_json(st.text_view(col));
    default: return nullptr;
  }
}

Result<std::string> read_text_column(const Stmt& st, int col, std::string_view what) {
  if (st.column_type(col) != SQLITE_TEXT)
    return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index " + std::to_string(col) + ", name: " +
                                                          std::string(what)}));
  return st.text(col);
}

// One requested name of a select.
struct SelectItem {
  std::string_view name;
  const Field* json_field = nullptr;  // set for a JSON-like field
  FieldType type = FieldType::Text;   // plain column type
  int first_col = 0;
};

Json& member_at(Json& row, std::size_t position) {
  auto& members = row.get_ref<Json::object_t&>();
  return (members.begin() + static_cast<std::ptrdiff_t>(position))->second;
}

}  // namespace

Json column_value_to_json(FieldType type, const SqlValue& value) {
  return std::visit(
      [&](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>)
          return integer_to_json(type, v);
        else if constexpr (std::is_same_v<T, double>)
          return real_to_json(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return text_to_json(v);
        else
          return nullptr;
      },
      value);
}

Result<std::vector<Json>> select_rows(DbConn& conn, const Model& model, StoreQuery query) {
  // Requested names.
  std::vector<std::string_view> names;
  if (query.columns) {
    names.reserve(query.columns->size());
    for (FieldName c : *query.columns) names.push_back(c.view());
  } else {
    names.reserve(model.fields.size());
    for (const Field& f : model.fields) names.push_back(f.name);
  }
  if (query.columns && names.size() > 1) {
    // A name asked for twice is read once (it would give the same value).
    std::vector<std::string_view> unique;
    unique.reserve(names.size());
    for (std::string_view name : names)
      if (std::find(unique.begin(), unique.end(), name) == unique.end()) unique.push_back(name);
    names = std::move(unique);
  }

  // Select columns.
  std::vector<SelectItem> items;
  items.reserve(names.size());
  std::vector<std::size_t> json_items;
  std::string sql = "SELECT ";
  int col = 0;
  // All fields: the model's own column list, already written out.
  const bool all_fields = !query.columns;
  auto add_column = [&](std::string_view column) {
    if (!all_fields) {
      if (col) sql += ',';
      sql += quote_identifier(column);
    }
    ++col;
  };
  for (std::string_view name : names) {
    SelectItem item;
    item.name = name;
    item.first_col = col;
    const Field* f = model.find_field(name);
    if (f && f->is_json_like()) {
      item.json_field = f;
      json_items.push_back(items.size());
      for (const ColumnSpec& c : f->columns) add_column(c.name);
    } else {
      item.type = f ? f->type : FieldType::Text;
      add_column(name);
    }
    items.push_back(item);
  }
  if (all_fields) sql += model.all_columns_sql;
  const Field* key = nullptr;
  int key_col = -1;
  if (!json_items.empty()) {
    key = model.row_key();
    if (!key) fatal(model.table + " không có khóa chính");
    for (const SelectItem& item : items)
      if (item.name == key->name) key_col = item.first_col;
    if (key_col < 0) {
      key_col = col;
      add_column(key->name);
    }
  }
  sql += " FROM " + quote_identifier(model.table);
  WhereClause where = build_where_clause(model, query.filters);
  sql += where.sql;
  if (!query.order.empty()) {
    sql += " ORDER BY ";
    for (std::size_t i = 0; i < query.order.size(); ++i) {
      if (i) sql += ',';
      sql += quote_identifier(query.order[i].field.view());
      sql += query.order[i].desc ? " DESC NULLS FIRST" : " ASC NULLS LAST";
    }
  }
  if (query.limit) {
    sql += " LIMIT ?";
    where.params.emplace_back(*query.limit);
    if (query.offset) {
      sql += " OFFSET ?";
      where.params.emplace_back(*query.offset);
    }
  }

  // Per JSON-like field (index into json_items): the rows whose elements are
  // in the side table; the rows that have leaves.
  std::vector<std::vector<std::size_t>> element_rows(json_items.size());
  std::vector<std::size_t> leaf_rows;
  std::vector<std::string> key_texts;
  std::vector<Json> rows;
  {
    auto st = store_statement(conn, sql);
    if (!st) return std::unexpected(st.error());
    st->bind_all(where.params);
    for (;;) {
      auto has = st->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      if (col > st->column_count())
        return fail(ApiError::db(DbError{SQLITE_RANGE, "column index out of range"}));
      const std::size_t row_index = rows.size();
      Json row = Json::object();
      auto& members = row.get_ref<Json::object_t&>();
      members.reserve(items.size());
      bool has_leaves = false;
      std::size_t j = 0;
      for (const SelectItem& item : items) {
        Json value;
        if (!item.json_field) {
          value = column_json(*st, item.first_col, item.type);
        } else {
          const Field& f = *item.json_field;
          const StoreAs mode = f.storage();
          const Json n_json = column_json(*st, item.first_col, FieldType::Integer);
          if (n_json.is_number_integer()) {
            const std::int64_t n = n_json.get<std::int64_t>();
            if (n < 0) has_leaves = true;
            if (mode == StoreAs::Cols) {
              value = Json::object();
              for (std::size_t k = 0; k < f.keys.size(); ++k) {
                const int c = item.first_col + 1 + static_cast<int>(k);
                if (!st->is_null(c)) value[f.keys[k].name] = column_json(*st, c, f.keys[k].type);
              }
            } else if (mode == StoreAs::List || mode == StoreAs::Rows) {
              value = Json::array();
              if (n != 0 && n != -1) element_rows[j].push_back(row_index);
            }
          }
          ++j;
        }
        members.emplace_back(std::string(item.name), std::move(value));
      }
      if (key) {
        key_texts.push_back(json_value_to_string(column_json(*st, key_col, key->type)));
        if (has_leaves) leaf_rows.push_back(row_index);
      }
      rows.push_back(std::move(row));
    }
  }
  if (json_items.empty()) return rows;

  auto field_member = [&](Json& row, std::size_t json_index) -> Json& { return member_at(row, json_items[json_index]); };

  // Elements of list and rows fields.
  for (std::size_t j = 0; j < json_items.size(); ++j) {
    if (element_rows[j].empty()) continue;
    const Field& f = *items[json_items[j]].json_field;
    std::unordered_map<std::string_view, std::size_t> row_of;
    std::vector<std::string_view> keys;
    row_of.reserve(element_rows[j].size());
    for (std::size_t r : element_rows[j])
      if (row_of.emplace(key_texts[r], r).second) keys.push_back(key_texts[r]);
    std::string columns;
    if (f.storage() == StoreAs::List) {
      columns = ", \"value\"";
    } else {
      for (const Key& k : f.keys) columns += ", " + quote_identifier(k.name);
    }
    const std::string head = "SELECT \"_id\"" + columns + " FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" IN (";
    for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
      const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
      auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY \"_id\", \"_pos\"");
      if (!st) return std::unexpected(st.error());
      for (std::size_t k = 0; k < n; ++k) st->bind(static_cast<int>(k + 1), keys[start + k]);
      for (;;) {
        auto has = st->step();
        if (!has) return std::unexpected(has.error());
        if (!*has) break;
        if (st->column_type(0) != SQLITE_TEXT)
          return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 0, name: _id"}));
        auto it = row_of.find(st->text_view(0));
        if (it == row_of.end()) continue;
        Json element;
        if (f.storage() == StoreAs::List) {
          element = list_element_json(*st, 1);
        } else {
          element = Json::object();
          for (std::size_t k = 0; k < f.keys.size(); ++k) {
            const int c = static_cast<int>(k + 1);
            if (!st->is_null(c)) element[f.keys[k].name] = column_json(*st, c, f.keys[k].type);
          }
        }
        field_member(rows[it->second], j).push_back(std::move(element));
      }
    }
  }

  // Leaves of every selected JSON-like field, applied in the order written.
  if (!leaf_rows.empty()) {
    std::unordered_map<std::string_view, std::size_t> row_of;
    row_of.reserve(leaf_rows.size());
    std::vector<std::string_view> keys;
    for (std::size_t r : leaf_rows) {
      row_of[key_texts[r]] = r;
      keys.push_back(key_texts[r]);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    std::unordered_map<std::string_view, std::size_t> field_of;
    for (std::size_t j = 0; j < json_items.size(); ++j) field_of.emplace(items[json_items[j]].json_field->name, j);

    const std::string head =
        "SELECT \"id\", \"col\", \"path\", \"kind\", \"value\" FROM \"Attrs\" WHERE \"tbl\" = ? AND \"id\" IN (";
    for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
      const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
      auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY rowid");
      if (!st) return std::unexpected(st.error());
      st->bind(1, model.table);
      for (std::size_t k = 0; k < n; ++k) st->bind(static_cast<int>(k + 2), keys[start + k]);
      for (;;) {
        auto has = st->step();
        if (!has) return std::unexpected(has.error());
        if (!*has) break;
        auto id = read_text_column(*st, 0, "id");
        if (!id) return std::unexpected(id.error());
        auto column = read_text_column(*st, 1, "col");
        if (!column) return std::unexpected(column.error());
        auto row_it = row_of.find(*id);
        if (row_it == row_of.end()) continue;
        auto field_it = field_of.find(*column);
        if (field_it == field_of.end()) continue;
        auto path = read_text_column(*st, 2, "path");
        if (!path) return std::unexpected(path.error());
        if (st->column_type(3) != SQLITE_INTEGER)
          return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 3, name: kind"}));
        Json leaf = leaf_value(st->int64(3), st->value(4));
        place_leaf(field_member(rows[row_it->second], field_it->second), *path, std::move(leaf));
      }
    }
  }
  return rows;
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
