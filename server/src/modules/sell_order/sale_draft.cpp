/*
 * Builds a new sale step by step on one shared SaleDraft, which each function changes in place.
 * The customer and shop rows come first, then the normalized body, the product map with its
 * checks, the costs and profit, the status and codes, and last the stock moves. The order of calls
 * matters, because a step reads what earlier ones left in the body, lines, shop, contact or
 * products. A failing check returns at once and leaves the draft half changed, so a refused draft
 * has to be dropped.
 */
#include "modules/sell_order/sale_draft.hpp"

#include <cstdint>
#include <utility>

#include "modules/orders/line_products.hpp"
#include "modules/orders/order_letters.hpp"
#include "modules/orders/order_profit.hpp"
#include "modules/orders/reward_points.hpp"
#include "modules/orders/store.hpp"
#include "modules/orders/amount_checks.hpp"
#include "modules/orders/campaign_checks.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/orders/line_costs.hpp"
#include "modules/sell_order/line_ingredients.hpp"
#include "modules/sell_order/order_amounts.hpp"
#include "modules/orders/order_codes.hpp"
#include "modules/sell_order/order_preparation.hpp"
#include "modules/orders/point_redemption.hpp"
#include "modules/sell_order/recall_info.hpp"
#include "modules/sell_order/sale_stock_changes.hpp"
#include "modules/orders/line_totals.hpp"
#include "modules/orders/stock_limits.hpp"
#include "modules/sell_order/update_costs.hpp"
#include "shop/shop_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The server's own extraInfo keys: kept cash and debt offsets are written
// only by their booking steps, never taken from a client.
constexpr std::string_view kServerExtraKeys[] = {"retainedChange", "posDebtOffset"};

// Returned by reference, so the shop row must outlive every use of the result.
const Json& sale_settings(const Json& shop) { return field_or_null(shop, "saleSettings"); }

// A needRecallInfo the client sent is kept only when the shop records
// recalls by hand and the value holds at least one entry.
bool keeps_client_recall_info(const Json& body, const Json& shop) {
  // Without manualRecall the client's value is not even looked at, and derive_sale_costs works out
  // the goods owed back itself.
  if (!truthy_field(sale_settings(shop), "manualRecall")) return false;
  const Json* extra = get_object_field(body, "extraInfo");
  const Json* recall = extra ? member_of(*extra, "needRecallInfo") : nullptr;
  // An empty object counts as nothing sent, so {} leads to the computed recall info, as does a
  // list or a text.
  return recall != nullptr && recall->is_object() && !recall->empty();
}

// Any other type, such as 7, is not refused here: it gets status 0, which does not count as goods
// leaving stock.
std::int64_t status_of_order_type(std::int64_t order_type) {
  switch (order_type) {
    case 1:
      return kOrderCompleted;
    case 2:
      return kOrderDelivering;
    case 3:
      return kOrderConfirmed;
    default:
      return 0;
  }
}

}  // namespace

bool delivery_requested(const Json& body) {
  // Both forms are compared exactly, so a missing flag, the number 1 or the text "True" asks for
  // no delivery.
  const Json& flag = field_or_null(body, "enableDelivery");
  return flag == true || flag == "true";
}

Status load_sale_parties(DbConn& conn, const Session& session, SaleDraft& draft) {
  const std::string contact_id = read_string_field(draft.body, "contactId");
  auto contact = find_contact_by_id(conn, session.shopId, contact_id, true);
  if (!contact) return fail(contact.error());
  // The lookup has two layers: the outer one fails on a store error, the inner one is empty when
  // no such contact exists. Only the second becomes the customer refusal.
  if (!*contact) return fail_code("NOT_EXIST_CUSTOMER");
  draft.contact = std::move(**contact);
  auto shop = find_shop_or_not_auth(conn, session.shopId);
  if (!shop) return fail(shop.error());
  draft.shop = std::move(*shop);
  return {};
}

void set_sale_basics(const Session& session, SaleDraft& draft) {
  Json& body = draft.body;
  // The server keys have to go at this early point: plan_sale_settlement later puts its own
  // retainedChange into the same object, and clearing after that would lose the record.
  Json extra = clone_object_or_empty(member_of(body, "extraInfo"));
  for (std::string_view key : kServerExtraKeys) extra.erase(std::string(key));
  body["extraInfo"] = std::move(extra);
  set_order_kind_and_meta_info(session.shopId, body, draft.line_list());
  const Json* einvoice = get_object_field(body, "einvoiceData");
  if (einvoice != nullptr && truthy_field(*einvoice, "buyerInfo")) body["einvoiceStatus"] = 1;
  // An empty employeeId falls back to the session's owner. createdById below is the session's
  // owner even when the body names another employee.
  draft.employeeId = nonempty_text_member(body, "employeeId").value_or(session.ownerId);
  // A type of 0 is falsy and is replaced too, while a given type such as 3 stays even when
  // delivery is requested.
  if (!truthy_field(body, "orderType")) {
    body["orderType"] = delivery_requested(body) ? 2 : 1;
  }
  body["shopId"] = session.shopId;
  body["employeeId"] = draft.employeeId;
  body["createdById"] = session.ownerId;
}

