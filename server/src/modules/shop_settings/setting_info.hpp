#pragma once
// The shop's profile and settings objects (PUT and GET /shop/settingInfo),
// and the built-in catalogue of business types.
#include <array>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The top-level keys the update accepts, in the order they are kept.
inline constexpr std::array<std::string_view, 19> SETTING_INFO_FIELDS = {"shopName",
                                                                         "shopPhone",
                                                                         "shopPhone2",
                                                                         "socialNetwork",
                                                                         "address",
                                                                         "description",
                                                                         "shopUtiIds",
                                                                         "businessTypeIds",
                                                                         "currency",
                                                                         "billSettings",
                                                                         "filterSettings",
                                                                         "cardSettings",
                                                                         "stampBarcodeSettings",
                                                                         "stampProductSettings",
                                                                         "shippingFeeSettings",
                                                                         "pointSettings",
                                                                         "saleSettings",
                                                                         "menuSettings",
                                                                         "productSettings"};

// The kept keys of a setting-info body, checked, with every switch sent as
// the text "true" or "false" turned into a JSON boolean; "validate" when a
// value breaks its rule (every amount, named or nested, finite and within
// kMaxAmount), when a list of ids holds more than
// kMaxShopListEntries texts, or when the kept values hold more than
// kMaxShopValueEntries entries in all.
Result<Json> validate_setting_info(const Json& body);

// The 25 business types, each {"id", "label", "option"}, in catalogue order.
Json build_business_type_list();

// PUT /shop/settingInfo: writes the accepted keys; answers {}. Runs under
// the caller's database lock and transaction, as the read does.
Result<Json> update_setting_info(DbConn& conn, const Session& session, const Json& body);
// GET /shop/settingInfo: the catalogues and the stored bill, card, shipping
// fee and filter settings.
Result<Json> get_setting_info(DbConn& conn, const Session& session);

}  // namespace mirel
