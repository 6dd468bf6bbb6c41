#include "modules/shop_settings/money_sources.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "text/json_fields.hpp"
#include "modules/money/money_sources.hpp"
#include "modules/shop_settings/routes.hpp"
#include "shop/shop_record.hpp"
#include "store/records.hpp"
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

std::string source_key_text(const Json& source) {
  return source.is_string() ? source.get<std::string>() : dump_json(source);
}

}  // namespace

std::optional<double> read_source_balance(const Json* value) {
  if (!value) return std::nullopt;
  return read_json_f64(*value);
}

std::string format_balance_text(double value) {
  double magnitude = std::fabs(value);
  double whole_part = std::trunc(magnitude);
  std::uint64_t whole = whole_part >= 1.8446744073709552e19 ? UINT64_MAX : static_cast<std::uint64_t>(whole_part);
  std::string digits = std::to_string(whole);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  double thousandths = std::round((magnitude - whole_part) * 1000.0);
  if (thousandths != 0) {
    std::string fraction = fmt::format("{:03}", static_cast<std::int64_t>(thousandths));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    out += "," + fraction;
  }
  if (value < 0) out = "-" + out;
  return out;
}

Status apply_source_money_changes(DbConn& conn, std::string_view shop_id, std::string_view employee_id,
                                  const std::vector<SourceMoneyChange>& changes, std::string_view action) {
  std::vector<SourceSum> sums;
  for (const auto& [source, amount] : changes) {
    auto value = change_amount(amount);
    if (!value || !is_value_truthy(source) || !std::isfinite(*value)) return fail_message("INVALID_DATA", kBadChange);
    add_source_sum(sums, source_key_text(source), *value);
  }
  if (sums.empty()) return {};

  auto shop_found = add_to_source_balances(conn, shop_id, sums);
  if (!shop_found) return fail(shop_found.error());
  if (!*shop_found) return fail_code("NOT_EXIST_SHOP");

  std::vector<ShiftLineDraft> lines;
  for (const auto& [source, amount] : changes) lines.push_back(ShiftLineDraft{source, amount});
  return record_shift_lines(conn, shop_id, employee_id, action, lines);
}

Result<Json> transfer_money(AppState& state, const Session& session, const Json& body) {
  if (!body.is_object()) return fail_code("validate");
  auto from_it = body.find("fromSourceId");
  auto to_it = body.find("toSourceId");
  auto amount_it = body.find("amount");
  if (from_it == body.end() || !from_it->is_string()) return fail_code("validate");
  if (to_it == body.end() || !to_it->is_string()) return fail_code("validate");
  if (amount_it == body.end() || !is_number_like(*amount_it)) return fail_code("validate");
  double amount =
      amount_it->is_number()
          ? amount_it->get<double>()
          : parse_decimal_number(trim_unicode_whitespace(amount_it->get_ref<const std::string&>())).value_or(0);
  if (!(amount > 0)) return fail_code("validate");
  const std::string from = from_it->get<std::string>();
  const std::string to = to_it->get<std::string>();

  auto db = lock_database(state);
  auto tx = Transaction::begin(*db);
  if (!tx) return fail(tx.error());
  auto shop = get_shop_or_not_exist(*db, session.shopId);
  if (!shop) return fail(shop.error());
  Json balances = object_field_or_empty(*shop, "mapSourceMoney");
  if (from == to) return fail_message("INVALID_DATA", "Nguồn tiền chuyển đi và nguồn tiền nhận phải khác nhau");
  auto from_entry = balances.find(from);
  auto to_entry = balances.find(to);
  if (from_entry == balances.end() || to_entry == balances.end())
    return fail_message("INVALID_DATA", "Một trong hai nguồn tiền không tồn tại trong shop");
  double from_balance = *read_source_balance(&*from_entry);
  double to_balance = *read_source_balance(&*to_entry);
  if (amount > from_balance)
    return fail_message("INVALID_DATA", fmt::format("Số dư nguồn tiền chuyển đi ({}đ) không đủ để chuyển {}đ",
                                                    format_balance_text(from_balance), format_balance_text(amount)));
  balances[from] = make_json_number(from_balance - amount);
  balances[to] = make_json_number(to_balance + amount);
  std::vector<SourceMoneyChange> changes = {{Json(from), make_json_number(-amount)},
                                            {Json(to), make_json_number(amount)}};
  if (auto st = apply_source_money_changes(*db, session.shopId, session.ownerId, changes, "Transfer_Money"); !st)
    return fail(st.error());
  if (auto st = tx->commit(); !st) return fail(st.error());
  Json p = Json::object();
  p["mapSourceMoney"] = std::move(balances);
  return p;
}

Response transfer_money_handler(const AppStatePtr& state, Request& req) {
  return run_with_session_body(state, req, transfer_money);
}

}  // namespace mirel
