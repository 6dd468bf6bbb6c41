// The quarter's inventory book, cost entries, cost book and summary, tax
// rates and dead products through HTTP: the build's costs and openings, the
// readers' codes and notes, the cost routes' refusals (also the two mended
// faults: a cost type outside 1..6 and an unchecked PUT), the kinds of line
// that take new rates, and linking a product deleted through the catalogue.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../product/product_fixture.hpp"
#include "../shop_settings/seeded_shop.hpp"
#include "query_text.hpp"
#include "modules/accounting/tax_inventory_marker.hpp"
#include "store/kv.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// 2026-Q1 runs from 2025-12-31T17:00Z to 2026-03-31T17:00Z.
constexpr const char* kQ1Start = "2025-12-31T17:00:00.000Z";
// The start is inclusive and the end exclusive: a tax line stamped exactly kQ1Start is booked in
// the quarter, one stamped exactly kQ1End is not. Tests use both constants to pin these edges.
constexpr const char* kQ1End = "2026-03-31T17:00:00.000Z";

// Fixture that writes products and tax lines straight into the tables, runs the quarter's build
// over HTTP and renders the replies as short strings, so that a whole book can be compared in one
// expectation.
class TaxBooksTest : public SeededShopTest {
 protected:
  const std::string& shop() const { return fx.session.shopId; }

  // Stores an active tax good whose tax identity is its own id, which is how a line made by line()
  // finds it by default.
  void tax_good(const std::string& id, Json extra = Json::object()) {
    Json row{{"productId", id}, {"shopId", shop()}, {"productName", "P " + id}, {"active", true},
             {"isTaxGoods", true}, {"pTaxId", id}, {"unit", "Cái"}};
    // Runs after the defaults so that extra wins: {{"active", false}} replaces the default true
    // instead of being lost.
    for (auto& [k, v] : extra.items()) row[k] = v;
    insert("Products", row);
  }
  // A tax line of the product (its own tax identity unless extra says).
  void line(const std::string& product, const char* kind, double quantity, double amount, const char* time,
            Json extra = Json::object()) {
    // The default referFromId joins product, kind and time, as in
    // "A-Sell_Order-2026-02-01T00:00:00.000Z", and the rate test rebuilds that text to find its
    // rows. Lines that agree in all three get the same id, so a test that must tell them apart
    // passes its own.
    Json row{{"shopId", shop()},  {"productId", product},   {"pTaxId", product}, {"quantity", quantity},
             {"netAmount", amount}, {"time", time},          {"referFromName", kind},
             {"referFromId", product + "-" + kind + "-" + time}};
    for (auto& [k, v] : extra.items()) row[k] = v;
    insert("TaxLines", row);
  }
  TJson get(const std::string& path) { return fx.get(path); }
  // Like get(), but records a failure when the reply is not ok. The check does not stop the test,
  // so the reply is returned either way; refusals are therefore read with get().
  TJson data(const std::string& path) {
    TJson reply = fx.get(path);
    EXPECT_TRUE(ok(reply)) << path << " " << reply.dump();
    return reply;
  }
  // Compares the whole reply, so an added field fails too. The ASSERT leaves this helper and not
  // the calling test, so after a failed build the caller's later expectations still run.
  void build(const std::string& key) {
    TJson reply = fx.post("/accounting/s2d/build?taxTimeKey=" + key, TJson::object());
    ASSERT_EQ(reply, (TJson{{"error", nullptr}, {"buildStatus", "completed"}})) << reply.dump();
  }
  // "productId open/openValue in/inValue out/outValue end/endValue" of the
  // book list, in its order.
  std::vector<std::string> summaries(const std::string& key, const std::string& extra = "") {
    std::vector<std::string> out;
    const TJson reply = data("/accounting/s2d?taxTimeKey=" + key + extra);
    for (const TJson& p : reply["products"])
      out.push_back(p["productId"].get<std::string>() + " " + p["openQuantity"].dump() + "/" +
                    p["openValue"].dump() + " " + p["importQuantity"].dump() + "/" + p["importValue"].dump() + " " +
                    p["exportQuantity"].dump() + "/" + p["exportValue"].dump() + " " + p["endQuantity"].dump() +
                    "/" + p["endValue"].dump());
    return out;
  }
  // "type quantity priceCost netAmount endQuantity endValue" of a product's lines.
  std::vector<std::string> book_lines(const std::string& key, const std::string& product) {
    std::vector<std::string> out;
    // Asks for no page and so gets the first one, which holds at most 20 lines; a product with a
    // longer book would be cut off here.
    const TJson reply = data("/accounting/s2dDetail?taxTimeKey=" + key + "&productId=" + product);
    for (const TJson& l : reply["orders"])
      out.push_back(l["type"].dump() + " " + l["quantity"].dump() + " " + l["priceCost"].dump() + " " +
                    l["netAmount"].dump() + " " + l["endQuantity"].dump() + " " + l["endValue"].dump());
    return out;
  }
  // Writes to the server's own database behind its back, which lets a test set the change mark to
  // a chosen moment instead of waiting for a real change.
  void kv(const std::string& key, const std::string& value) {
    DbConn db = open_server_db(*fx.server);
    ASSERT_TRUE(kv_set(db, key, value));
  }
  // Finds the row by referFromId alone and takes the first match, so the id must be unique within
  // the test. A missing row fails the expectation and gives a null Json.
  Json tax_line_of(const std::string& referFromId) {
    DbConn db = open_server_db(*fx.server);
    auto row = select_first_row(db, "TaxLines", {StoreFilter::Eq("referFromId", referFromId)});
    EXPECT_TRUE(row && *row);
    return row && *row ? **row : Json();
  }
};

