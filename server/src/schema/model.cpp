/*
 * Turns the embedded models.json into checked model descriptions and derives table SQL from them.
 * Parsing runs with a tracker that notes members given twice; a strict reader then walks the JSON,
 * builds each model and stops at the first fault, reported with pointer, line and column.
 * finish_model fills in the physical columns and lookup lists that the SQL is built from, so a
 * model whose fields change must pass through it again. MODELS does all this once and keeps the
 * map for the life of the process; a faulty document ends in fatal.
 */
#include "schema/model.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "base/api_error.hpp"
#include "base/embedded.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

// These names are also the spelling accepted in models.json, because field_type_of compares
// against them; renaming one changes what the document may contain. The return after the switch
// serves a value outside the enum.
std::string_view field_type_name(FieldType type) {
  switch (type) {
    case FieldType::Text: return "TEXT";
    case FieldType::Integer: return "INTEGER";
    case FieldType::Real: return "REAL";
    case FieldType::Boolean: return "BOOLEAN";
    case FieldType::Date: return "DATE";
    case FieldType::Json: return "JSON";
    case FieldType::Array: return "ARRAY";
  }
  return "TEXT";
}

std::string_view store_as_name(StoreAs mode) {
  switch (mode) {
    case StoreAs::Tree: return "tree";
    case StoreAs::List: return "list";
    case StoreAs::Rows: return "rows";
    case StoreAs::Cols: return "cols";
  }
  return "tree";
}

// SQLite has no boolean or date storage class, so booleans go to INTEGER, and dates, like JSON and
// arrays, to TEXT through the default branch. A new FieldType lands on TEXT unless it gets a case
// here.
std::string_view column_type_name(FieldType type) {
  switch (type) {
    case FieldType::Integer:
    case FieldType::Boolean: return "INTEGER";
    case FieldType::Real: return "REAL";
    default: return "TEXT";
  }
}

namespace {

// Searches by the names of field_type_name, so the two directions cannot drift apart. The list has
// to name every enumerator, as one left out would be refused as unknown. The match is exact:
// "text" is not TEXT.
std::optional<FieldType> field_type_of(std::string_view text) {
  for (auto t : {FieldType::Text, FieldType::Integer, FieldType::Real, FieldType::Boolean, FieldType::Date,
                 FieldType::Json, FieldType::Array})
    if (field_type_name(t) == text) return t;
  return std::nullopt;
}

// Works like field_type_of, with lower-case names: "tree" matches, "Tree" gives none.
std::optional<StoreAs> store_as_of(std::string_view text) {
  for (auto m : {StoreAs::Tree, StoreAs::List, StoreAs::Rows, StoreAs::Cols})
    if (store_as_name(m) == text) return m;
  return std::nullopt;
}

// Escapes a member name for a JSON pointer one character at a time, so an added ~ is not escaped
// again: a/b~c becomes a~1b~0c. DuplicateTracker and DocumentReader both use it, which makes their
// pointers comparable.
std::string pointer_token(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out.push_back(c);
  }
  return out;
}

// Finds the line and column (1-based) of the value at a JSON pointer in the
// document text, for fault messages. Best effort: escapes inside member names
// are compared undecoded.
class Locator {
 public:
  explicit Locator(std::string_view text) : s_(text) {}

