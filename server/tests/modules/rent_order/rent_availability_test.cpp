// The periods in which a rentable product is taken, through a real server
// whose clock stands at noon (UTC+7) on 7 May 2024.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "rent_fixture.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// 2024-05-07T05:00:00.000Z, 12:00 on 7 May at UTC+7.
constexpr std::int64_t kNoon7May = 1715058000000;

// Base members come first, then the field initializer, then the constructor body. `add_rentable`
// can therefore already use the `session` of RentShop, and the product is stored before the
// restart that fixes the clock. The tests go on using its id afterwards, so the restart has to
// keep the stored rows.
struct AvailabilityShop : RentShop {
  std::string product = add_rentable(5);

  AvailabilityShop() {
    ServerOptions options;
    options.env["MIREL_TEST_NOW_MS"] = std::to_string(kNoon7May);
    restart(std::move(options));
  }

  // An active product of the shop holding `stock` units.
  std::string add_rentable(double stock) {
    // The display name is the same for every product added here, so tests tell products apart by
    // the returned id.
    return insert("Products", {{"shopId", session.shopId},
                               {"productName", "Váy cưới"},
                               {"active", true},
                               {"noInventory", stock}})["productId"];
  }
  // A rental in the status listing the products, with one line per product
  // of the given quantity.
  std::string rent(int status, Json fields, const std::vector<std::pair<std::string, double>>& lines) {
    // `productIds` on the order repeats the ids held by its lines. Both are filled from the same
    // list so that the order and its SellLines rows agree.
    Json ids = Json::array();
    for (const auto& [id, quantity] : lines) ids.push_back(id);
    fields["statusOfOrder"] = status;
    fields["productIds"] = ids;
    // The order is seeded before its lines because each line needs the order's id. Status and
    // product ids are set last on `fields`, so they win over values a caller passes under those
    // keys.
    const std::string order = seed_rent(fields);
    for (const auto& [id, quantity] : lines)
      insert("SellLines", {{"shopId", session.shopId},
                           {"orderId", order},
                           {"productId", id},
                           {"quantity", quantity},
                           {"kindOfOrder", 3},
                           {"orderStatus", status}});
    return order;
  }
  // Shorthand for the usual case of one line on the shop's own product.
  std::string rent(int status, Json fields, double quantity) {
    return rent(status, std::move(fields), {{product, quantity}});
  }
  // A rental returned at `back`, out since a day before.
  std::string returned(const std::string& back, const std::string& out, double quantity) {
    // `trackingTime` is keyed by status number: "4" holds the moment the goods went out and "5"
    // the moment they came back, which equals the time of the last status change.
    return rent(5, {{"changeStatusTime", back}, {"trackingTime", {{"4", out}, {"5", back}}}}, quantity);
  }
  // The query is appended as it stands, so it must bring its own leading "?".
  TJson taken(const std::string& query = "") { return get("/rentOrder/inventoryByDate/" + product + query); }
};

// The times are TJson rather than strings so that a null end, the mark of an overdue rental, can
// be expected too.
TJson period(double quantity, const TJson& time, const TJson& back) {
  return {{"quantity", quantity}, {"time", time}, {"appointmentTime", back}};
}

TEST(RentAvailability, ListsBookedOutAndRecentlyReturnedLinesByTime) {
  AvailabilityShop shop;
  const std::string other = shop.add_rentable(9);
  // With both set, `deliveringTime` (10 May) wins over `time` (1 May) as the start. The line of 7
  // belongs to the other product and must not show up, although it sits on the same order.
  shop.rent(2,
            {{"deliveringTime", "2024-05-10T02:00:00.000Z"},
             {"time", "2024-05-01T02:00:00.000Z"},
             {"appointmentTime", "2024-05-12T02:00:00.000Z"}},
            {{shop.product, 2}, {other, 7}});
  // With no `deliveringTime` and a null `time`, the start falls back to the order's `createdAt`.
  const std::string bare = shop.rent(2, {{"time", nullptr}, {"appointmentTime", "2024-05-20T02:00:00.000Z"}}, 3);
  shop.rent(4, {{"changeStatusTime", "2024-05-06T02:00:00.000Z"}, {"appointmentTime", "2024-05-08T02:00:00.000Z"}}, 1);
  // Due back yesterday: overdue, still out.
  shop.rent(4, {{"changeStatusTime", "2024-05-03T02:00:00.000Z"}, {"appointmentTime", "2024-05-06T12:00:00.000Z"}}, 4);
  // Back at 17:00 on 6 May local time, so still listed by default; the next one came back at 17:00
  // on 5 May and is dropped.
  shop.returned("2024-05-06T10:00:00.000Z", "2024-05-02T02:00:00.000Z", 6);
  shop.returned("2024-05-05T10:00:00.000Z", "2024-05-01T02:00:00.000Z", 60);
  // Rentals in these statuses take up no period; a 70 in the reply would show that one slipped in.
  for (int status : {1, 3, 6}) shop.rent(status, {{"changeStatusTime", "2024-05-07T01:00:00.000Z"}}, 70);
  // A sale that names the product and has status 2 must still stay out, because its kind is 1 and
  // not 3.
  const std::string sale = shop.seed_sale(2);
  shop.update("SellOrders", {{"productIds", {shop.product}}}, {StoreFilter::Eq("orderId", sale)});
  shop.insert("SellLines", {{"shopId", shop.session.shopId},
                            {"orderId", sale},
                            {"productId", shop.product},
                            {"quantity", 80},
                            {"kindOfOrder", 1},
                            {"orderStatus", 2}});

  // Written by the store at the real time, after every other period.
  const Json created = shop.order(bare)["createdAt"];
  // Lines are ordered by start time. `noInventory` is the stored 5 plus the units out on rentals
  // in status 4: 5 + 1 + 4 = 10. Booked and returned quantities are not added.
  const TJson expected = {{"error", nullptr},
                          {"results", TJson::array()},
                          {"lines",
                           {period(6, "2024-05-02T02:00:00.000Z", "2024-05-06T10:00:00.000Z"),
                            period(4, "2024-05-03T02:00:00.000Z", nullptr),
                            period(1, "2024-05-06T02:00:00.000Z", "2024-05-08T02:00:00.000Z"),
                            period(2, "2024-05-10T02:00:00.000Z", "2024-05-12T02:00:00.000Z"),
                            period(3, TJson::parse(created.dump()), "2024-05-20T02:00:00.000Z")}},
                          {"noInventory", 10}};
  EXPECT_EQ(shop.taken(), expected);
}

