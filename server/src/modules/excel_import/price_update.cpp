/*
 * Turns the price rows of an uploaded workbook into product group updates and runs them within the
 * upload request. plan_price_groups does the matching in memory: rows find products by SKU code,
 * partly named groups are completed, and build_price_group_body nests the units with their new
 * prices. update_prices_job then sends each body through its own write operation and counts the
 * outcome in PriceUpdateProgress. upload_update_price ties this together, storing a processing
 * state before the products are read and a final state before it replies.
 */
#include "modules/excel_import/price_update.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "base/test_hook.hpp"
#include "http/handler_road.hpp"
#include "http/replies.hpp"
#include "modules/excel_import/group_order.hpp"
#include "modules/excel_import/import_cells.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/price_update_sheet.hpp"
#include "modules/excel_import/product_groups.hpp"
#include "modules/excel_import/product_progress.hpp"
#include "modules/excel_import/refusal_text.hpp"
#include "modules/excel_import/upload_front.hpp"
#include "modules/excel_import/workbook.hpp"
#include "modules/product/group_writes.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "text/number_text.hpp"

namespace mirel {

// Keys not listed here, such as skuCode and ratioToBaseUnit, stay in the unit as stored, so a new
// product field reaches the group update unless it is added. Some of the listed keys go out at
// another level instead: productName and images on the group body, properties and classifyId on
// the classify.
const std::vector<std::string_view> kPriceUpdateDroppedUnitKeys = {
    "images",          "publicOnWeb", "properties",          "categories", "description",   "productName",
    "labelId",         "active",      "createdAt",           "updatedAt",  "classifyId",    "groupId",
    "shopId",          "employeeId",  "arrayInfoClassifies", "textSearch", "slug",          "crcSlug",
    "noDelivering",    "noSold",      "orderInGroup",        "noArriving", "noReservation", "priceImport",
    "units",           "classifies",  "lastUpdatedAt",       "categoryId", "location",      "containId",
    "containQuantity", "noInventory", "enableInventory",     "outOfStock"};

namespace {

// Copied from the group's first matched product; every body gets each of these keys, whatever the
// sheet holds.
constexpr std::string_view kPriceGroupKeys[] = {"productName", "images",      "categories", "categoryId",
                                                "description", "publicOnWeb", "labelId"};

// Keys in the order first met, each with its members (indices), the keys
// then ordered by sort_keys_numeric.
struct KeyedLists {
  // Holds each key of members exactly once. A key enters with its first index, so no member list
  // is empty and front() on one is valid.
  std::vector<std::string> order;
  std::unordered_map<std::string, std::vector<std::size_t>> members;
  void add(const std::string& key, std::size_t index) {
    auto [it, fresh] = members.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.push_back(index);
  }
  // Reorders the keys alone; the indices under a key stay in the order they were added.
  void sort() { sort_keys_numeric(order); }
};

// The tables over the shop's active products (indices into them).
struct PricedCatalogue {
  // A reference, not a copy: the product list must outlive the catalogue and keep its order, since
  // both tables store positions in it.
  const std::vector<Json>& products;
  std::unordered_map<std::string, std::size_t> by_sku;  // later record wins
  KeyedLists by_group;

