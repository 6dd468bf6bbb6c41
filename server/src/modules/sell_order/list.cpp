/*
 * Answers the two sell-order list requests. Each reads its parameters, chooses how a text search
 * is run, builds the store conditions and then shares one page reader that fetches the rows and
 * adds their customers. First-page figures are worked out before the page is read, from the same
 * conditions, because the page reader takes those conditions over. The V34 form keeps its status
 * conditions apart until the summary is done, while the earlier form builds all its conditions in
 * one go.
 */
#include "modules/sell_order/list.hpp"

#include <algorithm>
#include <array>

#include "modules/orders/list_conditions.hpp"
#include "modules/orders/list_contacts.hpp"
#include "modules/orders/list_params.hpp"
#include "modules/orders/list_summary.hpp"
#include "store/records.hpp"

namespace mirel {

namespace {

// The size is written out, so a 56th column does not compile until the number is raised too.
// contactId is read for the customer lookup only and is erased from each row before the page is
// returned.
constexpr std::array<FieldName, 55> kListColumns = {"orderId",        "orderCode",
                                                    "orderType",      "statusOfOrder",
                                                    "time",           "addressToShip",
                                                    "enableDelivery", "enableWholeSalePrice",
                                                    "priceListId",    "productAmount",
                                                    "netAmount",      "moneyPay",
                                                    "trackingTime",   "deliveringTime",
                                                    "receivedTime",   "cancelTime",
                                                    "noteImages",     "note",
                                                    "noProduct",      "noQuantity",
                                                    "shippingStatus", "shippingData",
                                                    "moneyDiscount",  "moneyPromotion",
                                                    "transportFee",   "moneyFromCustomer",
                                                    "promotionId",    "reminderId",
                                                    "birthdayId",     "discountType",
                                                    "discountValue",  "otherFee",
                                                    "deskId",         "kindOfOrder",
                                                    "returnLevel",    "source",
                                                    "employeeId",     "moneyRedeem",
                                                    "rewardPoint",    "redeemId",
                                                    "redeemInfo",     "mapMarketingCamp",
                                                    "moneyBirthday",  "moneyReminder",
                                                    "metaInfo",       "appointmentTime",
                                                    "subStatus",      "changeStatusTime",
                                                    "extraInfo",      "optionOrderCode",
                                                    "typeOfMoneyIds", "labelIds",
                                                    "einvoiceStatus", "moneyVat",
                                                    "contactId"};

// The order's own contactId is erased from the row, so this form hands the id out inside the
// customer object instead. The earlier form does not give it at all.
constexpr std::array<FieldName, 3> kV34ContactColumns = {"phone", "fullName", "contactId"};
constexpr std::array<FieldName, 2> kContactColumns = {"phone", "fullName"};

// The page: 20 rows under the conditions in the order, with their customers
// unless the request names one, without `contactId`. Its keys first
// (select_page): the order's last term, the row id, sorts each run of one
// time apart from the index, and a statement of the whole rows sorted every
// row before the offset with its 55 columns (page 100 read 2,000 rows for
// 20), where the keys' sort takes them from the index alone.
Result<std::vector<Json>> read_page(DbConn& conn, std::vector<StoreFilter> conditions, std::vector<StoreOrder> order,
                                    const SellOrderListParams& params, std::span<const FieldName> contact_columns) {
  const std::span<const FieldName> columns = sell_order_list_columns();
  // The conditions and the order are moved into the query, so a caller that still needs them must
  // use them before it calls read_page. With 20 rows a page, offset 40 gives the 41st to the 60th
  // matching row.
  auto rows = select_page(conn, "SellOrders",
                          StoreQuery{.limit = kSellOrderListPageSize,
                                     .offset = params.offset,
                                     .filters = std::move(conditions),
                                     .order = std::move(order),
                                     .columns = std::vector<FieldName>(columns.begin(), columns.end())});
  if (!rows) return fail(rows.error());
  // When the request names a contact, every row belongs to that one customer, so the lookup is
  // skipped.
  if (params.contact_id.empty()) {
    if (auto ok = attach_contacts_to_rows(conn, *rows, contact_columns); !ok) return fail(ok.error());
  }
  // Has to follow the customer lookup, which needs the id. It also runs when the lookup was
  // skipped, so the rows never carry the key.
  for (Json& row : *rows) row.erase("contactId");
  return rows;
}

}  // namespace

std::span<const FieldName> sell_order_list_columns() { return kListColumns; }

Result<Json> list_sell_orders_v34(DbConn& conn, const Session& session, const Json& query) {
  const SellOrderListParams params = read_sell_order_list_v34_params(query);
  // The path is chosen through the database and can fail, so it is asked for only when there is a
  // text. Without one, ByRowId merely fills the value.
  auto text_path = params.has_text ? choose_order_text_path(conn, params.search) : OrderTextPath::ByRowId;
  if (!text_path) return fail(text_path.error());
  // The page's index (by time) and the summary's both hold the text.
  std::vector<StoreFilter> conditions =
      sell_order_list_v34_conditions(session.shopId, params, text_path_on_text_index(*text_path));
  // All four keys start as null, so a later page still answers with the same shape and only the
  // parts worked out below are replaced.
  Json answer = {{"orders", nullptr}, {"meta", nullptr}, {"countData", nullptr}, {"statisticInfo", nullptr}};
  const std::optional<std::int64_t> kind = params.single_kind();
  if (params.first_page() && (kind == 1 || kind == 2)) {
    // Counted while the conditions hold no status yet. If the status conditions were added first,
    // the counters of the other tabs would miss their orders. The last argument selects the repair
    // counters for kind 2.
    auto summary = summarize_sell_order_statuses(conn, conditions, params, kind == 2);
    if (!summary) return fail(summary.error());
    answer["meta"] = std::move(summary->meta);
    answer["countData"] = std::move(summary->count_data);
    answer["statisticInfo"] = std::move(summary->statistic_info);
  } else if (params.first_page()) {
    // Another kind, or a request without one single kind, gets an empty object here instead of
    // null.
    answer["countData"] = Json::object();
  }
  // From here on the conditions describe the chosen tab only and serve the page, no longer the
  // summary.
  append_sell_order_status_conditions(params, conditions);
  auto rows = read_page(conn, std::move(conditions), sell_order_list_v34_order(params), params, kV34ContactColumns);
  if (!rows) return fail(rows.error());
  answer["orders"] = Json(std::move(*rows));
  return answer;
}

Result<Json> list_sell_orders(DbConn& conn, const Session& session, const Json& query) {
  const SellOrderListParams params = read_sell_order_list_params(query);
  auto text_path = params.has_text ? choose_order_text_path(conn, params.search) : OrderTextPath::ByRowId;
  if (!text_path) return fail(text_path.error());
  // Unlike the V34 form, the status conditions are already included, so the total below counts the
  // chosen status only.
  SellOrderListConditions conditions = sell_order_list_conditions(session.shopId, params, *text_path);
  Json meta;
  // Counting reads the filters before they are moved into the page query. On later pages and for
  // text searches no count is run and meta stays null.
  if (params.first_page() && !params.has_text) {
    auto total = count_rows_where(conn, "SellOrders", conditions.filters);
    if (!total) return fail(total.error());
    meta = {{"total", *total}};
  }
  const FieldName time = conditions.by_status ? FieldName("changeStatusTime") : FieldName("time");
  // Orders can share one time value. The row id as the last term gives them a fixed order, without
  // which a row could show up on two pages or on none.
  auto rows =
      read_page(conn, std::move(conditions.filters), {{time, true}, row_id_tie_order(true)}, params, kContactColumns);
  if (!rows) return fail(rows.error());
  return Json{{"orders", Json(std::move(*rows))}, {"meta", std::move(meta)}};
}

}  // namespace mirel
