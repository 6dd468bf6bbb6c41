/*
 * Moves money between a shop's money sources and keeps the cashier shift's record in step with the
 * balances. A transfer is checked against the stored balances, then turned into two opposite
 * signed changes and passed to the shared writer. That writer adds the changes to the balances
 * first and records the shift lines second, so both steps must sit in one transaction of the
 * caller. The balances a transfer answers with are worked out on a local copy, not read back.
 */
#include "modules/shop_settings/money_sources.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "http/field_rules.hpp"
#include "text/json_fields.hpp"
#include "shop/open_shift.hpp"
#include "modules/money/money_sources.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
#include "text/number_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr const char* kBadChange = "Nguồn tiền hoặc số tiền không hợp lệ.";

// The amount of a change: null 0, booleans 1/0, numbers as they are, texts
// read as decimal numbers; none for anything else.
std::optional<double> change_amount(const Json& amount) {
  if (amount.is_null()) return 0.0;
  if (amount.is_boolean()) return amount.get<bool>() ? 1.0 : 0.0;
  if (amount.is_number()) return amount.get<double>();
  if (amount.is_string()) return parse_decimal_number(trim_unicode_whitespace(amount.get_ref<const std::string&>()));
  return std::nullopt;
}

}  // namespace

std::optional<double> read_source_balance(const Json* value) {
  if (!value) return std::nullopt;
  return read_json_f64(*value);
}


Status apply_source_money_changes(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                  const std::vector<SourceMoneyChange>& changes, std::string_view action) {
  // Changes to one source are folded together before the write: -50 and +20 on the same source
  // become a single sum of -30.
  std::vector<SourceSum> sums;
  for (const auto& [source, amount] : changes) {
    auto value = change_amount(amount);
    // An infinite or NaN amount is refused here because adding it would ruin the stored balance
    // for good.
    if (!value || !is_value_truthy(source) || !std::isfinite(*value)) return fail_message("INVALID_DATA", kBadChange);
    add_source_sum(sums, json_text_null_as_empty(source), *value);
  }
  if (sums.empty()) return {};

  // The result has two layers: an error means the write failed, while a false value means there is
  // no such shop.
  auto shop_found = add_to_source_balances(conn, shop_id, sums);
  if (!shop_found) return fail(shop_found.error());
  if (!*shop_found) return fail_code("NOT_EXIST_SHOP");

  std::vector<ShiftLineDraft> lines;
  // The lines take the changes as given, not the sums, so -50 and +20 on one source stay two
  // separate lines.
  for (const auto& [source, amount] : changes) lines.push_back(ShiftLineDraft{source, amount});
  return record_shift_lines(conn, shop_id, employee_id, action, lines);
}

namespace {

constexpr FieldRule kTransferRules[] = {{"fromSourceId", FieldKind::Text, true, false},
                                        {"toSourceId", FieldKind::Text, true, false}};

// The amount of a transfer: number-like and above 0.
Result<double> read_transfer_amount(const Json& body) {
  const Json* amount = member_of(body, "amount");
  if (!amount || !is_number_like(*amount)) return fail_code("validate");
  const double value = read_json_f64(*amount);
  // Written as a negated comparison so that NaN is refused too; a test for value <= 0 would let it
  // through.
  if (!(value > 0)) return fail_code("validate");
  return value;
}

}  // namespace

Result<Json> transfer_money(DbConn& conn, const Session& session, const Json& body) {
  // Must come before the at() reads below, which throw on a missing key or a value that is not
  // text.
  if (auto ok = check_fields(body, kTransferRules); !ok) return fail(ok.error());
  auto amount = read_transfer_amount(body);
  if (!amount) return fail(amount.error());
  const std::string from = body.at("fromSourceId").get<std::string>();
  const std::string to = body.at("toSourceId").get<std::string>();

  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"mapSourceMoney"});
  if (!shop) return fail(shop.error());
  Json balances = object_field_or_empty(*shop, "mapSourceMoney");
  if (from == to) return fail_message("INVALID_DATA", "Nguồn tiền chuyển đi và nguồn tiền nhận phải khác nhau");
  const Json* from_entry = member_of(balances, from);
  const Json* to_entry = member_of(balances, to);
  // Both sources must already exist, because the shared writer would add an unknown one as a new
  // source instead of refusing it.
  if (!from_entry || !to_entry)
    return fail_message("INVALID_DATA", "Một trong hai nguồn tiền không tồn tại trong shop");
  const double from_balance = *read_source_balance(from_entry);
  const double to_balance = *read_source_balance(to_entry);
  // The whole balance may be moved: with 100 in the source, 100 passes and leaves 0, while 101 is
  // refused.
  if (*amount > from_balance)
    return fail_message("INVALID_DATA", fmt::format("Số dư nguồn tiền chuyển đi ({}đ) không đủ để chuyển {}đ",
                                                    money_text_balance(from_balance), money_text_balance(*amount)));
  // Only the reply uses these values; the stored row is changed by the signed amounts below. With
  // balances 500 and 200 and an amount of 150, the reply shows 350 and 350 and the changes are
  // -150 and +150.
  balances[from] = make_json_number(from_balance - *amount);
  balances[to] = make_json_number(to_balance + *amount);
  std::vector<SourceMoneyChange> changes = {{Json(from), make_json_number(-*amount)},
                                            {Json(to), make_json_number(*amount)}};
  // The session's ownerId is passed as the employee, so the lines go to that person's open shift.
  if (auto st = apply_source_money_changes(conn, session.shopId, session.ownerId, changes, kTransferMoneyAction); !st)
    return fail(st.error());
  return Json{{"mapSourceMoney", std::move(balances)}};
}

Result<Json> get_map_source_money(DbConn& conn, const Session& session) {
  auto shop = get_shop_or_not_exist(conn, session.shopId, std::vector<FieldName>{"mapSourceMoney"});
  if (!shop) return fail(shop.error());
  // The column is passed on without converting its balances, unlike in a transfer, where both are
  // read as numbers first.
  return Json{{"mapSourceMoney", field_or_null(*shop, "mapSourceMoney")}};
}

}  // namespace mirel