TEST_F(TaxBooksTest, BuildBooksEveryMovementAtTheQuartersAverageCost) {
  // A has a normal quarter, B gets value without quantity and C sells what it never had; OFF and
  // NOTAX each miss one of the two conditions a product needs to enter the book.
  tax_good("A");
  tax_good("B");
  tax_good("C");
  tax_good("OFF", {{"active", false}});
  tax_good("NOTAX", {{"isTaxGoods", false}});
  // A sale dated before the purchases still leaves at (1000 + 2000) / 20.
  line("A", "Sell_Order", -5, 999, "2026-01-02T00:00:00.000Z");
  line("A", "Import_Order", 10, 1000, "2026-01-03T00:00:00.000Z");
  // A purchase stored with negative figures is booked by its magnitude, 10 for 2000: the kind of
  // line decides the direction, not the sign.
  line("A", "Import_Order", -10, -2000, "2026-01-04T00:00:00.000Z");
  // The return and the export carry an amount of 1 that the book ignores; both are valued at the
  // average cost, 1 x 150 coming in and 2 x 150 going out.
  line("A", "Return_Order", 1, 1, "2026-01-05T00:00:00.000Z");
  line("A", "Export_Order", 2, 1, "2026-01-06T00:00:00.000Z");
  // A zero-quantity purchase raises the value only (and, without any
  // quantity, gives no summary row).
  line("B", "Import_Order", 0, 50, kQ1Start);
  // Selling without stock: negative, at cost 0.
  line("C", "Sell_Order", 3, 300, "2026-02-01T00:00:00.000Z");
  // Left out: the quarter's end, no stock flag, no active tax good.
  line("C", "Sell_Order", 7, 1, kQ1End);
  line("C", "Sell_Order", 7, 1, "2026-02-01T00:00:00.000Z", {{"taxStock", false}});
  line("OFF", "Sell_Order", 7, 1, "2026-02-01T00:00:00.000Z");
  line("NOTAX", "Sell_Order", 7, 1, "2026-02-01T00:00:00.000Z");
  // A line of another product carrying A's tax identity is booked on A.
  line("X", "Sell_Order", 1, 1, "2026-03-01T00:00:00.000Z", {{"pTaxId", "A"}});
  build("2026-Q1");

  // Lines run in time order with type 0 for goods out and 1 for goods in, and the last two figures
  // are running balances. The first sale takes the stock to -5 and -750, the purchase of 10 for
  // 1000 brings it to 5 and 250, and so on to 13 and 1950. The average is fixed for the whole
  // quarter, so a dip below zero midway does not change it.
  EXPECT_EQ(book_lines("2026-Q1", "A"), (std::vector<std::string>{
                                            "0 5 150 750 -5 -750",
                                            "1 10 100 1000 5 250",
                                            "1 10 200 2000 15 2250",
                                            "1 1 150 150 16 2400",
                                            "0 2 150 300 14 2100",
                                            "0 1 150 150 13 1950",
                                        }));
  // With no quantity to divide by, the cost is 0, yet the 50 still reaches the closing value.
  EXPECT_EQ(book_lines("2026-Q1", "B"), (std::vector<std::string>{"1 0 0 50 0 50"}));
  // A takes in 10 + 10 + 1 = 21 for 1000 + 2000 + 150 = 3150 and gives out 5 + 2 + 1 = 8 at 150,
  // or 1200, which leaves 13 worth 1950.
  EXPECT_EQ(summaries("2026-Q1"), (std::vector<std::string>{"A 0/0 21/3150 8/1200 13/1950",
                                                            "C 0/0 0/0 3/0 -3/0"}));
  // The filter looks at the closing quantity: A was at -5 during the quarter but closes at 13, so
  // C alone remains.
  EXPECT_EQ(summaries("2026-Q1", "&needCheck=true"), (std::vector<std::string>{"C 0/0 0/0 3/0 -3/0"}));
  // The flag is matched exactly: "TRUE" does not switch the filter on, and both rows come back.
  EXPECT_EQ(summaries("2026-Q1", "&needCheck=TRUE").size(), 2u);
  EXPECT_EQ(data("/accounting/countNegativeInventory?taxTimeKey=2026-Q1"), (TJson{{"error", nullptr}, {"count", 1}}));
  // A quarter that was never built counts 0 and is not an error.
  EXPECT_EQ(data("/accounting/countNegativeInventory?taxTimeKey=2025-Q4")["count"], 0);

  // A rebuild replaces the stored book.
  build("2026-Q1");
  // Had the second build added to the first, these totals would have doubled.
  EXPECT_EQ(data("/accounting/s2d?taxTimeKey=2026-Q1")["statisticInfo"], (TJson{{"totalOrder", 2}}));
  EXPECT_EQ(book_lines("2026-Q1", "A").size(), 6u);
}

