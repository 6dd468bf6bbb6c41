/*
 * Turns filters and JSON values into SQL text with bound parameters, and keeps the prepared
 * statements that run it. A filter list enters through build_where_clause, which hands each filter
 * to render_filter; that appends SQL to one string and converted values to one vector, recursing
 * into And and Or groups. The two must grow in step, because plain placeholders are bound by
 * position. Finished SQL goes to store_statement, which looks up its exact text in a cache
 * attached to the connection, so keeping values out of the text lets repeated queries share a
 * statement.
 */
#include "store/record_query.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/api_error.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Converting a value needs the field's type, so an unknown name is fatal here. The code relies on
// fatal not returning, since the pointer is dereferenced right after.
const Field& field_for_value(const Model& model, std::string_view name) {
  const Field* f = model.find_field(name);
  if (!f) fatal(model.table + "." + std::string(name) + " không tồn tại");
  return *f;
}

// The column of a null test: "{}_n" for a JSON-like field, else the name.
std::string null_test_column(const Model& model, std::string_view name) {
  // An unknown name is not refused here, unlike in field_for_value: a null test binds no value and
  // needs no type, so the name is just quoted.
  const Field* f = model.find_field(name);
  if (f && f->is_json_like()) return quote_identifier(f->columns.front().name);
  return quote_identifier(name);
}

void append_placeholders(std::string& sql, std::size_t n) {
  // Writes at least one placeholder, so n = 0 gives "?" and n = 3 gives "?,?,?". Callers with an
  // empty list must deal with it first, or the SQL would expect a parameter nobody binds.
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    if (i) sql += ',';
    sql += '?';
  }
}


}  // namespace

// Backslash, percent and underscore are escaped so that they match themselves: 50%_a becomes
// %50\%\_a%. The pattern works only with the ESCAPE '\' clause that render_filter writes beside
// it.
std::string like_contains_pattern(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '%';
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// ---- conversions ----

SqlValue json_to_column_value(FieldType type, const Json& value) {
  // Null stays NULL for every type, ahead of the switch, so a null boolean does not become 0.
  if (value.is_null()) return std::monostate{};
  switch (type) {
    case FieldType::Text:
      if (value.is_string()) return value.get<std::string>();
      return dump_json(value);
    case FieldType::Integer:
      switch (value.type()) {
        case Json::value_t::boolean:
          return std::int64_t{value.get<bool>() ? 1 : 0};
        case Json::value_t::number_integer:
          return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
          const auto u = value.get<std::uint64_t>();
          // SQLite integers are signed 64-bit, so 2^63 and above is held at 9223372036854775807
          // instead of wrapping to a negative number.
          if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::numeric_limits<std::int64_t>::max();
          return static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float:
          return saturating_trunc_to_i64(value.get<double>());
        case Json::value_t::string: {
          auto d = parse_decimal_number(value.get_ref<const std::string&>());
          // Text that does not parse as a number becomes NULL, not 0 and not an error. The Real
          // case below does the same.
          if (!d) return std::monostate{};
          return saturating_trunc_to_i64(*d);
        }
        default:
          return std::monostate{};
      }
    case FieldType::Real:
      if (value.is_number()) return value.get<double>();
      if (value.is_string()) {
        auto d = parse_decimal_number(value.get_ref<const std::string&>());
        if (!d) return std::monostate{};
        return *d;
      }
      // A boolean is not a number here: true becomes NULL in a Real column but 1 in an Integer
      // one.
      return std::monostate{};
    case FieldType::Boolean:
      switch (value.type()) {
        case Json::value_t::boolean:
          return std::int64_t{value.get<bool>() ? 1 : 0};
        case Json::value_t::number_integer:
          return std::int64_t{value.get<std::int64_t>() != 0 ? 1 : 0};
        case Json::value_t::number_unsigned:
          return std::int64_t{value.get<std::uint64_t>() != 0 ? 1 : 0};
        case Json::value_t::number_float:
          return std::int64_t{value.get<double>() != 0.0 ? 1 : 0};
        case Json::value_t::string: {
          const auto& s = value.get_ref<const std::string&>();
          // Only these two exact spellings count as true; "TRUE" or "yes" gives 0.
          return std::int64_t{s == "1" || s == "true" ? 1 : 0};
        }
        default:
          return std::int64_t{0};
      }
    case FieldType::Date: {
      auto text = normalize_time_value(value);
      if (!text) return std::monostate{};
      return std::move(*text);
    }
    case FieldType::Json:
    case FieldType::Array:
      // JSON-like fields have no single column value, so they fall out of the switch to the fatal
      // call below.
      break;
  }
  fatal("trường JSON ghi qua write_json");
}

// Chosen by the value's own kind, as no field type is at hand. Filters on side tables bind through
// this too, so a change here alters what HasAll and HasAny match. Booleans, nulls, arrays and
// objects become their JSON text, so true is stored as the text true.
SqlValue side_value_of(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return value.get<std::string>();
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // Too large for a signed integer, so it becomes a real and may lose digits;
      // json_to_column_value holds such a value at the maximum instead.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<double>(u);
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float:
      return value.get<double>();
    default:
      return dump_json(value);
  }
}

