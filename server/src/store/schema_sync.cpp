/*
 * Brings a database file to the schema that MODELS declares, creating what is absent and moving or
 * dropping what the schema no longer has. sync_schema_tables sets the journal, refuses a version
 * that is too new, copies the file if data will move, and then does the table work in one
 * transaction. The version and the seeds are written only after that commit. build_after_tables
 * then adds the derived structures that need finished tables. Each step hands its first error back
 * at once, which ends the sync.
 */
#include "store/schema_sync.hpp"


#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "app/seeds.hpp"
#include "base/json_text.hpp"
#include "store/derived_structures.hpp"
#include "store/kv.hpp"
#include "store/leaf_indexes.hpp"
#include "store/database_copy.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {
namespace fs = std::filesystem;

namespace {

// Runs exactly one statement. Statements whose text carries names read from
// the database file never go through a multi-statement exec.
Status run_statement(DbConn& conn, const std::string& sql) {
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  return st->run();
}

// Gives the first column of every row. The rows are all gathered and the statement is gone before
// the caller acts on them, so callers may drop the tables or indexes they have just listed.
Result<std::vector<std::string>> query_texts(DbConn& conn, const std::string& sql,
                                             const std::vector<SqlValue>& params = {}) {
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  st->bind_all(params);
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    out.push_back(st->text(0));
  }
}

// Meant for a SELECT EXISTS, which gives one row of 0 or 1; no row at all also counts as false.
Result<bool> query_exists(DbConn& conn, const std::string& sql) {
  auto st = conn.prepare_uncached(sql);
  if (!st) return fail(st.error());
  auto row = st->step();
  if (!row) return fail(row.error());
  return *row && st->int64(0) != 0;
}