  // Descends one level per token, leaving i_ at the value reached, then counts lines up to it.
  // Tokens are raw names, not escaped pointer parts. If a step is not found, the position reached
  // so far is reported.
  std::pair<std::size_t, std::size_t> locate(const std::vector<std::string>& tokens) {
    i_ = 0;
    ws();
    for (const auto& token : tokens) {
      if (!descend(token)) break;
    }
    std::size_t line = 1, column = 1;
    for (std::size_t k = 0; k < i_ && k < s_.size(); ++k) {
      if (s_[k] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    return {line, column};
  }

 private:
  void ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // Expects i_ on the opening quote and leaves it after the closing one. An escape contributes the
  // character after the backslash, so an escaped quote does not end the string.
  std::string string_token() {
    std::string out;
    ++i_;  // opening quote
    while (i_ < s_.size() && s_[i_] != '"') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
        out.push_back(s_[i_ + 1]);
        i_ += 2;
      } else {
        out.push_back(s_[i_++]);
      }
    }
    ++i_;  // closing quote
    return out;
  }
  // Leaves i_ at the comma or closing bracket after the value. One depth counter serves both
  // bracket kinds, which is enough because the text has already been parsed as valid JSON.
  void skip_value() {
    ws();
    if (i_ >= s_.size()) return;
    const char c = s_[i_];
    if (c == '"') {
      string_token();
    } else if (c == '{' || c == '[') {
      int depth = 0;
      while (i_ < s_.size()) {
        const char d = s_[i_];
        // Strings are skipped whole, so a bracket inside a text such as "a]" does not change the
        // depth.
        if (d == '"') {
          string_token();
          continue;
        }
        if (d == '{' || d == '[') ++depth;
        if (d == '}' || d == ']') --depth;
        ++i_;
        if (depth == 0) break;
      }
    } else {
      while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']') ++i_;
    }
    ws();
  }
  // Moves i_ from an object or array to the start of the member or element the token names.
  // Returns false on a scalar, at the end of the text, or when the object has no such member.
  bool descend(const std::string& token) {
    ws();
    if (i_ >= s_.size()) return false;
    if (s_[i_] == '[') {
      // For an array the token is an element number that the reader made with to_string, so stoul
      // can read it. For token 2, two values and their commas are skipped and i_ rests on the
      // third element.
      const std::size_t n = std::stoul(token);
      ++i_;
      for (std::size_t k = 0; k < n; ++k) {
        skip_value();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
      }
      ws();
      return true;
    }
    if (s_[i_] == '{') {
      ++i_;
      for (;;) {
        ws();
        if (i_ >= s_.size() || s_[i_] != '"') return false;
        const std::size_t key_at = i_;
        const std::string key = string_token();
        ws();
        if (i_ < s_.size() && s_[i_] == ':') ++i_;
        ws();
        if (key == token) return true;
        (void)key_at;
        skip_value();
        if (i_ < s_.size() && s_[i_] == ',') ++i_;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

// The strict reader of the records of the document.
class DocumentReader {
 public:
  // The text is held as a view and must outlive the reader. It serves fault positions; the values
  // come from the parsed JSON.
  DocumentReader(std::string_view text, std::map<std::string, std::set<std::string>> duplicates)
      : text_(text), duplicates_(std::move(duplicates)) {}

  std::expected<std::vector<Model>, std::string> read(const Json& doc) {
    if (!doc.is_array()) return fault({}, "the document is not an array of models");
    std::vector<Model> models;
    models.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
      Path path{std::to_string(i)};
      auto m = read_model(doc[i], path);
      if (!m) return std::unexpected(m.error());
      models.push_back(std::move(*m));
    }
    return models;
  }

 private:
  using Path = std::vector<std::string>;

  static std::string pointer_of(const Path& path) {
    std::string p;
    for (const auto& t : path) p += "/" + pointer_token(t);
    return p;
  }

  // Each fault scans the text from its start; a read ends at its first fault, so this is paid
  // once. The root's pointer is empty and is shown as "/".
  std::unexpected<std::string> fault(const Path& path, std::string_view what) const {
    auto [line, column] = Locator(text_).locate(path);
    std::string where = pointer_of(path);
    return std::unexpected("models.json: " + std::string(what) + " at " + (where.empty() ? "/" : where) + " line " +
                           std::to_string(line) + " column " + std::to_string(column));
  }

  // The object's declared members must each appear at most once.
  std::optional<std::string> check_record(const Json& value, const Path& path, std::string_view record,
                                          std::initializer_list<std::string_view> declared) const {
    if (!value.is_object()) return fault(path, std::string(record) + " is not an object").error();
    // Members outside the declared list are ignored, even when repeated. A newly read member has
    // to be added to its record's list, or giving it twice would go unnoticed.
    auto it = duplicates_.find(pointer_of(path));
    if (it != duplicates_.end()) {
      for (auto name : declared)
        if (it->second.count(std::string(name)))
          return fault(path, "member \"" + std::string(name) + "\" of " + std::string(record) + " given twice").error();
    }
    return std::nullopt;
  }

  static Path child(const Path& path, std::string_view token) {
    Path p = path;
    p.emplace_back(token);
    return p;
  }

  std::expected<std::string, std::string> required_string(const Json& obj, const Path& path, const char* name) const {
    auto it = obj.find(name);
    if (it == obj.end()) return fault(path, std::string("missing member \"") + name + "\"");
    if (!it->is_string()) return fault(child(path, name), std::string("\"") + name + "\" is not a string");
    return it->get<std::string>();
  }

  // An absent flag reads as false unless it is required. Null is not absence: {"pk": null} is a
  // fault.
  std::expected<bool, std::string> optional_bool(const Json& obj, const Path& path, const char* name,
                                                 bool required = false) const {
    auto it = obj.find(name);
    if (it == obj.end()) {
      if (required) return fault(path, std::string("missing member \"") + name + "\"");
      return false;
    }
    if (!it->is_boolean()) return fault(child(path, name), std::string("\"") + name + "\" is not true or false");
    return it->get<bool>();
  }

  std::expected<FieldType, std::string> read_field_type(const Json& obj, const Path& path) const {
    auto text = required_string(obj, path, "type");
    if (!text) return std::unexpected(text.error());
    auto t = field_type_of(*text);
    if (!t) return fault(child(path, "type"), "unknown FieldType \"" + *text + "\"");
    return *t;
  }

  std::expected<Key, std::string> read_key(const Json& value, const Path& path) const {
    if (auto e = check_record(value, path, "Key", {"name", "type"})) return std::unexpected(*e);
    Key key;
    auto name = required_string(value, path, "name");
    if (!name) return std::unexpected(name.error());
    key.name = std::move(*name);
    auto type = read_field_type(value, path);
    if (!type) return std::unexpected(type.error());
    key.type = *type;
    return key;
  }

  // Null gives no default, a text "fn" gives a function default, and otherwise "value" gives a
  // constant. With both present fn wins, and an fn that is not text falls through to value.
  // {"value": null} is a default whose value is null, which differs from having no default.
  std::expected<std::optional<DefaultValue>, std::string> read_default(const Json& value, const Path& path) const {
    if (value.is_null()) return std::optional<DefaultValue>();
    if (value.is_object()) {
      if (auto e = check_record(value, path, "DefaultValue", {"fn", "value"})) return std::unexpected(*e);
      auto fn = value.find("fn");
      if (fn != value.end() && fn->is_string()) {
        DefaultValue d;
        d.kind = DefaultValue::Kind::Fn;
        d.fn = fn->get<std::string>();
        return std::optional<DefaultValue>(std::move(d));
      }
      auto v = value.find("value");
      if (v != value.end()) {
        DefaultValue d;
        d.kind = DefaultValue::Kind::Value;
        d.value = *v;
        return std::optional<DefaultValue>(std::move(d));
      }
    }
    return fault(path, "default is neither {\"fn\": text} nor {\"value\": ...}");
  }

  std::expected<Field, std::string> read_field(const Json& value, const Path& path) const {
    if (auto e = check_record(value, path, "Field", {"name", "type", "pk", "autoIncrement", "default", "as", "keys"}))
      return std::unexpected(*e);
    Field f;
    auto name = required_string(value, path, "name");
    if (!name) return std::unexpected(name.error());
    f.name = std::move(*name);
    auto type = read_field_type(value, path);
    if (!type) return std::unexpected(type.error());
    f.type = *type;
    auto pk = optional_bool(value, path, "pk");
    if (!pk) return std::unexpected(pk.error());
    f.pk = *pk;
    auto ai = optional_bool(value, path, "autoIncrement");
    if (!ai) return std::unexpected(ai.error());
    f.auto_increment = *ai;
    if (auto it = value.find("default"); it != value.end()) {
      auto d = read_default(*it, child(path, "default"));
      if (!d) return std::unexpected(d.error());
      f.default_value = std::move(*d);
    }
    // A null "as" counts as absent and leaves f.as untouched. "keys" below is stricter: null there
    // is a fault, because it is not an array.
    if (auto it = value.find("as"); it != value.end() && !it->is_null()) {
      if (!it->is_string()) return fault(child(path, "as"), "\"as\" is not a StoreAs text");
      auto mode = store_as_of(it->get_ref<const std::string&>());
      if (!mode) return fault(child(path, "as"), "unknown StoreAs \"" + it->get<std::string>() + "\"");
      f.as = *mode;
    }
    if (auto it = value.find("keys"); it != value.end()) {
      if (!it->is_array()) return fault(child(path, "keys"), "\"keys\" is not an array");
      const Path keys_path = child(path, "keys");
      for (std::size_t k = 0; k < it->size(); ++k) {
        auto key = read_key((*it)[k], child(keys_path, std::to_string(k)));
        if (!key) return std::unexpected(key.error());
        f.keys.push_back(std::move(*key));
      }
    }
    return f;
  }

  std::expected<Index, std::string> read_index(const Json& value, const Path& path) const {
    if (auto e = check_record(value, path, "Index", {"unique", "fields", "desc"})) return std::unexpected(*e);
    Index index;
    // Unlike the flags of a field, unique has to be stated for each index.
    auto unique = optional_bool(value, path, "unique", true);
    if (!unique) return std::unexpected(unique.error());
    index.unique = *unique;
    auto it = value.find("fields");
    if (it == value.end()) return fault(path, "missing member \"fields\"");
    if (!it->is_array()) return fault(child(path, "fields"), "\"fields\" is not an array");
    for (std::size_t k = 0; k < it->size(); ++k) {
      if (!(*it)[k].is_string())
        return fault(child(child(path, "fields"), std::to_string(k)), "index field is not a string");
      index.fields.push_back((*it)[k].get<std::string>());
    }
    // The names are checked against index.fields, so fields must be read first. With fields a and
    // b, a desc of b is accepted, while c is a fault located at that element.
    if (auto desc = value.find("desc"); desc != value.end()) {
      const Path desc_path = child(path, "desc");
      if (!desc->is_array()) return fault(desc_path, "\"desc\" is not an array");
      for (std::size_t k = 0; k < desc->size(); ++k) {
        const Json& name = (*desc)[k];
        if (!name.is_string() ||
            std::find(index.fields.begin(), index.fields.end(), name.get<std::string>()) == index.fields.end())
          return fault(child(desc_path, std::to_string(k)), "descending field is not a field of the index");
        index.descending.push_back(name.get<std::string>());
      }
    }
    return index;
  }

  // {field, path}: a "tree" JSON field of the model and a non-empty path.
  std::expected<LeafIndex, std::string> read_leaf_index(const Json& value, const Path& path, const Model& m) const {
    if (auto e = check_record(value, path, "LeafIndex", {"field", "path"})) return std::unexpected(*e);
    auto field = required_string(value, path, "field");
    if (!field) return std::unexpected(field.error());
    auto leaf = required_string(value, path, "path");
    if (!leaf) return std::unexpected(leaf.error());
    // Searches the fields already read, so m.fields must be complete by now. In the test below,
    // end() is checked first because the other two conditions dereference the iterator.
    const auto declared =
        std::find_if(m.fields.begin(), m.fields.end(), [&](const Field& f) { return f.name == *field; });
    if (declared == m.fields.end() || !declared->is_json_like() || declared->storage() != StoreAs::Tree)
      return fault(child(path, "field"), "leaf index field is not a tree JSON field of the model");
    if (leaf->empty()) return fault(child(path, "path"), "leaf index path is empty");
    return LeafIndex{std::move(*field), std::move(*leaf)};
  }

  std::expected<Model, std::string> read_model(const Json& value, const Path& path) const {
    if (auto e = check_record(value, path, "Model", {"model", "table", "fields", "indexes", "leafIndexes"}))
      return std::unexpected(*e);
    Model m;
    auto name = required_string(value, path, "model");
    if (!name) return std::unexpected(name.error());
    m.model = std::move(*name);
    auto table = required_string(value, path, "table");
    if (!table) return std::unexpected(table.error());
    m.table = std::move(*table);

    auto fields = value.find("fields");
    if (fields == value.end()) return fault(path, "missing member \"fields\"");
    if (!fields->is_array()) return fault(child(path, "fields"), "\"fields\" is not an array");
    for (std::size_t k = 0; k < fields->size(); ++k) {
      auto f = read_field((*fields)[k], child(child(path, "fields"), std::to_string(k)));
      if (!f) return std::unexpected(f.error());
      m.fields.push_back(std::move(*f));
    }
    auto indexes = value.find("indexes");
    if (indexes == value.end()) return fault(path, "missing member \"indexes\"");
    if (!indexes->is_array()) return fault(child(path, "indexes"), "\"indexes\" is not an array");
    for (std::size_t k = 0; k < indexes->size(); ++k) {
      auto ix = read_index((*indexes)[k], child(child(path, "indexes"), std::to_string(k)));
      if (!ix) return std::unexpected(ix.error());
      m.indexes.push_back(std::move(*ix));
    }
    // leafIndexes may be left out, while fields and indexes must be present, even if empty.
    if (auto leaves = value.find("leafIndexes"); leaves != value.end()) {
      const Path leaves_path = child(path, "leafIndexes");
      if (!leaves->is_array()) return fault(leaves_path, "\"leafIndexes\" is not an array");
      for (std::size_t k = 0; k < leaves->size(); ++k) {
        auto leaf = read_leaf_index((*leaves)[k], child(leaves_path, std::to_string(k)), m);
        if (!leaf) return std::unexpected(leaf.error());
        m.leaf_indexes.push_back(std::move(*leaf));
      }
    }
    // Runs once the table name and fields are known, since column and side table names are built
    // from them.
    finish_model(m);
    return m;
  }

  std::string_view text_;
  std::map<std::string, std::set<std::string>> duplicates_;
};

// Tracks, while the document parses, the JSON pointer of every object and the
// member names that occur more than once in it (the parsed value keeps only
// one of them).
class DuplicateTracker {
 public:
  // Called by the parser at each event; returning true keeps the parsed value. Opening a container
  // pushes a frame and closing it pops one, so frames_.back() is the container being filled.
  bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start: {
        const bool root = frames_.empty();
        // The token comes from the parent, so it is taken before the new frame is pushed. The root
        // gets an empty pointer, the same as pointer_of gives for an empty path.
        std::string token = next_token();
        std::string at = root ? std::string() : frames_.back().pointer + "/" + token;
        frames_.push_back(Frame{event == E::array_start, 0, {}, {}, std::move(at)});
        break;
      }
      case E::object_end:
      case E::array_end:
        if (!frames_.empty()) frames_.pop_back();
        break;
      case E::key: {
        Frame& top = frames_.back();
        top.key = parsed.get<std::string>();
        // insert reports false for a name already seen in this object. For {"a":1,"a":2} as the
        // first array element, "a" is recorded under /0, where check_record looks it up.
        if (!top.keys.insert(top.key).second) duplicates[top.pointer].insert(top.key);
        break;
      }
      case E::value:
        // A scalar opens no frame, so the array index is advanced here; for containers next_token
        // does it. In [5, {}] the object thus gets the pointer /1.
        if (!frames_.empty() && frames_.back().is_array) ++frames_.back().index;
        break;
    }
    return true;
  }

  std::map<std::string, std::set<std::string>> duplicates;

 private:
  // One open container. index numbers the next element of an array; key is the latest member name
  // of an object and keys the names seen so far.
  struct Frame {
    bool is_array;
    std::size_t index;
    std::string key;
    std::set<std::string> keys;
    std::string pointer;
  };
  std::string next_token() {
    if (frames_.empty()) return {};
    Frame& top = frames_.back();
    if (top.is_array) return std::to_string(top.index++);
    return pointer_token(top.key);
  }
  std::vector<Frame> frames_;
};

}  // namespace

