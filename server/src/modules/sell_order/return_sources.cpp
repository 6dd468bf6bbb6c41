#include "modules/sell_order/return_sources.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/store.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/orders/line_products.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/orders/order_codes.hpp"
#include "modules/orders/meta_info.hpp"
#include "modules/sell_order/order_predicates.hpp"
#include "modules/sell_order/recall_return.hpp"
#include "modules/sell_order/retained_change.hpp"
#include "modules/sell_order/return_data.hpp"
#include "modules/sell_order/stock_products.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kExcelOrderMessage =
    "Đơn nhập từ Excel chỉ dùng để lưu lịch sử bán hàng (không trừ kho, không ghi sổ quỹ) nên không thể sửa "
    "hoặc trả hàng. Có thể hủy đơn rồi nhập lại.";
constexpr std::string_view kNotOfOrderMessage = "Có sản phẩm trả không thuộc đơn bán gốc";
// The n-th live return of a sale is numbered after it up to this many.
constexpr std::size_t kNumberedReturns = 10;
// What a return line takes over from the sold line it gives back.
constexpr std::string_view kSoldLineKeys[] = {"classifyId", "ratioToBaseUnit", "priceCost", "ingredientsMap"};

std::string quantity_message(double quantity, double left) {
  return "Số lượng trả (" + number_text_saturating(quantity) + ") vượt quá số còn lại của sản phẩm trên đơn bán gốc (" +
         number_text_saturating(left) + ")";
}

// The return must come after the goods were received (trackingTime "5");
// an order without a readable received time sets no bound, and a return
// time that cannot be read counts as 0.
Status check_return_time(const Json& sold, const Json& body) {
  std::optional<Json> received = received_time_entry(field_or_null(sold, "trackingTime"));
  if (!received) return {};
  std::optional<std::int64_t> received_ms = time_value_to_millis(*received);
  if (!received_ms) return {};
  if (*received_ms >= time_value_to_millis(field_or_null(body, "time")).value_or(0)) {
    return fail_code("TIME_RETURN_INVALID");
  }
  return {};
}

// Each line takes its quantity from what is left of its sold line, so lines
// naming the same sold line cannot together return more than is left.
// Gives what the touched sold lines have left after this return.
Result<double> take_from_sold_lines(std::vector<Json>& lines, std::vector<Json>& returnable) {
  std::vector<std::size_t> touched;
  for (Json& line : lines) {
    const std::string key = read_string_field(line, "parentLineId") + read_string_field(line, "productId");
    LineCursor cursor{returnable};
    if (find_line_by_line_product_key(cursor, key) == nullptr) {
      return fail_message("INVALID_DATA", std::string(kNotOfOrderMessage));
    }
    const std::size_t index = cursor.next - 1;
    Json& sold = returnable[index];
    const double left = number_field(sold, "quantity");
    const double quantity = number_field(line, "quantity");
    const double rest = quantity_left(left, quantity);
    if (rest < 0) return fail_message("INVALID_DATA", quantity_message(quantity, left));
    sold["quantity"] = make_json_number(rest);
    for (std::string_view name : kSoldLineKeys) line[std::string(name)] = clone_field_value(sold, name);
    if (std::find(touched.begin(), touched.end(), index) == touched.end()) touched.push_back(index);
  }
  double remaining = 0;
  for (std::size_t index : touched) remaining += number_field(returnable[index], "quantity");
  return remaining;
}

// The product map of a sold order's return: the lines' products, their
// ingredients and each classify's base-unit product; NOT_EXIST_PRODUCT when
// a line's own product is not among them.
Result<Json> load_returned_products(DbConn& conn, std::string_view shop_id, const std::vector<Json>& lines) {
  auto entries = load_stock_products_for_lines(conn, shop_id, lines);
  if (!entries) return fail(entries.error());
  Json products = Json::object();
  for (auto& [id, row] : *entries) products[id] = std::move(row);
  LineCursor cursor{lines};
  if (any_line_product_not_in_map(cursor, products)) return fail_code("NOT_EXIST_PRODUCT");
  return products;
}