ApiError type_error(const Model& model, std::string_view column) {
  return ApiError::db(DbError{SQLITE_MISMATCH, "datatype mismatch: " + model.table + "." + std::string(column)});
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The table and the fields joined by underscores: SellOrders over shopId and time gives
// "SellOrders_shopId_time". reconcile_model spares an index by this name, so it has to agree with
// the name in the creation statement.
std::string declared_index_name(const Model& model, const Index& index) {
  std::string name = model.table;
  for (const auto& f : index.fields) name += "_" + f;
  return name;
}

// Every table the schema accounts for: the side storage and LocalKV, the
// objects of the modules' derived structures, each model's table and the
// side tables of its "list" and "rows" fields.
std::unordered_set<std::string> schema_table_names() {
  // A table left out of this set is dropped by drop_unknown_empty_tables whenever it is empty, so
  // a table created outside the models has to be added here.
  std::unordered_set<std::string> names = {"Attrs", "LocalKV"};
  for (const DerivedStructure& s : DERIVED_STRUCTURES)
    for (std::string_view object : s.objects) names.emplace(object);
  for (const auto& [table, model] : MODELS()) {
    names.insert(model.table);
    for (const Field* f : list_json_fields(model.fields))
      if (f->has_side_table()) names.insert(f->side_table);
  }
  return names;
}

// Whether the table holds any value other than NULL in the column.
Result<bool> column_holds_data(DbConn& conn, const std::string& table, const std::string& column) {
  // EXISTS stops at the first value found, so only a column that is entirely NULL is read to its
  // end.
  const std::string col = quote_identifier(column);
  return query_exists(conn,
                      "SELECT EXISTS(SELECT 1 FROM " + quote_identifier(table) + " WHERE " + col + " IS NOT NULL)");
}

// Data will move (or go) when a JSON field still has a plain column of its own
// name, or when a column about to be dropped holds any value.
Result<bool> data_will_move(DbConn& conn) {
  // Only reads, so it can run before the transaction. A table that does not exist yet has no
  // columns to list, so a new database answers false.
  for (const auto& [table, model] : MODELS()) {
    auto columns = list_table_columns(conn, model.table);
    if (!columns) return fail(columns.error());
    // A JSON column counts by its presence alone, even if all its cells are NULL; an obsolete
    // column below counts only when it holds a value.
    if (!list_json_columns_present(model.fields, *columns).empty()) return true;
    for (const auto& column : list_obsolete_columns(*columns, list_wanted_columns(model))) {
      auto held = column_holds_data(conn, model.table, column);
      if (!held) return fail(held.error());
      if (*held) return true;
    }
  }
  return false;
}

// The copy of the whole file taken once, before the first change that moves
// data. A database without a file, or one that already has its copy, gets none.
Status write_safety_copy(DbConn& conn, const std::optional<std::string>& key) {
  auto file = conn.query_text("SELECT file FROM pragma_database_list WHERE name = 'main'");
  if (!file) return fail(file.error());
  // SQLite gives an empty file name for a database in memory or a temporary one.
  if (!*file || (*file)->empty()) return {};
  fs::path copy = **file + kSafetyCopySuffix;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link whose target is gone also counts as a copy
  // already there. An existing copy is never overwritten: it holds the state before the first
  // move.
  if (fs::exists(fs::symlink_status(copy, ec))) return {};
  return snapshot_export(conn, copy, key);
}

Status drop_unknown_empty_tables(DbConn& conn) {
  const auto known = schema_table_names();
  // SQLite's own tables are left out because they cannot be dropped.
  auto tables = query_texts(conn, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  if (!tables) return fail(tables.error());
  for (const auto& table : *tables) {
    if (known.contains(table)) continue;
    const std::string quoted = quote_identifier(table);
    auto has_rows = query_exists(conn, "SELECT EXISTS(SELECT 1 FROM " + quoted + ")");
    if (!has_rows) return fail(has_rows.error());
    // An unknown table with even one row stays, since its data may belong to something this schema
    // does not know.
    if (*has_rows) continue;
    if (auto r = run_statement(conn, "DROP TABLE " + quoted); !r) return r;
  }
  return {};
}

// `existing` is the list read before the call and is not refreshed here. A column is added with
// its type alone, so the rows already stored read NULL in it.
Status add_missing_columns(DbConn& conn, const std::string& table, const std::vector<std::string>& existing,
                           const std::vector<ColumnSpec>& wanted) {
  for (const auto& column : wanted) {
    if (contains(existing, column.name)) continue;
    if (auto r =
            run_statement(conn, "ALTER TABLE " + quote_identifier(table) + " ADD COLUMN " +
                                    quote_identifier(column.name) + " " + std::string(column_type_name(column.type)));
        !r)
      return r;
  }
  return {};
}

// Brings one model's table, side tables and indexes up to date inside the caller's transaction.
// The order matters: new columns and side tables first, then the JSON values moved into them, then
// the old columns dropped, and the declared indexes last.
Status reconcile_model(DbConn& conn, const Model& model) {
  // The creation statements: the table, then the side tables (with the index
  // of each list side table), then the declared indexes.
  const auto ddl = model_table_ddl(model);
  // Ensures that ddl.front() exists and that first_index lies after it. With 6 statements and 2
  // indexes, statement 0 is the table, 1 to 3 the side tables and 4 to 5 the indexes.
  if (ddl.size() < 1 + model.indexes.size()) fatal("Thiếu câu tạo bảng của " + model.table);
  const auto first_index = ddl.end() - static_cast<std::ptrdiff_t>(model.indexes.size());

  if (auto r = run_statement(conn, ddl.front()); !r) return r;
  // Read after the creation statement, so a table made just now is listed as well. The same list
  // serves the steps below: columns added meanwhile are wanted ones, so they cannot be obsolete.
  auto columns = list_table_columns(conn, model.table);
  if (!columns) return fail(columns.error());
  const auto wanted = list_wanted_columns(model);
  if (auto r = add_missing_columns(conn, model.table, *columns, wanted); !r) return r;

  for (auto it = ddl.begin() + 1; it != first_index; ++it)
    if (auto r = run_statement(conn, *it); !r) return r;
  for (const Field* f : list_json_fields(model.fields)) {
    // A rows field has one side column per key, so a key new in the schema needs its column in a
    // side table that already exists. A list field keeps its elements in a single value column.
    if (f->storage() != StoreAs::Rows) continue;
    auto side_columns = list_table_columns(conn, f->side_table);
    if (!side_columns) return fail(side_columns.error());
    std::vector<ColumnSpec> keys;
    for (const Key& k : f->keys) keys.push_back(ColumnSpec{k.name, k.type});
    if (auto r = add_missing_columns(conn, f->side_table, *side_columns, keys); !r) return r;
  }

  // Has to come before the drop below: an old JSON column that is not among the wanted ones is
  // also obsolete, and its values would go with it.
  if (auto legacy = list_json_columns_present(model.fields, *columns); !legacy.empty())
    if (auto r = migrate_json_columns(conn, model, legacy); !r) return r;

  if (auto obsolete = list_obsolete_columns(*columns, wanted); !obsolete.empty()) {
    // SQLite refuses to drop a column that an index uses, so the undeclared indexes of the table
    // go first, whichever columns they cover. Those without SQL text are the automatic ones behind
    // PRIMARY KEY and UNIQUE, which cannot be dropped by name.
    auto indexes =
        query_texts(conn, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? AND sql IS NOT NULL",
                    {SqlValue(model.table)});
    if (!indexes) return fail(indexes.error());
    std::vector<std::string> declared;
    for (const auto& ix : model.indexes) declared.push_back(declared_index_name(model, ix));
    for (const auto& name : *indexes)
      if (!contains(declared, name))
        if (auto r = run_statement(conn, "DROP INDEX " + quote_identifier(name)); !r) return r;
    for (const auto& column : obsolete)
      if (auto r = run_statement(
              conn, "ALTER TABLE " + quote_identifier(model.table) + " DROP COLUMN " + quote_identifier(column));
          !r)
        return r;
  }

  // The declared indexes come last because they may cover columns that were only added above.
  for (auto it = first_index; it != ddl.end(); ++it)
    if (auto r = run_statement(conn, *it); !r) return r;
  return {};
}

}  // namespace

Result<std::vector<std::string>> list_table_columns(DbConn& conn, std::string_view table) {
  auto st = conn.prepare_uncached("PRAGMA table_info(" + quote_identifier(table) + ")");
  if (!st) return fail(st.error());
  std::vector<std::string> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) return out;
    out.push_back(st->text(1));
  }
}

