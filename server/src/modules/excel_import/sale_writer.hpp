#pragma once
// One imported past sale: its customer found among the shop's active
// contacts, its products by SKU, and the sale recorded through the sale
// operation of past sales (sell_order/past_sale: the lines, the SellOrders
// row with a counter sale's derivations, the customer's and products' sales
// counters), without any event. Sales history only: no event, no stock, no
// pay, cash or debt rows, no money-source or debt change, no treatment.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "modules/excel_import/sale_sheet.hpp"
#include "store/db.hpp"

namespace mirel {

// The shop's active contacts, read once per import (the run holds the
// database lock, so no other write comes between), in the store's order,
// with lookups by phone (the first contact whose phone or extra phones hold
// it) and by name. A written order's counters are carried into it with
// apply() once its transaction commits.
class SaleCustomerBook {
 public:
  static Result<SaleCustomerBook> load(DbConn& conn, std::string_view shop_id);

  // The index of the order's customer: by its phones in order, else by its
  // name among the contacts without any phone.
  std::optional<std::size_t> find(const ImportedSellOrder& order) const;
  const Json& contact(std::size_t index) const { return contacts_[index]; }
  void apply(std::size_t index, const Json& changes);

 private:
  std::vector<Json> contacts_;
  std::unordered_map<std::string, std::size_t> by_phone_;
};

// The customer's counters as a written order left them (to carry into the
// book once the order's transaction commits).
struct SaleCustomerChange {
  std::size_t customer = 0;
  Json changes;
};

// The products of the import by SKU (found rows and known misses), read on
// the (shopId, active, skuCode) index once per SKU; a row stays where it is
// while the import runs (the past sale's lines point at it).
using SaleProductCache = std::unordered_map<std::string, std::optional<Json>>;

struct SaleWriteOutcome {
  std::vector<std::string> problems;  // empty: written, to be committed
  std::optional<SaleCustomerChange> customer;
};

// Writes the order under `order_id` (which the caller found free) through
// `conn`, inside the caller's transaction. Problems (an invalid order, no
// customer, unknown SKUs in one text) mean nothing may be kept; an error is
// the store's.
Result<SaleWriteOutcome> write_imported_sell_order(DbConn& conn, const Session& session, const ImportedSellOrder& order,
                                                   const std::string& order_id, const SaleCustomerBook& customers,
                                                   SaleProductCache& products);

}  // namespace mirel
