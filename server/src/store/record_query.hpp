#pragma once
// Queries of the record store: conditions, order terms and their rendering
// into SQL with bound values. Include "store/records.hpp" rather than this.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

// A field or column name that outlives the query that carries it: a literal
// of the code, a name held by a model, or the result of intern_field_name.
// Temporary strings are refused at compile time; a name taken from a request
// goes through intern_field_name after it was checked against the model.
class FieldName {
 public:
  constexpr FieldName() = default;
  constexpr FieldName(const char* name) : name_(name) {}
  constexpr FieldName(std::string_view name) : name_(name) {}
  FieldName(const std::string& name) : name_(name) {}
  FieldName(std::string&&) = delete;
  constexpr std::string_view view() const { return name_; }
  constexpr operator std::string_view() const { return name_; }
  friend constexpr bool operator==(FieldName a, FieldName b) { return a.name_ == b.name_; }

 private:
  std::string_view name_;
};

// One condition. Build with the static functions (StoreFilter::Eq(...)).
struct StoreFilter {
  enum class Kind : std::uint8_t {
    Eq, Ne, In, NotIn, Gt, Ge, Lt, Le, IsNull, IsNotNull, Like, HasAll, HasAny, Or, And, Raw
  };
  Kind kind = Kind::And;
  std::string_view field;
  Json value;                       // Eq .. Le
  std::vector<Json> values;         // In, NotIn, HasAll, HasAny, Raw
  std::string text;                 // Like: the text sought; Raw: the SQL fragment
  std::vector<StoreFilter> members;  // Or, And

  static StoreFilter Eq(FieldName f, Json v) { return compare(Kind::Eq, f, std::move(v)); }
  static StoreFilter Ne(FieldName f, Json v) { return compare(Kind::Ne, f, std::move(v)); }
  static StoreFilter Gt(FieldName f, Json v) { return compare(Kind::Gt, f, std::move(v)); }
  static StoreFilter Ge(FieldName f, Json v) { return compare(Kind::Ge, f, std::move(v)); }
  static StoreFilter Lt(FieldName f, Json v) { return compare(Kind::Lt, f, std::move(v)); }
  static StoreFilter Le(FieldName f, Json v) { return compare(Kind::Le, f, std::move(v)); }
  static StoreFilter In(FieldName f, std::vector<Json> vs) { return list(Kind::In, f, std::move(vs)); }
  static StoreFilter NotIn(FieldName f, std::vector<Json> vs) { return list(Kind::NotIn, f, std::move(vs)); }
  static StoreFilter HasAll(FieldName f, std::vector<Json> vs) { return list(Kind::HasAll, f, std::move(vs)); }
  static StoreFilter HasAny(FieldName f, std::vector<Json> vs) { return list(Kind::HasAny, f, std::move(vs)); }
  static StoreFilter IsNull(FieldName f) { return compare(Kind::IsNull, f, nullptr); }
  static StoreFilter IsNotNull(FieldName f) { return compare(Kind::IsNotNull, f, nullptr); }
  // Contains: the text with %, _ and \ escaped, between two %.
  static StoreFilter Like(FieldName f, std::string text) {
    StoreFilter s;
    s.kind = Kind::Like;
    s.field = f;
    s.text = std::move(text);
    return s;
  }
  static StoreFilter Or(std::vector<StoreFilter> members) { return group(Kind::Or, std::move(members)); }
  static StoreFilter And(std::vector<StoreFilter> members) { return group(Kind::And, std::move(members)); }
  // A fragment of the caller's own SQL (never request text) with "?" marks;
  // the values bind as TEXT (json_to_column_value with TEXT).
  static StoreFilter Raw(std::string sql, std::vector<Json> values = {}) {
    StoreFilter s;
    s.kind = Kind::Raw;
    s.text = std::move(sql);
    s.values = std::move(values);
    return s;
  }

 private:
  static StoreFilter compare(Kind k, FieldName f, Json v) {
    StoreFilter s;
    s.kind = k;
    s.field = f;
    s.value = std::move(v);
    return s;
  }
  static StoreFilter list(Kind k, FieldName f, std::vector<Json> vs) {
    StoreFilter s;
    s.kind = k;
    s.field = f;
    s.values = std::move(vs);
    return s;
  }
  static StoreFilter group(Kind k, std::vector<StoreFilter> ms) {
    StoreFilter s;
    s.kind = k;
    s.members = std::move(ms);
    return s;
  }
};

