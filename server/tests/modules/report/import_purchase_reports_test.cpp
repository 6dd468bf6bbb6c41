// The import report by actor and the purchase reports through HTTP on rows
// of a small shop: rows, records and totals in key order with returns
// negative and the import and return flags, the status word against the
// filter's arrayStatus, paging and sort words (the profit sort and the
// 500-customer pages mended), the token search with and without accents and
// capitals, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_books_fixture.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// The actor word, and any query string after it, is appended straight to this prefix, so the
// closing slash has to stay.
const std::string kImport = "/notify/report/import/";
const std::string kReceived = "2024-05-06T02:00:00.000Z";
// Two hours after kReceived, so that the time sort puts the return last and the newest createdAt
// of the tea lines is the return's.
const std::string kReturned = "2024-05-06T04:00:00.000Z";

// Received 8 tea for 160,000 (paid 100,000) and returned 5 for 100,000 to the
// supplier, by the owner; a cake received without supplier or employee; a
// cancelled and a not yet received cake import.
struct ImportBooksShop : BooksShop {
  // The BooksShop base is built before this body runs, so the session and the supplier, tea and
  // cake ids can already be used in the rows.
  ImportBooksShop() {
    const std::string owner = session.ownerId;
    // Returns are stored with positive quantities and amounts; kindOfOrder -1 is what makes them
    // negative in the reports. Statuses 1 and 7 are the ones the default filter counts, 3 is the
    // cancelled import and 2 the one not yet received. Changing a number here shifts the expected
    // totals of the tests below.
    seed_all("ImportOrders",
             {{{"orderId", "in1"}, {"kindOfOrder", 1}, {"status", 1}, {"contactId", supplier}, {"employeeId", owner}, {"noProduct", 1},
               {"noQuantity", 8}, {"netAmount", 160000}, {"moneyPay", 100000}, {"time", kReceived}, {"warehouseCode", "NH1"}},
              {{"orderId", "ret"}, {"kindOfOrder", -1}, {"status", 7}, {"contactId", supplier}, {"employeeId", owner}, {"noProduct", 1},
               {"noQuantity", 5}, {"netAmount", 100000}, {"moneyPay", 100000}, {"time", kReturned}, {"warehouseCode", "TH1"}},
              {{"orderId", "in2"}, {"kindOfOrder", 1}, {"status", 1}, {"noProduct", 1}, {"noQuantity", 1}, {"netAmount", 1000},
               {"moneyPay", 0}, {"time", "2024-05-06T03:00:00.000Z"}},
              {{"orderId", "gone"}, {"kindOfOrder", 1}, {"status", 3}, {"noQuantity", 2}, {"netAmount", 2000}, {"moneyPay", 0}, {"time", kReceived}},
              {{"orderId", "soon"}, {"kindOfOrder", 1}, {"status", 2}, {"noQuantity", 4}, {"netAmount", 4000}, {"moneyPay", 0}, {"time", kReceived}}});
    // Status, kind, supplier and employee are repeated on the lines, and quantities and amounts
    // match the orders above. That is why the product and order reports reach the same totals: 8 -
    // 5 + 1 = 4 pieces and 160,000 - 100,000 + 1,000 = 61,000.
    seed_all("ImportLines",
             {{{"orderId", "in1"}, {"kindOfOrder", 1}, {"status", 1}, {"contactId", supplier}, {"employeeId", owner}, {"productId", tea},
               {"quantity", 8}, {"netAmount", 160000}, {"time", kReceived}, {"createdAt", "2024-05-06T02:00:00.000Z"}},
              {{"orderId", "ret"}, {"kindOfOrder", -1}, {"status", 7}, {"contactId", supplier}, {"employeeId", owner}, {"productId", tea},
               {"quantity", 5}, {"netAmount", 100000}, {"time", kReturned}, {"createdAt", "2024-05-06T04:00:00.000Z"}},
              {{"orderId", "in2"}, {"kindOfOrder", 1}, {"status", 1}, {"productId", cake}, {"quantity", 1}, {"netAmount", 1000}, {"time", "2024-05-06T03:00:00.000Z"}},
              {{"orderId", "gone"}, {"kindOfOrder", 1}, {"status", 3}, {"productId", cake}, {"quantity", 2}, {"netAmount", 2000}, {"time", kReceived}},
              {{"orderId", "soon"}, {"kindOfOrder", 1}, {"status", 2}, {"productId", cake}, {"quantity", 4}, {"netAmount", 4000}, {"time", kReceived}}});
  }
};

