#pragma once
// The price update: POST /tool/product/uploadUpdatePrice reads the sheet
// "Cập nhật giá sản phẩm"; update_prices_job matches its rows to the shop's
// active products by SKU code and sends one PUT /product/updateGroup per
// product group, in process with the uploader's token. Stock is never sent:
// the group route keeps the stored stock under its own lock.
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.hpp"
#include "http/request.hpp"
#include "modules/excel_import/internal_client.hpp"
#include "store/app_state.hpp"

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

// Applies the price rows to the shop's products, filling `progress`. Takes
// the database lock only for its one read of the shop's active products and
// holds none while a request is in flight. Gives the failure message when
// that read fails or a row names an SKU code the shop has no active product
// for ("Lỗi tại dòng {row}. Không tồn tại SkuCode trong shop"); nothing is
// sent then. A group the route refuses is listed in progress.errors.
std::optional<std::string> update_prices_job(std::vector<Json> rows, AppState& state, const std::string& shop_id,
                                             const InternalClient& client, PriceUpdateProgress& progress);

// Tests: runs after the job's read and before its first request (nullptr
// for none).
void set_price_update_read_hook(std::function<void()> hook);

// POST /tool/product/uploadUpdatePrice.
Response upload_update_price(const AppStatePtr& state, Request& req);

}  // namespace mirel
