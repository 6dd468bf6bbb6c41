#include "store/row_cache.hpp"

#include <algorithm>
#include <string>

namespace mirel {
namespace {

constexpr std::string_view kKeptTable = "Shops";
constexpr const char* kKeptRowsName = "mirel.record_store.kept_rows";

struct KeptRow {
  const Model* model;
  std::string key;
  bool exists = false;
  std::vector<std::optional<Json>> values;  // by field position; empty when forgotten
};

// The kept rows of one connection, attached as client data so that SQLite
// frees them with the connection; few (the shop of the request).
struct KeptRows {
  std::vector<KeptRow> rows;
};

KeptRows* kept_rows_of(DbConn& conn, bool make) {
  sqlite3* db = conn.raw();
  if (!db) return nullptr;
  if (auto* kept = static_cast<KeptRows*>(sqlite3_get_clientdata(db, kKeptRowsName))) return kept;
  if (!make) return nullptr;
  auto* kept = new KeptRows;
  // On failure SQLite has already called the destructor.
  if (sqlite3_set_clientdata(db, kKeptRowsName, kept, [](void* p) { delete static_cast<KeptRows*>(p); }) != SQLITE_OK)
    return nullptr;
  return kept;
}

std::size_t field_position(const Model& model, std::string_view name) {
  auto it = model.field_index.find(name);
  return it == model.field_index.end() ? model.fields.size() : it->second;
}

// The field positions a query asks for, in its order, each once.
std::vector<std::size_t> wanted_fields(const Model& model, const StoreQuery& query) {
  std::vector<std::size_t> wanted;
  if (!query.columns) {
    wanted.resize(model.fields.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = i;
    return wanted;
  }
  for (FieldName c : *query.columns) {
    const std::size_t i = field_position(model, c.view());
    if (std::find(wanted.begin(), wanted.end(), i) == wanted.end()) wanted.push_back(i);
  }
  return wanted;
}

// Sets the fields of a row read from the database.
void take_fields(const Model& model, Json& row, KeptRow& kept) {
  for (auto& [name, value] : row.get_ref<Json::object_t&>())
    if (const std::size_t i = field_position(model, name); i < kept.values.size()) kept.values[i] = std::move(value);
}

}  // namespace

bool keeps_rows(const Model& model) { return model.table == kKeptTable; }

std::optional<std::string_view> kept_row_key(DbConn& conn, const Model& model, const StoreQuery& query) {
  if (!keeps_rows(model) || !conn.in_transaction()) return std::nullopt;
  if ((query.limit && *query.limit < 1) || (query.offset && *query.offset != 0)) return std::nullopt;
  if (query.columns)
    for (FieldName c : *query.columns)
      if (!model.find_field(c.view())) return std::nullopt;
  return row_key_named_by(model, query.filters);
}

Result<std::vector<Json>> select_kept_row(DbConn& conn, const Model& model, std::string_view key,
                                          const StoreQuery& query, const RowsReader& read) {
  KeptRows* all = kept_rows_of(conn, true);
  if (!all) return read(query);
  KeptRow* kept = nullptr;
  for (KeptRow& k : all->rows)
    if (k.model == &model && k.key == key) kept = &k;
  if (!kept) {
    auto rows = read(StoreQuery{.limit = 1, .filters = query.filters});
    if (!rows) return rows;
    KeptRow row{&model, std::string(key), !rows->empty(), {}};
    if (row.exists) {
      row.values.resize(model.fields.size());
      take_fields(model, rows->front(), row);
    }
    all->rows.push_back(std::move(row));
    kept = &all->rows.back();
  }
  std::vector<Json> out;
  if (!kept->exists) return out;

  const std::vector<std::size_t> wanted = wanted_fields(model, query);
  std::vector<FieldName> missing;
  for (std::size_t i : wanted)
    if (!kept->values[i]) missing.emplace_back(model.fields[i].name);
  if (!missing.empty()) {
    auto rows = read(StoreQuery{.limit = 1, .filters = query.filters, .columns = std::move(missing)});
    if (!rows || rows->empty()) {
      // Gone without the store's knowing: keep nothing of it.
      std::erase_if(all->rows, [&](const KeptRow& k) { return &k == kept; });
      return rows;
    }
    take_fields(model, rows->front(), *kept);
  }
  Json row = Json::object();
  auto& members = row.get_ref<Json::object_t&>();
  members.reserve(wanted.size());
  for (std::size_t i : wanted) members.emplace_back(model.fields[i].name, *kept->values[i]);
  out.push_back(std::move(row));
  return out;
}

void forget_kept_rows(DbConn& conn, const Model& model) {
  // One table is kept: its rows are all the rows kept.
  if (keeps_rows(model)) forget_kept_rows(conn);
}

void forget_kept_rows(DbConn& conn) {
  if (KeptRows* kept = kept_rows_of(conn, false)) kept->rows.clear();
}

void forget_kept_fields(DbConn& conn, const Model& model, const std::vector<std::string_view>& names) {
  if (!keeps_rows(model)) return;
  KeptRows* all = kept_rows_of(conn, false);
  if (!all) return;
  // A row kept under another model of the table (tests build their own)
  // is forgotten whole.
  std::erase_if(all->rows, [&](const KeptRow& k) { return k.model != &model; });
  for (KeptRow& k : all->rows) {
    if (!k.exists) continue;
    for (std::string_view name : names)
      if (const std::size_t i = field_position(model, name); i < k.values.size()) k.values[i].reset();
  }
}

}  // namespace mirel