TEST_F(TaxBooksTest, OpeningsComeFromTheQuartersOpenRowsElseThePreviousClosing) {
  for (const char* id : {"D", "E", "F", "G"}) tax_good(id);
  auto closing = [&](const char* key, const char* id, double q, double v) {
    insert("TaxSummaryInventories", Json{{"shopId", shop()}, {"taxTimeKey", key}, {"productId", id},
                                         {"endQuantity", q}, {"endValue", v}});
  };
  closing("2025-Q4", "D", 4, 400);
  closing("2025-Q4", "E", 2, 200);
  closing("2025-Q4", "F", 0, 100);  // value without quantity: no row
  closing("2025-Q3", "G", 9, 900);  // not the quarter before 2026-Q1
  // E has both sources with different figures, an open row of 5 for 600 and a previous closing of
  // 2 for 200, so the result shows which one wins.
  insert("TaxOpenInventories",
         Json{{"shopId", shop()}, {"taxTimeKey", "2026-Q1"}, {"productId", "E"}, {"openQuantity", 5}, {"openValue", 600}});
  line("D", "Sell_Order", 2, 1, "2026-01-10T00:00:00.000Z");
  build("2026-Q1");
  // D opens with 4 for 400, a cost of 100 each, so the sale of 2 takes out 200 and leaves 2 for
  // 200. E has no movement at all and still gets a row because it opens with stock.
  EXPECT_EQ(summaries("2026-Q1"), (std::vector<std::string>{"E 5/600 0/0 0/0 5/600",
                                                            "D 4/400 0/0 2/200 2/200"}));
  // Q2 opens from Q1's closing as stored.
  build("2026-Q2");
  EXPECT_EQ(summaries("2026-Q2"), (std::vector<std::string>{"E 5/600 0/0 0/0 5/600",
                                                            "D 2/200 0/0 0/0 2/200"}));
}

TEST_F(TaxBooksTest, BuildStatusFollowsTheChangeMarkAndFailedBuilds) {
  auto status = [&](const std::string& key) { return get("/accounting/s2d/buildStatus?taxTimeKey=" + key); };
  // A shop without a change mark or a build has nothing to rebuild, so needsBuild is false
  // although no book exists.
  EXPECT_EQ(status("2026-Q1"), (TJson{{"error", nullptr}, {"needsBuild", false}, {"buildStatus", nullptr},
                                      {"lastChangedAt", nullptr}, {"lastBuiltAt", nullptr}}));
  const TJson choose = refusal("Vui lòng chọn kỳ kế toán");
  EXPECT_EQ(get("/accounting/s2d/buildStatus"), choose);
  // The escaped blank is a key of one space, which is refused just like a missing key.
  EXPECT_EQ(fx.post("/accounting/s2d/build?taxTimeKey=%20", TJson::object()), choose);

  // An old mark is enough here: any recorded change with no build after it asks for one. The build
  // below is then stamped later than 1000, which clears needsBuild.
  kv(tax_inventory_changed_key(shop()), "1000");
  EXPECT_EQ(status("2026-Q1")["needsBuild"], true);
  build("2026-Q1");
  TJson built = status("2026-Q1");
  EXPECT_EQ(built["needsBuild"], false);
  EXPECT_EQ(built["buildStatus"], "completed");
  EXPECT_EQ(built["lastChangedAt"], 1000);
  EXPECT_GT(built["lastBuiltAt"].get<std::int64_t>(), 1000);
  // This mark lies later than any stamp the build above can have received, so the same completed
  // book counts as outdated again.
  kv(tax_inventory_changed_key(shop()), "99999999999999");
  EXPECT_EQ(status("2026-Q1")["needsBuild"], true);

  // A key of the wrong form fails the build and stamps "error".
  EXPECT_EQ(fx.post("/accounting/s2d/build?taxTimeKey=2026-Q5", TJson::object()),
            refusal("Kỳ khai thuế không hợp lệ. Định dạng đúng là YYYY-Q1 đến YYYY-Q4"));
  // The refused build still leaves its status under the malformed key, and the status route reads
  // it back without checking the key's form.
  EXPECT_EQ(status("2026-Q5")["buildStatus"], "error");
  // The book list answers a missing key with the general validation refusal, while the build and
  // status routes ask the user to choose a period.
  EXPECT_EQ(get("/accounting/s2d"), (TJson{{"error", "validate"}, {"ms", "Dữ liệu không hợp lệ"}}));
}

