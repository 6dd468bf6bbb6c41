#include "modules/product/product_row_text.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <unordered_map>

#include "modules/product/product_table.hpp"
#include "store/records.hpp"
#include "store/row_text.hpp"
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

// The bytes reserved per row for its plain members, and per row and
// JSON-like field for its value (ProductRowTextReader::plan).
constexpr std::size_t kPlainRowRoom = 1024;
constexpr std::size_t kFieldValueRoom = 128;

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

// The reading of one call, step by step: the members and the rows'
// statement, then per batch of the ids the rows, the side tables'
// elements, the rows the store reads, and the rows handed over in the ids'
// order.
class ProductRowTextReader {
 public:
  ProductRowTextReader(DbConn& conn, const std::vector<std::string>& ids, const ProductTextOptions& options)
      : conn_(conn), ids_(ids), options_(options), model_(lookup_model(kProductsTable)) {}

  Status read(const std::vector<FieldName>& columns,
              const std::function<void(const ProductTextRows&, std::size_t)>& take) {
    if (ids_.empty()) return {};
    plan(columns);
    std::vector<std::ptrdiff_t> row_at;
    for (std::size_t start = 0; start < unique_.size(); start += kStoreBatchSize) {
      const std::size_t n = std::min(kStoreBatchSize, unique_.size() - start);
      start_batch(start);
      if (auto ok = read_rows(std::span(unique_).subspan(start, n)); !ok) return ok;
      std::vector<char> by_store(read_place_.size(), 0);
      for (std::uint32_t r : store_rows_) by_store[r] = 1;
      for (std::size_t j = 0; j < fields_.size(); ++j)
        if (auto ok = read_elements(j, by_store); !ok) return ok;
      if (auto ok = read_store_fields(); !ok) return ok;
      row_at.assign(n, -1);
      for (std::size_t r = 0; r < read_place_.size(); ++r) row_at[read_place_[r]] = static_cast<std::ptrdiff_t>(r);
      for (std::ptrdiff_t r : row_at)
        if (r >= 0) take(out_, static_cast<std::size_t>(r));
    }
    return {};
  }

 private:
  // The members in order, and the rows' statement: "productId" first, then
  // each plain column or JSON-like field's "{name}_n", then the kept columns
  // that are no member; each id once, at its first place.
  void plan(const std::vector<FieldName>& columns) {
    sql_ = "SELECT \"productId\"";
    for (FieldName name : columns) {
      if (std::ranges::any_of(members_, [&](const TextMember& m) { return m.name == name.view(); })) continue;
      TextMember m;
      m.name = name.view();
      m.key_text = members_.empty() ? "" : ",";
      append_json_text(m.key_text, Json(std::string(name.view())));
      m.key_text += ':';
      const Field* f = model_.find_field(name.view());
      if (f && f->is_json_like()) {
        m.json = f;
        m.field = fields_.size();
        fields_.push_back(f);
        m.first_only = std::ranges::find(options_.first_element_only, name.view()) != options_.first_element_only.end();
        sql_ += "," + quote_identifier(f->columns.front().name);
      } else {
        m.type = f ? f->type : FieldType::Text;
        sql_ += "," + quote_identifier(name.view());
        const auto kept = std::ranges::find(options_.kept, name);
        if (kept != options_.kept.end()) m.kept = kept - options_.kept.begin();
      }
      m.col = col_++;
      members_.push_back(std::move(m));
    }
    for (std::size_t k = 0; k < options_.kept.size(); ++k) {
      if (std::ranges::any_of(members_, [&](const TextMember& m) { return m.kept == static_cast<std::ptrdiff_t>(k); }))
        continue;
      sql_ += "," + quote_identifier(options_.kept[k].view());
      extra_kept_.emplace_back(k, col_++);
    }
    sql_ += " FROM \"Products\" WHERE \"productId\" IN (";
    place_of_.reserve(ids_.size());
    unique_.reserve(ids_.size());
    for (const std::string& id : ids_)
      if (place_of_.emplace(id, unique_.size()).second) unique_.push_back(id);
    out_.field_count_ = fields_.size();
    out_.kept_width_ = options_.kept.size();
    // Room for one batch's texts at once (what a row takes at most in the
    // common case), used again by every batch: the texts of thousands of
    // rows grown by doubling were copied again at each step, and the texts
    // of a whole list were fresh pages as large as the answer.
    const std::size_t rows = std::min(kStoreBatchSize, unique_.size());
    out_.plain_.reserve(rows * kPlainRowRoom);
    out_.field_text_.resize(fields_.size());
    for (std::string& text : out_.field_text_) text.reserve(rows * kFieldValueRoom);
    out_.field_span_.resize(fields_.size());
    for (auto& spans : out_.field_span_) spans.reserve(rows);
    out_.rows_.reserve(rows);
    out_.holes_.reserve(rows * fields_.size());
    out_.kept_.reserve(rows * options_.kept.size());
    element_rows_.resize(fields_.size());
    read_place_.reserve(rows);
    read_key_.reserve(rows);
  }

