#pragma once
// The price update: POST /tool/product/uploadUpdatePrice reads the sheet
// "Cập nhật giá sản phẩm"; update_prices_job matches its rows to the shop's
// active products by SKU code and updates each product group through the
// product module's price update of a group (update_product_group_prices),
// one transaction per group. Stock is never sent: the group update keeps the
// stored stock, read under its own lock, and a product that keeps no stock
// but still holds some keeps it without blocking its prices.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "http/request.hpp"
#include "base/api_error.hpp"
#include "base/session.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

struct PriceUpdateProgress {
  std::vector<Json> errors;  // GroupFailure {row, productName, reason}
  std::size_t total = 0;
  std::size_t totalGroups = 0;
  std::size_t updated = 0;
  std::size_t processedGroups = 0;
};

// {total, totalGroups, processedGroups, updated, errors (a count)}.
Json price_update_progress_json(const PriceUpdateProgress& progress);
// {total, totalGroups, updated, errors (the list)}.
Json price_update_result_json(const PriceUpdateProgress& progress);

// The unit keys a group body never carries: the group's own fields, the
// counters other routes keep, and the stock (noInventory, enableInventory,
// outOfStock), which the group route then takes from the stored rows.
extern const std::vector<std::string_view> kPriceUpdateDroppedUnitKeys;

// The product-group bodies of a price update, in the order they are sent,
// and the rowNumber of the first sheet row of each group the sheet names
// (by group id text), for the failure record of a refused group.
struct PriceGroupPlan {
  std::vector<Json> bodies;
  std::unordered_map<std::string, Json> first_rows;
};

// Matches the rows to `products` (the shop's active products as read) by
// SKU code, completes the groups the rows name only in part with the
// present prices of their other products, and builds one body per group
// with the rows' prices merged into its units. Linear in the rows and
// products; touches no database. Gives "Lỗi tại dòng {row}. Không tồn tại
// SkuCode trong shop" for the first row whose SKU code no product carries.
std::expected<PriceGroupPlan, std::string> plan_price_groups(std::vector<Json> rows,
                                                            const std::vector<Json>& products);

// The job's one read, under the caller's database lock: the shop's active
// products (a failure fails the job with the store's text).
Result<std::vector<Json>> load_priced_products(DbConn& conn, const std::string& shop_id);

// Applies the price rows to `products` (that read), filling `progress`.
// Must be called without the database lock: each group is updated through
// run_write_operation, which takes it for that group. Gives the failure
// message when a row names an SKU code the shop has no active product for
// ("Lỗi tại dòng {row}. Không tồn tại SkuCode trong shop"); nothing is
// written then. A group the update refuses is listed in progress.errors with
// the reason its route would answer.
std::optional<std::string> update_prices_job(std::vector<Json> rows, AppState& state, const Session& session,
                                             const std::vector<Json>& products, PriceUpdateProgress& progress);

// POST /tool/product/uploadUpdatePrice.
Response upload_update_price(const AppStatePtr& state, Request& req);

}  // namespace mirel