// Rebuilds the parts derived from the table name and fields. Old values are cleared first, so it
// can run again on the same model without doubling columns or key lists.
void finish_model(Model& model) {
  model.field_index.clear();
  model.key_field_indexes.clear();
  model.json_field_indexes.clear();
  model.has_updated_at = false;
  model.all_columns_sql.clear();
  model.column_count = 0;
  for (std::size_t i = 0; i < model.fields.size(); ++i) {
    Field& f = model.fields[i];
    model.field_index.emplace(f.name, i);
    if (f.pk) model.key_field_indexes.push_back(i);
    if (f.name == "updatedAt") model.has_updated_at = true;
    f.columns.clear();
    f.side_table.clear();
    if (!f.is_json_like()) {
      f.columns.push_back({f.name, f.type});
      continue;
    }
    model.json_field_indexes.push_back(i);
    // A JSON field gets this integer column in each storage mode. Example for field geo with key
    // lat in table T: cols gives geo_n and geo_lat, list or rows gives geo_n and the side table
    // T_geo, and tree gives geo_n alone.
    f.columns.push_back({f.name + "_n", FieldType::Integer});
    const StoreAs mode = f.storage();
    if (mode == StoreAs::Cols)
      for (const Key& k : f.keys) f.columns.push_back({f.name + "_" + k.name, k.type});
    if (mode == StoreAs::List || mode == StoreAs::Rows) f.side_table = model.table + "_" + f.name;
  }
  // Joins the quoted names in field order, the order in which model_table_ddl declares them. The
  // post-increment yields 0 for the first column, so no leading comma is written.
  for (const Field& f : model.fields)
    for (const ColumnSpec& c : f.columns) {
      if (model.column_count++) model.all_columns_sql += ',';
      model.all_columns_sql += quote_identifier(c.name);
    }
}