// The number of the return after the order's live ones.
std::size_t next_return_number(const std::vector<Json>& earlier_lines) {
  std::vector<std::string> ids = collect_order_ids(earlier_lines);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids.size() + 1;
}

// The shop's own running return code, when it numbers its orders.
Status set_option_order_code(DbConn& conn, ReturnDraft& draft) {
  if (!uses_order_code_option(draft.shop)) return {};
  auto code = generate_order_code(conn, draft.shop, kOrderKindReturn);
  if (!code) return fail(code.error());
  draft.body["optionOrderCode"] = std::move(*code);
  return {};
}

// The order's amounts spread over the lines (the fee of the return taken off
// each line), and the return's cost and profit.
void price_return(ReturnDraft& draft) {
  set_order_profit(draft.body, allocate_order_amounts_to_lines(draft.lines, draft.lines.size(), draft.body, -1));
}

}  // namespace

std::string return_parent_id(const Json& body) { return read_string_field(body, "parentId"); }

Status prepare_sold_order_return(DbConn& conn, const Session& session, const std::string& parent_id,
                                 ReturnDraft& draft) {
  auto data = load_return_data(conn, parent_id, session.shopId);
  if (!data) return fail(data.error());
  const Json& sold = data->soldOrder;
  if (is_imported_from_excel(sold)) return fail_message("INVALID_DATA", std::string(kExcelOrderMessage));
  if (auto settled = ensure_no_pending_retained_change(sold); !settled) return settled;
  if (auto timed = check_return_time(sold, draft.body); !timed) return timed;
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(sold, "contactId"), true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");

  auto remaining = take_from_sold_lines(draft.lines, data->returnableLines);
  if (!remaining) return fail(remaining.error());
  draft.remaining = *remaining;
  draft.ofRental = integer_field(sold, "kindOfOrder") == kOrderKindRent;
  auto products = load_returned_products(conn, session.shopId, draft.lines);
  if (!products) return fail(products.error());
  draft.products = std::move(*products);

  const std::size_t number = next_return_number(data->earlierReturnLines);
  draft.body["employeeId"] = clone_field_value(sold, "employeeId");
  draft.body["orderCode"] = number <= kNumberedReturns
                                ? "HT" + std::to_string(number) + "-" + read_string_field(sold, "orderCode")
                                : "HT-" + random_order_letters();
  if (auto code = set_option_order_code(conn, draft); !code) return code;
  draft.body["contactId"] = clone_field_value(sold, "contactId");
  draft.contact = clone_object_or_empty(member_of(sold, "Contact"));
  price_return(draft);
  return {};
}

Status prepare_free_return(DbConn& conn, const Session& session, ReturnDraft& draft) {
  auto customer = find_contact_by_id(conn, session.shopId, read_string_field(draft.body, "contactId"), true);
  if (!customer) return fail(customer.error());
  if (!*customer) return fail_code("NOT_EXIST_CUSTOMER");
  draft.contact = std::move(**customer);
  auto products = load_line_products(conn, session.shopId, draft.lines);
  if (!products) return fail(products.error());
  draft.products = std::move(*products);
  if (auto found = check_line_products_exist(conn, draft.lines, draft.products); !found) return found;
  for (Json& line : draft.lines) {
    line["priceCost"] =
        read_product_price_cost(member_of(draft.products, read_string_field(line, "productId"))).value_or(nullptr);
  }
  if (auto attached = attach_product_info_to_lines(draft.lines, draft.products); !attached) return attached;
  draft.body["orderCode"] = "HT-" + random_order_letters();
  if (auto code = set_option_order_code(conn, draft); !code) return code;
  set_line_cost_prices(draft.lines, draft.products);
  price_return(draft);
  draft.remaining = 0;
  return {};
}

}  // namespace mirel
