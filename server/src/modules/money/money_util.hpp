#pragma once
// The first steps every money handler shares: the contact lookups, the
// attachment of related records to a list of rows and the page index of the
// money lists. The lookups run on the connection the caller holds locked.
// (A handler checks its body or query object against its own FieldRule
// table with pick_checked_fields, http/field_rules.hpp, before the lock.)
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/records.hpp"

namespace mirel {

// The Contacts row of the id in the shop with active true, or none (also
// when the id is not a text, without a query). Store errors pass on.
Result<std::optional<Json>> find_active_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id);
// The same whatever the contact's active flag.
Result<std::optional<Json>> find_shop_contact(DbConn& conn, const Json& contact_id, std::string_view shop_id);

// The row of find_active_contact (`active_only`) or find_shop_contact, or
// null for none. Store errors pass on.
Result<Json> contact_row_or_null(DbConn& conn, const Json& contact_id, std::string_view shop_id, bool active_only);

// The shop's DebtGoods row of the id, whatever its aliveStatus, with
// `Contact` (phone, fullName, contactId, debtFromSeller, debtFromBuyer) and
// `Product` (productId, variantImages, images, productName, skuCode, unit,
// unitBase, ratioToBaseUnit, properties) attached as its last keys, null
// when missing; a debt (type 1 or 2) answers `historyPay` as []. None for
// no row of the shop. Three reads; store errors pass on.
Result<std::optional<Json>> load_debt_goods_entry(DbConn& conn, std::string_view debt_goods_id,
                                                  std::string_view shop_id);

// True when the row's type, read as a whole number, is 11 or 22.
bool is_pay_book_payment(const Json& row);

// Sets `attach_key` on every row to an object of `columns` (in list order,
// null where the related record lacks one) from the record of `table` whose
// `foreign_key` equals the row's `local_key` text; null when the row's key is
// not a text or names no record. One select with an IN over the rows' keys
// serves all rows (no shop or active condition). A store error is returned
// before any row changed.
Status attach_related_records(DbConn& conn, std::vector<Json>& rows, std::string_view attach_key,
                              std::string_view table, FieldName local_key, FieldName foreign_key,
                              std::initializer_list<FieldName> columns);

// The 0-based page of a checked query: `page` read as a whole number, less
// one, at least 0; 0 when absent.
std::int64_t page_index_from_query(const Json& query);

}  // namespace mirel
