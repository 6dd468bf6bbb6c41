#pragma once
// Rows the record store keeps on a connection for the rest of a transaction.
// The shop's row (Shops) is read by an operation and again by the listeners
// of other modules, several times a request and some 160 leaves each time:
// select_rows reads it whole once, keeps it, and gives every later reader of
// that row the columns it asked for. Internal to the record store.
//
// What is kept always matches the database:
//   - a write through the record store forgets what it writes: an update or
//     an increment its fields (and updatedAt), update_json_field its field,
//     an insert or a delete the table's whole rows; the next reader of a
//     forgotten field reads that field alone again;
//   - everything is forgotten when a transaction begins or ends
//     (Transaction, a savepoint opened outside one and its release, the
//     store's own write savepoint), when a savepoint rolls back (Savepoint,
//     the write savepoint), and when the database lock is taken (DbLock), so
//     that nothing outlives a request or a listener rolled back;
//   - code that writes a kept table in SQL of its own calls forget_kept_rows
//     (none does).
// A release inside a transaction keeps what the savepoint wrote, so the rows
// stay. Only a read inside a transaction uses them.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

// Whether select_rows keeps rows of the model's table (Shops).
bool keeps_rows(const Model& model);
// The key of a query that a kept row answers: inside a transaction, a kept
// table, exactly its row key equal to a text, no offset, at least one row
// allowed, only the model's field names. None for any other query.
std::optional<std::string_view> kept_row_key(DbConn& conn, const Model& model, const StoreQuery& query);

// Reads the rows of a query from the database.
using RowsReader = std::function<Result<std::vector<Json>>(const StoreQuery& query)>;
// The answer to a query of kept_row_key: the row read whole the first time
// and kept, any field forgotten since read again alone, then the requested
// columns of the kept row (as `read` would give them).
Result<std::vector<Json>> select_kept_row(DbConn& conn, const Model& model, std::string_view key,
                                          const StoreQuery& query, const RowsReader& read);

// Forgets the kept rows of the model's table (an insert, a delete).
void forget_kept_rows(DbConn& conn, const Model& model);
// Forgets the named fields of every kept row of the model's table (names
// that are no field write nothing and are passed over).
void forget_kept_fields(DbConn& conn, const Model& model, const std::vector<std::string_view>& names);

}  // namespace mirel