// Strings lose their quotes, so the string "7" and the number 7 give the same text. Key lookups
// and the filing of JSON pieces depend on that.
std::string json_value_to_string(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return dump_json(value);
}

// ---- names ----

std::vector<const Field*> list_primary_key_fields(const Model& model) {
  std::vector<const Field*> out;
  out.reserve(model.key_field_indexes.size());
  for (std::size_t i : model.key_field_indexes) out.push_back(&model.fields[i]);
  return out;
}

// Returns a table name followed by an open WHERE, to which callers add " AND ...". The condition
// refers to the outer row by the model's table name, so the enclosing query must select from that
// table without an alias.
std::string build_side_table_ref(const Model& model, std::string_view field) {
  const Field* f = model.find_field(field);
  if (!f || !f->is_json_like() || f->storage() != StoreAs::List)
    fatal(model.table + "." + std::string(field) + " không phải trường List");
  const Field* key = model.row_key();
  if (!key) fatal(model.table + " không có khóa chính");
  return quote_identifier(f->side_table) + " WHERE \"_id\" = " + quote_identifier(model.table) + "." +
         quote_identifier(key->name);
}

std::string make_sql_placeholders(std::size_t n) {
  std::string out;
  append_placeholders(out, n);
  return out;
}

std::string_view intern_field_name(std::string_view name) {
  // Every field name of every model, pointing at the model's own copy.
  static const std::unordered_map<std::string_view, std::string_view> schema_names = [] {
    std::unordered_map<std::string_view, std::string_view> names;
    // A name used by several models is kept once, from the first model met. The views stay valid
    // only as long as the models keep their strings.
    for (const auto& [table, model] : MODELS())
      for (const Field& f : model.fields) names.emplace(f.name, f.name);
    return names;
  }();
  if (auto it = schema_names.find(name); it != schema_names.end()) return it->second;
  // Names outside the schema: one copy per distinct text, never freed.
  static std::mutex mutex;
  // Set nodes do not move when the table grows and nothing is erased, so a returned view stays
  // valid after the lock is released. Schema names need no lock, as their map is only read once
  // built.
  static std::unordered_set<std::string, StringHash, std::equal_to<>> pool;
  std::lock_guard lock(mutex);
  auto it = pool.find(name);
  if (it == pool.end()) it = pool.emplace(name).first;
  return *it;
}

// ---- rendering ----

void render_comparison(const Model& model, std::string_view field, std::string_view op, const Json& value,
                       std::string& sql, std::vector<SqlValue>& params) {
  sql += quote_identifier(field);
  sql += ' ';
  sql += op;
  sql += " ?";
  const Field& f = field_for_value(model, field);
  // Pushed for the single placeholder just written. A null value under an ordering operator binds
  // NULL, and such a comparison matches no row.
  params.push_back(json_to_column_value(f.type, value));
}

// In / NotIn: the column against the filter's values; an empty list is
// false for In and true for NotIn.
static void render_list_membership(const Model& model, const StoreFilter& filter, std::string& sql,
                                   std::vector<SqlValue>& params) {
  const bool in = filter.kind == StoreFilter::Kind::In;
  // Decided before any placeholder is written, so the constant goes out with no parameter.
  if (filter.values.empty()) {
    sql += in ? '0' : '1';
    return;
  }
  const Field& f = field_for_value(model, filter.field);
  sql += quote_identifier(filter.field);
  sql += in ? " IN (" : " NOT IN (";
  append_placeholders(sql, filter.values.size());
  sql += ')';
  for (const Json& v : filter.values) params.push_back(json_to_column_value(f.type, v));
}

// HasAll / HasAny: the list field's side table holds every / some of the
// filter's values; an empty list is true for HasAll and false for HasAny.
static void render_side_table_test(const Model& model, const StoreFilter& filter, std::string& sql,
                                   std::vector<SqlValue>& params) {
  const bool all = filter.kind == StoreFilter::Kind::HasAll;
  // Built before the empty-list check, so naming a field that is not a List is fatal even when
  // there are no values to test.
  const std::string side = build_side_table_ref(model, filter.field);
  if (filter.values.empty()) {
    sql += all ? '1' : '0';
    return;
  }
  if (all) {
    sql += "(SELECT COUNT(DISTINCT \"value\") FROM " + side + " AND \"value\" IN (";
    append_placeholders(sql, filter.values.size());
    sql += ")) = " + std::to_string(filter.values.size());
  } else {
    sql += "EXISTS (SELECT 1 FROM " + side + " AND \"value\" IN (";
    append_placeholders(sql, filter.values.size());
    sql += "))";
  }
  for (const Json& v : filter.values) params.push_back(side_value_of(v));
}