TEST(ImportReport, EachActorsRowsRecordsAndTotals) {
  ImportBooksShop shop;
  const TJson products = shop.report(kImport + "product");
  EXPECT_EQ(keys_in_order(products), (Texts{"error", "result", "array", "total"}));
  // Import and return sums stay positive in their own fields, while the net fields subtract: 8 - 5
  // = 3 and 160,000 - 100,000 = 60,000. maxCreatedAt comes from the return line, the later of the
  // two.
  EXPECT_EQ(products["result"][0], (TJson{{"totalImportQuantity", 8}, {"totalReturnQuantity", 5}, {"totalImportNetAmount", 160000},
                                          {"totalReturnNetAmount", 100000}, {"totalQuantity", 3}, {"totalNetAmount", 60000},
                                          {"maxCreatedAt", "2024-05-06T04:00:00.000Z"}, {"productId", shop.tea}}));
  // Column values compare as JSON text, so strings carry their own quotes and numbers do not. The
  // records follow the order of the result rows, tea (3) before cake (1).
  EXPECT_EQ(SalesShop::column(products["array"], "productName"), (Texts{R"("Trà")", R"("Bánh")"}));
  // Cake adds just the 1 piece of in2; counting the cancelled 2 and the awaited 4 as well would
  // make this 10.
  EXPECT_EQ(products["total"]["totalQuantity"], 4);
  EXPECT_EQ(products["total"]["totalGroupBy"], 2);
  EXPECT_EQ(keys_in_order(products["total"]).back(), "totalGroupBy");

  const TJson groups = shop.report(kImport + "productGroup?sortType=ASC");
  // Cake has no group and stands under its own product id, while tea stands under its group.
  // Ascending order puts cake's 1 piece before tea's 3.
  EXPECT_EQ(SalesShop::column(groups["result"], "groupId"), (Texts{'"' + shop.cake + '"', R"("grp")"}));
  // Group rows lack the separate import and return sums of the product rows, but name a productId,
  // by which the record in the array can be matched.
  EXPECT_EQ(keys_in_order(groups["result"][1]), (Texts{"groupId", "totalQuantity", "totalNetAmount", "maxCreatedAt", "productId"}));
  EXPECT_EQ(groups["result"][1]["productId"], shop.tea);
  EXPECT_EQ(SalesShop::column(groups["array"], "productName"), (Texts{R"("Bánh")", R"("Trà")"}));
  EXPECT_EQ(groups["total"], (TJson{{"totalQuantity", 4}, {"totalNetAmount", 61000}, {"totalGroupBy", 2}}));

  const TJson categories = shop.report(kImport + "category?sortBy=totalNetAmount");
  // Without a sortType the larger amount comes first. Cake has no category and forms a row with a
  // null key, which totalGroupBy counts here: 2 groups.
  EXPECT_EQ(categories["result"], (TJson{{{"categoryId", "drinks"}, {"totalQuantity", 3}, {"totalNetAmount", 60000}},
                                         {{"categoryId", nullptr}, {"totalQuantity", 1}, {"totalNetAmount", 1000}}}));
  EXPECT_EQ(categories["array"], TJson::array());
  EXPECT_EQ(categories["total"]["totalGroupBy"], 2);

  const TJson orders = shop.report(kImport + "order");
  // The order follows signed values: in1 with 160,000, in2 with 1,000, then ret with -100,000.
  // Unsigned amounts would put ret second.
  EXPECT_EQ(SalesShop::column(orders["result"], "orderId"), (Texts{R"("in1")", R"("in2")", R"("ret")"}));
  EXPECT_EQ(orders["result"][2]["totalMoneyRemain"], 0);
  EXPECT_EQ(orders["result"][2]["totalMoneyPay"], -100000);
  // The return is subtracted in every sum: products 1 + 1 - 1 = 1, paid 100,000 + 0 - 100,000 = 0,
  // remaining 60,000 + 1,000 + 0 = 61,000. totalGroupBy still counts it as one of 3 orders.
  EXPECT_EQ(orders["total"], (TJson{{"totalProduct", 1}, {"totalQuantity", 4}, {"totalNetAmount", 61000}, {"totalMoneyPay", 0},
                                    {"totalMoneyRemain", 61000}, {"totalGroupBy", 3}}));

  // Documents without an employee: one group, no order counted, no record.
  const TJson people = shop.report(kImport + "employee");
  // The owner's 2 are in1 and ret, so a return counts as an order here rather than cancelling one.
  EXPECT_EQ(SalesShop::column(people["result"], "totalOrder"), (Texts{"2", "0"}));
  EXPECT_EQ(people["array"][0]["nameUserInShop"], "Chủ Shop");
  // The null keeps the array aligned with the result rows, so that a row and its record share an
  // index.
  EXPECT_EQ(people["array"][1], nullptr);
  const TJson suppliers = shop.report(kImport + "supplier");
  EXPECT_EQ(keys_in_order(suppliers["result"][0]),
            (Texts{"totalOrder", "totalQuantity", "totalNetAmount", "totalMoneyPay", "totalMoneyRemain", "maxCreatedAt", "contactId"}));
  EXPECT_EQ(SalesShop::column(suppliers["result"], "totalNetAmount"), (Texts{"60000", "1000"}));
  EXPECT_EQ(suppliers["array"][0]["fullName"], "NCC Minh");
  // Two rows are shown but one group is counted: the null supplier is left out of totalGroupBy,
  // unlike the null category above.
  EXPECT_EQ(suppliers["total"]["totalGroupBy"], 1);

  const TJson later = shop.report(kImport + "supplier?page=2");
  EXPECT_EQ(later["result"], TJson::array());
  // The total is null on this later page, not an object of zeros.
  EXPECT_EQ(later["total"], nullptr);
  const TJson none = shop.report(kImport + "product?startTime=2030-01-01T00%3A00%3A00.000Z");
  // With no rows in range the product sums are null while the group count is 0; the category
  // report below answers zeros for all three.
  EXPECT_EQ(none["total"]["totalQuantity"], nullptr);
  EXPECT_EQ(none["total"]["totalGroupBy"], 0);
  EXPECT_EQ(shop.report(kImport + "category?startTime=2030-01-01T00%3A00%3A00.000Z")["total"],
            (TJson{{"totalQuantity", 0}, {"totalNetAmount", 0}, {"totalGroupBy", 0}}));
}

