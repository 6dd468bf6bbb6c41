#pragma once
// GET /contact/debt and GET /contact/debtGoods: the shop's active contacts,
// customers and suppliers alike, with an open money debt (either direction,
// at least 0.000001) or goods debt (either direction, above 0), twenty a page.
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked query of each route (query_to_checked_object): `requireCount`
// "yes"/"no", `page` any number, `textSearch` a text, `sortBy` one of the
// route's columns (money: debtFromSeller, debtFromBuyer, lastTimePayBook;
// goods: debtGoodsFromSeller, debtGoodsFromBuyer), `sortType` "DESC"/"ASC";
// all optional, other parameters dropped. Refuses "validate" for the first
// broken rule. Runs before the database lock.
Result<Json> read_debt_list_query(const QueryParams& query);
Result<Json> read_goods_debt_list_query(const QueryParams& query);

// One page of a debt list: {contacts, countTotal}.
// - The rows carry the 35 contact-screen columns (the money list adds
//   lastTimePayBook), in the page's order.
// - `textSearch` is matched as sent (no folding) inside the stored search text.
// - With both `sortBy` and `sortType`: that column, then updatedAt and
//   contactId descending; otherwise contactId descending.
// - The offset is saturated: a page beyond the end, however large, is empty.
// - countTotal counts every match on the first page, or on any page unless
//   `requireCount` is "no"; null otherwise.
// Runs under the caller's database lock; only the database error fails it.
Result<Json> serve_contact_debt_list(DbConn& conn, std::string_view shop_id, const Json& request, bool goods);
Result<Json> list_debt_contacts(DbConn& conn, const Session& session, const Json& request);
Result<Json> list_goods_debt_contacts(DbConn& conn, const Session& session, const Json& request);

}  // namespace mirel
