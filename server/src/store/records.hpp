#pragma once
// The record store: records are JSON objects whose members are the fields of
// a table of the schema (schema/model.hpp). JSON and ARRAY fields come and go
// as whole JSON values; their pieces live in side storage.
//
// Every operation runs on the caller's connection, inside the caller's
// transaction, under the database lock; none begins or ends a transaction.
//
// A failed write and the rule of rolling back: a record's rows stay
// all-or-nothing because whoever meets a failed write rolls back past it.
// Handlers roll the whole request back on any error (Transaction without a
// commit), so inside a transaction a write that fails may leave part of
// itself behind (side rows written before its main row was refused) until
// that rollback. A caller that goes on after a failed write (keeps the
// transaction and tries something else, or ignores the error) wraps the
// write in with_savepoint itself; the event bus does so for each listener.
// The store adds a savepoint of its own only where it must: outside any
// transaction (where the savepoint is the write's own transaction, so it is
// never half done), and around an insert that first removes pieces already
// filed under its key (so a refusal, such as a taken key, brings them back).
// Savepoints are costly under cipher_memory_security (each one journals the
// pages it touches in memory that is locked and wiped), hence not per write.
//
// Each operation exists with a table name (looked up in MODELS; an unknown
// name is a programming fault) and with a Model (for models that are not part
// of the embedded schema, such as those of tests).
//
//   auto rows = select_rows(conn, "SellOrders", StoreQuery{
//       .limit = 20,
//       .filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::In("statusOfOrder", {1, 2})},
//       .order = {{"createdAt", true}}});
//   auto row = insert_row(conn, "Contacts", obj({{"shopId", shop_id}, {"name", name}}));
//   auto n = update_rows(conn, "Contacts", obj({{"name", name}}), {StoreFilter::Eq("contactId", id)});
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"
#include "store/side_storage.hpp"

