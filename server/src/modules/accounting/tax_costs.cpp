/*
 * Keeps the cost entries of a shop's tax periods: it creates, changes, deletes, lists and totals
 * them. For the writes, the request is first read into a query and a body; the query gives the
 * period, the body gives the fields, and the session gives the shop. Update and delete look the
 * row up by shop, period and id before they touch it. Failures come back as results, and the first
 * one ends the call.
 */
#include "modules/accounting/tax_costs.hpp"

#include <cmath>
#include <fmt/format.h>

#include "modules/accounting/cost_summary.hpp"
#include "modules/accounting/tax_period.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

constexpr std::string_view kCostTable = "TaxCosts";

// A JSON number, or a text that parse_decimal_number reads whole.
std::optional<double> cost_number(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return parse_decimal_number(value.get_ref<const std::string&>());
  return std::nullopt;
}

// The fraction is cut before the range test: 6.9 counts as 6 and passes, 0.9 counts as 0 and
// fails. Infinity is refused first.
bool is_cost_type(const Json& value) {
  auto number = cost_number(value);
  if (!number || !std::isfinite(*number)) return false;
  const double whole = std::trunc(*number);
  return whole >= 1 && whole <= 6;
}

// A value that is neither a number nor a readable text fails here, before the bound is tested.
bool is_cost_amount(const Json& value) {
  auto number = cost_number(value);
  return number && is_within_amount_bound(*number);
}

// "validate" unless each of the fields the body has (all of them when
// `required`) is a cost type or amount.
Status check_cost_fields(const Json& body, bool required) {
  const Json* type = member_of(body, "type");
  const Json* amount = member_of(body, "amount");
  // A field that is present is checked in either mode, so a null type is refused even in an
  // update; only an absent one is let through when not required.
  if ((type || required) && !(type && is_cost_type(*type))) return fail_validate();
  if ((amount || required) && !(amount && is_cost_amount(*amount))) return fail_validate();
  return {};
}

// The result has two layers: an error when the read fails, and an empty optional when no row
// matches all three values. A cost of another shop or period therefore looks the same as one that
// does not exist.
Result<std::optional<Json>> find_tax_cost(DbConn& conn, const std::string& shop_id, const std::string& tax_time_key,
                                          const std::string& cost_id) {
  return select_first_row(conn, kCostTable,
                          {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("taxTimeKey", tax_time_key),
                           StoreFilter::Eq("costId", cost_id)});
}

}  // namespace

// The error side is a finished HTTP response, not a store error. The query is read first, so a bad
// query is answered without reading the body; a body over the limit gives 413 and any other read
// failure 400.
InputResult<TaxQueryBody> read_tax_query_body(Request& req) {
  auto query = read_query(req);
  if (!query) return InputResult<TaxQueryBody>(std::unexpect, std::move(query.error()));
  auto body = req.body();
  if (!body)
    return InputResult<TaxQueryBody>(
        std::unexpect, plain_text_response(body.error() == BodyReadError::TooLarge ? 413 : 400,
                                           "Failed to buffer the request body"));
  return TaxQueryBody{std::move(*query), parse_json_body_object(*body)};
}

Result<Json> create_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input) {
  if (auto checked = check_cost_fields(input.body, true); !checked) return std::unexpected(checked.error());
  const std::string key = read_tax_time_key(input.query);
  if (key.empty()) return fail_validate();
  Json record = input.body;
  // A costId sent by the client is removed, so it cannot choose the new row's id.
  record.erase("costId");
  // Shop and period are set after the body is copied, so they replace values of the same names in
  // it.
  record["shopId"] = session.shopId;
  record["taxTimeKey"] = key;
  auto row = insert_row(conn, kCostTable, record);
  if (!row) return std::unexpected(row.error());
  return Json{{"cost", std::move(*row)}};
}