void render_filter(const Model& model, const StoreFilter& filter, std::string& sql, std::vector<SqlValue>& params) {
  using K = StoreFilter::Kind;
  switch (filter.kind) {
    case K::Eq:
    case K::Ne:
    case K::Gt:
    case K::Ge:
    case K::Lt:
    case K::Le: {
      // "= NULL" is never true in SQL, so equality with null has to be written as IS NULL or IS
      // NOT NULL.
      if (filter.value.is_null() && (filter.kind == K::Eq || filter.kind == K::Ne)) {
        sql += null_test_column(model, filter.field);
        sql += filter.kind == K::Eq ? " IS NULL" : " IS NOT NULL";
        return;
      }
      // Indexed by the numeric value of the kind, so the entries must follow the order of
      // StoreFilter::Kind; reordering that enum would silently swap operators.
      static constexpr std::string_view kOps[] = {"=", "!=", "", "", ">", ">=", "<", "<="};
      render_comparison(model, filter.field, kOps[static_cast<int>(filter.kind)], filter.value, sql, params);
      return;
    }
    case K::IsNull:
    case K::IsNotNull:
      sql += null_test_column(model, filter.field);
      sql += filter.kind == K::IsNull ? " IS NULL" : " IS NOT NULL";
      return;
    case K::In:
    case K::NotIn:
      render_list_membership(model, filter, sql, params);
      return;
    case K::Like:
      sql += quote_identifier(filter.field);
      sql += " LIKE ? ESCAPE '\\'";
      params.emplace_back(like_contains_pattern(filter.text));
      return;
    case K::HasAll:
    case K::HasAny:
      render_side_table_test(model, filter, sql, params);
      return;
    case K::Or:
    case K::And: {
      // An empty group still has to yield an expression: no alternative holds for Or, and no
      // condition fails for And.
      if (filter.members.empty()) {
        sql += filter.kind == K::Or ? '0' : '1';
        return;
      }
      // The parentheses keep a group whole among its neighbours: Or over a and b, followed by c,
      // renders as ("a" = ? OR "b" = ?) AND "c" = ?.
      sql += '(';
      for (std::size_t i = 0; i < filter.members.size(); ++i) {
        if (i) sql += filter.kind == K::Or ? " OR " : " AND ";
        render_filter(model, filter.members[i], sql, params);
      }
      sql += ')';
      return;
    }
    case K::Raw:
      sql += '(';
      // Goes in as it stands, so its placeholders must match filter.values in number and order.
      // The values are bound as text: 5 arrives as '5', while null stays NULL.
      sql += filter.text;
      sql += ')';
      for (const Json& v : filter.values) params.push_back(json_to_column_value(FieldType::Text, v));
      return;
  }
}

namespace {

// Lists the kinds whose SQL normally begins with the column name, which is where
// build_where_clause can put its unary plus.
bool is_column_comparison(const StoreFilter& filter) {
  using K = StoreFilter::Kind;
  switch (filter.kind) {
    case K::Eq:
    case K::Ne:
    case K::Gt:
    case K::Ge:
    case K::Lt:
    case K::Le:
    case K::In:
    case K::NotIn:
    case K::Like:
      return true;
    default:
      return false;
  }
}

// Whether a filter pins the row key to one value or a list of values.
bool pins_row_key(const Model& model, const StoreFilter& filter) {
  const Field* key = model.row_key();
  // One part of a composite key does not pin a row, so only single-field keys qualify.
  if (key == nullptr || model.key_field_indexes.size() != 1 || filter.field != key->name) return false;
  if (filter.kind == StoreFilter::Kind::Eq) return !filter.value.is_null();
  return filter.kind == StoreFilter::Kind::In && !filter.values.empty();
}

}  // namespace

