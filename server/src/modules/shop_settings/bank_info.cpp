#include "modules/shop_settings/bank_info.hpp"

#include <cstddef>
#include <string>

#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::size_t kBankTextMaxChars = 250;

bool is_valid_bank_info(const Json& info) {
  for (const char* key : {"code", "shortName", "bin", "name", "accountName", "accountNumber"})
    if (!is_text_up_to(member_of(info, key), kBankTextMaxChars)) return false;
  const Json* logo = member_of(info, "logo");
  if (!logo || !logo->is_string()) return false;
  for (const char* key : {"qrCode", "vaNumber", "merchantName"}) {
    const Json* value = member_of(info, key);
    if (value && !value->is_null() && !value->is_string()) return false;
  }
  return true;
}

}  // namespace

bool is_bank_account_linked(const Json& bank_info) { return truthy_field(bank_info, "vaNumber"); }

Result<Json> delete_bank_info(DbConn& conn, const Session& session) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"bankInfo"});
  if (!shop) return fail(shop.error());
  if (is_bank_account_linked(field_or_null(*shop, "bankInfo")))
    return fail_message("BANK_LINKED", "Vui lòng hủy liên kết ngân hàng trước khi xóa");
  if (auto st = update_shop_row(conn, session.shopId, Json{{"bankInfo", Json::object()}}); !st) return fail(st.error());
  return Json::object();
}

Result<Json> update_bank_info(DbConn& conn, const Session& session, const Json& body) {
  Json info = pick_json_fields(body, std::vector<std::string>(BANK_INFO_FIELDS.begin(), BANK_INFO_FIELDS.end()));
  if (!is_valid_bank_info(info)) return fail_code("validate");
  if (auto st = update_shop_row(conn, session.shopId, Json{{"bankInfo", std::move(info)}}); !st)
    return fail(st.error());
  return Json::object();
}

}  // namespace mirel
