#include "shop/active_shop.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "app/seeds.hpp"
#include "shop/open_shift.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {
// The columns of the shop record the UI receives, in this order.
const std::vector<FieldName> kActiveShopColumns = {"shopId",
                                                   "shopPhone",
                                                   "shopPhone2",
                                                   "shopName",
                                                   "wallImage",
                                                   "avatar",
                                                   "bannerImages",
                                                   "bankInfo",
                                                   "noUnitProduct",
                                                   "productCategories",
                                                   "productLabels",
                                                   "description",
                                                   "domain",
                                                   "billSettings",
                                                   "stampBarcodeSettings",
                                                   "stampProductSettings",
                                                   "desks",
                                                   "address",
                                                   "ownerId",
                                                   "connectedShippingAgents",
                                                   "currency",
                                                   "importClassifies",
                                                   "exportClassifies",
                                                   "extraClassifiesFee",
                                                   "extraClassifiesIncome",
                                                   "feeClassifies",
                                                   "incomeClassifies",
                                                   "shippingFeeSettings",
                                                   "socialNetwork",
                                                   "typesOfMoney",
                                                   "pointSettings",
                                                   "marketingCamps",
                                                   "noCustomer",
                                                   "noSupplier",
                                                   "saleSettings",
                                                   "menuSettings",
                                                   "shopCode",
                                                   "priceLists",
                                                   "filterSettings",
                                                   "orderLabels",
                                                   "contactLabels",
                                                   "importLabels",
                                                   "productSettings",
                                                   "groupContacts",
                                                   "productRoses",
                                                   "businessTypeIds",
                                                   "accountingMode"};

// Lists the UI iterates over without a null check.
constexpr std::array<std::string_view, 10> kListColumns = {
    "typesOfMoney", "feeClassifies", "incomeClassifies", "productCategories", "productLabels",
    "orderLabels",  "importLabels",  "importClassifies", "exportClassifies",  "groupContacts"};

constexpr std::array<std::string_view, 10> kSummaryKeys = {"shopId",      "ownerId",  "shopName",     "domain",
                                                           "description", "avatar",   "bannerImages", "shopCode",
                                                           "shopPhone2",  "shopPhone"};
}  // namespace

Result<Json> build_active_shop_payload(DbConn& conn, const Session& session) {
  const std::string& shop_id = session.shopId;
  const std::string& owner_id = session.ownerId;
  auto found = find_shop_or_not_auth(conn, shop_id, kActiveShopColumns);
  if (!found) return fail(found.error());
  Json shop = std::move(*found);
  for (auto key : kListColumns) {
    auto it = shop.find(key);
    if (it == shop.end() || it->is_null()) shop[std::string(key)] = Json::array();
  }
  Json summary = Json::object();
  for (auto key : kSummaryKeys) {
    summary[std::string(key)] = field_or_null(shop, key);
  }

  auto active_shift = find_open_shift_id(conn, shop_id, owner_id);
  if (!active_shift) return fail(active_shift.error());

  Json owner_entry = Json::object();
  owner_entry["apiKey"] = nullptr;
  owner_entry["userId"] = owner_id;
  owner_entry["nameUserInShop"] = "Chủ Shop";
  owner_entry["active"] = true;

  Json payload = Json::object();
  payload["shop"] = std::move(shop);
  payload["listShops"] = Json::array({std::move(summary)});
  payload["employeeId"] = owner_id;
  payload["activeShiftId"] = std::move(*active_shift);
  payload["roles"] = SEEDS().adminRole;
  payload["listEmployees"] = Json::array({std::move(owner_entry)});
  return payload;
}

}  // namespace mirel