TEST_F(TaxBooksTest, DetailAndCostBookNameTheirDocuments) {
  tax_good("A");
  insert("SellOrders", Json{{"orderId", "so1"}, {"shopId", shop()}, {"orderCode", "DH1"}, {"optionOrderCode", "OPT1"}});
  insert("SellOrders", Json{{"orderId", "so2"}, {"shopId", shop()}, {"orderCode", "DH2"}});
  insert("ImportOrders", Json{{"orderId", "io1"}, {"shopId", shop()}, {"warehouseCode", "NK1"}});
  insert("ExportOrders", Json{{"orderId", "eo1"}, {"shopId", shop()}, {"warehouseCode", "XK1"}});
  // 30 pieces for 3000 set the quarter's cost at 100, which the totals of the cost book below rest
  // on.
  line("A", "Import_Order", 30, 3000, "2026-01-01T00:00:00.000Z", {{"referFromId", "io1"}});
  line("A", "Sell_Order", 1, 0, "2026-01-02T00:00:00.000Z", {{"referFromId", "so1"}});
  line("A", "Return_Order", 1, 0, "2026-01-03T00:00:00.000Z", {{"referFromId", "so2"}});
  line("A", "Export_Order", 1, 0, "2026-01-04T00:00:00.000Z", {{"referFromId", "eo1"}});
  line("A", "Sell_Order", 1, 0, "2026-01-05T00:00:00.000Z", {{"referFromId", "gone"}});
  // The 20 rentals bring the book to 25 lines, one full page and five more. They are dated after
  // the five documents, so those stay at the head of the first page.
  for (int i = 0; i < 20; ++i)
    line("A", "Rent_Order", 1, 0, "2026-02-01T00:00:00.000Z", {{"referFromId", "r" + std::to_string(i)}});
  build("2026-Q1");

  // A negative page number is read as the first page.
  TJson first = data("/accounting/s2dDetail?taxTimeKey=2026-Q1&productId=A&page=-3");
  ASSERT_EQ(first["orders"].size(), 20u);
  std::vector<std::pair<TJson, std::string>> dressed;
  for (int i = 0; i < 5; ++i) dressed.emplace_back(first["orders"][i]["orderCode"], first["orders"][i]["note"]);
  // A sale is named by optionOrderCode when it has one, hence OPT1 and not DH1, and otherwise by
  // orderCode; warehouse documents use warehouseCode. The sale whose order is not stored gets a
  // null code and a note that ends after its label, trailing space included.
  EXPECT_EQ(dressed, (std::vector<std::pair<TJson, std::string>>{
                         {"NK1", "Nhập kho đơn nhập hàng NK1"},
                         {"OPT1", "Xuất kho đơn bán hàng OPT1"},
                         {"DH2", "Nhập kho đơn trả hàng DH2"},
                         {"XK1", "Xuất kho đơn xuất hàng XK1"},
                         {nullptr, "Xuất kho đơn bán hàng "},
                     }));
  EXPECT_EQ(first["statisticInfo"]["totalOrder"], 25);
  const TJson& product = first["statisticInfo"]["Product"];
  EXPECT_EQ(product["productName"], "P A");
  // 30 bought + 1 returned - 2 sold - 1 exported - 20 rented = 8.
  EXPECT_EQ(product["endQuantity"], 8);
  EXPECT_EQ(product["taxTimeKey"], "2026-Q1");
  TJson last = data("/accounting/s2dDetail?taxTimeKey=2026-Q1&productId=A&page=2");
  // The statistics come with the first page; page 2 carries null in their place.
  EXPECT_EQ(last["statisticInfo"], nullptr);
  EXPECT_EQ(last["orders"].size(), 5u);
  EXPECT_EQ(data("/accounting/s2dDetail?taxTimeKey=2026-Q1&productId=nobody")["statisticInfo"],
            (TJson{{"totalOrder", 0}, {"Product", TJson::object()}}));

  // The cost book: goods out only, purchases and returns without labels.
  TJson costs = data("/accounting/s2cPriceCost?taxTimeKey=2026-Q1");
  // 2 sales, 1 export and 20 rentals make 23 lines out at 100 each. The purchase and the return
  // are goods in and do not count.
  EXPECT_EQ(costs["statisticInfo"], (TJson{{"totalOrder", 23}, {"totalNetAmount", 2300}}));
  EXPECT_EQ(costs["orders"][0]["note"], "Xuất kho đơn bán hàng OPT1 (P A)");
  EXPECT_EQ(costs["orders"][1]["note"], "Xuất kho đơn xuất hàng XK1 (P A)");
  EXPECT_EQ(costs["orders"][0]["Product"]["unit"], "Cái");
  // Pins the order of the fields as well as their names, which an equality check on the JSON
  // object need not do.
  EXPECT_EQ(keys_in_order(costs["orders"][0]),
            (std::vector<std::string>{"productId", "type", "quantity", "priceCost", "netAmount", "endQuantity",
                                      "endValue", "referFromId", "referFromName", "time", "orderCode", "note",
                                      "Product"}));
  EXPECT_EQ(data("/accounting/s2cPriceCost?taxTimeKey=2026-Q1&page=2")["orders"].size(), 3u);
  // With no lines the total amount is null, not 0, while the count is 0.
  EXPECT_EQ(data("/accounting/s2cPriceCost?taxTimeKey=2025-Q1")["statisticInfo"],
            (TJson{{"totalOrder", 0}, {"totalNetAmount", nullptr}}));
}

