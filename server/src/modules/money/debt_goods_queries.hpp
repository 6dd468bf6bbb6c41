#pragma once
// The read routes of the goods-debt book: a contact's balances per product
// (GET /debtGoods/infoToRecall), the contact's entries with those balances
// (GET /debtGoods/listOfCustomer), the contacts owing or owed one product
// (GET /debtGoods/remainByProduct), the shop's book over a period with a
// count (GET /debtGoods/record) and one entry (GET
// /debtGoods/detail/{debtGoodsId}). A balance is the debtAmount of the
// isLatest entry of a contact and product (positive: the contact owes the
// shop goods). The query checks run before the lock; the reads run under
// the caller's lock, open no transaction and write nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// Rows per page of a contact's entries; remainByProduct and record page by
// kMoneyPageSize (20).
inline constexpr std::int64_t kCustomerDebtGoodsPageSize = 10000;

// The query as an object of texts holding only each route's keys, checked
// against its rules ("validate" for a failed rule; remainByProduct also for
// a sortBy other than "time" or a sortType other than "ASC"/"DESC"). A page
// is any finite number: one below 1 is the first page, one past the end an
// empty page.
Result<Json> check_goods_info_to_recall_query(const QueryParams& query);
Result<Json> check_customer_debt_goods_query(const QueryParams& query);
Result<Json> check_goods_remain_by_product_query(const QueryParams& query);
Result<Json> check_debt_goods_record_query(const QueryParams& query);

// The contact's balances that are not 0, one row {debtAmount, productId,
// createdAt, Product} per product, newest first; never paged.
Result<std::vector<Json>> load_contact_goods_balances(DbConn& conn, const std::string& shop_id, const Json& contact_id);

// {remainDebtGoodsBuyer}: the balances of the query's contactId (type and
// orderId are checked and change nothing).
Result<Json> goods_debt_info_to_recall(DbConn& conn, const Session& session, const Json& query);
// {debtGoods, remainDebtGoods}: a page of 10,000 of the contact's entries
// (closed ones and give-backs too) newest first, each with Product, and the
// contact's balances (also on a page past the end).
Result<Json> list_customer_debt_goods(DbConn& conn, const Session& session, const Json& query);
// {debtGoods, countTotal}: a page of 20 of the product's balances, owed to
// the shop when type reads as 2, owed by the shop otherwise, newest first
// (oldest with sortType "ASC"), each with Contact {phone, fullName,
// contactId}; countTotal of all of them, null when requireCount is "no".
Result<Json> list_goods_remain_by_product(DbConn& conn, const Session& session, const Json& query);
// {debtGoods, countTotal}: a page of 20 of the shop's entries (every state,
// type and contact) newest first, within the time range and containing the
// search text when it is not blank, each with Contact and Product;
// countTotal as above.
Result<Json> debt_goods_record(DbConn& conn, const Session& session, const Json& query);
// {debtGoods}: the shop's entry in any state with its Contact and Product
// (load_debt_goods_entry); NOT_EXIST_DEBT when the shop has none of the id.
Result<Json> debt_goods_detail(DbConn& conn, const Session& session, const std::string& debt_goods_id);

}  // namespace mirel