TEST(ImportReport, StatusWordFilterAndRefusals) {
  ImportBooksShop shop;
  // Sorting by time ascending fixes the expected order: in1 at 02:00, in2 at 03:00, ret at 04:00.
  // The cancelled and awaited imports share in1's time, so a case that returned them together with
  // in1 would have no settled order.
  auto orders = [&](const std::string& query) {
    return SalesShop::column(shop.report(kImport + "order?sortBy=time&sortType=ASC&" + query)["result"], "orderId");
  };
  const Texts completed = {R"("in1")", R"("in2")", R"("ret")"};
  // The default filter's [17] decides; a given filter replaces it whole.
  EXPECT_EQ(orders("status=processing"), completed);
  EXPECT_EQ(orders("status=processing&" + filter_of(TJson::object())), (Texts{R"("soon")"}));
  // The word received covers status 1 alone, so the return with status 7 drops out.
  EXPECT_EQ(orders("status=received&" + filter_of(TJson::object())), (Texts{R"("in1")", R"("in2")"}));
  // The first entry of arrayStatus decides and the rest are ignored: {17, 3} gives the completed
  // orders, while {3, 17} below gives just the cancelled one.
  EXPECT_EQ(orders(filter_of({{"arrayStatus", {17, 3}}})), completed);
  EXPECT_EQ(orders(filter_of({{"arrayStatus", {3, 17}}})), (Texts{R"("gone")"}));
  // An empty list matches nothing, which differs from leaving arrayStatus out.
  EXPECT_EQ(orders(filter_of({{"arrayStatus", TJson::array()}})), Texts{});
  // The filter's conditions apply together: 17 admits three orders, and the supplier condition
  // then drops in2, which has none.
  EXPECT_EQ(orders(filter_of({{"arrayStatus", {17}}, {"contactId", shop.supplier}})), (Texts{R"("in1")", R"("ret")"}));
  // Without arrayStatus the word's statuses stay.
  EXPECT_EQ(orders(filter_of({{"employeeId", shop.session.ownerId}})), (Texts{R"("in1")", R"("ret")"}));

  // Actor, status and sort words are matched exactly, capitals included, and the sort words depend
  // on the actor: time is accepted for order in the calls above but refused for product.
  for (const std::string& bad : Texts{"Product", "products", "order?status=done", "product?sortBy=time", "order?sortBy=totalOrder",
                                "supplier?sortType=desc", "product?page=x", "product?endTime=later"})
    EXPECT_EQ(shop.get(kImport + bad), kValidate) << bad;
}

