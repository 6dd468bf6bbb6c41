/*
 * Fills an empty database with a shop whose numbers are fixed, so that every benchmark run meets
 * the same data. build_return_shop is the entry point and writes everything in one transaction,
 * from the shop row to the history of returns. Ids are worked out from an index by small helper
 * functions, and return_body uses the same helpers to name sold lines and products without reading
 * the database. The constants and key formulas are shared with the hand-written side, so a change
 * to one of them affects both.
 */
#pragma once
// The shop of the returns benchmark, written by direct inserts: a catalogue,
// a regular customer who owes the shop money from earlier unpaid sales (the
// debts a counter offset uses, oldest first), sold orders of 50 lines ready
// to be returned (status 5, one per timed return), and a history of sales
// with their returns for the return list to page through.
#include <cstdint>
#include <string>

#include "base/session.hpp"
#include "bench_common.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace mirel::bench {

// Also the number of placeholders in the hand-written IN lists, so return_body must produce
// exactly this many lines.
inline constexpr int kReturnLines = 50;
inline constexpr int kCatalogue = 2000;
inline constexpr int kListContacts = 2000;
inline constexpr int kHistoryLines = 2;
inline constexpr double kLinePrice = 20000;
// Three pieces are sold per line and a return gives back one, so the timed returns never ask for
// more than was sold.
inline constexpr double kSoldQuantity = 3;
inline constexpr double kDebtAmount = 100000;
// One and a half debts of kDebtAmount, so an offset starting on untouched debts closes one and
// leaves the next half paid, which exercises both cases.
inline constexpr double kOffsetAmount = 150000;
inline const Session kShopSession{"bench-shop", "bench-owner"};
inline const std::string kRegular = "customer-regular";
inline const std::string kCashSource = "cash";
// Everything seeded lies in 2024; the timed returns are dated in 2025.
inline constexpr std::int64_t kHistoryStart = 1704067200000;  // 2024-01-01
// Later than all seeded times, so the debts lie before the time of any timed return and pass the
// time limit of the query that looks for them. The value is 08:00 UTC of that day.
inline constexpr std::int64_t kReturnStart = 1735718400000;   // 2025-01-01

// The index wraps round the catalogue: product 2003 is product-3. Fifty consecutive indexes still
// give fifty different products, since the catalogue is larger than one order.
inline std::string catalogue_id(int i) { return "product-" + std::to_string(i % kCatalogue); }
inline std::string return_contact_id(int i) { return "contact-" + std::to_string(i % kListContacts); }
inline std::string sold_order_id(int i) { return "sold-" + std::to_string(i); }
// The same form as the line keys seed_sale builds from its order id. If the two drift apart, the
// parentLineId values in return_body point to no line.
inline std::string sold_line_id(int order, int line) {
  return "sold-" + std::to_string(order) + "-line-" + std::to_string(line);
}
inline std::string history_time(int minutes) {
  // The minutes are widened to 64 bits before multiplying. In 32 bits the product would overflow
  // from minute 35792 on, which is less than 25 days of history.
  return *format_time_millis(kHistoryStart + std::int64_t(minutes) * 60000);
}
inline std::string return_time(int round) { return *format_time_millis(kReturnStart + std::int64_t(round) * 60000); }

inline Json seed_shop_row() {
  // Nested braces decide the JSON shape: the money types and classifies become arrays holding one
  // object, while mapSourceMoney becomes an object keyed by the money source.
  return {{"shopId", kShopSession.shopId},
          {"shopName", "Bench"},
          {"currency", "VND"},
          {"typesOfMoney", {{{"id", kCashSource}, {"label", "Tiền mặt"}}}},
          {"incomeClassifies", {{{"id", std::string(kSalesIncomeClassifyId)}, {"label", "Bán hàng"}}}},
          {"feeClassifies", {{{"id", std::string(kReturnFeeClassifyId)}, {"label", "Trả hàng"}}}},
          {"mapSourceMoney", {{kCashSource, 500000000}}}};
}

inline void seed_contacts(DbConn& conn) {
  const auto contact = [&](const std::string& id, const std::string& name, const std::string& phone) {
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", id},
                           {"shopId", kShopSession.shopId},
                           {"fullName", name},
                           {"phone", phone},
                           {"active", true},
                           {"isCustomer", true}}),
          "contact");
  };
  // The contact for walk-in customers has the shop's own id as its key.
  contact(kShopSession.shopId, "Khách lẻ", "");
  contact(kRegular, "Khách quen", "0912345678");
  // Adding 10000000 keeps the number at eight digits, so phones run from 0910000000 to 0910001999
  // and never meet the regular customer's 0912345678.
  for (int i = 0; i < kListContacts; ++i)
    contact(return_contact_id(i), "Khách hàng " + std::to_string(i), "09" + std::to_string(10000000 + i));
}

