#pragma once
// Brings an open database in line with the program's schema: tables, columns,
// side tables and indexes of every model, the local tables, the seeded labels.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "schema/model.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kSchemaVersion = 1;
inline constexpr const char* kNewerSchemaMessage =
    "Dữ liệu này được tạo bởi bản Quokla mới hơn. Vui lòng cài bản mới nhất để tiếp tục sử dụng.";
// Appended to the database file's path for the copy kept from before the
// first schema change that moves or drops data.
inline constexpr const char* kSafetyCopySuffix = ".truoc-khi-doi-schema.bak";

// Runs at every open and after a restore or reset. `key` is the open
// database's key, used only for the one-time safety copy. Idempotent.
// sync_schema_tables then build_after_tables.
Status sync_schema(DbConn& conn, const std::optional<std::string>& key);

// The sync's two steps. The first: the journal, the version check, the
// safety copy, the model tables with the structures built with them,
// LocalKV with the schema version and the seeded metadata; once it returns
// the shop's own rows (the PIN, the shop) read as after the whole sync.
// The second: the derived structures built after the tables
// (DerivedStage::AfterTables: the kept tables, counts and their triggers,
// seconds at a first open after an upgrade); it writes,
// so it runs where no other connection writes meanwhile (the server runs
// it on a connection of its own while only the unlock is served,
// lib/startup.hpp), and the data's reads wait for it.
Status sync_schema_tables(DbConn& conn, const std::optional<std::string>& key);
Status build_after_tables(DbConn& conn);

// The journal every live connection writes with (the write-ahead log,
// synchronous=NORMAL), the first thing sync_schema sets: alone, for a file
// a sync has already brought in line (a swap's prepared database, synced
// before the swap and untouched since), so its reopen reads no table.
Status use_live_journal(DbConn& conn);

// The table work of the sync, inside the caller's transaction.
Status reconcile_tables(DbConn& conn);

// The names of a table's columns in their order; empty when there is no such
// table.
Result<std::vector<std::string>> list_table_columns(DbConn& conn, std::string_view table);
// The JSON and ARRAY fields, in field order.
std::vector<const Field*> list_json_fields(const std::vector<Field>& fields);
// The JSON and ARRAY fields that an older layout kept as a plain column of
// their own name (a column of that name exists).
std::vector<const Field*> list_json_columns_present(const std::vector<Field>& fields,
                                                    const std::vector<std::string>& columns);
// Moves the values of those legacy columns into the fields' side storage.
// Text is parsed as JSON by parse_json_text (text it refuses is kept as a
// JSON string); an INTEGER or REAL value is that JSON number. A blob value,
// or a row id not stored as text, is a type error.
Status migrate_json_columns(DbConn& conn, const Model& model, const std::vector<const Field*>& fields);
// The existing columns that the model no longer wants, in table order.
std::vector<std::string> list_obsolete_columns(const std::vector<std::string>& existing,
                                               const std::vector<ColumnSpec>& wanted);
// The wanted columns of a model's table, in field order.
std::vector<ColumnSpec> list_wanted_columns(const Model& model);
// Inserts the seeded MetaData labels whose id has no row yet.
Status seed_metadata(DbConn& conn);

}  // namespace mirel
