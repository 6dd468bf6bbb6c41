// Reading stored values back as JSON: plain columns, list elements and the
// leaves of side storage, by the rules the writers rely on.
#include <cmath>
#include <limits>

#include "base/api_error.hpp"
#include "store/side_storage.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// Arrays longer than this are never written by the store; a leaf index
// beyond it can only come from damaged data.
constexpr std::uint64_t kMaxLeafIndex = std::uint64_t{1} << 24;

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
    // Zero stays for a byte that cannot start a sequence: 0x80 to 0xC1 and 0xF5 to 0xFF.
    std::size_t len = 0;
    // These bound the second byte only; later ones take the full 0x80 to 0xBF. The narrower bounds
    // shut out overlong forms (after E0 and F0), surrogates (after ED) and values above U+10FFFF
    // (after F4).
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
    // Counts the bytes that fit the sequence so far, so a broken one gives a single mark. For E2
    // 82 41 it reaches 2: one U+FFFD replaces E2 82, and 41 is then read afresh as "A".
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
      // A byte that starts nothing has a count of 0; moving on by at least one keeps the loop from
      // standing still.
      i += std::max<std::size_t>(good, 1);
    }
  }
}

// Plain ASCII is accepted without a copy. At the first byte above it the whole text is repaired
// into a copy, and the text is valid exactly when the repair changed nothing.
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

// The field's type decides how a stored integer reads: 3 is 3.0 in a Real field, true in a Boolean
// one and 3 in others.
Json integer_to_json(FieldType type, std::int64_t i) {
  if (type == FieldType::Real) return Json(static_cast<double>(i));
  if (type == FieldType::Boolean) return Json(i != 0);
  return Json(i);
}

}  // namespace

Json column_value_to_json(FieldType type, const SqlValue& value) {
  return std::visit(
      [&](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::int64_t>)
          return integer_to_json(type, v);
        else if constexpr (std::is_same_v<T, double>)
          return make_json_number(v);
        else if constexpr (std::is_same_v<T, std::string>)
          return text_to_json(v);
        else
          return nullptr;
      },
      value);
}

// column_value_to_json straight from a result column.
Json column_json(const Stmt& st, int col, FieldType type) {
  switch (st.column_type(col)) {
    case SQLITE_INTEGER:
      return integer_to_json(type, st.int64(col));
    case SQLITE_FLOAT:
      return make_json_number(st.real(col));
    case SQLITE_TEXT:
      return text_to_json(st.text_view(col));
    default:
      return nullptr;  // NULL, BLOB
  }
}

// An element comes with no field type, so an integer stays an integer. JSON cannot write infinity
// or NaN, so these become null.
Json list_element_json(const Stmt& st, int col) {
  switch (st.column_type(col)) {
    case SQLITE_INTEGER:
      return Json(st.int64(col));
    case SQLITE_FLOAT: {
      const double d = st.real(col);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT:
      return text_to_json(st.text_view(col));
    default:
      return nullptr;
  }
}

// The stored kind decides the JSON type and the value has to agree with it: a text under kind 2
// gives null, and under kind 1 anything but a non-zero integer gives false. Kinds 4 and 5 ignore
// the value and give an empty object or array.
Json leaf_value(std::int64_t kind, const SqlValue& value) {
  switch (kind) {
    case 0:
      return nullptr;
    case 1: {
      const auto* i = std::get_if<std::int64_t>(&value);
      return i != nullptr && *i != 0;
    }
    case 2:
      if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
      if (const auto* d = std::get_if<double>(&value); d && std::isfinite(*d)) return *d;
      return nullptr;
    case 3:
      if (std::holds_alternative<std::string>(value)) return column_value_to_json(FieldType::Text, value);
      return nullptr;
    case 4:
      return Json::object();
    case 5:
      return Json::array();
    default:
      return nullptr;
  }
}

// Follows the same rules as list_element_json, for a value already taken out of its row.
Json list_element_value(const SqlValue& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
  if (const auto* d = std::get_if<double>(&value)) return std::isfinite(*d) ? Json(*d) : Json(nullptr);
  if (std::holds_alternative<std::string>(value)) return column_value_to_json(FieldType::Text, value);
  return nullptr;
}

namespace {

// An empty, non-numeric or too large text counts as index 0; one leading plus is allowed.
std::uint64_t parse_index(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned arithmetic would wrap silently: after
    // 1844674407370955161 a digit 5 still fits and a 6 does not.
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

struct PathSegment {
  bool is_index = false;
  std::uint64_t index = 0;
  std::string key;
};

// Splits a path into keys and indexes: a.b[2].c gives key a, key b, index 2, key c. An empty path
// gives no segments.
std::vector<PathSegment> parse_path(std::string_view path) {
  std::vector<PathSegment> segs;
  std::string key;
  // Tells an empty key from no key at all: "a." ends with an empty key, while the dot after a
  // bracket closes nothing.
  bool open = false;
  auto close_key = [&] {
    if (open) segs.push_back(PathSegment{false, 0, std::move(key)});
    key.clear();
    open = false;
  };
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '.') {
      close_key();
      open = true;
    } else if (c == '[') {
      close_key();
      std::size_t end = path.find(']', i + 1);
      // An index without its closing bracket runs to the end of the path.
      if (end == std::string_view::npos) end = path.size();
      segs.push_back(PathSegment{true, parse_index(path.substr(i + 1, end - i - 1)), {}});
      i = end;
    } else if (c == '\\') {
      // A backslash takes the next character literally, so a\.b is one key, a.b. Before an e it
      // adds nothing and only opens the key, which is how an empty first key is written.
      open = true;
      if (i + 1 < path.size()) {
        ++i;
        if (path[i] != 'e') key += path[i];
      }
    } else {
      key += c;
      open = true;
    }
  }
  close_key();
  return segs;
}

}  // namespace

void place_leaf(Json& target, std::string_view path, Json value) {
  const auto segs = parse_path(path);
  // All indexes are checked before anything is touched, so a refused path leaves the target as it
  // was.
  for (const auto& s : segs)
    if (s.is_index && s.index > kMaxLeafIndex) return;
  Json* cur = &target;
  for (const auto& s : segs) {
    if (s.is_index) {
      // A value of another type in the way is replaced by an empty container, and what it held is
      // lost.
      if (!cur->is_array()) *cur = Json::array();
      while (cur->size() <= s.index) cur->push_back(nullptr);
      // Taken only after the array has grown, because push_back may move the elements. Index 2 in
      // an empty array first makes three nulls.
      cur = &(*cur)[static_cast<std::size_t>(s.index)];
    } else {
      if (!cur->is_object()) *cur = Json::object();
      cur = &(*cur)[s.key];
    }
  }
  *cur = std::move(value);
}

}  // namespace mirel