std::expected<std::vector<Model>, std::string> parse_models_document(std::string_view text) {
  DuplicateTracker tracker;
  Json doc;
  try {
    // std::ref makes the parser call this very tracker. Passed by value, it would be copied into
    // the callback and the recorded duplicates would be lost with the copy.
    doc = Json::parse(text, std::ref(tracker));
  } catch (const Json::parse_error& e) {
    return std::unexpected(std::string("models.json: ") + e.what());
  }
  return DocumentReader(text, std::move(tracker.duplicates)).read(doc);
}

// The key is the table name, not the model name. Two models with the same table leave one entry,
// the later one.
ModelMap build_model_map(std::vector<Model> models) {
  ModelMap map;
  for (auto& m : models) {
    // The key is copied out first, because the call below moves m into the map.
    std::string table = m.table;
    map.insert_or_assign(std::move(table), std::move(m));
  }
  return map;
}

const ModelMap& MODELS() {
  // A function-local static is built on first use, and C++ makes other threads wait until it is
  // ready. Callers can therefore share the const map without a lock.
  static const ModelMap map = [] {
    auto text = embedded_document("models.json");
    if (!text) fatal("models.json: the document is not embedded in the program");
    auto models = parse_models_document(*text);
    if (!models) fatal(models.error());
    return build_model_map(std::move(*models));
  }();
  return map;
}