// The pointers lead into the caller's vector and hold only while it lives and is not resized.
std::vector<const Field*> list_json_fields(const std::vector<Field>& fields) {
  std::vector<const Field*> out;
  for (const Field& f : fields)
    if (f.is_json_like()) out.push_back(&f);
  return out;
}

// Finds fields whose value still sits in one column named after the field, the layout that
// migrate_json_columns moves away from.
std::vector<const Field*> list_json_columns_present(const std::vector<Field>& fields,
                                                    const std::vector<std::string>& columns) {
  std::vector<const Field*> out;
  for (const Field* f : list_json_fields(fields))
    if (contains(columns, f->name)) out.push_back(f);
  return out;
}

// One field may give several columns, so this list can be longer than the model's fields.
std::vector<ColumnSpec> list_wanted_columns(const Model& model) {
  std::vector<ColumnSpec> out;
  for (const Field& f : model.fields) out.insert(out.end(), f.columns.begin(), f.columns.end());
  return out;
}

// Names are compared exactly, so one that differs only in case counts as obsolete.
std::vector<std::string> list_obsolete_columns(const std::vector<std::string>& existing,
                                               const std::vector<ColumnSpec>& wanted) {
  std::vector<std::string> out;
  for (const auto& column : existing) {
    bool is_wanted = std::any_of(wanted.begin(), wanted.end(), [&](const ColumnSpec& w) { return w.name == column; });
    if (!is_wanted) out.push_back(column);
  }
  return out;
}

// Moves each field's values out of its old column by writing them again through update_json_field.
// The target columns and side tables must exist already, and the old column itself is left for the
// caller to drop.
Status migrate_json_columns(DbConn& conn, const Model& model, const std::vector<const Field*>& fields) {
  const auto keys = list_primary_key_fields(model);
  if (keys.empty()) fatal(model.table + " không có khóa chính");
  const std::string id_column = quote_identifier(keys.front()->name);
  for (const Field* field : fields) {
    const std::string column = quote_identifier(field->name);
    // All values of a field are held in memory and the SELECT is closed before the first write:
    // SQLite does not define what a running SELECT sees of changes made to its own table.
    std::vector<std::pair<std::string, Json>> values;
    {
      auto st = conn.prepare_uncached("SELECT " + id_column + ", " + column + " FROM " + quote_identifier(model.table) +
                                      " WHERE " + column + " IS NOT NULL");
      if (!st) return fail(st.error());
      for (;;) {
        auto row = st->step();
        if (!row) return fail(row.error());
        if (!*row) break;
        // Rows are addressed by the text of the first key field, so a key of another type fails
        // the migration instead of being converted.
        if (st->column_type(0) != SQLITE_TEXT) return fail(type_error(model, keys.front()->name));
        Json value;
        switch (st->column_type(1)) {
          case SQLITE_TEXT: {
            std::string text = st->text(1);
            auto parsed = parse_json_text(text);
            // Text that is not JSON is kept as a plain string: [1,2] becomes an array, while abc
            // becomes the string "abc".
            value = parsed ? std::move(*parsed) : Json(std::move(text));
            break;
          }
          case SQLITE_INTEGER:
            value = st->int64(1);
            break;
          case SQLITE_FLOAT:
            value = st->real(1);
            break;
          // NULL was filtered out by the query, so what arrives here is a BLOB, which has no JSON
          // value.
          default:
            return fail(type_error(model, field->name));
        }
        values.emplace_back(st->text(0), std::move(value));
      }
    }
    for (const auto& [id, value] : values)
      if (auto r = update_json_field(conn, model, id, *field, value); !r) return r;
  }
  return {};
}

Status seed_metadata(DbConn& conn) {
  for (const Json& entry : SEEDS().metaData) {
    std::string id;
    if (entry.is_object())
      if (auto it = entry.find("id"); it != entry.end() && it->is_string()) id = it->get<std::string>();
    auto existing = select_row_by_pk(conn, "MetaData", id);
    if (!existing) return fail(existing.error());
    // A row already present is left as it is, so the sync can run again without undoing later
    // changes to it.
    if (*existing) continue;
    auto inserted = insert_row(conn, "MetaData", entry.is_object() ? entry : Json::object());
    if (!inserted) return fail(inserted.error());
  }
  return {};
}

