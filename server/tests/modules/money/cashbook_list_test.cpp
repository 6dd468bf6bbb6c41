// GET /cashbook/list through a real server: entries of one time come latest
// stored first, plain, filtered and searched, whatever their type, category
// and amount (a covering index holds those after the time), and keep their
// place when an update changes the amount.
#include "paybook_fixture.hpp"
#include "query_text.hpp"

namespace mirel::test {
namespace {

using Ids = std::vector<std::string>;

const std::string kOneTime = "2024-05-01T03:00:00.000Z";

struct CashListShop : PayBookShop {
  std::string create_voucher(int type, double amount, const std::string& time, const char* classify) {
    TJson reply = post("/cashbook/create", {{"amount", amount},
                                            {"typeOfMoneyId", kCashSourceId},
                                            {"classifyId", classify ? TJson(classify) : TJson()},
                                            {"time", time},
                                            {"type", type},
                                            {"note", "phieu"}});
    EXPECT_TRUE(ok(reply)) << reply.dump();
    return reply.value("cashBookId", "");
  }
  Ids listed(const std::string& extra) {
    TJson reply = get("/cashbook/list?startTime=2024-04-30T00:00:00.000Z&endTime=2024-05-02T00:00:00.000Z" + extra);
    EXPECT_TRUE(ok(reply)) << extra << " " << reply.dump();
    Ids ids;
    for (const TJson& row : reply["cashbooks"]) ids.push_back(row["cashBookId"]);
    return ids;
  }
};

TEST(CashBookList, EntriesOfOneTimeComeLatestStoredFirst) {
  CashListShop shop;
  const std::string older = shop.create_voucher(1, 5, "2024-05-01T02:00:00.000Z", nullptr);
  // Stored in this order; by (type, category, amount) descending an index
  // holds them c, b, d, a.
  const std::string a = shop.create_voucher(1, 100, kOneTime, "k1");
  const std::string b = shop.create_voucher(2, 50, kOneTime, "k1");
  const std::string c = shop.create_voucher(2, 300, kOneTime, "k2");
  const std::string d = shop.create_voucher(1, 900, kOneTime, "k2");
  const std::string newer = shop.create_voucher(2, 5, "2024-05-01T04:00:00.000Z", nullptr);
  const Ids newest = {newer, d, c, b, a, older};
  const std::pair<std::string, Ids> cases[] = {
      {"", newest},
      {"&filter=" + url_encode(R"({"type": [1, 2]})"), newest},
      {"&filter=" + url_encode(R"({"classifyIds": ["k1", "k2"]})"), {d, c, b, a}},
      {"&filter=" + url_encode(R"({"type": [2]})"), {newer, c, b}},
      {"&textSearch=phieu", newest},
  };
  auto check_all = [&](const char* when) {
    for (const auto& [query, ids] : cases) EXPECT_EQ(shop.listed(query), ids) << when << ": " << query;
  };
  check_all("as stored");
  ASSERT_TRUE(ok(shop.put("/cashbook/update", {{"cashBookId", a}, {"amount", 5000}})));
  ASSERT_TRUE(ok(shop.put("/cashbook/update", {{"cashBookId", c}, {"amount", 1}})));
  check_all("after amount changes");
}

}  // namespace
}  // namespace mirel::test
