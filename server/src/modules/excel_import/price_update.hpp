#pragma once
// The price update: POST /tool/product/uploadUpdatePrice reads the sheet
// "Cập nhật giá sản phẩm"; update_prices_job matches its rows to the shop's
// active products by SKU code and sends one PUT /product/updateGroup per
// product group, in process with the uploader's token. Stock is never sent:
// the group route keeps the stored stock under its own lock.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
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