WhereClause build_where_clause(const Model& model, const std::vector<StoreFilter>& filters) {
  WhereClause out;
  if (filters.empty()) return out;
  // When the row key is pinned, the key's own index is the best path
  // whatever the statistics say; the other column terms are written as
  // "+column" so the planner cannot pick a wider index for them (a shop's
  // (shopId, active, ...) index would otherwise walk the whole catalogue).
  // The unary plus changes only index use: the store binds values in the
  // column's own storage type, so the comparisons give the same rows.
  const bool key_pinned =
      std::any_of(filters.begin(), filters.end(), [&](const StoreFilter& f) { return pins_row_key(model, f); });
  out.sql = " WHERE ";
  for (std::size_t i = 0; i < filters.size(); ++i) {
    if (i) out.sql += " AND ";
    const StoreFilter& filter = filters[i];
    // The pinning filter keeps its bare column so that the key's index stays usable. Null tests
    // are left out too, as they render as IS NULL. With id pinned and shopId compared, the clause
    // reads WHERE "id" = ? AND +"shopId" = ?.
    if (key_pinned && is_column_comparison(filter) && !pins_row_key(model, filter) &&
        !(filter.value.is_null() && (filter.kind == StoreFilter::Kind::Eq || filter.kind == StoreFilter::Kind::Ne)))
      out.sql += '+';
    render_filter(model, filter, out.sql, out.params);
  }
  return out;
}

// Gives the key when the conditions are exactly one equality between a text row key and a string,
// and nothing in every other case. The view points into conditions, so it must not outlive them.
std::optional<std::string_view> row_key_named_by(const Model& model, const std::vector<StoreFilter>& conditions) {
  const Field* key = model.row_key();
  if (!key || key->type != FieldType::Text || model.key_field_indexes.size() != 1 || conditions.size() != 1)
    return std::nullopt;
  const StoreFilter& only = conditions.front();
  if (only.kind != StoreFilter::Kind::Eq || only.field != key->name || !only.value.is_string()) return std::nullopt;
  return std::string_view(only.value.get_ref<const std::string&>());
}

// ---- statement cache ----

namespace {

// Prepared statements of the record store on one connection, least recently
// used dropped first. Attached to the connection as client data, so SQLite
// destroys it (finalising every statement) when the connection closes.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 192;

  ~StatementCache() {
    for (auto& e : entries_) sqlite3_finalize(e.stmt);
  }

  sqlite3_stmt* find(std::string_view sql) {
    auto it = index_.find(sql);
    if (it == index_.end()) return nullptr;
    // Splicing relinks the node without moving it, so the iterators and text views held in index_
    // stay valid.
    if (it->second != entries_.begin()) entries_.splice(entries_.begin(), entries_, it->second);
    return entries_.front().stmt;
  }

  // Call only after find has missed: a second entry with the same text would join the list while
  // index_ went on pointing at the first.
  void add(std::string_view sql, sqlite3_stmt* stmt) {
    if (entries_.size() >= kCapacity) {
      // The index key is a view of this entry's own text, so it has to go before the entry is
      // popped.
      index_.erase(std::string_view(entries_.back().sql));
      sqlite3_finalize(entries_.back().stmt);
      entries_.pop_back();
    }
    entries_.push_front(Entry{std::string(sql), stmt});
    // The key must view the text stored in the list node, not the caller's sql, which may be gone
    // after the call.
    index_.emplace(std::string_view(entries_.front().sql), entries_.begin());
  }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

constexpr const char* kCacheName = "mirel.record_store.statements";

StatementCache* cache_of(sqlite3* db) {
  // The cache is made on a connection's first use and found by name afterwards.
  if (auto* c = static_cast<StatementCache*>(sqlite3_get_clientdata(db, kCacheName))) return c;
  auto* c = new StatementCache;
  // On failure SQLite has already called the destructor.
  if (sqlite3_set_clientdata(db, kCacheName, c, [](void* p) { delete static_cast<StatementCache*>(p); }) != SQLITE_OK)
    return nullptr;
  return c;
}

}  // namespace

Result<Stmt> store_statement(DbConn& conn, std::string_view sql) {
  sqlite3* db = conn.raw();
  StatementCache* cache = cache_of(db);
  // Without a cache the query still runs, only without reuse.
  if (!cache) return conn.prepare_uncached(sql);
  if (sqlite3_stmt* stmt = cache->find(sql)) {
    // The same SQL is still being stepped, for example in an outer loop. Sharing its statement
    // would disturb that cursor, so this caller gets one of its own.
    if (sqlite3_stmt_busy(stmt)) return conn.prepare_uncached(sql);
    return Stmt(db, stmt, false);
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail(ApiError::db(db_error_of(db, rc)));
  // SQLite reports success with a null statement when the text is empty or only a comment;
  // stopping here keeps null out of the cache.
  if (!stmt) return fail(ApiError::db(DbError{SQLITE_MISUSE, "empty statement"}));
  cache->add(sql, stmt);
  // The cache holds the statement from here on and finalises it on eviction or when the connection
  // closes.
  return Stmt(db, stmt, false);
}

}  // namespace mirel
