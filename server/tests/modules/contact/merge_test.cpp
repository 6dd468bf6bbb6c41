// POST /contact/merge over HTTP: the refusals, the merged target (sums,
// phones, lists, joined reward history, times), the retired source and the
// shop counter that Delete_Customer moves.
#include <gtest/gtest.h>

#include "contact_fixture.hpp"
#include "text/search_text.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Merges one contact into another over HTTP and reads both rows and the shop back. The refusals
// come first and must leave the contacts as they were; a valid merge then writes the combined
// values to the target (toId) and retires the source (fromId) by making it inactive. Each kind of
// field has its own rule: sums, joined lists without repeats, the earlier or later of two times,
// or a value taken over from the source. The reward balance depends on whether either contact has
// a history, so it has a test for each case.
const TJson kGuest = refusal("Khách lẻ là khách mặc định, nên không được phép gộp khách lẻ");
// Expected both for an id that matches no contact and for a source that an earlier merge has
// retired.
const TJson kNotInShop = refusal("Một trong hai liên hệ cần hợp nhất không tồn tại trong shop");

TEST(ContactMerge, RefusalsComeInOrder) {
  ContactShop shop;
  const std::string a = shop.create_contact({{"fullName", "An"}});
  const std::string b = shop.create_contact({{"fullName", "Bình"}});
  const std::string supplier = shop.create_contact({{"fullName", "Cường"}, {"isSupplier", true}});
  // The walk-in customer's contact has the shop's own id, so no lookup is needed to name it.
  const std::string walk_in = shop.session.shopId;
  const std::pair<TJson, TJson> cases[] = {
      {{{"fromId", a}}, kValidate},
      {{{"fromId", walk_in}, {"toId", a}}, kGuest},
      {{{"fromId", a}, {"toId", walk_in}}, kGuest},
      {{{"fromId", a}, {"toId", a}}, refusal("Không thể hợp nhất 2 liên hệ giống nhau")},
      {{{"fromId", a}, {"toId", "0b3c9a2e-1111-4222-8333-444455556666"}}, kNotInShop},
      {{{"fromId", a}, {"toId", supplier}}, refusal("Cần cùng là khách hàng hoặc cùng là NCC")},
  };
  for (const auto& [body, answer] : cases) EXPECT_EQ(shop.post("/contact/merge", body), answer) << body.dump();
  // Checked before the valid merge below, which makes this same contact inactive.
  EXPECT_EQ(shop.contact(a)["active"], true);
  ASSERT_EQ(shop.post("/contact/merge", {{"fromId", a}, {"toId", b}}), kOk);
  // Repeating the request finds the source inactive and is refused, so the sums cannot be added to
  // the target twice.
  EXPECT_EQ(shop.post("/contact/merge", {{"fromId", a}, {"toId", b}}), kNotInShop);
}

