/*
 * Answers one page of returns, with an optional total, from query texts that are read leniently: a
 * value that cannot be read drops its filter or falls back to a default instead of failing. One
 * filter list is built and serves both the count and the page query, so the total speaks of the
 * same set of rows that the pages run through. Contacts are added to the rows last, unless the
 * list is already narrowed to one contact.
 */
#include "modules/sell_order/return_list.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "text/json_fields.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/list_contacts.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::array<FieldName, 3> kContactColumns = {"contactId", "phone", "fullName"};

std::optional<std::string> param_text(const Json& params, std::string_view key) {
  return read_opt_string_field(params, key);
}

std::int64_t page_offset(const Json& params) {
  const std::optional<std::string> page = param_text(params, "page");
  const std::optional<std::int64_t> number = page ? parse_signed_integer_text(*page) : std::nullopt;
  // Page 3 skips 40 rows at a page size of 20; a text that is not a number counts as page 1.
  return saturating_page_number_offset(number.value_or(1), kReturnListPageSize);
}

std::optional<std::string> param_time(const Json& params, std::string_view key) {
  const std::optional<std::string> text = param_text(params, key);
  return text ? normalize_time_value(Json(*text)) : std::nullopt;
}

std::vector<StoreFilter> list_filters(const Session& session, const Json& params, const std::string& contact_id) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", session.shopId),
                                      StoreFilter::Eq("kindOfOrder", kOrderKindReturn)};
  const std::optional<std::string> start = param_time(params, "startTime");
  const std::optional<std::string> end = param_time(params, "endTime");
  if (start && end) {
    filters.push_back(StoreFilter::Ge("time", *start));
    filters.push_back(StoreFilter::Le("time", *end));
  }
  if (!contact_id.empty()) filters.push_back(StoreFilter::Eq("contactId", contact_id));
  const std::string search = param_text(params, "textSearch").value_or("");
  // The trimmed text is measured in code points rather than bytes, so "Đô" counts as 2 and is
  // searched, while " a " counts as 1 and adds no filter.
  if (utf8_to_u32(trim_unicode_whitespace(search)).size() >= 2)
    filters.push_back(StoreFilter::Like("textSearch", search));
  return filters;
}

}  // namespace

Result<Json> list_return_orders(DbConn& conn, const Session& session, const Json& params) {
  // A missing parameter is an empty optional, which compares unequal to "no", so the count is made
  // by default.
  const bool want_count = param_text(params, "requireCount") != "no";
  const std::string contact_id = param_text(params, "contactId").value_or("");
  std::vector<StoreFilter> filters = list_filters(session, params, contact_id);
  Json count_total;
  if (want_count) {
    // The count must come before the page query, which takes the filters by move.
    auto counted = count_rows_where(conn, "SellOrders", filters);
    if (!counted) return fail(counted.error());
    count_total = *counted;
  }
  auto rows = select_rows(conn, "SellOrders",
                          StoreQuery{.limit = kReturnListPageSize,
                                     .offset = page_offset(params),
                                     .filters = std::move(filters),
                                     .order = {StoreOrder{.field = "time", .desc = true}}});
  if (!rows) return fail(rows.error());
  if (contact_id.empty()) {
    if (auto attached = attach_contacts_to_rows(conn, *rows, kContactColumns); !attached) return fail(attached.error());
  }
  return Json{{"orders", Json(std::move(*rows))}, {"countTotal", std::move(count_total)}};
}

}  // namespace mirel