  explicit PricedCatalogue(const std::vector<Json>& rows) : products(rows) {
    by_sku.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // With one SKU code at indices 0 and 4, by_sku holds 4 while by_group lists both products.
      by_sku[json_text_numbers_exact_or_undefined_field(rows[i], "skuCode")] = i;
      by_group.add(json_text_numbers_exact_or_undefined_field(rows[i], "groupId"), i);
    }
  }
};

// Appends a row with the present prices of every product of a partly
// covered group that no row names, so the group goes out whole. A group is
// covered when every one of its products has a row; an SKU code named twice
// counts once.
void complete_partial_groups(std::vector<Json>& rows, const PricedCatalogue& catalogue, const KeyedLists& file_groups,
                             std::unordered_set<std::string>& named) {
  for (const std::string& group : file_groups.order) {
    // The key is present because each file group was taken from a product of this same catalogue.
    const std::vector<std::size_t>& members = catalogue.by_group.members.at(group);
    std::unordered_set<std::string> covered;
    for (std::size_t row : file_groups.members.at(group)) covered.insert(json_text_numbers_exact_or_undefined_field(rows[row], "skuCode"));
    // Two rows for A in a group of A and B cover one code of two, so the group is still completed
    // with B.
    if (covered.size() == members.size()) continue;
    for (std::size_t index : members) {
      const Json& product = catalogue.products[index];
      // The insert both tests and marks the code, so a product named by the sheet or already
      // appended gets no second row.
      if (!named.insert(json_text_numbers_exact_or_undefined_field(product, "skuCode")).second) continue;
      // Counts on from the list, where sheet rows start at 2: with 3 rows present the appended one
      // gets 5. Failure records don't show this number, as first_rows is filled from sheet rows.
      Json row = {{"rowNumber", rows.size() + 2}};
      for (std::string_view key :
           {"pricePromotion", "skuCode", "price", "priceCost", "arrayPriceWholesales", "priceRent", "metaInfo"})
        row[std::string(key)] = field_or_null(product, key);
      rows.push_back(std::move(row));
    }
  }
}

// Null counts as settable and clears the price; a negative number or a non-number leaves the
// unit's value alone.
bool is_settable_price(const Json& value) { return value.is_null() || (value.is_number() && value.get<double>() >= 0); }

// The row's prices over a unit object (a key the row lacks changes nothing).
void merge_price_row(Json& unit, const Json& row) {
  // An empty price cell leaves its key out of the row, so the stored price stays. A price of 0 is
  // written.
  for (std::string_view key : {"price", "priceCost"}) {
    const Json* value = member_of(row, key);
    if (value && is_settable_price(*value)) unit[std::string(key)] = *value;
  }
  // A promotion the row carries is always applied: 0, a negative number or null ends the stored
  // promotion. Keeping it takes a row without the key, which is what a blank cell gives.
  if (const Json* promotion = member_of(row, "pricePromotion")) {
    unit["pricePromotion"] = promotion->is_number() && promotion->get<double>() > 0 ? *promotion : Json(nullptr);
  }
  // The levels replace the stored ones as a whole, with no merging level by level.
  if (const Json* levels = member_of(row, "arrayPriceWholesales"))
    unit["arrayPriceWholesales"] = is_value_truthy(*levels) ? *levels : Json::array();
  // Sheet rows start with priceRent null, which is not a number, so a row without a rent price
  // keeps the stored one.
  if (const Json* rent = member_of(row, "priceRent"); rent && rent->is_number()) {
    const double value = rent->get<double>();
    if (std::isfinite(value) && value >= 0) unit["priceRent"] = json_number_integers_below_2_53(value);
  }
  const Json* meta = member_of(row, "metaInfo");
  // Without rent tables the row's metaInfo is ignored entirely.
  if (meta && meta->is_object() && !meta->empty() && truthy_field(*meta, "priceRentTables")) {
    // Starts from the unit's own metaInfo so that keys the row doesn't carry survive; a shared key
    // takes the row's value. Assigning the row's object directly would lose the others.
    Json merged = unit.contains("metaInfo") && unit["metaInfo"].is_object() ? unit["metaInfo"] : Json::object();
    for (const auto& [key, value] : meta->items()) merged[key] = value;
    unit["metaInfo"] = std::move(merged);
  }
}

// Without a row the unit goes out with its stored prices. The product is copied, so the caller's
// list stays unchanged for the bodies built later.
Json make_price_unit(const Json& product, const Json* row) {
  Json unit = product;
  for (std::string_view key : kPriceUpdateDroppedUnitKeys) unit.erase(std::string(key));
  if (row) merge_price_row(unit, *row);
  return unit;
}

// One group body from its matched products (indices into the catalogue).
Json build_price_group_body(const std::string& group, const std::vector<std::size_t>& matched,
                            const PricedCatalogue& catalogue,
                            const std::unordered_map<std::string, std::size_t>& row_by_sku,
                            const std::vector<Json>& rows) {
  // matched comes from a KeyedLists entry and so has at least one index.
  const Json& first = catalogue.products[matched.front()];
  Json body = {{"groupId", group}};
  for (std::string_view key : kPriceGroupKeys) body[std::string(key)] = field_or_null(first, key);
  KeyedLists classifies;
  for (std::size_t i : matched) classifies.add(json_text_numbers_exact_or_undefined_field(catalogue.products[i], "classifyId"), i);
  classifies.sort();
  Json list = Json::array();
  for (const std::string& classify : classifies.order) {
    std::vector<std::size_t> units = classifies.members.at(classify);
    // Orders the units by rising ratio: 10, 1, 10 becomes 1, 10, 10. The sort is stable, so units
    // of equal ratio keep the order in which their rows were matched.
    std::stable_sort(units.begin(), units.end(), [&](std::size_t a, std::size_t b) {
      return number_field_numbers_only(catalogue.products[a], "ratioToBaseUnit") <
             number_field_numbers_only(catalogue.products[b], "ratioToBaseUnit");
    });
    Json unit_list = Json::array();
    for (std::size_t i : units) {
      auto row = row_by_sku.find(json_text_numbers_exact_or_undefined_field(catalogue.products[i], "skuCode"));
      unit_list.push_back(
          make_price_unit(catalogue.products[i], row == row_by_sku.end() ? nullptr : &rows[row->second]));
    }
    // After the sort the front unit is the one with the smallest ratio, and its properties stand
    // for the whole classify. They were dropped from the units themselves.
    list.push_back({{"properties", field_or_null(catalogue.products[units.front()], "properties")},
                    {"productUnits", std::move(unit_list)},
                    {"classifyId", classify}});
  }
  body["productClassifies"] = std::move(list);
  return body;
}

}  // namespace