TEST(ContactMerge, TheTargetTakesTheSumsListsHistoryAndTimes) {
  ContactShop shop;
  const std::string from = shop.create_contact({{"fullName", "Nguồn"}});
  const std::string to = shop.create_contact({{"fullName", "Đích"}});
  // The two contacts overlap on purpose: one extra phone, one birthday and promotion A appear on
  // both sides, which shows where repeats are dropped and where counts are added. The address and
  // last order are set here only.
  shop.set_contact(from,
                   {{"phone", "0911111111"},
                    {"extraPhones", {"0922222222", "0933333333"}},
                    {"birthdays", {"01/01", "02/02"}},
                    {"textNote", "B"},
                    {"noteImages", {"s.jpg"}},
                    {"historyRedeems", {{{"time", "2024-05-01T10:00:00.000Z"}, {"type", "reward"}, {"point", 5}}}},
                    {"rewardPoint", 40},
                    {"countUsedPromotion", {{"A", 2}, {"B", 1}}},
                    {"numberOfVisit", 2},
                    {"debtFromBuyer", 100},
                    {"spendMoney", 1000.5},
                    {"hasTransaction", true},
                    {"remindTimeDebt", "2024-01-01T00:00:00.000Z"},
                    {"lastVisited", "2024-06-01T00:00:00.000Z"},
                    {"lastOrderInfo", {{"orderId", "o1"}}},
                    {"buyingPeriod", 10},
                    {"address", {{"detail", "S"}}},
                    {"lastTimePayBook", "2024-02-01T00:00:00.000Z"}});
  shop.set_contact(to, {{"phone", "0944444444"},
                        {"extraPhones", {"0922222222"}},
                        {"birthdays", {"02/02", "03/03"}},
                        {"textNote", "A"},
                        {"noteImages", {"t.jpg"}},
                        {"historyRedeems", {{{"time", "2024-05-01T09:00:00.000Z"}, {"type", "consume"}, {"point", 2}}}},
                        {"rewardPoint", 70},
                        {"countUsedPromotion", {{"A", 1}}},
                        {"numberOfVisit", 3},
                        {"debtFromBuyer", 50},
                        {"spendMoney", 10},
                        {"remindTimeDebt", "2024-03-01T00:00:00.000Z"},
                        {"lastVisited", "2024-05-01T00:00:00.000Z"},
                        {"buyingPeriod", 20},
                        {"lastTimePayBook", "2024-03-01T00:00:00.000Z"}});
  const Json before = shop.shop();
  ASSERT_EQ(shop.post("/contact/merge", {{"fromId", from}, {"toId", to}}), kOk);

  const Json row = shop.contact(to);
  EXPECT_EQ(row["phone"], "0944444444");
  // The target's own extra phone comes first, then the source's main phone, then the source's
  // extra ones; 0922222222 is on both sides and is kept once.
  EXPECT_EQ(row["extraPhones"], (Json{"0922222222", "0911111111", "0933333333"}));
  EXPECT_EQ(row["birthdays"], (Json{"02/02", "03/03", "01/01"}));
  // The notes are joined target first, with nothing between them.
  EXPECT_EQ(row["textNote"], "AB");
  EXPECT_EQ(row["noteImages"], (Json{"t.jpg", "s.jpg"}));
  ASSERT_EQ(row["historyRedeems"].size(), 2u);
  EXPECT_EQ(row["historyRedeems"][0]["time"], "2024-05-01T10:00:00.000Z");
  // The joined history stands newest first, but its totals run from the oldest entry: consuming 2
  // at 09:00 gives -2, then the reward of 5 at 10:00 gives 3.
  EXPECT_EQ(row["historyRedeems"][0]["totalPoint"], 3);
  EXPECT_EQ(row["historyRedeems"][1]["totalPoint"], -2);
  // With a history present the balance is its final total, 3, and not the stored balances added
  // up, 40 + 70 = 110.
  EXPECT_EQ(row["rewardPoint"], 3);
  EXPECT_EQ(row["countUsedPromotion"], (Json{{"A", 3}, {"B", 1}}));
  EXPECT_EQ(row["numberOfVisit"], 5);
  EXPECT_EQ(row["debtFromBuyer"], 150);
  EXPECT_EQ(row["spendMoney"], 1010.5);
  EXPECT_EQ(row["hasTransaction"], true);
  // The debt reminder keeps the earlier of the two times, while the pay book and visit times below
  // keep the later.
  EXPECT_EQ(row["remindTimeDebt"], "2024-01-01T00:00:00.000Z");
  EXPECT_EQ(row["lastTimePayBook"], "2024-03-01T00:00:00.000Z");
  EXPECT_EQ(row["lastVisited"], "2024-06-01T00:00:00.000Z");
  EXPECT_EQ(row["lastOrderInfo"], (Json{{"orderId", "o1"}}));
  // The result is the source's 10, neither the target's 20 nor the sum.
  EXPECT_EQ(row["buyingPeriod"], 10);
  EXPECT_EQ(row["address"], (Json{{"detail", "S"}}));
  EXPECT_EQ(row["fullName"], "Đích");
  // The search text is built again from the merged values, with the extra phones joined by spaces,
  // so the target can be found by the phones and note it took over.
  EXPECT_EQ(row["textSearch"], normalize_search_text({"0944444444", "Đích", "AB", "0922222222 0911111111 0933333333",
                                                      row["contactCode"].get<std::string>()}));
  EXPECT_EQ(shop.contact(from)["active"], false);
  // Two customers have become one, so the counter falls by one; the source's row itself stays in
  // the table.
  EXPECT_EQ(number_of(shop.shop(), "noCustomer") - number_of(before, "noCustomer"), -1);
}

TEST(ContactMerge, PointsAndPhonesWithoutHistory) {
  ContactShop shop;
  const std::string from = shop.create_contact({{"fullName", "Nguồn"}, {"phone", "0911111111"}});
  const std::string to = shop.create_contact({{"fullName", "Đích"}});
  // The balances are set directly and neither contact gets a history entry, which leaves nothing
  // to compute a total from.
  shop.set_contact(from, {{"rewardPoint", 4}});
  shop.set_contact(to, {{"rewardPoint", 6}});
  ASSERT_EQ(shop.post("/contact/merge", {{"fromId", from}, {"toId", to}}), kOk);
  const Json row = shop.contact(to);
  EXPECT_EQ(row["rewardPoint"], 10);  // no history: the balances add up
  EXPECT_EQ(row["historyRedeems"], Json::array());
  // The target had no main phone, so the source's takes that place and is not listed again among
  // the extra ones.
  EXPECT_EQ(row["phone"], "0911111111");
  EXPECT_EQ(row["extraPhones"], Json::array());
}

}  // namespace
