#pragma once
// The purchase reports of one party: the products received from a supplier
// (GET /notify/report/productImportBySupplier), the customers who bought a
// product variant (GET /notify/report/customerBoughtProduct) and the variants
// one customer bought with the last price paid, narrowed by a product search
// (GET /notify/report/productBoughtByCustomer).
//
// Readers fail with "validate" before the lock; the reports run under the
// caller's database lock, without a transaction, write nothing and give
// database errors unchanged.
#include <cstdint>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "modules/report/time_filters.hpp"
#include "store/db.hpp"

namespace mirel {

struct PartyPurchaseQuery {
  std::string party_id;  // the supplier, the variant or the customer
  ReportTimeRange range;
  std::string sort_by;
  std::string sort_type;
  std::int64_t page = 0;
  std::string text_search;  // productBoughtByCustomer only
};

// contactId (a UUID), the range, sortBy (only totalQuantity), sortType.
Result<PartyPurchaseQuery> read_import_by_supplier_query(const QueryParams& query);
// {result [{totalQuantity, lastSupplyTime, noTurn, productId}], mapProducts}:
// the supplier's received lines (kindOfOrder 1, status 1) per product, at
// most 500.
Result<Json> product_import_by_supplier(DbConn& conn, const Session& session, const PartyPurchaseQuery& query);

// classifyId (a UUID), the range, sortBy (totalQuantity, totalNetAmount,
// totalMoneyProfit), sortType, page.
Result<PartyPurchaseQuery> read_customer_bought_query(const QueryParams& query);
// {result [{totalQuantity (base units), totalNetAmount, lastBuyTime, noTurn,
// contactId}], mapContacts}: the variant's completed sale lines per customer,
// 500 customers a page (skipping 500 x the page index); totalMoneyProfit
// sorts by the summed profit of the lines.
Result<Json> customer_bought_product(DbConn& conn, const Session& session, const PartyPurchaseQuery& query);

// contactId (a UUID), the range, sortBy (totalQuantity, totalNetAmount,
// totalMoneyProfit, lastBuyTime (default)), sortType, page (1 or more),
// textSearch (below 256 characters).
Result<PartyPurchaseQuery> read_bought_by_customer_query(const QueryParams& query);
// {result [{totalQuantity, totalNetAmount, lastBuyTime, noTurn, classifyId,
// lastPriceReal}], mapProducts}: the customer's completed sale lines per
// variant, 20 a page, ties by classifyId; a search keeps the variants whose
// product's textSearch holds every word, or the whole folded text.
Result<Json> product_bought_by_customer(DbConn& conn, const Session& session, const PartyPurchaseQuery& query);

}  // namespace mirel
