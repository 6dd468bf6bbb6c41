#include "modules/product/product_row_text.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/json_writer.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// One member of the rows' objects.
struct TextMember {
  std::string_view name;
  std::string key_text;         // ,"name": (the first without the comma)
  const Field* json = nullptr;  // a JSON-like field
  FieldType type = FieldType::Text;
  int col = 0;               // the plain column, or the field's "{name}_n"
  std::size_t field = 0;     // the JSON-like field's place among them
  std::ptrdiff_t kept = -1;  // the place among the kept columns
  bool first_only = false;
};

// A field the record store reads for every row (no side table of its own).
bool field_read_by_store(const Field& f) { return f.storage() == StoreAs::Cols; }

std::uint32_t text_offset_of(std::size_t n) {
  if (n > std::numeric_limits<std::uint32_t>::max()) fatal("product row text over 4 GiB");
  return static_cast<std::uint32_t>(n);
}

// The value of a JSON-like field as the record store gives it, its list cut
// to the first element when asked.
void append_store_field_value(std::string& out, const Json& value, bool first_only) {
  if (first_only && value.is_array() && value.size() > 1) {
    out += '[';
    append_json_text(out, value.front());
    out += ']';
    return;
  }
  append_json_text(out, value);
}

// A cell's text as the record store reads it (column_json) and the answer
// writer writes it; a well-formed text cell straight from the statement.
void append_cell(std::string& out, const Stmt& st, int col, FieldType type) {
  if (st.column_type(col) == SQLITE_TEXT && append_json_string(out, st.text_view(col))) return;
  append_json_text(out, column_json(st, col, type));
}

// A list element's text, as list_element_json reads it.
void append_list_element(std::string& out, const Stmt& st, int col) {
  if (st.column_type(col) == SQLITE_TEXT && append_json_string(out, st.text_view(col))) return;
  append_json_text(out, list_element_json(st, col));
}

}  // namespace

std::size_t ProductTextRows::text_bytes() const {
  std::size_t n = plain_.size();
  for (const std::string& text : field_text_) n += text.size();
  return n;
}

void ProductTextRows::append_row(std::string& out, std::size_t i) const {
  const Row& row = rows_[i];
  std::uint32_t at = row.plain.begin;
  for (std::size_t j = 0; j < field_count_; ++j) {
    const std::uint32_t hole = row.plain.begin + holes_[row.holes + j];
    out.append(plain_, at, hole - at);
    const Span& value = field_span_[j][row.read_at];
    out.append(field_text_[j], value.begin, value.end - value.begin);
    at = hole;
  }
  out.append(plain_, at, row.plain.end - at);
}