Status check_sale_offers_and_amounts(DbConn& conn, const Session& session, SaleDraft& draft) {
  auto products = load_line_products(conn, session.shopId, draft.line_list());
  if (!products) return fail(products.error());
  // The map is stored before the checks because the existence check reads it, and the cost and
  // stock steps rely on it afterwards.
  draft.products = std::move(*products);
  if (auto found = check_line_products_exist(conn, draft.line_list(), draft.products); !found) return found;
  if (auto camps = check_order_campaigns(draft.body, draft.shop, draft.contact); !camps) return camps;
  if (auto points = check_point_redemption(draft.body, draft.shop, draft.contact, nullptr); !points) return points;
  return check_order_amounts(draft.body, draft.line_list());
}

Status derive_sale_costs(DbConn& conn, const Session& session, SaleDraft& draft) {
  Json& body = draft.body;
  std::vector<Json>& lines = draft.line_list();
  // A repair gets neither a goods summary nor recall info; its cost is put on the product map and
  // lines before the shared cost steps below run.
  if (integer_field(body, "kindOfOrder") == kOrderKindRepair) {
    set_repair_cost_from_note(session.shopId, lines, draft.products);
  } else {
    build_meta_products(body, lines, draft.products);
    if (!keeps_client_recall_info(body, draft.shop)) {
      if (auto recall = build_need_recall_info(conn, body, lines, draft.products, session.shopId); !recall) {
        return recall;
      }
    }
  }
  const Json* meta = get_object_field(body, "metaInfo");
  // Looked at after both branches, so it sees metaInfo as they left it. orderType was filled by
  // set_sale_basics, so a sale without a type and without delivery counts as 1 and passes.
  if (integer_field(body, "orderType") != 1 && meta != nullptr && truthy_field(*meta, "hasTreatment")) {
    return fail_code("TREATMENT_ONLY_ACCEPT_AT_SHOP");
  }
  // These steps form a chain: the lines get their cost prices, the allocation returns the total
  // cost, and the profit is set from that total. Moving one of them would price the order from
  // unfinished lines.
  set_line_cost_prices(lines, draft.products);
  const double total_cost = allocate_order_amounts_to_lines(lines, lines.size(), body, 1);
  set_order_profit(body, total_cost);
  return attach_product_info_to_lines(lines, draft.products);
}

Result<bool> assign_sale_status_and_codes(DbConn& conn, const Session& session, SaleDraft& draft,
                                          const std::string& order_id) {
  Json& body = draft.body;
  const std::int64_t order_type = integer_field(body, "orderType");
  const std::int64_t status = status_of_order_type(order_type);
  // A counter sale is completed on the spot, so an appointment time sent with it is not kept.
  if (order_type == 1) body.erase("appointmentTime");
  const std::int64_t kind = integer_field(body, "kindOfOrder");
  body["orderId"] = order_id;
  body["orderCode"] = random_order_letters();
  // The counter code goes into its own field beside the random orderCode, and only for shops that
  // use the option. A failure of the counter ends the sale.
  if (uses_order_code_option(draft.shop)) {
    auto code = generate_order_code(conn, draft.shop, kind);
    if (!code) return fail(code.error());
    body["optionOrderCode"] = std::move(*code);
  }
  // A repair replaces the random code set above with a newly drawn one behind the prefix.
  if (kind == kOrderKindRepair) body["orderCode"] = "SC-" + random_order_letters();
  body["statusOfOrder"] = status;
  // Merged rather than assigned, so the summary built earlier stays. For a counter sale the added
  // part is {"5": ownerId}, which records who brought the order to that status.
  body["metaInfo"] = merge_object_fields(member_of(body, "metaInfo"),
                                         Json{{"statusActors", {{std::to_string(status), session.ownerId}}}});
  body["rewardPoint"] = make_json_number(compute_reward_points(body, draft.shop, draft.contact, false, 0));
  const Json* assign = member_of(sale_settings(draft.shop), "assignLineEmployee");
  // Only the boolean true keeps the employees on the lines. A missing setting, the text "true" or
  // the number 1 clears them to null.
  if (assign == nullptr || !assign->is_boolean() || !assign->get<bool>()) {
    for (Json& line : draft.line_list()) line["employeeId"] = nullptr;
  }
  // False for types 3 and 0, where the caller skips the stock step and stockChanges stays an empty
  // object.
  return status == kOrderCompleted || status == kOrderDelivering;
}

std::optional<StockShortage> derive_sale_stock_changes(SaleDraft& draft) {
  const Json base_products = map_base_unit_products_of(draft.products);
  // The moves are stored before the limits are checked, so the draft holds them even when a
  // shortage is returned. An empty result means the limits are met.
  draft.stockChanges = build_sale_stock_changes(draft.lines, base_products);
  return check_stock_limits(base_products, draft.stockChanges, json_list_items(draft.lines));
}

}  // namespace mirel
