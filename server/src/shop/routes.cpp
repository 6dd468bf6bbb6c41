#include "shop/routes.hpp"

#include <array>
#include <string_view>

#include "app/seeds.hpp"
#include "http/replies.hpp"
#include "http/session.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {
// The columns of the shop record the UI receives, in this order.
const std::vector<FieldName> kActiveShopColumns = {
    "shopId", "shopPhone", "shopPhone2", "shopName", "wallImage", "avatar", "bannerImages", "bankInfo",
    "noUnitProduct", "productCategories", "productLabels", "description", "domain", "billSettings",
    "stampBarcodeSettings", "stampProductSettings", "desks", "address", "ownerId", "connectedShippingAgents",
    "currency", "importClassifies", "exportClassifies", "extraClassifiesFee", "extraClassifiesIncome",
    "feeClassifies", "incomeClassifies", "shippingFeeSettings", "socialNetwork", "typesOfMoney", "pointSettings",
    "marketingCamps", "noCustomer", "noSupplier", "saleSettings", "menuSettings", "shopCode", "priceLists",
    "filterSettings", "orderLabels", "contactLabels", "importLabels", "productSettings", "groupContacts",
    "productRoses", "businessTypeIds", "accountingMode"};

// Lists the UI iterates over without a null check.
constexpr std::array<std::string_view, 10> kListColumns = {
    "typesOfMoney", "feeClassifies", "incomeClassifies", "productCategories", "productLabels",
    "orderLabels", "importLabels", "importClassifies", "exportClassifies", "groupContacts"};

constexpr std::array<std::string_view, 10> kSummaryKeys = {
    "shopId", "ownerId", "shopName", "domain", "description", "avatar", "bannerImages", "shopCode", "shopPhone2",
    "shopPhone"};
}  // namespace

Result<Json> build_active_shop_payload(DbConn& conn, const std::string& shop_id, const std::string& owner_id) {
  StoreQuery shop_query;
  shop_query.limit = 1;
  shop_query.filters = {StoreFilter::Eq("shopId", shop_id)};
  shop_query.columns = kActiveShopColumns;
  auto shops = select_rows(conn, "Shops", std::move(shop_query));
  if (!shops) return fail(shops.error());
  if (shops->empty()) return fail(ApiError::not_auth());
  Json shop = std::move(shops->front());
  for (auto key : kListColumns) {
    auto it = shop.find(key);
    if (it == shop.end() || it->is_null()) shop[std::string(key)] = Json::array();
  }
  Json summary = Json::object();
  for (auto key : kSummaryKeys) {
    auto it = shop.find(key);
    summary[std::string(key)] = it == shop.end() ? Json(nullptr) : *it;
  }

  // The owner's newest open shift; a shift never closed has isClosed null.
  StoreQuery shift_query;
  shift_query.limit = 1;
  shift_query.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("employeeId", owner_id),
                         StoreFilter::Or({StoreFilter::Eq("isClosed", false), StoreFilter::IsNull("isClosed")})};
  shift_query.order = {{"createdAt", true}};
  auto shifts = select_rows(conn, "Shifts", std::move(shift_query));
  if (!shifts) return fail(shifts.error());
  Json active_shift = nullptr;
  if (!shifts->empty()) {
    auto it = shifts->front().find("shiftId");
    if (it != shifts->front().end()) active_shift = *it;
  }

  Json owner_entry = Json::object();
  owner_entry["apiKey"] = nullptr;
  owner_entry["userId"] = owner_id;
  owner_entry["nameUserInShop"] = "Chủ Shop";
  owner_entry["active"] = true;

  Json payload = Json::object();
  payload["shop"] = std::move(shop);
  payload["listShops"] = Json::array({std::move(summary)});
  payload["employeeId"] = owner_id;
  payload["activeShiftId"] = std::move(active_shift);
  payload["roles"] = SEEDS().adminRole;
  payload["listEmployees"] = Json::array({std::move(owner_entry)});
  return payload;
}

Response active_shop_handler(const AppStatePtr& state, Request& req) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  Result<Json> payload;
  {
    auto db = lock_database(*state);
    payload = build_active_shop_payload(*db, session->shopId, session->ownerId);
  }
  return respond(payload);
}

RouteGroup shop_routes() {
  RouteGroup g;
  g.get("/shop/active", active_shop_handler);
  return g;
}

}  // namespace mirel
