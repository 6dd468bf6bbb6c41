#include "store/row_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "store/side_storage.hpp"
#include "text/json_writer.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {
namespace {

// A list element's text, as list_element_json reads it.
void append_list_element_text(std::string& out, const Stmt& st, int col) {
  if (st.column_type(col) == SQLITE_TEXT && append_json_string(out, st.text_view(col))) return;
  append_json_text(out, list_element_json(st, col));
}

// A rows element's text, as side_element_json reads it.
void append_row_element_text(std::string& out, const Stmt& st, const Field& f) {
  out += '{';
  bool first = true;
  for (std::size_t k = 0; k < f.keys.size(); ++k) {
    const int c = static_cast<int>(k + 1);
    if (st.is_null(c)) continue;
    if (!first) out += ',';
    first = false;
    append_json_string(out, f.keys[k].name);
    out += ':';
    append_column_text(out, st, c, f.keys[k].type);
  }
  out += '}';
}

}  // namespace

namespace {

void append_digits(std::string& out, std::int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// Below this magnitude a whole double is exact in an int64 and the writer
// writes the integer make_json_number makes of it; a Real field's integer
// cell is a double the writer writes as its digits and ".0".
constexpr double kWholeAsIntegerBound = 9e15;
constexpr std::int64_t kWholeFloatDigitsBound = 1'000'000'000'000'000;  // 1e15

}  // namespace

void append_column_text(std::string& out, const Stmt& st, int col, FieldType type) {
  // The commonest values written at once, as the writer writes their
  // column_json (most of a product's columns are numbers and nulls; a REAL
  // column gives its whole values back as doubles). Anything else goes
  // through the value.
  switch (st.column_type(col)) {
    case SQLITE_TEXT:
      if (append_json_string(out, st.text_view(col))) return;
      break;
    case SQLITE_NULL:
      out += "null";
      return;
    case SQLITE_INTEGER: {
      const std::int64_t n = st.int64(col);
      if (type == FieldType::Boolean) {
        out += n != 0 ? "true" : "false";
        return;
      }
      if (type != FieldType::Real) {
        append_digits(out, n);
        return;
      }
      if (n > -kWholeFloatDigitsBound && n < kWholeFloatDigitsBound) {
        append_digits(out, n);
        out += ".0";
        return;
      }
      break;
    }
    case SQLITE_FLOAT: {
      const double x = st.real(col);
      if (!std::isfinite(x)) {
        out += "null";
        return;
      }
      if (x == std::trunc(x) && std::fabs(x) < kWholeAsIntegerBound) {
        append_digits(out, static_cast<std::int64_t>(x));
        return;
      }
      break;
    }
    default:
      break;
  }
  append_json_text(out, column_json(st, col, type));
}

StoredValue stored_value_of(const Stmt& st, int count_col, const Field& field) {
  // The count column holds an integer, read at once; any other cell as
  // column_json reads it.
  const Json n = st.column_type(count_col) == SQLITE_INTEGER ? Json(st.int64(count_col))
                                                              : column_json(st, count_col, FieldType::Integer);
  const StoreAs mode = field.storage();
  if (mode == StoreAs::Cols || (n.is_number_integer() && n.get<std::int64_t>() < 0)) return StoredValue::ByStore;
  if (!n.is_number_integer() || (mode != StoreAs::List && mode != StoreAs::Rows)) return StoredValue::Null;
  return n.get<std::int64_t>() == 0 ? StoredValue::EmptyList : StoredValue::SideList;
}

namespace {

// The place in `keys` of each element row's key, as the rows come. They
// come in the order of their keys, one row's elements together, so for
// keys given in that order (the rows of a list as it read them) a row's key
// is the one after the last row's: found by one comparison. The map of
// places is built only when a key is not where it was looked for first.
class KeyPlaces {
 public:
  explicit KeyPlaces(std::span<const std::string_view> keys) : keys_(keys) {}
  // The key's place, or keys.size() for a key that is none of them.
  std::size_t of(std::string_view key) {
    if (next_ < keys_.size() && keys_[next_] == key) return next_++;
    if (next_ > 0 && keys_[next_ - 1] == key) return next_ - 1;
    if (place_of_.empty()) {
      place_of_.reserve(keys_.size());
      for (std::size_t k = 0; k < keys_.size(); ++k) place_of_.emplace(keys_[k], k);
    }
    const auto it = place_of_.find(key);
    if (it == place_of_.end()) return keys_.size();
    next_ = it->second + 1;
    return it->second;
  }

 private:
  std::span<const std::string_view> keys_;
  std::size_t next_ = 0;  // where the next key is looked for first
  std::unordered_map<std::string_view, std::size_t> place_of_;
};

}  // namespace

Status walk_side_elements(DbConn& conn, const Field& field, std::span<const std::string_view> keys,
                          const std::function<void(std::size_t, const Stmt&)>& take) {
  KeyPlaces places(keys);
  std::string columns;
  if (field.storage() == StoreAs::List) {
    columns = ", \"value\"";
  } else {
    for (const Key& k : field.keys) columns += ", " + quote_identifier(k.name);
  }
  const std::string head =
      "SELECT \"_id\"" + columns + " FROM " + quote_identifier(field.side_table) + " WHERE \"_id\" IN (";
  for (std::size_t start = 0; start < keys.size(); start += kStoreBatchSize) {
    const std::size_t n = std::min(kStoreBatchSize, keys.size() - start);
    auto st = store_statement(conn, head + make_sql_placeholders(n) + ") ORDER BY \"_id\", \"_pos\"");
    if (!st) return std::unexpected(st.error());
    for (std::size_t k = 0; k < n; ++k) st->bind_static(static_cast<int>(k + 1), keys[start + k]);
    for (;;) {
      auto has = st->step();
      if (!has) return std::unexpected(has.error());
      if (!*has) break;
      if (st->column_type(0) != SQLITE_TEXT)
        return fail(ApiError::db(DbError{SQLITE_MISMATCH, "Invalid column type at index 0, name: _id"}));
      const std::size_t k = places.of(st->text_view(0));
      if (k < keys.size()) take(k, *st);
    }
  }
  return {};
}

Json side_element_json(const Stmt& st, const Field& field) {
  if (field.storage() == StoreAs::List) return list_element_json(st, 1);
  Json element = Json::object();
  for (std::size_t k = 0; k < field.keys.size(); ++k) {
    const int c = static_cast<int>(k + 1);
    if (!st.is_null(c)) element[field.keys[k].name] = column_json(st, c, field.keys[k].type);
  }
  return element;
}

Status append_side_lists_text(DbConn& conn, const Field& field, std::span<const std::string_view> keys,
                              std::size_t max_elements, std::string& out,
                              const std::function<void(std::size_t, std::size_t, std::size_t)>& placed) {
  // One row's elements come together, and never split between batches (its
  // key is in one of them): a list opens at its row's first element and
  // closes at the next row's, or at the end.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone, begin = 0, written = 0;
  const auto close = [&] {
    if (current == kNone) return;
    out += ']';
    placed(current, begin, out.size());
  };
  auto walked = walk_side_elements(conn, field, keys, [&](std::size_t k, const Stmt& st) {
    if (k != current) {
      close();
      current = k;
      begin = out.size();
      out += '[';
      written = 0;
    }
    if (written >= max_elements) return;
    if (written++) out += ',';
    if (field.storage() == StoreAs::List)
      append_list_element_text(out, st, 1);
    else
      append_row_element_text(out, st, field);
  });
  if (!walked) return walked;
  close();
  return {};
}

}  // namespace mirel