// Indexes the schema once declared and has since replaced by wider ones of
// the same leading columns. The sync drops an undeclared index of a model
// table only while it removes a column, so without this list a shop opened
// from before the change would keep both: every write pays for the old one,
// and the planner may still read it instead of the wider one.
constexpr std::string_view kRetiredIndexes[] = {
    "SellOrders_shopId_kindOfOrder_time",
    "SellOrders_shopId_kindOfOrder_statusOfOrder_subStatus_netAmount_moneyPay_noProduct_noQuantity",
    "SellOrders_shopId_time_statusOfOrder_kindOfOrder_productAmount_netAmount_moneyPay_transportFee_otherFee_"
    "moneyRedeem_moneyPromotion_moneyDiscount_moneyCost_orderId_contactId_turnVisit",
    "SellOrders_shopId_changeStatusTime_statusOfOrder_kindOfOrder_productAmount_netAmount_moneyPay_transportFee_"
    "otherFee_moneyRedeem_moneyPromotion_moneyDiscount_moneyCost_orderId_contactId_turnVisit_time",
};

// IF EXISTS lets a database that never had these indexes pass. A name that a model still declares
// must not be listed, or its index would be dropped and built anew at every sync.
Status drop_retired_indexes(DbConn& conn) {
  for (std::string_view name : kRetiredIndexes)
    if (auto r = run_statement(conn, "DROP INDEX IF EXISTS " + quote_identifier(name)); !r) return r;
  return {};
}

// Runs inside the transaction of sync_schema_tables. Attrs is created before the models because
// moving a JSON value may store leaves there, and the leaf indexes come last, when the tables they
// need are in place.
Status reconcile_tables(DbConn& conn) {
  if (auto r = drop_unknown_empty_tables(conn); !r) return r;
  if (auto r = drop_retired_indexes(conn); !r) return r;
  for (const auto& sql : attrs_table_ddl())
    if (auto r = run_statement(conn, sql); !r) return r;
  if (auto r = build_derived_structures(conn, DerivedStage::WithTables); !r) return r;
  for (const auto& [table, model] : MODELS())
    if (auto r = reconcile_model(conn, model); !r) return r;
  return create_leaf_indexes(conn);
}

// WAL mode stays with the file, but the synchronous setting belongs to the connection, so each new
// connection has to set it. With NORMAL a power cut may lose the latest commits but does not
// corrupt the file.
Status use_live_journal(DbConn& conn) { return conn.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"); }

// The second step runs after the table transaction has committed, so its failure leaves the synced
// tables in place.
Status sync_schema(DbConn& conn, const std::optional<std::string>& key) {
  if (auto r = sync_schema_tables(conn, key); !r) return r;
  return build_after_tables(conn);
}

Status sync_schema_tables(DbConn& conn, const std::optional<std::string>& key) {
  // Has to stay outside the transaction below, since SQLite does not switch to WAL inside one.
  if (auto r = use_live_journal(conn); !r) return r;
  auto version = read_schema_version(conn);
  if (!version) return fail(version.error());
  // Checked before any table is touched; a database with no version goes on. The bound is a
  // literal, so it has to rise together with kSchemaVersion, or the sync would refuse a file it
  // had stamped itself.
  if (*version && **version >= 2) return fail(ApiError::db(DbError{SQLITE_ERROR, kNewerSchemaMessage}));

  auto moving = data_will_move(conn);
  if (!moving) return fail(moving.error());
  // The copy is made before the transaction opens, and if it fails the sync stops with the tables
  // unchanged.
  if (*moving)
    if (auto r = write_safety_copy(conn, key); !r) return r;

  {
    // Rolled back when the table work fails (or its commit does).
    auto tx = Transaction::begin(conn);
    if (!tx) return fail(tx.error());
    if (auto r = reconcile_tables(conn); !r) return r;
    if (auto r = tx->commit(); !r) return r;
  }

  if (auto r = conn.exec("CREATE TABLE IF NOT EXISTS \"LocalKV\" (\"key\" TEXT PRIMARY KEY, \"value\" TEXT)"); !r)
    return r;
  // Written only after the commit, so table work that was rolled back does not leave a new version
  // behind.
  if (auto r = kv_set(conn, "schemaVersion", std::to_string(kSchemaVersion)); !r) return r;
  // The seeds go through the record store into MetaData, so the table has to exist by now.
  return seed_metadata(conn);  // the planner's statistics are refreshed once the server answers
}

Status build_after_tables(DbConn& conn) { return build_derived_structures(conn, DerivedStage::AfterTables); }

}  // namespace mirel
