/*
 * Serves the read side of the goods-debt book: a query string is checked against a rule table,
 * turned into filters, and answered with DebtGoods rows that have their product or contact
 * attached. Current balances are never added up from history; they are the debtAmount of the rows
 * marked isLatest, which the recomputation in debt_goods.cpp maintains. The two lists that report
 * a total share goods_page_reply, which counts with the same filters as the page. Nothing here
 * writes to the store.
 */
#include "modules/money/debt_goods_queries.hpp"

#include "modules/money/book_kinds.hpp"
#include "http/field_rules.hpp"
#include "modules/money/money_util.hpp"
#include "modules/money/paybook_reads.hpp"
#include "modules/orders/query_json.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using GK = FieldKind;
constexpr double kRecallSides[] = {2, 1};
constexpr std::string_view kGoodsSortFields[] = {"time"};
constexpr std::string_view kGoodsSortDirections[] = {"ASC", "DESC"};

constexpr FieldRule kInfoToRecallRules[] = {
    {"contactId", GK::NonEmptyText, true, false},
    {.name = "type", .kind = GK::NumberOneOf, .required = false, .allowed = kRecallSides},
    {"orderId", GK::NonEmptyText, false, false},
};
constexpr FieldRule kCustomerGoodsRules[] = {
    {"contactId", GK::NonEmptyText, true, false},
    {"page", GK::AnyPageNumber, false, false},
};
// "time" is the only sort field allowed, so list_goods_remain_by_product needs to look at sortType
// alone.
constexpr FieldRule kRemainByProductRules[] = {
    {"requireCount", GK::NonEmptyText, false, false},
    {"page", GK::AnyPageNumber, false, false},
    {.name = "sortBy", .kind = GK::TextOneOf, .required = false, .allowed_texts = kGoodsSortFields},
    {.name = "sortType", .kind = GK::TextOneOf, .required = false, .allowed_texts = kGoodsSortDirections},
    {"type", GK::Number, false, false},
    {"productId", GK::NonEmptyText, true, false},
};
constexpr FieldRule kGoodsRecordRules[] = {
    {"requireCount", GK::NonEmptyText, false, false},
    {"page", GK::AnyPageNumber, false, false},
    {"textSearch", GK::NonEmptyText, false, false},
    {"startTime", GK::Time, false, false},
    {"endTime", GK::Time, false, false},
};

// The indexes the reads name: SQLite plans without statistics and, for an
// order by time, would otherwise walk the shop's whole book on (shopId,
// time) to find one contact's or one product's entries.
const std::vector<FieldName> kByContactIndex = {"shopId", "contactId"};
// With isLatest in the index, a balance read touches one row per product instead of the contact's
// whole history; the index below does the same for a product's contacts.
const std::vector<FieldName> kByContactLatestIndex = {"shopId", "contactId", "isLatest"};
const std::vector<FieldName> kByProductLatestIndex = {"shopId", "productId", "isLatest"};
// For the shop-wide record, shopId is the only equality filter, so this index serves both the time
// range and the order.
const std::vector<FieldName> kByTimeIndex = {"shopId", "time"};

// Newest first (oldest with `desc` false); entries of the same time in the
// order they were written, which the (shopId, time) index gives without a
// sort.
std::vector<StoreOrder> goods_time_order(bool desc) { return {{"time", desc}, row_id_order(desc)}; }

// The page size given here must equal the limit of the same query, or pages would overlap or leave
// gaps.
std::int64_t goods_page_offset(const Json& query, std::int64_t page_size) {
  return saturating_page_offset(page_index_from_query(query), page_size);
}

// Matches on each row's productId, so a query that lists its columns must include productId for
// the product to be found. `columns` limits what is copied from the product.
Status attach_goods_products(DbConn& conn, std::vector<Json>& rows, std::initializer_list<FieldName> columns) {
  return attach_related_records(conn, rows, "Product", "Products", "productId", "productId", columns);
}

// The COUNT of the filters, or null without one when requireCount is "no".
Result<Json> goods_count_unless_declined(DbConn& conn, const Json& query, const std::vector<StoreFilter>& filters) {
  // Only the exact text "no" skips the count; a missing requireCount or any other text still runs
  // it.
  if (field_or_null(query, "requireCount") == Json("no")) return Json(nullptr);
  // The filters carry no limit or offset, so the number covers all pages and not just the rows
  // returned.
  auto n = count_rows_where(conn, "DebtGoods", filters);
  if (!n) return fail(n.error());
  return Json(*n);
}