Json price_update_progress_json(const PriceUpdateProgress& progress) {
  return Json{{"total", progress.total},
              {"totalGroups", progress.totalGroups},
              {"processedGroups", progress.processedGroups},
              {"updated", progress.updated},
              {"errors", progress.errors.size()}};
}

Json price_update_result_json(const PriceUpdateProgress& progress) {
  return Json{{"total", progress.total},
              {"totalGroups", progress.totalGroups},
              {"updated", progress.updated},
              {"errors", progress.errors}};
}

std::expected<PriceGroupPlan, std::string> plan_price_groups(std::vector<Json> rows,
                                                            const std::vector<Json>& products) {
  const PricedCatalogue catalogue(products);
  KeyedLists file_groups;  // group -> its sheet rows
  std::unordered_set<std::string> named;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // One unknown code ends the whole plan before a single body exists, which is why a failed plan
    // leaves the prices untouched.
    const std::string sku = json_text_numbers_exact_or_undefined_field(rows[i], "skuCode");
    auto product = catalogue.by_sku.find(sku);
    if (product == catalogue.by_sku.end()) {
      return std::unexpected("Lỗi tại dòng " + json_text_numbers_exact_or_undefined_field(rows[i], "rowNumber") +
                             ". Không tồn tại SkuCode trong shop");
    }
    named.insert(sku);
    file_groups.add(json_text_numbers_exact_or_undefined_field(catalogue.products[product->second], "groupId"), i);
  }
  // Fixes the order in which complete_partial_groups appends its rows.
  file_groups.sort();
  PriceGroupPlan plan;
  // Rows were added in sheet order, so front() is the topmost sheet row of the group.
  for (const std::string& group : file_groups.order)
    plan.first_rows.emplace(group, field_or_null(rows[file_groups.members.at(group).front()], "rowNumber"));
  complete_partial_groups(rows, catalogue, file_groups, named);

  // Each product once, in the order of its first row; the last row of an
  // SKU code gives its prices.
  std::unordered_map<std::string, std::size_t> row_by_sku;
  KeyedLists matched;
  std::unordered_set<std::size_t> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string sku = json_text_numbers_exact_or_undefined_field(rows[i], "skuCode");
    // For rows A at 10, B at 20 and A at 30, the products go out as A then B, and A gets 30: the
    // overwrite here keeps the last row, while seen keeps the first position.
    row_by_sku[sku] = i;
    const std::size_t product = catalogue.by_sku.at(sku);
    if (seen.insert(product).second) matched.add(json_text_numbers_exact_or_undefined_field(catalogue.products[product], "groupId"), product);
  }
  matched.sort();
  for (const std::string& group : matched.order)
    plan.bodies.push_back(build_price_group_body(group, matched.members.at(group), catalogue, row_by_sku, rows));
  // Settles the sending order, replacing the order by group id that matched.sort() gave the
  // bodies.
  sort_groups_by_first_unit_id(plan.bodies);
  return plan;
}