TEST_F(TaxBooksTest, CostEntriesAreCheckedOnEveryWrite) {
  const std::string path = "/accounting/s2cCost?taxTimeKey=2026-Q1";
  // Numbers sent as text are converted before storing. The costId and shopId in the body are
  // overridden by a new id and the session's shop, so a client cannot choose either.
  TJson created = fx.post(path, {{"type", "3"}, {"amount", "150000"}, {"costId", "mine"}, {"shopId", "other"},
                                 {"noteImages", {"a.png", "b.png"}}});
  ASSERT_TRUE(ok(created)) << created.dump();
  const TJson cost = created["cost"];
  EXPECT_NE(cost["costId"], "mine");
  EXPECT_EQ(cost["type"], 3);
  EXPECT_EQ(cost["amount"], 150000.0);
  EXPECT_EQ(cost["shopId"], shop());
  EXPECT_EQ(cost["noteImages"], (TJson{"a.png", "b.png"}));
  // A fractional type is cut to its whole part, 2.9 to 2. This entry of 10 stays stored and counts
  // in the type 2 total further down.
  EXPECT_EQ(fx.post(path, {{"type", 2.9}, {"amount", 10}})["cost"]["type"], 2);

  // POST refusals, the cost types outside 1..6 among them.
  const TJson validate = refusal("Dữ liệu không hợp lệ");
  // The range is checked after the cut, so 0.5 becomes 0 and is refused. Amounts must be plain
  // numbers: a decimal comma, a leading blank and "nan" each fail.
  const std::vector<TJson> bad_posts = {
      {{"amount", 1}},          {{"type", nullptr}, {"amount", 1}}, {{"type", true}, {"amount", 1}},
      {{"type", 1}, {"amount", "12,5"}}, {{"type", 1}, {"amount", " 5"}}, {{"type", 1}, {"amount", "abc"}},
      {{"type", 7}, {"amount", 1}}, {{"type", 0.5}, {"amount", 1}},    {{"type", "-1"}, {"amount", 1}},
      {{"type", 1}, {"amount", "nan"}},
  };
  for (const TJson& body : bad_posts) EXPECT_EQ(fx.post(path, body), validate) << body.dump();
  EXPECT_EQ(fx.post("/accounting/s2cCost", {{"type", 1}, {"amount", 1}}), validate);

  // PUT: found in the period only, checks what it is given, echoes the body.
  const std::string id = cost["costId"];
  // The entry exists, but in Q1; asking for it under Q2 is answered as not found, and the message
  // names the period asked for.
  EXPECT_EQ(fx.put("/accounting/s2cCost?taxTimeKey=2026-Q2", {{"costId", id}, {"amount", 1}}),
            refusal("Khoản chi phí không tồn tại trong kỳ kế toán 2026-Q2"));
  for (const TJson& body : std::vector<TJson>{{{"costId", id}, {"amount", nullptr}},
                                              {{"costId", id}, {"amount", "abc"}},
                                              {{"costId", id}, {"type", 9}}})
    EXPECT_EQ(fx.put(path, body), validate) << body.dump();
  // None of the refused updates above may have touched the row.
  EXPECT_EQ(stored_row("TaxCosts", id)["amount"], 150000.0);
  TJson updated = fx.put(path, {{"costId", id}, {"amount", "200"}, {"type", 2}, {"extra", 1}});
  // The reply repeats the body as sent, text "200" and unknown field included, while the stored
  // row holds the number 200.
  EXPECT_EQ(updated["cost"]["amount"], "200");
  EXPECT_EQ(keys_in_order(updated["cost"]).back(), "extra");
  EXPECT_EQ(stored_row("TaxCosts", id)["amount"], 200.0);

  // The list and the summary.
  fx.post(path, {{"type", 2}, {"amount", 250.5}});
  fx.post(path, {{"type", 1}, {"amount", 40}});
  TJson list = data("/accounting/s2cList?taxTimeKey=2026-Q1&type=2");
  // Type 2 now holds the moved entry of 200, the 10 from type 2.9 and the new 250.5, which makes
  // 460.5 over three entries.
  EXPECT_EQ(list["statisticInfo"], (TJson{{"totalAmount", 460.5}}));
  EXPECT_EQ(list["listCosts"].size(), 3u);
  // Unlike the POST, the list does not cut the type to 2: 2.5 matches no entry and totals 0.
  EXPECT_EQ(data("/accounting/s2cList?taxTimeKey=2026-Q1&type=2.5")["statisticInfo"]["totalAmount"], 0);
  EXPECT_EQ(get("/accounting/s2cList?taxTimeKey=2026-Q1"), validate);
  TJson summary = data("/accounting/s2cSummary?taxTimeKey=2026-Q1");
  // Each of the six types is present even without entries. Type 3 is back at 0 because the update
  // moved its one entry to type 2.
  EXPECT_EQ(summary, (TJson{{"error", nullptr},
                            {"totalRevenue", 0},
                            {"mapCost", {{"1", 40}, {"2", 460.5}, {"3", 0}, {"4", 0}, {"5", 0}, {"6", 0}}}}));
  EXPECT_EQ(get("/accounting/s2cSummary?taxTimeKey=2026"),
            refusal("Kỳ khai thuế không hợp lệ. Định dạng đúng là YYYY-Q1 đến YYYY-Q4"));

  // DELETE takes the list side rows with the entry; twice is refused.
  EXPECT_EQ(fx.del(path, {{"costId", id}}), (TJson{{"error", nullptr}}));
  EXPECT_EQ(fx.del(path, {{"costId", id}}), refusal("Khoản chi phí cần xóa không tồn tại trong kỳ kế toán 2026-Q1"));
}