  // Empties the batch's texts and rows, their room kept; `start` is the
  // batch's first place among the ids.
  void start_batch(std::size_t start) {
    batch_start_ = start;
    out_.plain_.clear();
    out_.holes_.clear();
    for (std::string& text : out_.field_text_) text.clear();
    for (auto& spans : out_.field_span_) spans.clear();
    out_.rows_.clear();
    out_.kept_.clear();
    for (auto& rows : element_rows_) rows.clear();
    store_rows_.clear();
    read_place_.clear();
    read_key_.clear();
  }

  // The rows of the batch's ids: each row's members written, a hole left at
  // each JSON-like field.
  Status read_rows(std::span<const std::string_view> batch) {
    auto st = store_statement(conn_, sql_ + make_sql_placeholders(batch.size()) + ")");
    if (!st) return fail(st.error());
    for (std::size_t i = 0; i < batch.size(); ++i) st->bind_static(static_cast<int>(i + 1), batch[i]);
    for (;;) {
      auto has = st->step();
      if (!has) return fail(has.error());
      if (!*has) return {};
      if (col_ > st->column_count()) return fail(ApiError::db(DbError{SQLITE_RANGE, "column index out of range"}));
      const auto found = st->is_null(0) ? place_of_.end() : place_of_.find(st->text_view(0));
      if (found == place_of_.end() || found->second < batch_start_ || found->second >= batch_start_ + batch.size())
        continue;
      const auto r = text_offset_of(read_place_.size());
      read_place_.push_back(found->second - batch_start_);
      read_key_.push_back(found->first);
      write_row(*st, r);
    }
  }

  void write_row(const Stmt& st, std::uint32_t r) {
    ProductTextRows::Row row;
    row.read_at = r;
    row.holes = text_offset_of(out_.holes_.size());
    row.plain.begin = text_offset_of(out_.plain_.size());
    out_.kept_.resize(out_.kept_.size() + out_.kept_width_);
    Json* kept = out_.kept_.data() + static_cast<std::ptrdiff_t>(r * out_.kept_width_);
    bool from_store = false;
    out_.plain_ += '{';
    for (const TextMember& m : members_) {
      out_.plain_ += m.key_text;
      if (!m.json) {
        append_column_text(out_.plain_, st, m.col, m.type);
        if (m.kept >= 0) kept[m.kept] = column_json(st, m.col, m.type);
        continue;
      }
      out_.holes_.push_back(text_offset_of(out_.plain_.size() - row.plain.begin));
      from_store = start_field(st, m, r) || from_store;
    }
    for (const auto& [k, c] : extra_kept_) {
      const Field* f = model_.find_field(options_.kept[k].view());
      kept[k] = column_json(st, c, f ? f->type : FieldType::Text);
    }
    out_.plain_ += '}';
    row.plain.end = text_offset_of(out_.plain_.size());
    if (from_store) store_rows_.push_back(r);
    out_.rows_.push_back(row);
  }

  // A JSON-like field of row r from its count column: null or an empty
  // list written at once, a list with elements marked for its side table;
  // true when the store must read it (leaves, or a "cols" field).
  bool start_field(const Stmt& st, const TextMember& m, std::uint32_t r) {
    auto& span = out_.field_span_[m.field].emplace_back();
    const StoredValue stored = stored_value_of(st, m.col, *m.json);
    if (stored == StoredValue::ByStore) return true;
    if (stored == StoredValue::SideList) {
      element_rows_[m.field].push_back(r);
      return false;
    }
    std::string& text = out_.field_text_[m.field];
    span.begin = text_offset_of(text.size());
    text += stored == StoredValue::Null ? "null" : "[]";
    span.end = text_offset_of(text.size());
    return false;
  }

