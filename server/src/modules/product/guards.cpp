/*
 * Decides whether product rows may be removed, and names the reason when they may not. One check
 * looks at the stock counters of the selected rows and at open rent orders; the other looks for
 * products that stay live and still point at the ones being retired. Callers choose the rows with
 * a RowSelection predicate made by one of the small factories. Each check stops at its first
 * obstacle, so the order of the tests decides which error the caller sees.
 */
#include "modules/product/guards.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "modules/events/sell_order.hpp"
#include "modules/product/product_table.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {
namespace {

// A single selected row with a positive counter is enough; rows that are not selected are passed
// over whatever their counters hold. No selected row gives false.
bool any_selected_above_zero(const std::vector<Json>& rows, const RowSelection& selected, std::string_view counter) {
  for (const Json& row : rows) {
    if (!selected(row)) continue;
    if (number_field(row, counter) > 0) return true;
  }
  return false;
}

// The products in the way, without the rows that are retired together.
std::vector<Json> outside_rows(std::vector<Json> rows, const std::unordered_set<std::string>& retiring) {
  // With p1 and p2 retiring, the found rows p2 and p9 leave only p9 in the way. The rows must
  // carry `productId` for this to work.
  std::erase_if(rows, [&](const Json& row) { return retiring.contains(text_member(row, "productId")); });
  return rows;
}

Result<std::vector<Json>> products_linking(DbConn& conn, std::string_view shop_id, std::string_view field,
                                           const std::vector<std::string>& ids) {
  // Reads just two columns: `productId` lets outside_rows drop the rows being retired, and
  // `productName` goes into the error text. Inactive products and those of other shops do not
  // count as links.
  return select_products_with_columns(conn,
                                      {StoreFilter::Eq("shopId", std::string(shop_id)), StoreFilter::Eq("active", true),
                                       StoreFilter::In(field, std::vector<Json>(ids.begin(), ids.end()))},
                                      std::vector<FieldName>{"productId", "productName"}, {});
}

}  // namespace

RowSelection select_by_classify(std::string classify_id) {
  // The id is moved into the lambda, so the predicate owns it and can outlive the caller's string.
  return [id = std::move(classify_id)](const Json& row) { return text_member(row, "classifyId") == id; };
}

RowSelection select_by_unit_id(double unit_id) {
  return [unit_id](const Json& row) { return number_field(row, "unitId") == unit_id; };
}

RowSelection select_whole_group() {
  return [](const Json&) { return true; };
}

std::vector<std::string> rent_product_ids(const std::vector<Json>& rows) {
  std::vector<std::string> ids;
  for (const Json& row : rows)
    if (truthy_field(row, "isForRent")) ids.push_back(text_member(row, "productId"));
  return ids;
}

// A line is open while its rent order is confirmed or being delivered; lines in other states do
// not hold a product back.
Result<bool> has_open_rent_lines(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& product_ids) {
  auto count =
      count_rows_where(conn, "SellLines",
                       {StoreFilter::Eq("shopId", std::string(shop_id)),
                        StoreFilter::In("productId", std::vector<Json>(product_ids.begin(), product_ids.end())),
                        StoreFilter::Eq("kindOfOrder", kOrderKindRent),
                        StoreFilter::In("orderStatus", {kOrderDelivering, kOrderConfirmed})});
  if (!count) return fail(count.error());
  return *count > 0;
}

Status check_removal_guards(DbConn& conn, std::string_view shop_id, const std::vector<Json>& group_rows,
                            const RowSelection& selected) {
  // The counters come first because they are read from rows already in memory; the database is
  // asked about rent lines only after all three pass.
  if (any_selected_above_zero(group_rows, selected, "noDelivering")) return fail_code("DELETE_WHEN_DELIVERING");
  if (any_selected_above_zero(group_rows, selected, "noReservation")) return fail_code("DELETE_WHEN_PREORDER");
  if (any_selected_above_zero(group_rows, selected, "noArriving")) return fail_code("DELETE_WHEN_ARRIVING");
  // The rent check takes its ids from the whole group, not only from the selected rows.
  const std::vector<std::string> rent_ids = rent_product_ids(group_rows);
  // Without a rentable product there is nothing to look up, so the query is skipped.
  if (rent_ids.empty()) return {};
  auto renting = has_open_rent_lines(conn, shop_id, rent_ids);
  if (!renting) return fail(renting.error());
  if (*renting) return fail_code("DELETE_WHEN_RENTING");
  return {};
}

// Names are joined by a comma without a space: two rows named A and B give [A,B], and no rows give
// [].
std::string bracketed_product_names(const std::vector<Json>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ",";
    out += text_member(rows[i], "productName");
  }
  return out + "]";
}

// Tests three kinds of link in turn: use as an ingredient, `recallId`, then `containId`. The first
// kind with a product in the way ends the check, so a product blocked in two ways is reported for
// the earlier one. `display_name` serves only the message.
Status check_links_before_removal(DbConn& conn, std::string_view shop_id, const std::vector<std::string>& ids,
                                  std::string_view display_name) {
  if (ids.empty()) return {};
  // Rows retired in the same request may point at each other (a combo and
  // its part in one group): only products that stay live can be in the way.
  const std::unordered_set<std::string> retiring(ids.begin(), ids.end());

  auto users = select_products_using_ingredients(conn, shop_id, ids);
  if (!users) return fail(users.error());
  // Links found are no obstacle by themselves; the removal is refused only if some remain once the
  // retiring rows are taken out.
  if (auto in_way = outside_rows(std::move(*users), retiring); !in_way.empty())
    return fail_message("REMOVE_INGREDIENT_OF_OTHER",
                        fmt::format("Không thể xóa sản phẩm [{}] vì đang là thành phần của {}", display_name,
                                    bracketed_product_names(in_way)));

  auto recalls = products_linking(conn, shop_id, "recallId", ids);
  if (!recalls) return fail(recalls.error());
  if (auto in_way = outside_rows(std::move(*recalls), retiring); !in_way.empty())
    return fail_message("REMOVE_RECALL_OF_OTHER",
                        fmt::format("Không thể xóa sản phẩm [{}] vì đang là sản phẩm thu hồi của {}", display_name,
                                    bracketed_product_names(in_way)));

  auto contains = products_linking(conn, shop_id, "containId", ids);
  if (!contains) return fail(contains.error());
  if (auto in_way = outside_rows(std::move(*contains), retiring); !in_way.empty())
    return fail_message("REMOVE_CONTAIN_OF_OTHER",
                        fmt::format("Không thể xóa sản phẩm [{}] vì đang là hàng được chứa của {}", display_name,
                                    bracketed_product_names(in_way)));
  return {};
}

}  // namespace mirel