TEST(PurchaseReports, ProductsOfASupplierCountOnlyReceivedLines) {
  ImportBooksShop shop;
  const TJson report = shop.report("/notify/report/productImportBySupplier?contactId=" + shop.supplier);
  // The return is left out rather than subtracted: the quantity is 8, not 3, there is one turn,
  // and the last supply time is the import's 02:00, not the return's 04:00.
  EXPECT_EQ(report["result"], (TJson{{{"totalQuantity", 8}, {"lastSupplyTime", kReceived}, {"noTurn", 1}, {"productId", shop.tea}}}));
  EXPECT_EQ(keys_in_order(report["mapProducts"]), (Texts{shop.tea}));
  EXPECT_EQ(report["mapProducts"][shop.tea]["groupId"], "grp");
  // An id in other capitals is a valid request that finds nothing, so the contact is compared
  // case-sensitively and the answer is empty instead of a refusal.
  std::string upper = shop.supplier;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(shop.report("/notify/report/productImportBySupplier?contactId=" + upper),
            (TJson{{"error", nullptr}, {"result", TJson::array()}, {"mapProducts", TJson::object()}}));
  for (const std::string& bad : Texts{"", "?contactId=", "?contactId={" + shop.supplier + "}",
                                "?contactId=" + shop.supplier + "&sortBy=totalNetAmount"})
    EXPECT_EQ(shop.get("/notify/report/productImportBySupplier" + bad), kValidate) << bad;
}

const std::string kVariant = "0b7c2f0e-4a55-4c2b-9d8e-000000000001";