TEST_F(TaxBooksTest, SummaryAddsRevenueAndTheBooksGoodsOut) {
  tax_good("A");
  // taxMoney governs the money side only: this purchase still enters the stock and sets the cost
  // at 1000 / 10 = 100.
  line("A", "Import_Order", 10, 1000, "2026-01-01T00:00:00.000Z", {{"taxMoney", false}});
  line("A", "Sell_Order", 4, 1000, kQ1Start, {{"vatRate", 8}});
  line("A", "Rent_Order", 1, 500.5, "2026-01-02T00:00:00.000Z", {{"vatRate", 10}});
  line("A", "Return_Order", 1, -100, "2026-01-03T00:00:00.000Z", {{"vatRate", 8}});
  line("A", "Sell_Order", 1, 7, kQ1End, {{"vatRate", 8}});
  // Out of the revenue (and of stock, to keep the goods-out value plain).
  line("A", "Sell_Order", 1, 7, "2026-01-04T00:00:00.000Z", {{"vatRate", -1}, {"taxStock", false}, {"referFromId", "v"}});
  line("A", "Sell_Order", 1, 7, "2026-01-04T00:00:00.000Z", {{"tncnRate", -1}, {"taxStock", false}, {"referFromId", "t"}});
  line("A", "Sell_Order", 1, 7, "2026-01-04T00:00:00.000Z", {{"taxMoney", false}, {"taxStock", false}, {"referFromId", "m"}});
  build("2026-Q1");
  fx.post("/accounting/s2cCost?taxTimeKey=2026-Q1", {{"type", 1}, {"amount", 200}});
  // Revenue is 1000 + 500.5 - 100 = 1400.5, the return being stored as a negative amount. Cost
  // type 1 is the entry of 200 plus the 4 sold and 1 rented pieces at 100 each, 700 in all.
  EXPECT_EQ(data("/accounting/s2cSummary?taxTimeKey=2026-Q1"),
            (TJson{{"error", nullptr},
                   {"totalRevenue", 1400.5},
                   {"mapCost", {{"1", 700}, {"2", 0}, {"3", 0}, {"4", 0}, {"5", 0}, {"6", 0}}}}));
}