// The active filter means that an SKU code found only on an inactive product is reported as not
// existing.
Result<std::vector<Json>> load_priced_products(DbConn& conn, const std::string& shop_id) {
  return select_rows(conn, "Products",
                     StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true)}});
}

std::optional<std::string> update_prices_job(std::vector<Json> rows, AppState& state, const Session& session,
                                             const std::vector<Json>& products, PriceUpdateProgress& progress) {
  run_test_hook(TestHook::PriceUpdateRead);
  auto plan = plan_price_groups(std::move(rows), products);
  if (!plan) return std::move(plan.error());
  // Set once the plan has succeeded; a job that fails in planning reports 0 groups.
  progress.totalGroups = plan->bodies.size();

  // A refused group is recorded and the loop goes on, so groups before and after it keep their new
  // prices and the job still ends as done.
  for (const Json& body : plan->bodies) {
    auto updated = run_write_operation(state, session, body, checked_group_update_body,
                                       [](DbConn& conn, const Session& s, const Json& checked) {
                                         return update_product_group_prices(conn, s, checked);
                                       });
    if (!updated) {
      // groupId was written as text by build_price_group_body, from the same text that keys
      // first_rows, so get<std::string>() holds and the lookup matches.
      auto first_row = plan->first_rows.find(body["groupId"].get<std::string>());
      progress.errors.push_back(Json{{"row", first_row == plan->first_rows.end() ? Json(nullptr) : first_row->second},
                                     {"productName", field_or_null(body, "productName")},
                                     {"reason", refusal_text(updated.error())}});
    } else {
      ++progress.updated;
    }
    // Counts refused groups too: processedGroups equals updated plus the number of errors after
    // each pass.
    ++progress.processedGroups;
  }
  return std::nullopt;
}

Response upload_update_price(const AppStatePtr& state, Request& req) {
  // A broken file is answered for itself even while an update runs.
  static constexpr ImportKind kind{kPriceUpdateKind,
                                   "excelFileUpdate",
                                   2ull * 1024 * 1024,
                                   "INVALID_DATA",
                                   "Cập nhật giá sản phẩm đang được xử lý. Vui lòng chờ kết quả hoàn tất.",
                                   "Đã nhận file, hệ thống đang cập nhật giá sản phẩm. Vui lòng chờ kết quả.",
                                   BusyCheck::AfterFile};
  // Stores the processing state with the row total, so the status route can answer for this job
  // while the update runs.
  auto started = [](const Session& session, auto& upload) {
    PriceUpdateProgress progress;
    progress.total = upload.rows.size();
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           make_import_processing_state(price_update_progress_json(progress)));
  };
  auto finish = [&](const Session& session, auto& upload, Result<std::vector<Json>> products) {
    PriceUpdateProgress progress;
    // Must come before the rows are moved into update_prices_job, or the total would be read from
    // a moved-from list.
    progress.total = upload.rows.size();
    // A failed product read becomes the job's failure text, and no group is attempted.
    auto failure = products ? update_prices_job(std::move(upload.rows), *state, session, *products, progress)
                            : std::optional<std::string>(products.error().text());
    // Stored before the reply is built, so a client that asks for the status after the reply finds
    // the final state.
    store_import_job_state(
        kind.name, session.shopId, upload.job_id,
        make_import_final_state(price_update_progress_json(progress), price_update_result_json(progress), failure));
    // The reply is the accepted one even when the job failed; the failure is told by the status
    // route.
    return make_import_accepted_reply(upload.job_id, kind.accepted_message);
  };
  return finish_route(
      state, req, workbook_upload(kind, read_price_update_rows, started),
      [](DbConn& conn, const Session& session, const auto&) {
        // The read's result is handed on to finish with its error still in it. That lets a failed
        // read end as a stored failed state instead of leaving the job at processing.
        return kept_for_the_job(load_priced_products(conn, session.shopId));
      },
      finish);
}

}  // namespace mirel
