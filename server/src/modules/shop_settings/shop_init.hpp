#pragma once
// PUT /shop/initShopData: the last step of setting up a new shop. Stores its
// name, currency and business types with the settings of the first type
// (modules/shop_settings/init_data), marks the tax data as built, and, when
// asked and the shop holds no data yet, creates the sample products of its
// trade (modules/shop_settings/sample_data). Two LocalKV flags per shop,
// "shopInitialized:<id>" and "sampleDataCreated:<id>", remember both.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// The checked body, with what the sample pictures need of the request.
struct InitShopInput {
  Json shop_name;
  Json currency;
  Json business_type_ids;
  bool use_sample_data = false;
  std::string host;  // of the pictures' URLs
  std::filesystem::path images_dir;
};

// The host of the pictures' URLs: the Host header when it is there, not
// empty and only visible ASCII and tabs, else "127.0.0.1:5328".
std::string sample_image_host(std::optional<std::string_view> host_header);

// The body, before the lock: an object whose shopName is a text, currency a
// text of at most 250 characters, businessTypeIds a list of texts and
// useSampleData true, false, "true" or "false"; anything else "validate".
Result<InitShopInput> read_init_shop_data(const Json& body, std::string host, std::filesystem::path images_dir);

// The initialisation, under the caller's lock and transaction. With sample
// data asked for: answers at once (writing nothing) when the sample flag is
// set; refuses INVALID_DATA "Chỉ dùng dữ liệu mẫu khi khởi tạo cửa hàng
// mới." when the shop was initialised, has stored business types, a
// product, a sell order or a contact besides the walk-in customer (in that
// order). A missing shop row is NOT_EXIST_SHOP; a failure of the sample
// products is their error. Gives {}.
Result<Json> init_shop_data(DbConn& conn, const Session& session, const InitShopInput& input);

}  // namespace mirel