inline void seed_catalogue(DbConn& conn) {
  for (int i = 0; i < kCatalogue; ++i) {
    Json row = plain_product_row(kShopSession.shopId, catalogue_id(i), i, "classify-" + std::to_string(i), 12000, 1000);
    // Overrides whatever price the plain row carries, so that the product agrees with the price
    // stored on the sale lines.
    row["price"] = kLinePrice;
    check(insert_row_only(conn, "Products", row), "product");
  }
}

// A sale as stored once received (status 5), with `lines` lines of
// kSoldQuantity each; `paid` of its net amount was paid.
inline void seed_sale(DbConn& conn, const std::string& id, const std::string& code, const std::string& contact,
                      const std::string& time, int lines, double paid, int first_product) {
  // Lines take consecutive products from first_product on, and the classify id wraps with the same
  // modulus as the product id, so each line names the classify its product was given in
  // seed_catalogue.
  for (int l = 0; l < lines; ++l) {
    check(insert_row_only(conn, "SellLines",
                          {{"orderLineId", id + "-line-" + std::to_string(l)},
                           {"orderId", id},
                           {"orderStatus", 5},
                           {"shopId", kShopSession.shopId},
                           {"employeeId", kShopSession.ownerId},
                           {"contactId", contact},
                           {"productId", catalogue_id(first_product + l)},
                           {"classifyId", "classify-" + std::to_string((first_product + l) % kCatalogue)},
                           {"ratioToBaseUnit", 1},
                           {"quantity", kSoldQuantity},
                           {"price", kLinePrice},
                           {"priceReal", kLinePrice},
                           {"productAmount", kSoldQuantity * kLinePrice},
                           {"netAmount", kSoldQuantity * kLinePrice},
                           {"priceCost", 12000},
                           {"moneyCost", kSoldQuantity * 12000},
                           {"time", time},
                           {"changeStatusTime", time},
                           {"kindOfOrder", 1}}),
          "sold line");
  }
  // With 50 lines this is 50 * 3 * 20000 = 3000000, and with the single line of a debt sale 60000.
  // The lines' netAmount values add up to the same figure.
  const double net = lines * kSoldQuantity * kLinePrice;
  check(insert_row_only(conn, "SellOrders",
                        {{"orderId", id},
                         {"shopId", kShopSession.shopId},
                         {"employeeId", kShopSession.ownerId},
                         {"contactId", contact},
                         {"kindOfOrder", 1},
                         {"statusOfOrder", 5},
                         {"orderCode", code},
                         {"noProduct", lines},
                         {"noQuantity", lines * kSoldQuantity},
                         {"productAmount", net},
                         {"netAmount", net},
                         {"moneyPay", paid},
                         {"typeOfMoneyId", kCashSource},
                         {"typeOfMoneyIds", {kCashSource}},
                         {"time", time},
                         {"changeStatusTime", time},
                         {"returnLevel", 0},
                         {"trackingTime", {{"1", time}, {"5", time}}},
                         {"metaInfo", {{"statusActors", {{"5", kShopSession.ownerId}}}}},
                         {"extraInfo", Json::object()},
                         {"textSearch", normalize_search_text({code, "0912345678", "Khách quen"})}}),
        "sale");
}

// An unpaid sale of the regular customer and its buyer-side debt.
inline void seed_debt(DbConn& conn, int i) {
  // Debts are one minute apart, so ordering by time alone gives debt-0, debt-1, debt-2. Ordering
  // by key would put debt-10 before debt-2.
  const std::string order = "debt-sale-" + std::to_string(i), time = history_time(i);
  seed_sale(conn, order, "HDN" + std::to_string(i), kRegular, time, 1, 0, i);
  // type, aliveStatus, remain and referFromName are set to pass the conditions of the hand-written
  // debt query, and referFromId names the sale so that its source order can be found.
  check(insert_row_only(conn, "PayBooks",
                        {{"payBookId", "debt-" + std::to_string(i)},
                         {"shopId", kShopSession.shopId},
                         {"employeeId", kShopSession.ownerId},
                         {"contactId", kRegular},
                         {"orderId", order},
                         {"referFromId", order},
                         {"referFromName", "Sell_Order"},
                         {"amount", kDebtAmount},
                         {"paid", 0},
                         {"remain", kDebtAmount},
                         {"type", 2},
                         {"aliveStatus", 1},
                         {"time", time},
                         {"contactName", "Khách quen"},
                         {"contactPhone", "0912345678"},
                         {"note", "Ghi nợ đơn HDN" + std::to_string(i)}}),
        "debt");
}