// A sort term: ascending puts nulls last, descending first (nulls as the
// highest value). With `nulls_lowest` nulls are the lowest value instead
// (SQLite's own order: first ascending, last descending), which an index
// gives beyond its first sorted column; a list that names it keeps the order
// SQLite gave it without a term of its own.
struct StoreOrder {
  FieldName field = {};
  bool desc = false;
  bool nulls_lowest = false;
};

// The row id of a table's rows (every model's table has one), for a last
// sort term that no two rows share: ties of the terms before it then come in
// a fixed order, whatever index the statement reads.
inline constexpr FieldName kRowIdField = "rowid";
inline constexpr StoreOrder row_id_order(bool desc) { return {kRowIdField, desc, true}; }

// Members default to nothing, so designated initializers may name only some.
struct StoreQuery {
  std::optional<std::int64_t> limit = {};
  std::optional<std::int64_t> offset = {};  // only used with a limit
  std::vector<StoreFilter> filters = {};    // joined by AND; empty = every row
  std::vector<StoreOrder> order = {};       // empty = the database's order
  std::optional<std::vector<FieldName>> columns = {};  // absent = every field in field order
  // The fields of a declared index of the model that the statement reads
  // (INDEXED BY), for a read whose plan must not rest on SQLite's guesses
  // (it plans without statistics); empty = SQLite chooses. Fields that name
  // no declared index are a programming fault.
  std::vector<FieldName> index = {};
};

struct WhereClause {
  std::string sql;  // empty, or " WHERE " and the conditions joined by " AND "
  std::vector<SqlValue> params;
};

// Rows of one key list per statement (IN lists of keys, side loads).
inline constexpr std::size_t kStoreBatchSize = 500;

WhereClause build_where_clause(const Model& model, const std::vector<StoreFilter>& filters);
// The row key named by conditions that are exactly one equality of the row
// key (a single text key) with a text, or none: such a query needs no
// look-up of its keys. A view into the condition's value.
std::optional<std::string_view> row_key_named_by(const Model& model, const std::vector<StoreFilter>& conditions);
void render_filter(const Model& model, const StoreFilter& filter, std::string& sql, std::vector<SqlValue>& params);
void render_comparison(const Model& model, std::string_view field, std::string_view op, const Json& value,
                       std::string& sql, std::vector<SqlValue>& params);

// The SQL value of a JSON value for a column of the given type (TEXT keeps
// strings, writes other values as compact JSON; INTEGER truncates and
// saturates; REAL reads numeric strings; BOOLEAN 1/0; DATE the time text).
// JSON null gives NULL. JSON/ARRAY types are a programming fault.
SqlValue json_to_column_value(FieldType type, const Json& value);
// The value of a list element or a HasAll/HasAny parameter: strings as text,
// integers as integers (beyond the signed range: real), fractions as reals,
// anything else as its compact JSON text.
SqlValue side_value_of(const Json& value);

// The fields marked pk, in field order.
std::vector<const Field*> list_primary_key_fields(const Model& model);
// `"{table}_{field}" WHERE "_id" = "{table}"."{key}"` for a list field; for a
// caller's "FROM ..." sub-query, to which it may append " AND ...".
std::string build_side_table_ref(const Model& model, std::string_view field);
// n question marks joined by "," (at least one).
std::string make_sql_placeholders(std::size_t n);
// The pattern of `text` for a LIKE whose ESCAPE is the backslash that
// matches it anywhere: backslash, "%" and "_" escaped by a backslash, the
// whole wrapped in "%".
std::string like_contains_pattern(std::string_view text);
// The same name with process lifetime: a model's own copy when a model has a
// field of that name, otherwise one kept copy per distinct text.
std::string_view intern_field_name(std::string_view name);
// A string's contents; any other value's compact JSON text ("null", "12").
std::string json_value_to_string(const Json& value);

// A prepared statement from the record store's own statement cache on this
// connection (larger than the connection's, so that a model with many
// side tables does not evict its own statements). The statements are
// finalised when the connection closes. A statement already in use gives a
// fresh one of its own.
Result<Stmt> store_statement(DbConn& conn, std::string_view sql);

}  // namespace mirel