TEST(RentAvailability, TheWaitOfReturnedUnitsAndOverdueRentals) {
  AvailabilityShop shop;
  shop.returned("2024-05-07T02:00:00.000Z", "2024-05-01T00:00:00.000Z", 1);  // 3 hours ago
  shop.returned("2024-05-06T21:00:00.000Z", "2024-05-01T00:00:00.000Z", 2);  // 04:00 today
  shop.returned("2024-05-06T10:00:00.000Z", "2024-05-01T00:00:00.000Z", 3);  // 17:00 yesterday
  shop.returned("2024-05-05T10:00:00.000Z", "2024-05-01T00:00:00.000Z", 4);  // 17:00 the day before
  // Due back two hours ago: overdue by the hour, not by the day.
  shop.rent(4, {{"changeStatusTime", "2024-05-01T00:00:00.000Z"}, {"appointmentTime", "2024-05-07T03:00:00.000Z"}},
            100);
  struct Case {
    std::string query;
    std::vector<double> returned;
    bool overdue;
  };
  // Days count from local midnight: 0 keeps the return at 04:00 today but drops 17:00 yesterday,
  // and no query still keeps yesterday's. Hours count back from noon: 6 keeps the return 3 hours
  // ago, drops the one 8 hours ago, and wins over days when both are given. The hours parameter
  // also makes overdue go by the hour, even when its value is no number.
  const Case cases[] = {
      {"", {1, 2, 3}, false},
      {"?readyForRentAfterDays=0", {1, 2}, false},
      {"?readyForRentAfterDays=2.5", {1, 2, 3, 4}, false},
      {"?readyForRentAfterHours=6&readyForRentAfterDays=3", {1}, true},
      {"?readyForRentAfterHours=abc", {}, true},
      {"?readyForRentAfterDays=abc", {}, false},
      // A cutoff beyond the calendar is now.
      {"?readyForRentAfterHours=99999999999999", {}, true},
  };
  for (const Case& c : cases) {
    const TJson reply = shop.taken(c.query);
    std::vector<double> listed;
    TJson out;
    // The quantity serves as the line's identity: 100 is the rental still out, 1 to 4 are the
    // returned ones.
    for (const TJson& line : reply["lines"]) {
      if (line["quantity"] == 100)
        out = line["appointmentTime"];
      else
        listed.push_back(line["quantity"]);
    }
    // The four returned rentals share one start time, so their order in the reply is not what is
    // tested.
    std::ranges::sort(listed);
    EXPECT_EQ(listed, c.returned) << c.query;
    EXPECT_EQ(out.is_null(), c.overdue) << c.query;
    // 5 in stock plus the 100 still out, whatever wait is asked for.
    EXPECT_EQ(reply["noInventory"], 105) << c.query;
  }
}

TEST(RentAvailability, EditedOrderLeftOutAndProductsWithoutRentalsOrGone) {
  AvailabilityShop shop;
  const std::string edited = shop.rent(2, {{"deliveringTime", "2024-05-10T02:00:00.000Z"}}, 2);
  shop.rent(2, {{"deliveringTime", "2024-05-11T02:00:00.000Z"}}, 3);
  // Leaving out the order being edited keeps its own 2 units from counting against it; an empty id
  // leaves nothing out.
  TJson reply = shop.taken("?orderIdNeedUpdate=" + edited);
  ASSERT_EQ(reply["lines"].size(), 1u) << reply.dump();
  EXPECT_EQ(reply["lines"][0]["quantity"], 3);
  EXPECT_EQ(shop.taken("?orderIdNeedUpdate=")["lines"].size(), 2u);

  const std::string idle = shop.add_rentable(2.5);
  EXPECT_EQ(shop.get("/rentOrder/inventoryByDate/" + idle),
            (TJson{{"error", nullptr}, {"results", TJson::array()}, {"lines", TJson::array()}, {"noInventory", 2.5}}));
  // An inactive product answers like an unknown one: no error, but no `lines` or `noInventory` key
  // either.
  shop.update("Products", {{"active", false}}, {StoreFilter::Eq("productId", shop.product)});
  EXPECT_EQ(shop.taken(), (TJson{{"error", nullptr}}));
  EXPECT_EQ(shop.get("/rentOrder/inventoryByDate/no-such-product"), (TJson{{"error", nullptr}}));
}

}  // namespace