// A sale of the history and its return (one of its lines, one piece), the
// return in status 7 or, one in ten, cancelled (8).
inline void seed_history_return(DbConn& conn, int i) {
  const std::string sale = "history-" + std::to_string(i), sale_code = "HD" + std::to_string(100000 + i);
  // Steps of 7 share no factor with 2000, so 2000 returns in a row reach 2000 different contacts,
  // and neighbours on a list page have different customers. For i = 300 the index 2100 wraps to
  // contact-100.
  const std::string contact = return_contact_id(i * 7);
  // Sales take the even minutes and returns the odd ones: for i = 4 the sale is at minute 8 and
  // its return at minute 9. No two returns share a time, so the newest-first page has one possible
  // order.
  seed_sale(conn, sale, sale_code, contact, history_time(2 * i), kHistoryLines, 0, i);
  const std::string id = "return-" + std::to_string(i), code = "HT1-" + sale_code, time = history_time(2 * i + 1);
  // Indexes 9, 19, 29 and so on are cancelled. The line and the order get the same status, and the
  // list's count takes in both kinds, as it filters on kindOfOrder only.
  const int status = i % 10 == 9 ? 8 : 7;
  check(insert_row_only(conn, "SellLines",
                        {{"orderLineId", id + "-line"},
                         {"orderId", id},
                         {"orderStatus", status},
                         {"shopId", kShopSession.shopId},
                         {"employeeId", kShopSession.ownerId},
                         {"contactId", contact},
                         {"productId", catalogue_id(i)},
                         {"quantity", 1},
                         {"priceReal", kLinePrice},
                         {"productAmount", kLinePrice},
                         {"netAmount", kLinePrice},
                         {"parentLineId", sale + "-line-0"},
                         {"kindOfOrder", -1},
                         {"time", time},
                         {"changeStatusTime", time}}),
        "return line");
  check(
      insert_row_only(conn, "SellOrders",
                      {{"orderId", id},
                       {"shopId", kShopSession.shopId},
                       {"employeeId", kShopSession.ownerId},
                       {"contactId", contact},
                       {"kindOfOrder", -1},
                       {"statusOfOrder", status},
                       {"parentId", sale},
                       {"orderCode", code},
                       {"noProduct", 1},
                       {"noQuantity", 1},
                       {"productAmount", kLinePrice},
                       {"netAmount", kLinePrice},
                       {"moneyPay", kLinePrice},
                       {"typeOfMoneyId", kCashSource},
                       {"typeOfMoneyIds", {kCashSource}},
                       {"time", time},
                       {"changeStatusTime", time},
                       {"trackingTime", {{"7", time}}},
                       {"metaInfo", {{"metaProducts", {{{"quantity", 1}, {"text", "Sản phẩm"}}}}}},
                       {"extraInfo", Json::object()},
                       {"textSearch", normalize_search_text({code, "09" + std::to_string(10000000 + i % kListContacts),
                                                             "Khách hàng " + std::to_string(i % kListContacts)})}}),
      "return");
}

// The whole shop: `returns` returns in the history (each with its sale),
// `sold` sales of kReturnLines lines for the timed returns, and debts of the
// regular customer enough for `offsets` offsets.
inline void build_return_shop(DbConn& conn, int returns, int sold, int offsets) {
  // One transaction around all the inserts spares a commit per row, which in SQLite would dominate
  // the time of seeding.
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", seed_shop_row()), "shop");
  seed_contacts(conn);
  seed_catalogue(conn);
  // The product is computed in double and then cut down, so the 2 covers the lost fraction and
  // leaves a spare: 3 offsets need 4.5 debts, which gives 4 + 2 = 6. Zero offsets still seed two
  // debts.
  const int debts = int(offsets * kOffsetAmount / kDebtAmount) + 2;
  for (int i = 0; i < debts; ++i) seed_debt(conn, i);
  for (int i = 0; i < sold; ++i)
    seed_sale(conn, sold_order_id(i), "HDB" + std::to_string(i), kRegular, history_time(2 * returns + i), kReturnLines,
              kReturnLines * kSoldQuantity * kLinePrice, i * kReturnLines);
  for (int i = 0; i < returns; ++i) seed_history_return(conn, i);
  check(tx.commit(), "commit shop");
}

// The body of POST /returnOrder/create giving back one piece of every line of
// sold order `sold`; with an offset, kOffsetAmount of the refund settles the
// customer's old debts and the rest is paid back in cash.
inline Json return_body(int sold, int round, bool offset) {
  Json lines = Json::array();
  for (int l = 0; l < kReturnLines; ++l) {
    // Lines carry no id of their own; parentLineId ties each to the sold line it gives back. With
    // a quantity of 1, productAmount equals the unit price.
    lines.push_back({{"parentLineId", sold_line_id(sold, l)},
                     {"productId", catalogue_id(sold * kReturnLines + l)},
                     {"productAmount", kLinePrice},
                     {"priceReal", kLinePrice},
                     {"quantity", 1}});
  }
  // 50 * 20000 = 1000000. With an offset, 150000 of it goes to old debts and moneyPay is 850000;
  // without one the whole sum is paid.
  const double net = kReturnLines * kLinePrice;
  Json body = {{"parentId", sold_order_id(sold)},
               {"productAmount", net},
               {"netAmount", net},
               {"moneyPay", offset ? net - kOffsetAmount : net},
               {"otherFee", 0},
               {"typeOfMoneyId", kCashSource},
               {"time", return_time(round)},
               {"note", "Khách trả hàng"},
               {"SellLines", lines}};
  // The key is left out entirely for a plain return rather than sent as zero.
  if (offset) body["debtOffsetAmount"] = kOffsetAmount;
  return body;
}

}  // namespace mirel::bench