TEST_F(TaxBooksTest, ApplyingRatesRewritesSalesRepairsAndReducedRentals) {
  tax_good("A", {{"vatRate", 8}, {"tncnRate", 1.5}});
  // hasReducedValue is what opens R's rental to the new rate; A lacks it, so A's rental below must
  // keep its old one.
  tax_good("R", {{"vatRate", 3}, {"tncnRate", 2}, {"hasReducedValue", true}});
  // Two linked products share "L"; the one read last by productId decides.
  tax_good("L1", {{"pTaxId", "L"}, {"vatRate", 4}, {"tncnRate", 4}});
  tax_good("L2", {{"pTaxId", "L"}, {"vatRate", 6}, {"tncnRate", 6}});
  tax_good("OFF", {{"active", false}, {"vatRate", 9}});
  const char* t = "2026-02-01T00:00:00.000Z";
  line("A", "Sell_Order", 1, 1, t);
  line("A", "Repair_Order", 1, 1, t);
  line("A", "Rent_Order", 1, 1, t);
  line("A", "Return_Order", 1, 1, t);
  line("A", "Sell_Order", 1, 1, kQ1End, {{"referFromId", "late"}});
  line("A", "Sell_Order", 1, 1, t, {{"taxMoney", false}, {"referFromId", "nomoney"}});
  line("R", "Rent_Order", 1, 1, t);
  line("L1", "Sell_Order", 1, 1, t, {{"pTaxId", "L"}});
  line("OFF", "Sell_Order", 1, 1, t);
  // This line names the shop's id as its product, for which no product row was added, so there is
  // no rate to take over.
  line(shop(), "Repair_Order", 1, 1, t);
  EXPECT_EQ(fx.post("/accounting/applyTaxRate?taxTimeKey=2026-Q1", TJson::object()), (TJson{{"error", nullptr}}));
  auto vat = [&](const std::string& id) { return tax_line_of(id)["vatRate"].get<double>(); };
  // Rebuilds the tail of the default referFromId, so it must match the format used in line().
  const std::string at = std::string("-") + t;
  EXPECT_EQ(vat("A-Sell_Order" + at), 8);
  EXPECT_EQ(tax_line_of("A-Sell_Order" + at)["tncnRate"], 1.5);
  EXPECT_EQ(vat("A-Repair_Order" + at), 8);
  // No line here was given a vatRate, and 1 is what an untouched row holds; the expectations of 1
  // below therefore mean "not rewritten".
  EXPECT_EQ(vat("A-Rent_Order" + at), 1);
  EXPECT_EQ(vat("A-Return_Order" + at), 1);
  EXPECT_EQ(vat("late"), 1);
  EXPECT_EQ(vat("nomoney"), 1);
  EXPECT_EQ(vat("R-Rent_Order" + at), 3);
  EXPECT_EQ(vat("L1-Sell_Order" + at), 6);
  EXPECT_EQ(vat("OFF-Sell_Order" + at), 1);
  EXPECT_EQ(vat(shop() + "-Repair_Order" + at), 1);
  EXPECT_EQ(fx.post("/accounting/applyTaxRate?taxTimeKey=2026-Q9", TJson::object()),
            refusal("Kỳ khai thuế không hợp lệ. Định dạng đúng là YYYY-Q1 đến YYYY-Q4"));
}