  // The elements of the j-th JSON-like field, as the store's side lists,
  // for the rows that have some and whose fields are not the store's; a
  // count with no element stored reads as an empty list.
  Status read_elements(std::size_t j, const std::vector<char>& by_store) {
    // Each row read has a key of its own (the products' primary key), so
    // the keys go once each as walk_side_elements takes them.
    std::vector<std::string_view> keys;
    std::vector<std::uint32_t> row_of;
    keys.reserve(element_rows_[j].size());
    row_of.reserve(element_rows_[j].size());
    for (std::uint32_t r : element_rows_[j])
      if (!by_store[r]) {
        keys.push_back(read_key_[r]);
        row_of.push_back(r);
      }
    std::vector<char> opened(read_place_.size(), 0);
    std::string& text = out_.field_text_[j];
    const std::size_t max_elements = first_only_field(j) ? 1 : std::numeric_limits<std::size_t>::max();
    auto read = append_side_lists_text(conn_, *fields_[j], keys, max_elements, text,
                                       [&](std::size_t k, std::size_t begin, std::size_t end) {
                                         opened[row_of[k]] = 1;
                                         out_.field_span_[j][row_of[k]] = {text_offset_of(begin), text_offset_of(end)};
                                       });
    if (!read) return read;
    for (std::uint32_t r : element_rows_[j]) {
      if (by_store[r] || opened[r]) continue;
      out_.field_span_[j][r].begin = text_offset_of(text.size());
      text += "[]";
      out_.field_span_[j][r].end = text_offset_of(text.size());
    }
    return {};
  }

  bool first_only_field(std::size_t j) const {
    return std::ranges::any_of(members_, [&](const TextMember& m) { return m.json == fields_[j] && m.first_only; });
  }

  // The rows with leaves: their JSON-like fields as the record store reads
  // them, in one read.
  Status read_store_fields() {
    if (store_rows_.empty()) return {};
    std::vector<Json> store_ids;
    std::unordered_map<std::string, std::uint32_t> row_of;
    for (std::uint32_t r : store_rows_) {
      store_ids.emplace_back(std::string(read_key_[r]));
      row_of.emplace(std::string(read_key_[r]), r);
    }
    std::vector<FieldName> store_columns{"productId"};
    for (const Field* f : fields_) store_columns.emplace_back(f->name);
    auto rows = select_rows(conn_, model_,
                            StoreQuery{.filters = {StoreFilter::In("productId", std::move(store_ids))},
                                       .columns = std::move(store_columns)});
    if (!rows) return fail(rows.error());
    for (const Json& stored : *rows) {
      auto it = row_of.find(text_member(stored, "productId"));
      if (it == row_of.end()) continue;
      for (const TextMember& m : members_) {
        if (!m.json) continue;
        std::string& text = out_.field_text_[m.field];
        ProductTextRows::Span& span = out_.field_span_[m.field][it->second];
        span.begin = text_offset_of(text.size());
        const Json* value = member_of(stored, m.name);
        append_store_field_value(text, value ? *value : Json(), m.first_only);
        span.end = text_offset_of(text.size());
      }
    }
    return {};
  }

  DbConn& conn_;
  const std::vector<std::string>& ids_;
  const ProductTextOptions& options_;
  const Model& model_;
  ProductTextRows out_;
  std::vector<TextMember> members_;
  std::vector<const Field*> fields_;
  std::vector<std::pair<std::size_t, int>> extra_kept_;  // kept columns that are no member, and their columns
  std::string sql_;  // the rows' statement up to its ids' placeholders
  int col_ = 1;
  std::unordered_map<std::string_view, std::size_t> place_of_;  // each id's place in unique_
  std::vector<std::string_view> unique_;                        // the ids, each once, at its first place
  std::size_t batch_start_ = 0;                                 // the batch's first place in unique_
  std::vector<std::size_t> read_place_;                         // per row read, its place in the batch
  std::vector<std::string_view> read_key_;                      // per row read, its id (the text in `ids`)
  std::vector<std::vector<std::uint32_t>> element_rows_;        // per field, rows read with elements
  std::vector<std::uint32_t> store_rows_;                       // rows read whose fields the store gives
};

Status product_rows_text(DbConn& conn, const std::vector<std::string>& ids, const std::vector<FieldName>& columns,
                         const ProductTextOptions& options,
                         const std::function<void(const ProductTextRows&, std::size_t)>& take) {
  return ProductRowTextReader(conn, ids, options).read(columns, take);
}

}  // namespace mirel
