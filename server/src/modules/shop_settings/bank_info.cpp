/*
 * Keeps a shop's bank account as the bankInfo value of its shop row. An update checks the body
 * against the rule table and stores the picked fields; a delete first reads the stored account and
 * refuses while it is linked, then stores an empty object. Both answer with an empty object on
 * success.
 */
#include "modules/shop_settings/bank_info.hpp"

#include <cstddef>
#include <string>

#include "http/field_rules.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Applies to the rules that name it; logo, qrCode, vaNumber and merchantName set no limit of their
// own.
constexpr std::size_t kBankTextMaxChars = 250;

// The keys an account keeps, in stored order; any other key of a body is dropped.
constexpr FieldRule kBankInfoRules[] = {
    {.name = "code", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {.name = "shortName", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {"logo", FieldKind::Text, true, false},
    {.name = "bin", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {.name = "name", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {.name = "accountName", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {.name = "accountNumber", .kind = FieldKind::Text, .required = true, .max_chars = kBankTextMaxChars},
    {"qrCode", FieldKind::Text, false, true},
    {"vaNumber", FieldKind::Text, false, true},
    {"merchantName", FieldKind::Text, false, true},
};

}  // namespace

// The link is read from vaNumber alone: a missing or empty one means not linked, which also holds
// for the empty object a delete leaves behind.
bool is_bank_account_linked(const Json& bank_info) { return truthy_field(bank_info, "vaNumber"); }

Result<Json> delete_bank_info(DbConn& conn, const Session& session) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"bankInfo"});
  if (!shop) return fail(shop.error());
  // Tested before the write, so a refused delete leaves the stored account as it was.
  if (is_bank_account_linked(field_or_null(*shop, "bankInfo")))
    return fail_message("BANK_LINKED", "Vui lòng hủy liên kết ngân hàng trước khi xóa");
  if (auto st = update_shop_row(conn, session.shopId, Json{{"bankInfo", Json::object()}}); !st) return fail(st.error());
  return Json::object();
}

Result<Json> update_bank_info(DbConn& conn, const Session& session, const Json& body) {
  auto info = pick_checked_fields(body, kBankInfoRules);
  // A body that breaks a rule returns here, before anything is written. The new value is built
  // from the body alone, so optional keys it leaves out are not filled in from the stored account.
  if (!info) return fail(info.error());
  if (auto st = update_shop_row(conn, session.shopId, Json{{"bankInfo", std::move(*info)}}); !st)
    return fail(st.error());
  return Json::object();
}

}  // namespace mirel