// {debtGoods, countTotal} of a page read and attached.
Result<Json> goods_page_reply(DbConn& conn, const Json& query, const std::vector<StoreFilter>& filters,
                              std::vector<Json>&& rows) {
  auto count = goods_count_unless_declined(conn, query, filters);
  if (!count) return fail(count.error());
  Json reply = Json::object();
  // Takes over the rows, so whatever is to be attached to them must be attached before this call.
  reply["debtGoods"] = rows_to_array(std::move(rows));
  reply["countTotal"] = std::move(*count);
  return reply;
}

}  // namespace

Result<Json> check_goods_info_to_recall_query(const QueryParams& query) {
  // The parameters become a Json object first, so query strings go through the same rule check as
  // request bodies do. The other three checks work alike and differ only in their table.
  return pick_checked_fields(convert_query_to_json(query), kInfoToRecallRules);
}
Result<Json> check_customer_debt_goods_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kCustomerGoodsRules);
}
Result<Json> check_goods_remain_by_product_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kRemainByProductRules);
}
Result<Json> check_debt_goods_record_query(const QueryParams& query) {
  return pick_checked_fields(convert_query_to_json(query), kGoodsRecordRules);
}

// Gives what is still open between the shop and the contact, one row per product. Latest balances
// of 8, 0 and -2 for three products give two rows, 8 and -2: settled products drop out and both
// directions stay, told apart by sign. There is no limit, so the caller gets the full list.
Result<std::vector<Json>> load_contact_goods_balances(DbConn& conn, const std::string& shop_id,
                                                      const Json& contact_id) {
  auto rows = select_rows(conn, "DebtGoods",
                          StoreQuery{.filters = {StoreFilter::Eq("shopId", Json(shop_id)),
                                                 StoreFilter::Eq("contactId", contact_id),
                                                 StoreFilter::Eq("isLatest", true), StoreFilter::Ne("debtAmount", 0)},
                                     .order = goods_time_order(true),
                                     .columns = std::vector<FieldName>{"debtAmount", "productId", "createdAt"},
                                     .index = kByContactLatestIndex});
  if (!rows) return rows;
  if (auto st = attach_goods_products(conn, *rows,
                                      {"productName", "variantImages", "images", "productId", "ratioToBaseUnit",
                                       "skuCode", "unit", "unitBase", "properties"});
      !st)
    return fail(st.error());
  return rows;
}

// Both directions are returned under the one key; a reader has to look at the sign of debtAmount
// to tell who owes.
Result<Json> goods_debt_info_to_recall(DbConn& conn, const Session& session, const Json& query) {
  auto balances = load_contact_goods_balances(conn, session.shopId, field_or_null(query, "contactId"));
  if (!balances) return fail(balances.error());
  return Json{{"remainDebtGoodsBuyer", rows_to_array(std::move(*balances))}};
}

Result<Json> list_customer_debt_goods(DbConn& conn, const Session& session, const Json& query) {
  const Json& contact_id = field_or_null(query, "contactId");
  // There is no aliveStatus filter, so the history also lists deleted entries, each with the
  // balance carried past it.
  auto rows = select_rows(conn, "DebtGoods",
                          StoreQuery{.limit = kCustomerDebtGoodsPageSize,
                                     .offset = goods_page_offset(query, kCustomerDebtGoodsPageSize),
                                     .filters = {StoreFilter::Eq("shopId", Json(session.shopId)),
                                                 StoreFilter::Eq("contactId", contact_id)},
                                     .order = goods_time_order(true),
                                     .index = kByContactIndex});
  if (!rows) return fail(rows.error());
  if (auto st = attach_goods_products(
          conn, *rows,
          {"productName", "variantImages", "images", "productId", "skuCode", "unit", "unitBase", "properties"});
      !st)
    return fail(st.error());
  // Loaded afresh for every page and independent of it: the open balances cover all the contact's
  // products, not only those among the rows of this page.
  auto balances = load_contact_goods_balances(conn, session.shopId, contact_id);
  if (!balances) return fail(balances.error());
  Json reply = Json::object();
  reply["debtGoods"] = rows_to_array(std::move(*rows));
  reply["remainDebtGoods"] = rows_to_array(std::move(*balances));
  return reply;
}