TEST(PurchaseReports, BuyersOfAVariantSortByProfitAndPageBy500) {
  BooksShop shop;
  const std::string order = shop.seed_order({{"statusOfOrder", 5}});
  // The contact is passed as JSON so that it can be null. Status 5 is the counted default; 4 marks
  // a line the report must leave out.
  auto line = [&](const TJson& contact, double quantity, double ratio, double net, double profit, int status = 5) {
    return Json{{"orderId", order}, {"classifyId", kVariant}, {"contactId", contact}, {"orderStatus", status}, {"quantity", quantity},
                {"ratioToBaseUnit", ratio}, {"netAmount", net}, {"moneyProfit", profit}, {"time", kReceived}};
  };
  // Quantities count in base units: 3 x 12 = 36 for the buyer, ahead of the supplier's 10. The
  // last line has status 4; if it were counted, the buyer would show 45 and 309.
  shop.seed_all("SellLines", {line(shop.buyer, 3, 12, 300, 10), line(shop.supplier, 10, 1, 1000, 5),
                              line(nullptr, 1, 1, 50, 500), line(shop.buyer, 9, 1, 9, 9, 4)});
  const std::string path = "/notify/report/customerBoughtProduct?classifyId=" + kVariant;
  const TJson report = shop.report(path);
  EXPECT_EQ(report["result"][0], (TJson{{"totalQuantity", 36}, {"totalNetAmount", 300}, {"lastBuyTime", kReceived}, {"noTurn", 1},
                                        {"contactId", shop.buyer}}));
  EXPECT_EQ(report["result"][2]["contactId"], nullptr);
  // Three rows but two records, as the null contact has no entry in the map.
  EXPECT_EQ(keys_in_order(report["mapContacts"]).size(), 2u);
  EXPECT_EQ(report["mapContacts"][shop.buyer]["fullName"], "Chị Hoa");
  // The profit sort orders by the summed profit, which the rows do not show.
  EXPECT_EQ(SalesShop::column(shop.report(path + "&sortBy=totalMoneyProfit")["result"], "totalNetAmount"),
            (Texts{"50", "300", "1000"}));
  // Profits 5, 10 and 500 belong to amounts 1000, 300 and 50. The two run in opposite directions,
  // so sorting by amount by mistake would reverse this list.
  EXPECT_EQ(SalesShop::column(shop.report(path + "&sortBy=totalMoneyProfit&sortType=ASC")["result"], "totalNetAmount"),
            (Texts{"1000", "300", "50"}));

  // 503 buyers: the second page holds the last three, not groups 21 to 500 again.
  std::vector<Json> many;
  // Quantities from 1000 to 1499 all exceed 36, so these buyers fill the first page exactly and
  // push the three earlier ones to places 501 to 503.
  for (int i = 0; i < 500; ++i) many.push_back(line("buyer-" + std::to_string(i), 1000 + i, 1, 1, 1));
  shop.seed_all("SellLines", many);
  EXPECT_EQ(shop.report(path)["result"].size(), 500u);
  EXPECT_EQ(shop.report(path + "&page=1")["result"][0]["totalQuantity"], 1499);
  EXPECT_EQ(SalesShop::column(shop.report(path + "&page=2")["result"], "totalQuantity"), (Texts{"36", "10", "1"}));
  EXPECT_EQ(shop.report(path + "&page=3")["result"], TJson::array());
  // Page 0 is accepted here and also gives a full page, whereas productBoughtByCustomer refuses
  // it.
  EXPECT_EQ(shop.report(path + "&page=0")["result"].size(), 500u);
  // The substr keeps the valid classifyId, so the added sort word or page is the sole cause of the
  // refusal.
  for (const std::string& bad : Texts{"", "?classifyId=x", path.substr(path.find('?')) + "&sortBy=lastBuyTime", path.substr(path.find('?')) + "&page=a"})
    EXPECT_EQ(shop.get("/notify/report/customerBoughtProduct" + bad), kValidate) << bad;
}

