#pragma once
// The paged histories of one product classify (every unit row of a variant
// shares its classifyId): the import lines it was received on, the sell lines
// it occurs in (sales, repairs, rents and returns) and the stock lines it went
// through, newest first, 20 a page, each line labelled with the unit of its
// product and the page's documents mapped with their contact.
//
// Each is an operation of the read road: run under the database lock its
// route holds, without a transaction, and give the payload of the success
// body, "NOT_EXIST_PRODUCT" for a classify without product rows (the shop's
// own id stands for the repair service and never fails), or the database
// error unchanged. Nothing is written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"
#include "store/record_query.hpp"

namespace mirel {

inline constexpr std::int64_t kHistoryPageSize = 20;

// classifyId (a UUID text, kept as sent), contactId (the sell history only;
// missing or empty: every contact), page (from 1) and type (the import and
// stock histories; a number cut to an integer), read in that order.
struct ProductHistoryInput {
  std::string classify_id;
  std::optional<std::string> contact_id;
  std::int64_t page_index = 0;
  std::optional<std::int64_t> type;
};
// classifyId, page, type.
Result<ProductHistoryInput> read_classify_history_query(const QueryParams& query);
// classifyId, contactId, page.
Result<ProductHistoryInput> read_sell_history_query(const QueryParams& query);

// GET /notify/importOrder/getHistoryImportOfProduct: goods-received lines
// (kind 1), by time then createdAt; the type is read and changes nothing.
Result<Json> import_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input);
// GET /notify/sellOrder/getHistorySellOfProduct: every kind, by time then
// createdAt, the contact's lines only when one is given.
Result<Json> sell_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input);
// GET /notify/warehouse/getHistoryInventoryOfProduct: by createdAt; a type
// other than 2 keeps only the lines of that type.
Result<Json> stock_history_of_product(DbConn& conn, const Session& session, const ProductHistoryInput& input);

// The documents of `ids` (nulls skipped; none: an empty object and no
// query) by their key text, at most 20, with `columns` and their "Contact"
// ({contactId, phone, fullName}, all null when the document names none or
// the contact is gone). contactId stays on a document only when `columns`
// names it.
Result<Json> load_orders_with_contacts(DbConn& conn, std::string_view shop_id, std::string_view table,
                                       FieldName key_column, const std::vector<FieldName>& columns,
                                       const std::vector<Json>& ids);

}  // namespace mirel