Result<Json> list_goods_remain_by_product(DbConn& conn, const Session& session, const Json& query) {
  // Only type 2 selects what contacts owe the shop. A missing type, or any other number, selects
  // what the shop owes. With latest balances of 4, 7, 0 and -3, type 2 lists 4 and 7 and the rest
  // of the cases list -3; a balance of 0 appears on neither side.
  const bool owed_to_shop = read_integer_or_zero(field_or_null(query, "type")) == kContactOwesGoods;
  std::vector<StoreFilter> filters = {
      StoreFilter::Eq("shopId", Json(session.shopId)), StoreFilter::Eq("productId", field_or_null(query, "productId")),
      StoreFilter::Eq("isLatest", true),
      owed_to_shop ? StoreFilter::Gt("debtAmount", 0) : StoreFilter::Lt("debtAmount", 0)};
  // The filters are copied into the query, not moved, because the count needs them afterwards.
  // Only the exact sortType "ASC" gives oldest first; without it the newest come first.
  auto rows = select_rows(conn, "DebtGoods",
                          StoreQuery{.limit = kMoneyPageSize,
                                     .offset = goods_page_offset(query, kMoneyPageSize),
                                     .filters = filters,
                                     .order = goods_time_order(field_or_null(query, "sortType") != Json("ASC")),
                                     .index = kByProductLatestIndex});
  if (!rows) return fail(rows.error());
  // Only contacts are attached: all the rows concern the one product the caller asked for.
  if (auto st = attach_pay_book_contacts(conn, *rows); !st) return fail(st.error());
  return goods_page_reply(conn, query, filters, std::move(*rows));
}

Result<Json> debt_goods_record(DbConn& conn, const Session& session, const Json& query) {
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", Json(session.shopId))};
  // A bound that was not sent adds no filter. Both bounds are inclusive, and each is normalized
  // the way write_debt_goods normalizes the stored time, so that the comparison is between values
  // of one form.
  if (const Json* start = member_of(query, "startTime"))
    filters.push_back(StoreFilter::Ge("time", normalize_time_or_keep(*start)));
  if (const Json* end = member_of(query, "endTime"))
    filters.push_back(StoreFilter::Le("time", normalize_time_or_keep(*end)));
  // Text made only of whitespace is ignored and does not narrow the list. The trimming serves this
  // test alone; the search itself uses the text as sent, outer spaces included.
  if (std::string text = text_member(query, "textSearch"); !trim_unicode_whitespace(text).empty())
    filters.push_back(StoreFilter::Like("textSearch", std::move(text)));
  // The same filters go to the count below, so countTotal follows the time range and the search
  // text.
  auto rows = select_page(conn, "DebtGoods",
                          StoreQuery{.limit = kMoneyPageSize,
                                     .offset = goods_page_offset(query, kMoneyPageSize),
                                     .filters = filters,
                                     .order = goods_time_order(true),
                                     .index = kByTimeIndex});
  if (!rows) return fail(rows.error());
  if (auto st = attach_pay_book_contacts(conn, *rows); !st) return fail(st.error());
  if (auto st = attach_goods_products(conn, *rows,
                                      {"productId", "variantImages", "images", "productName", "skuCode", "unit",
                                       "unitBase", "ratioToBaseUnit", "properties"});
      !st)
    return fail(st.error());
  return goods_page_reply(conn, query, filters, std::move(*rows));
}

// The lookup is tied to the session's shop, so an id from another shop is answered as not
// existing. Unlike the update, it does not turn hand-backs away.
Result<Json> debt_goods_detail(DbConn& conn, const Session& session, const std::string& debt_goods_id) {
  auto entry = load_debt_goods_entry(conn, debt_goods_id, session.shopId);
  if (!entry) return fail(entry.error());
  if (!*entry) return fail_code("NOT_EXIST_DEBT");
  return Json{{"debtGoods", std::move(**entry)}};
}

}  // namespace mirel