Result<ProductTextRows> product_rows_text(DbConn& conn, const std::vector<std::string>& ids,
                                          const std::vector<FieldName>& columns, const ProductTextOptions& options) {
  ProductTextRows out;
  if (ids.empty()) return out;
  const Model& model = lookup_model(kProductsTable);

  // The members in order, and the main statement: "productId" first, then
  // each plain column or JSON-like field's "{name}_n".
  std::vector<TextMember> members;
  std::vector<const Field*> fields;
  std::string sql = "SELECT \"productId\"";
  int col = 1;
  for (FieldName name : columns) {
    if (std::ranges::any_of(members, [&](const TextMember& m) { return m.name == name.view(); })) continue;
    TextMember m;
    m.name = name.view();
    m.key_text = members.empty() ? "" : ",";
    append_json_text(m.key_text, Json(std::string(name.view())));
    m.key_text += ':';
    const Field* f = model.find_field(name.view());
    if (f && f->is_json_like()) {
      m.json = f;
      m.field = fields.size();
      fields.push_back(f);
      m.first_only = std::ranges::find(options.first_element_only, name.view()) != options.first_element_only.end();
      sql += "," + quote_identifier(f->columns.front().name);
    } else {
      m.type = f ? f->type : FieldType::Text;
      sql += "," + quote_identifier(name.view());
      const auto kept = std::ranges::find(options.kept, name);
      if (kept != options.kept.end()) m.kept = kept - options.kept.begin();
    }
    m.col = col++;
    members.push_back(std::move(m));
  }
  // Kept columns that are not members are read after them.
  std::vector<std::pair<std::size_t, int>> extra_kept;
  for (std::size_t k = 0; k < options.kept.size(); ++k) {
    if (std::ranges::any_of(members, [&](const TextMember& m) { return m.kept == static_cast<std::ptrdiff_t>(k); }))
      continue;
    sql += "," + quote_identifier(options.kept[k].view());
    extra_kept.emplace_back(k, col++);
  }
  sql += " FROM \"Products\" WHERE \"productId\" IN (" + make_sql_placeholders(ids.size()) + ")";

  // Each id's first place.
  std::unordered_map<std::string_view, std::size_t> place_of;
  place_of.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) place_of.emplace(ids[i], i);

  out.field_count_ = fields.size();
  out.kept_width_ = options.kept.size();
  out.field_text_.resize(fields.size());
  out.field_span_.resize(fields.size());
  std::vector<std::size_t> read_place;                                  // per row read, its place in ids
  std::vector<std::vector<std::uint32_t>> element_rows(fields.size());  // per field, rows read with elements
  std::vector<std::uint32_t> store_rows;                                // rows read whose fields the store gives
  std::vector<std::string> read_key;                                    // per row read, its productId

  {
    auto st = store_statement(conn, sql);
    if (!st) return fail(st.error());
    for (std::size_t i = 0; i < ids.size(); ++i) st->bind_static(static_cast<int>(i + 1), ids[i]);
    for (;;) {
      auto has = st->step();
      if (!has) return fail(has.error());
      if (!*has) break;
      if (col > st->column_count()) return fail(ApiError::db(DbError{SQLITE_RANGE, "column index out of range"}));
      const auto found = st->is_null(0) ? place_of.end() : place_of.find(st->text_view(0));
      if (found == place_of.end()) continue;
      const auto r = text_offset_of(read_place.size());
      read_place.push_back(found->second);
      read_key.emplace_back(st->text_view(0));
      ProductTextRows::Row row;
      row.read_at = r;
      row.holes = text_offset_of(out.holes_.size());
      row.plain.begin = text_offset_of(out.plain_.size());
      out.kept_.resize(out.kept_.size() + out.kept_width_);
      Json* kept = out.kept_.data() + static_cast<std::ptrdiff_t>(r * out.kept_width_);
      bool from_store = false;
      out.plain_ += '{';
      for (const TextMember& m : members) {
        out.plain_ += m.key_text;
        if (!m.json) {
          if (m.kept < 0) {
            append_cell(out.plain_, *st, m.col, m.type);
            continue;
          }
          Json value = column_json(*st, m.col, m.type);
          append_json_text(out.plain_, value);
          kept[m.kept] = std::move(value);
          continue;
        }
        out.holes_.push_back(text_offset_of(out.plain_.size() - row.plain.begin));
        auto& span = out.field_span_[m.field].emplace_back();
        const Json n = column_json(*st, m.col, FieldType::Integer);
        if (field_read_by_store(*m.json) || (n.is_number_integer() && n.get<std::int64_t>() < 0)) {
          from_store = true;
          continue;
        }
        std::string& text = out.field_text_[m.field];
        span.begin = text_offset_of(text.size());
        const StoreAs mode = m.json->storage();
        if (!n.is_number_integer() || (mode != StoreAs::List && mode != StoreAs::Rows)) {
          text += "null";
        } else if (n.get<std::int64_t>() == 0) {
          text += "[]";
        } else {
          element_rows[m.field].push_back(r);
          continue;
        }
        span.end = text_offset_of(text.size());
      }
      for (const auto& [k, c] : extra_kept) {
        const Field* f = model.find_field(options.kept[k].view());
        kept[k] = column_json(*st, c, f ? f->type : FieldType::Text);
      }
      out.plain_ += '}';
      row.plain.end = text_offset_of(out.plain_.size());
      if (from_store) store_rows.push_back(r);
      out.rows_.push_back(row);
    }
  }

  // The elements of each list or rows field, row by row in ("_id", "_pos")
  // order, for the rows that have some and whose fields are not the store's.
  std::vector<char> by_store(read_place.size(), 0);
  for (std::uint32_t r : store_rows) by_store[r] = 1;
  for (std::size_t j = 0; j < fields.size(); ++j) {
    const Field& f = *fields[j];
    const TextMember& m = *std::ranges::find_if(members, [&](const TextMember& x) { return x.json == &f; });
    std::unordered_map<std::string_view, std::uint32_t> row_of;
    std::vector<std::string_view> keys;
    for (std::uint32_t r : element_rows[j])
      if (!by_store[r] && row_of.emplace(read_key[r], r).second) keys.push_back(read_key[r]);
    std::string value_columns;
    if (f.storage() == StoreAs::List) {
      value_columns = ", \"value\"";
    } else {
      for (const Key& k : f.keys) value_columns += ", " + quote_identifier(k.name);
    }
    std::vector<std::string> key_texts;
    for (const Key& k : f.keys) {
      std::string t;
      append_json_text(t, Json(k.name));
      key_texts.push_back(t + ':');
    }
    const std::string head =
        "SELECT \"_id\"" + value_columns + " FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" IN (";
    std::string& text = out.field_text_[j];
    std::vector<char> opened(read_place.size(), 0);
    for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
      const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
      auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY \"_id\", \"_pos\"");
      if (!st) return fail(st.error());
      for (std::size_t k = 0; k < n; ++k) st->bind_static(static_cast<int>(k + 1), keys[start + k]);
      std::ptrdiff_t current = -1;  // the row whose list is open
      std::size_t written = 0;
      const auto close = [&] {
        if (current < 0) return;
        text += ']';
        out.field_span_[j][static_cast<std::size_t>(current)].end = text_offset_of(text.size());
      };
      for (;;) {
        auto has = st->step();
        if (!has) return fail(has.error());
        if (!*has) break;
        if (st->column_type(0) != SQLITE_TEXT)
          return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 0, name: _id"}));
        auto it = row_of.find(st->text_view(0));
        if (it == row_of.end()) continue;
        if (static_cast<std::ptrdiff_t>(it->second) != current) {
          close();
          current = it->second;
          opened[it->second] = 1;
          out.field_span_[j][it->second].begin = text_offset_of(text.size());
          text += '[';
          written = 0;
        }
        if (m.first_only && written > 0) continue;
        if (written++) text += ',';
        if (f.storage() == StoreAs::List) {
          append_list_element(text, *st, 1);
          continue;
        }
        text += '{';
        bool first = true;
        for (std::size_t k = 0; k < f.keys.size(); ++k) {
          const int c = static_cast<int>(k + 1);
          if (st->is_null(c)) continue;
          if (!first) text += ',';
          first = false;
          text += key_texts[k];
          append_cell(text, *st, c, f.keys[k].type);
        }
        text += '}';
      }
      close();
    }
    // A count with no element stored reads as an empty list.
    for (std::uint32_t r : element_rows[j]) {
      if (by_store[r] || opened[r]) continue;
      out.field_span_[j][r].begin = text_offset_of(text.size());
      text += "[]";
      out.field_span_[j][r].end = text_offset_of(text.size());
    }
  }

  // The rows with leaves: their JSON-like fields as the record store reads them.
  if (!store_rows.empty()) {
    std::vector<Json> store_ids;
    std::unordered_map<std::string, std::uint32_t> row_of;
    for (std::uint32_t r : store_rows) {
      store_ids.emplace_back(read_key[r]);
      row_of.emplace(read_key[r], r);
    }
    std::vector<FieldName> store_columns{"productId"};
    for (const Field* f : fields) store_columns.emplace_back(f->name);
    auto rows = select_rows(conn, model,
                            StoreQuery{.filters = {StoreFilter::In("productId", std::move(store_ids))},
                                       .columns = std::move(store_columns)});
    if (!rows) return fail(rows.error());
    for (const Json& stored : *rows) {
      auto it = row_of.find(text_member(stored, "productId"));
      if (it == row_of.end()) continue;
      for (const TextMember& m : members) {
        if (!m.json) continue;
        std::string& text = out.field_text_[m.field];
        ProductTextRows::Span& span = out.field_span_[m.field][it->second];
        span.begin = text_offset_of(text.size());
        const Json* value = member_of(stored, m.name);
        append_store_field_value(text, value ? *value : Json(), m.first_only);
        span.end = text_offset_of(text.size());
      }
    }
  }

  // Back into the order of the ids.
  std::vector<std::ptrdiff_t> row_at(ids.size(), -1);
  for (std::size_t r = 0; r < read_place.size(); ++r) row_at[read_place[r]] = static_cast<std::ptrdiff_t>(r);
  std::vector<ProductTextRows::Row> ordered;
  std::vector<Json> kept;
  ordered.reserve(out.rows_.size());
  kept.reserve(out.kept_.size());
  for (std::ptrdiff_t r : row_at) {
    if (r < 0) continue;
    ordered.push_back(out.rows_[static_cast<std::size_t>(r)]);
    for (std::size_t k = 0; k < out.kept_width_; ++k)
      kept.push_back(std::move(out.kept_[static_cast<std::size_t>(r) * out.kept_width_ + k]));
  }
  out.rows_ = std::move(ordered);
  out.kept_ = std::move(kept);
  return out;
}

}  // namespace mirel