namespace mirel {

// ---- reading ----

// The matching rows as JSON objects, in the database's order (or the query's
// order). Only the requested columns are members; JSON-like fields come back
// whole.
Result<std::vector<Json>> select_rows(DbConn& conn, std::string_view table, StoreQuery query);
Result<std::vector<Json>> select_rows(DbConn& conn, const Model& model, StoreQuery query);
// One page of select_rows in two steps: the row ids of the page (the query's
// conditions, order, limit and offset in a statement that reads no other
// column, so that an index holding them answers it without the rows and
// without sorting whole rows), then those rows with the query's columns, in
// the page's order. Rows that tie on every sort term may come in another
// order than select_rows gives them (the first step may read another
// index): end the order with row_id_order() when ties must keep their order.
Result<std::vector<Json>> select_page(DbConn& conn, std::string_view table, StoreQuery query);
Result<std::vector<Json>> select_page(DbConn& conn, const Model& model, StoreQuery query);
// The first matching row (all fields), or none.
Result<std::optional<Json>> select_first_row(DbConn& conn, std::string_view table, std::vector<StoreFilter> filters);
Result<std::optional<Json>> select_first_row(DbConn& conn, const Model& model, std::vector<StoreFilter> filters);
// The row whose row key (first key field) equals the text, or none.
Result<std::optional<Json>> select_row_by_pk(DbConn& conn, std::string_view table, std::string_view key);
Result<std::optional<Json>> select_row_by_pk(DbConn& conn, const Model& model, std::string_view key);

// ---- writing ----

// No write stores a number that is not finite (store/write_steps.hpp): an
// insert or update holding NaN or an infinity anywhere in a value, and an
// increment by one or whose sum overflows, are refused with "validate"
// before anything is written, and the unit of work then does not commit
// (DbConn::refuse_unit_of_work). update_json_field (side_storage.hpp) is
// not checked: the schema migration carries stored values over as they are.

struct InsertOptions {
  // The caller made the row key just now (a new UUID), so nothing can be
  // filed under it yet and no earlier side storage is looked for. A key the
  // store makes from the field's {"fn":"uuid"} default is always taken as new.
  bool new_key = false;
};

// Inserts one record: members that name no field are ignored; a missing
// field takes, in this order, the insert's time for createdAt/updatedAt, its
// default ({"fn":"uuid"} a new UUID, any other fn the insert's time, a value
// a copy), or null. Side storage already filed under a key the caller gave
// is replaced. Gives the stored row as read back. A failure inside the
// caller's transaction follows the rule of rolling back above.
Result<Json> insert_row(DbConn& conn, std::string_view table, const Json& record, InsertOptions options = {});
Result<Json> insert_row(DbConn& conn, const Model& model, const Json& record, InsertOptions options = {});
// insert_row without building the row it gives back: for callers that do not
// use it (building it makes a JSON value per field and piece).
Status insert_row_only(DbConn& conn, std::string_view table, const Json& record, InsertOptions options = {});
Status insert_row_only(DbConn& conn, const Model& model, const Json& record, InsertOptions options = {});
// Sets the fields named in `changes` (not key fields, not createdAt; members
// that name no field are ignored) on the matching rows, and updatedAt to now
// unless `changes` sets it. Gives the number of rows changed.
Result<std::int64_t> update_rows(DbConn& conn, std::string_view table, const Json& changes,
                                 std::vector<StoreFilter> conditions);
Result<std::int64_t> update_rows(DbConn& conn, const Model& model, const Json& changes,
                                 std::vector<StoreFilter> conditions);
// Deletes the matching rows with their side storage. Gives the number of
// rows deleted.
Result<std::int64_t> delete_rows(DbConn& conn, std::string_view table, std::vector<StoreFilter> conditions);
Result<std::int64_t> delete_rows(DbConn& conn, const Model& model, std::vector<StoreFilter> conditions);
// Adds amounts to numeric columns in place ("c" = COALESCE("c",0) + amount)
// and sets updatedAt. Gives the number of rows changed.
Result<std::int64_t> increment_columns(DbConn& conn, std::string_view table,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions);
Result<std::int64_t> increment_columns(DbConn& conn, const Model& model,
                                       const std::vector<std::pair<std::string, double>>& increments,
                                       std::vector<StoreFilter> conditions);
// increment_columns for quantities (a stock): each sum is worked out in the
// statement by quantity_sum of text/values.hpp (kQuantitySumFunction), so a
// stock moved in parts reads on its decimals as the moves computed in code
// do, with no read of the rows first.
Result<std::int64_t> add_to_quantity_columns(DbConn& conn, std::string_view table,
                                             const std::vector<std::pair<std::string, double>>& quantities,
                                             std::vector<StoreFilter> conditions);
Result<std::int64_t> add_to_quantity_columns(DbConn& conn, const Model& model,
                                             const std::vector<std::pair<std::string, double>>& quantities,
                                             std::vector<StoreFilter> conditions);
// The row-key texts of the matching rows.
Result<std::vector<std::string>> select_matching_keys(DbConn& conn, const Model& model,
                                                      const std::vector<StoreFilter>& conditions);
// The object of a JSON value built in code; anything but an object is a
// programming fault ("obj() cần JSON object").
Json obj(Json value);

// ---- counts, sums, lookups ----

Result<std::int64_t> count_rows_where(DbConn& conn, std::string_view table, std::vector<StoreFilter> conditions);
Result<std::int64_t> count_rows_where(DbConn& conn, const Model& model, std::vector<StoreFilter> conditions);
// COALESCE(SUM(column), 0) over the matching rows, as a double.
Result<double> sum_column(DbConn& conn, std::string_view table, std::string_view column,
                          std::vector<StoreFilter> conditions);
Result<double> sum_column(DbConn& conn, const Model& model, std::string_view column,
                          std::vector<StoreFilter> conditions);
// For each row, looks up the related row of `table` whose key equals the
// row's member `key_member`, and sets each pair's output member to the
// related row's column (null when there is none); batched, 500 keys a query.
// On error the rows are unchanged.
Status map_rows_by_ids(DbConn& conn, std::string_view table, std::vector<Json>& rows, std::string_view key_member,
                       const std::vector<std::pair<std::string, std::string>>& pairs);
Status map_rows_by_ids(DbConn& conn, const Model& model, std::vector<Json>& rows, std::string_view key_member,
                       const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace mirel