TEST_F(TaxBooksTest, ProductsDeletedInTheCatalogueAreListedAndLinked) {
  auto create = [&](const std::string& name) {
    TJson created = fx.post("/product/createGroup", TJson::parse(make_simple_group(name).dump()));
    EXPECT_TRUE(ok(created)) << created.dump();
    return created["rootProduct"];
  };
  const TJson dead = create("Bánh cũ");
  const TJson alive = create("Bánh mới");
  const std::string dead_id = dead["productId"], alive_id = alive["productId"];
  // Tax identities as the tax data build gives them.
  {
    // The block closes this connection before the next request goes to the server.
    DbConn db = open_server_db(*fx.server);
    ASSERT_TRUE(update_rows(db, "Products", Json{{"pTaxId", dead_id}}, {StoreFilter::Eq("productId", dead_id)}));
    // The live product gets an identity that differs from its productId, so the checks can tell
    // which of the two a linked line receives.
    ASSERT_TRUE(update_rows(db, "Products", Json{{"pTaxId", "P-ALIVE"}}, {StoreFilter::Eq("productId", alive_id)}));
  }
  line(dead_id, "Sell_Order", 1, 1, "2026-02-01T00:00:00.000Z", {{"referFromId", "in-q1"}});
  line(dead_id, "Sell_Order", 1, 1, "2026-05-01T00:00:00.000Z", {{"referFromId", "in-q2"}});
  insert("TaxOpenInventories", Json{{"shopId", shop()}, {"taxTimeKey", "2026-Q1"}, {"productId", dead_id},
                                    {"openQuantity", 1}});
  const std::string list = "/accounting/deadProducts?taxTimeKey=2026-Q1";
  // The product has lines in the quarter but is not deleted yet, so the list is still empty.
  EXPECT_EQ(data(list)["products"], TJson::array());

  // Linking a product that is not listed is refused.
  const std::string link = "/accounting/linkDealProduct?taxTimeKey=2026-Q1";
  const TJson not_found = refusal("Không tìm thấy sản phẩm đang dùng hoặc sản phẩm đã bị xóa trong kỳ kế toán 2026-Q1");
  EXPECT_EQ(fx.put(link, {{"dealProductId", dead_id}, {"aliveProductId", alive_id}}), not_found);

  ASSERT_TRUE(ok(fx.del("/product/deleteGroup", {{"groupId", dead["groupId"]}})));
  TJson listed = data(list)["products"];
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["deadProductId"], dead_id);
  EXPECT_EQ(listed[0]["deadProductName"], "Bánh cũ");
  EXPECT_EQ(listed[0]["linkedProductId"], nullptr);
  EXPECT_EQ(listed[0]["linkedProperties"], nullptr);
  EXPECT_EQ(keys_in_order(listed[0]).size(), 12u);
  // No deletion since: the same row, not collected again.
  EXPECT_EQ(data(list)["products"], listed);

  // Setting the mark back to 0 lets the check after the link prove that linking itself recorded a
  // change, which makes the quarter's book due for a rebuild.
  kv(tax_inventory_changed_key(shop()), "0");
  // The target must be in use, so a deleted product cannot be linked to itself.
  EXPECT_EQ(fx.put(link, {{"dealProductId", dead_id}, {"aliveProductId", dead_id}}), not_found);
  EXPECT_EQ(fx.put(link, {{"dealProductId", dead_id}, {"aliveProductId", alive_id}}), (TJson{{"error", nullptr}}));
  // Linking moves the line to the live product's tax identity within the named quarter; the line
  // from May belongs to Q2 and keeps its own.
  EXPECT_EQ(tax_line_of("in-q1")["pTaxId"], "P-ALIVE");
  EXPECT_EQ(tax_line_of("in-q2")["pTaxId"], dead_id);
  // The deleted product's opening row for the quarter is removed by the link.
  EXPECT_TRUE(stored_rows("TaxOpenInventories").empty());
  // The product row remembers the live product's productId here, not the tax identity that the
  // lines take.
  EXPECT_EQ(stored_row("Products", dead_id)["linkToId"], alive_id);
  EXPECT_EQ(data(list)["products"][0]["linkedProductName"], "Bánh mới");
  EXPECT_GT(std::stoll(get("/accounting/s2d/buildStatus?taxTimeKey=2026-Q1")["lastChangedAt"].dump()), 0);

  // Unlinking gives the product its own identity back in the named quarter.
  kv(tax_inventory_changed_key(shop()), "0");
  const std::string unlink = "/accounting/removeLinkProduct?taxTimeKey=2026-Q1";
  EXPECT_EQ(fx.del(unlink, {{"dealProductId", "nobody"}}),
            refusal("Sản phẩm liên kết không tồn tại hoặc không thuộc shop hiện tại"));
  EXPECT_EQ(fx.del(unlink, {{"dealProductId", dead_id}}), (TJson{{"error", nullptr}}));
  EXPECT_EQ(tax_line_of("in-q1")["pTaxId"], dead_id);
  EXPECT_EQ(stored_row("Products", dead_id)["linkToId"], nullptr);
  EXPECT_EQ(stored_row("Products", dead_id)["pTaxId"], dead_id);
  EXPECT_GT(std::stoll(get("/accounting/s2d/buildStatus?taxTimeKey=2026-Q1")["lastChangedAt"].dump()), 0);
}

}  // namespace