Result<Json> update_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input) {
  const std::string key = read_tax_time_key(input.query);
  auto found = find_tax_cost(conn, session.shopId, key, read_string_field(input.body, "costId"));
  if (!found) return std::unexpected(found.error());
  if (!*found) return fail_invalid_data(fmt::format("Khoản chi phí không tồn tại trong kỳ kế toán {}", key));
  // The fields are checked after the lookup, so an unknown cost is reported ahead of a bad type or
  // amount.
  if (auto checked = check_cost_fields(input.body, false); !checked) return std::unexpected(checked.error());
  Json changes = input.body;
  // Without these two removals a body could move the cost to another shop or period.
  changes.erase("shopId");
  changes.erase("taxTimeKey");
  // The filter is the id alone, because the lookup above has already tied that id to the session's
  // shop and the period.
  auto updated = update_rows(conn, kCostTable, changes, {StoreFilter::Eq("costId", (**found)["costId"])});
  if (!updated) return std::unexpected(updated.error());
  Json cost = std::move(**found);
  for (auto& [name, value] : input.body.items()) cost[name] = value;
  return Json{{"cost", std::move(cost)}};
}

Result<Json> delete_tax_cost(DbConn& conn, const Session& session, const TaxQueryBody& input) {
  const std::string key = read_tax_time_key(input.query);
  const std::string cost_id = read_string_field(input.body, "costId");
  auto found = find_tax_cost(conn, session.shopId, key, cost_id);
  if (!found) return std::unexpected(found.error());
  if (!*found) return fail_invalid_data(fmt::format("Khoản chi phí cần xóa không tồn tại trong kỳ kế toán {}", key));
  // As in the update, the lookup has to come first: this filter names neither shop nor period.
  auto gone = delete_rows(conn, kCostTable, {StoreFilter::Eq("costId", cost_id)});
  if (!gone) return std::unexpected(gone.error());
  return Json::object();
}

Result<TaxCostListQuery> read_tax_cost_list_query(const QueryParams& query) {
  const std::string* type = query.get("type");
  auto number = type ? parse_decimal_number(*type) : std::nullopt;
  // An absent type and one that cannot be read as a number end in the same refusal.
  if (!number) return fail_validate();
  return TaxCostListQuery{.tax_time_key = read_tax_time_key(query), .type = *number};
}

Result<Json> list_tax_costs(DbConn& conn, const Session& session, const TaxCostListQuery& query) {
  // The integer column holds whole types only: a fractional or infinite type
  // matches nothing (the store would cut it to a whole one).
  const Json type = make_json_number(query.type);
  // A type of 2.5 stops here with a total of 0 and an empty list, in the same shape as a full
  // answer, and costs no query.
  if (!type.is_number_integer())
    return Json{{"statisticInfo", {{"totalAmount", 0}}}, {"listCosts", Json::array()}};
  std::vector<StoreFilter> filters{StoreFilter::Eq("shopId", session.shopId),
                                   StoreFilter::Eq("taxTimeKey", query.tax_time_key), StoreFilter::Eq("type", type)};
  // The filters are copied for this read and moved into the sum below, so the total is taken under
  // the same conditions as the list. Swapping the two calls would leave this one with moved-from
  // filters.
  auto rows = select_rows(conn, kCostTable, StoreQuery{.filters = filters});
  if (!rows) return std::unexpected(rows.error());
  auto total = sum_column(conn, kCostTable, "amount", std::move(filters));
  if (!total) return std::unexpected(total.error());
  return Json{{"statisticInfo", {{"totalAmount", make_json_number(*total)}}}, {"listCosts", std::move(*rows)}};
}

Result<Json> tax_cost_summary(DbConn& conn, const Session& session, const QueryParams& query) {
  auto summary = build_cost_summary(conn, session.shopId, read_tax_time_key(query));
  if (!summary) return std::unexpected(summary.error());
  return Json{{"totalRevenue", make_json_number(summary->total_revenue)}, {"mapCost", std::move(summary->cost_map)}};
}

}  // namespace mirel
