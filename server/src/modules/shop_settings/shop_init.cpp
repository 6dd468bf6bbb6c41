/*
 * Takes a setup request from its raw body to the shop's stored defaults. read_init_shop_data turns
 * the body into an InitShopInput without touching the database, and init_shop_data then works from
 * that input and the session's shop. Two flags in the key-value store steer a repeated call: the
 * sample flag ends it early, and the initialised flag makes holds_data report the shop as not new.
 * Both flags are set only after the writes they stand for have succeeded.
 */
#include "modules/shop_settings/shop_init.hpp"

#include <cstdint>
#include <utility>

#include "modules/shop_settings/init_data.hpp"
#include "modules/shop_settings/sample_data.hpp"
#include "shop/shop_record.hpp"
#include "store/kv.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

constexpr std::size_t kMaxCurrencyChars = 250;
constexpr std::string_view kDefaultImageHost = "127.0.0.1:5328";

// A missing member arrives as a null pointer and fails here, while an empty list passes;
// init_shop_data then falls back to the stored types.
bool is_text_list(const Json* value) {
  if (value == nullptr || !value->is_array()) return false;
  for (const Json& item : *value)
    if (!item.is_string()) return false;
  return true;
}

// Why a shop is not new, tested in order; none when it is.
Result<bool> holds_data(DbConn& conn, const std::string& shop_id, const Json& shop_row, const std::string& init_key) {
  auto initialised = kv_get(conn, init_key);
  if (!initialised) return fail(initialised.error());
  if (*initialised) return true;
  if (nonempty_array_member(shop_row, "businessTypeIds") != nullptr) return true;
  struct Limit {
    std::string_view table;
    std::int64_t allowed;
  };
  // A table counts as data only above its allowance, so one contact still leaves the shop new and
  // two do not.
  for (const Limit& limit : {Limit{"Products", 0}, Limit{"SellOrders", 0}, Limit{"Contacts", 1}}) {
    auto count = count_rows_where(conn, limit.table, {StoreFilter::Eq("shopId", shop_id)});
    if (!count) return fail(count.error());
    if (*count > limit.allowed) return true;
  }
  return false;
}

}  // namespace

std::string sample_image_host(std::optional<std::string_view> host_header) {
  if (!host_header || host_header->empty()) return std::string(kDefaultImageHost);
  // One byte outside the range drops the whole header: a space (0x20) or a UTF-8 byte from 0x80 up
  // gives the default host.
  for (unsigned char c : *host_header)
    if (c != '\t' && (c < 0x21 || c > 0x7E)) return std::string(kDefaultImageHost);
  return std::string(*host_header);
}

Result<InitShopInput> read_init_shop_data(const Json& body, std::string host, std::filesystem::path images_dir) {
  if (!body.is_object()) return fail_validate();
  const Json* name = member_of(body, "shopName");
  const Json* currency = member_of(body, "currency");
  const Json* types = member_of(body, "businessTypeIds");
  const Json* sample = member_of(body, "useSampleData");
  if (name == nullptr || !name->is_string() || !is_text_up_to(currency, kMaxCurrencyChars) || !is_text_list(types) ||
      sample == nullptr || !is_bool_like(*sample))
    return fail_validate();
  return InitShopInput{.shop_name = *name,
                       .currency = *currency,
                       .business_type_ids = *types,
                       .use_sample_data = *sample == true || *sample == "true",
                       .host = std::move(host),
                       .images_dir = std::move(images_dir)};
}

Result<Json> init_shop_data(DbConn& conn, const Session& session, const InitShopInput& input) {
  auto shop = get_shop_or_not_exist(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const std::string init_key = "shopInitialized:" + session.shopId;
  const std::string sample_key = "sampleDataCreated:" + session.shopId;
  if (input.use_sample_data) {
    // Tested before holds_data, because a finished sample run also sets the initialised flag: in
    // the other order a repeated request would be refused instead of answered with {}.
    auto made = kv_get(conn, sample_key);
    if (!made) return fail(made.error());
    if (*made) return Json::object();
    auto not_new = holds_data(conn, session.shopId, *shop, init_key);
    if (!not_new) return fail(not_new.error());
    if (*not_new) return fail_invalid_data("Chỉ dùng dữ liệu mẫu khi khởi tạo cửa hàng mới.");
  }
  const Json business_type_ids =
      input.business_type_ids.empty() ? clone_field_value(*shop, "businessTypeIds") : input.business_type_ids;
  if (auto written = write_business_type_defaults(conn, *shop, business_type_ids, input.currency, input.shop_name);
      !written)
    return fail(written.error());
  if (input.use_sample_data) {
    if (auto made = create_sample_products(conn, session, business_type_ids, input.images_dir, input.host); !made)
      return fail(made.error());
    // Set after the products exist, so a failed creation returns its error with neither flag set
    // by this call.
    if (auto flagged = kv_set(conn, sample_key, "1"); !flagged) return fail(flagged.error());
  }
  // Set without sample data too, so a later request for samples is refused.
  if (auto flagged = kv_set(conn, init_key, "1"); !flagged) return fail(flagged.error());
  return Json::object();
}

}  // namespace mirel