TEST(PurchaseReports, ProductsOfACustomerWithLastPriceAndTokenSearch) {
  BooksShop shop;
  const std::string shirt = "0b7c2f0e-4a55-4c2b-9d8e-0000000000a1", sale = "0b7c2f0e-4a55-4c2b-9d8e-0000000000a2",
                    milk = "0b7c2f0e-4a55-4c2b-9d8e-0000000000a3";
  auto item = [&](const std::string& name, const std::string& classify) {
    return Json{{"productName", name}, {"classifyId", classify}, {"unit", "Cái"},
                {"textSearch", normalize_search_text({std::optional<std::string_view>(name)})}};
  };
  shop.seed_all("Products", {item("Áo thun cổ tròn", shirt), item("Quần 50%_off", sale), item("Trà sữa thun", milk)});
  const std::string order = shop.seed_order({{"statusOfOrder", 5}});
  // With quantity 1 the price serves as both netAmount and priceReal, and the profit is a tenth of
  // it, so sorting by profit follows the summed amounts.
  auto line = [&](const std::string& classify, double price, const std::string& time, int status = 5) {
    return Json{{"orderId", order}, {"classifyId", classify}, {"contactId", shop.buyer}, {"orderStatus", status}, {"quantity", 1},
                {"ratioToBaseUnit", 1}, {"netAmount", price}, {"priceReal", price}, {"moneyProfit", price / 10}, {"time", time}};
  };
  // The status 4 milk line is the latest of all, at price 99; it would show up as milk's last
  // price if undelivered lines were read.
  shop.seed_all("SellLines", {line(shirt, 10000, "2024-05-06T02:00:00.000Z"), line(shirt, 12000, "2024-05-06T03:00:00.000Z"),
                              line(sale, 5000, "2024-05-05T03:00:00.000Z"), line(milk, 3000, "2024-05-04T03:00:00.000Z"),
                              line(milk, 99, "2024-05-06T05:00:00.000Z", 4)});
  const std::string path = "/notify/report/productBoughtByCustomer?contactId=" + shop.buyer;
  const TJson all = shop.report(path);
  // Both shirt lines belong to one order, so noTurn is 1 although the quantity is 2. The amount
  // sums to 22,000, while lastPriceReal is taken from the later line.
  EXPECT_EQ(all["result"][0], (TJson{{"totalQuantity", 2}, {"totalNetAmount", 22000}, {"lastBuyTime", "2024-05-06T03:00:00.000Z"},
                                     {"noTurn", 1}, {"classifyId", shirt}, {"lastPriceReal", 12000}}));
  EXPECT_EQ(SalesShop::column(all["result"], "lastPriceReal"), (Texts{"12000", "5000", "3000"}));
  EXPECT_EQ(all["mapProducts"][milk]["productName"], "Trà sữa thun");
  EXPECT_EQ(SalesShop::column(shop.report(path + "&sortBy=totalMoneyProfit&sortType=ASC")["result"], "classifyId"),
            (Texts{'"' + milk + '"', '"' + sale + '"', '"' + shirt + '"'}));
  EXPECT_EQ(shop.report(path + "&page=2")["result"], TJson::array());

  // The text must be URL-encoded, since the searches contain spaces, accents and a bare percent
  // sign.
  auto found = [&](const std::string& text) {
    return SalesShop::column(shop.report(path + "&textSearch=" + url_encode(text))["result"], "classifyId");
  };
  EXPECT_EQ(found("ÁO THUN"), (Texts{'"' + shirt + '"'}));
  // Every token has to match, with commas and extra spaces ignored: the milk tea contains thun but
  // not tròn, so it is not found.
  EXPECT_EQ(found("  thun, tròn "), (Texts{'"' + shirt + '"'}));
  EXPECT_EQ(found("thun"), (Texts{'"' + shirt + '"', '"' + milk + '"'}));
  EXPECT_EQ(found("50%_"), (Texts{'"' + sale + '"'}));
  // The percent sign is matched literally. As an SQL wildcard, 5% would have found the name with
  // 50%_off.
  EXPECT_EQ(found("5%"), Texts{});
  EXPECT_EQ(shop.report(path + "&textSearch=xyz"),
            (TJson{{"error", nullptr}, {"result", TJson::array()}, {"mapProducts", TJson::object()}}));

  // Each suffix is added to a valid path, so it alone causes the refusal; a search text of 256
  // characters is already too long.
  for (const std::string& bad : Texts{"&page=0", "&sortBy=time", "&textSearch=" + std::string(256, 'a')})
    EXPECT_EQ(shop.get(path + bad), kValidate) << bad;
  EXPECT_EQ(shop.get("/notify/report/productBoughtByCustomer"), kValidate);
}

}  // namespace