// An unknown table is printed to stderr and ends in fatal, so callers get no failure value to
// test. The reference points into the static map, so it can be kept.
const Model& lookup_model(std::string_view table) {
  const ModelMap& map = MODELS();
  auto it = map.find(table);
  if (it == map.end()) {
    std::string message = "Không có bảng " + std::string(table);
    std::fprintf(stderr, "%s\n", message.c_str());
    fatal(std::move(message));
  }
  return it->second;
}

// Needs finish_model to have run, as it reads the derived columns. Statements come in the order
// they must run: main table, side tables with their value indexes, then the model's indexes. IF
// NOT EXISTS makes them repeatable but leaves an existing table as it is, so a new field does not
// reach it this way.
std::vector<std::string> model_table_ddl(const Model& model) {
  std::vector<std::string> out;
  const std::string table = quote_identifier(model.table);

  std::string create = "CREATE TABLE IF NOT EXISTS " + table + " (";
  // SQLite accepts AUTOINCREMENT on a lone INTEGER PRIMARY KEY column, so the key is then declared
  // on the column itself. With two key fields the flag has no effect and the clause after the
  // columns names both.
  const bool auto_key = model.key_field_indexes.size() == 1 && model.row_key()->auto_increment;
  bool first = true;
  for (const Field& f : model.fields) {
    for (const ColumnSpec& c : f.columns) {
      if (!first) create += ", ";
      first = false;
      create += quote_identifier(c.name);
      if (auto_key && &f == model.row_key())
        create += " INTEGER PRIMARY KEY AUTOINCREMENT";
      else
        create += " " + std::string(column_type_name(c.type));
    }
  }
  if (!auto_key && !model.key_field_indexes.empty()) {
    create += first ? "PRIMARY KEY (" : ", PRIMARY KEY (";
    for (std::size_t k = 0; k < model.key_field_indexes.size(); ++k) {
      if (k) create += ",";
      create += quote_identifier(model.fields[model.key_field_indexes[k]].name);
    }
    create += ")";
  }
  create += ")";
  out.push_back(std::move(create));

  for (std::size_t i : model.json_field_indexes) {
    const Field& f = model.fields[i];
    // finish_model names a side table for list and rows fields; tree and cols fields are skipped
    // here.
    if (!f.has_side_table()) continue;
    const std::string side = quote_identifier(f.side_table);
    // Holds one row per _id and position. WITHOUT ROWID stores rows in primary key order, so the
    // elements of one _id lie together, sorted by _pos.
    std::string sql = "CREATE TABLE IF NOT EXISTS " + side + " (\"_id\" TEXT, \"_pos\" INTEGER";
    if (f.storage() == StoreAs::List) {
      // value has no declared type, so SQLite applies no conversion: the number 1 and the text "1"
      // stay distinct.
      sql += ", \"value\"";
    } else {
      for (const Key& k : f.keys) sql += ", " + quote_identifier(k.name) + " " + std::string(column_type_name(k.type));
    }
    sql += ", PRIMARY KEY (\"_id\",\"_pos\")) WITHOUT ROWID";
    out.push_back(std::move(sql));
    if (f.storage() == StoreAs::List)
      out.push_back("CREATE INDEX IF NOT EXISTS " + quote_identifier(f.side_table + "_value") + " ON " + side +
                    " (\"value\")");
  }

  for (const Index& ix : model.indexes) {
    std::string columns;
    for (std::size_t k = 0; k < ix.fields.size(); ++k) {
      if (k) columns += ",";
      columns += quote_identifier(ix.fields[k]);
      if (ix.is_descending(ix.fields[k])) columns += " DESC";
    }
    out.push_back(std::string(ix.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS " : "CREATE  INDEX IF NOT EXISTS ") +
                  quote_identifier(index_name(model, ix)) + " ON " + table + " (" + columns + ")");
  }
  return out;
}

// Table T with fields a and b gives T_a_b. Uniqueness and direction are not part of the name, so
// with IF NOT EXISTS a change of either alone does not replace an index already in the database.
std::string index_name(const Model& model, const Index& index) {
  std::string name = model.table;
  for (const std::string& field : index.fields) name += "_" + field;
  return name;
}

// One table serves every model: tbl, id and col together name the owner of a row. The index on
// these three finds an owner's rows without a full scan and is not unique, so an owner may have
// several. value is untyped and keeps numbers and texts as stored.
std::vector<std::string> attrs_table_ddl() {
  return {
      "CREATE TABLE IF NOT EXISTS \"Attrs\" (\"tbl\" TEXT, \"id\" TEXT, \"col\" TEXT, \"path\" TEXT, \"kind\" INTEGER, "
      "\"value\")",
      "CREATE INDEX IF NOT EXISTS \"Attrs_owner\" ON \"Attrs\" (\"tbl\",\"id\",\"col\")",
  };
}

}  // namespace mirel
