// Counter-based order codes: patterns, periods in the shop's local time,
// the counters object and recounts.
#include <gtest/gtest.h>

#include "modules/orders/order_codes.hpp"
#include "sell_order_fixture.hpp"
#include "test_clock.hpp"
#include "text/time.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

constexpr std::int64_t k7May2024 = 1'715'040'000'000;  // 2024-05-07T00:00:00Z, 07:00 local at +7
constexpr std::int64_t kHour = 3'600'000;

struct CodeShop : SellOrderShop {
  DbConn conn = open_server_db(*server);
  ~CodeShop() { set_test_clock(std::nullopt); }

  Json shop_with(const Json& sale_settings, const Json& offset = 7) {
    Json row = shop();
    row["saleSettings"] = sale_settings;
    row["offsetGMT"] = offset;
    return row;
  }
  std::string code(const Json& shop_row, std::int64_t kind) {
    auto made = generate_order_code(conn, shop_row, kind);
    EXPECT_TRUE(made) << (made ? "" : made.error().text());
    return made && made->is_string() ? made->get<std::string>() : (made ? made->dump() : "");
  }
  Json counters() {
    auto row = select_first_row(conn, "SettingShops", {StoreFilter::Eq("shopId", session.shopId)});
    return row && *row ? (**row)["orderCounters"] : Json();
  }
  void seed_kind(int kind, int n) {
    for (int i = 0; i < n; ++i) insert_row(conn, "SellOrders", Json{{"shopId", session.shopId}, {"kindOfOrder", kind}});
  }
};

TEST(OrderCodes, PatternsAndPadding) {
  CodeShop shop;
  set_test_clock(k7May2024);
  struct Case {
    Json type;
    int kind;
    std::string first;
  };
  const Case cases[] = {
      {Json(), 1, "HD0001"}, {1, 1, "HD0001"},      {0, 1, "HD0001"},
      {"2", 1, "HD0001"},    {2, 3, "CT-07050001"}, {2.9, 1, "HD07050001"},  // 2.9 is 2: same series
      {3, 1, "HD00001"},     {4, 2, "SC-05240001"}, {5, -1, "HT-2400001"},
  };
  for (const Case& c : cases) {
    Json settings = c.type.is_null() ? Json::object() : Json{{"orderCodeType", c.type}};
    // A new pattern starts a fresh count (there are no orders to count).
    EXPECT_EQ(shop.code(shop.shop_with(settings), c.kind), c.first) << c.type.dump();
  }
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 5}}), -1), "HT-2400002");
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 5}}), 0), "null");
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 5}}), 4), "null");
  EXPECT_EQ(shop.counters()["ht_counter"], 2);  // kinds 0 and 4 write nothing
}

TEST(OrderCodes, FirstCodeCreatesTheCountersAndLaterOnesAdvanceOneKey) {
  CodeShop shop;
  set_test_clock(k7May2024);
  const Json row = shop.shop_with(Json::object());
  EXPECT_EQ(shop.code(row, 1), "HD0001");
  EXPECT_EQ(shop.counters().dump(),
            R"({"format":null,"period":"2024-05-07","hd_counter":1,"ct_counter":0,"sc_counter":0,"ht_counter":0})");
  Json kept = shop.counters();
  kept["own"] = "x";
  update_rows(shop.conn, "SettingShops", Json{{"orderCounters", kept}},
              {StoreFilter::Eq("shopId", shop.session.shopId)});
  EXPECT_EQ(shop.code(row, 1), "HD0002");
  EXPECT_EQ(shop.counters()["own"], "x");
  EXPECT_EQ(shop.counters()["ct_counter"], 0);

  // Stored counters 9999 grow past the padding.
  kept["hd_counter"] = "9999";
  update_rows(shop.conn, "SettingShops", Json{{"orderCounters", kept}},
              {StoreFilter::Eq("shopId", shop.session.shopId)});
  EXPECT_EQ(shop.code(row, 1), "HD10000");
}

TEST(OrderCodes, LocalDayAndRecountFromOrdersWrittenSinceItsStart) {
  CodeShop shop;
  // 16:30 UTC on 7 May is 23:30 local: two sales and one rental that day.
  set_test_clock(k7May2024 + 16 * kHour + kHour / 2);
  shop.seed_kind(1, 2);
  shop.seed_kind(3, 1);
  for (Json offset : {Json(7), Json(0), Json("7"), Json(nullptr)}) {
    // The same day under every reading of +7.
    update_rows(shop.conn, "SettingShops", Json{{"orderCounters", nullptr}},
                {StoreFilter::Eq("shopId", shop.session.shopId)});
    EXPECT_EQ(shop.code(shop.shop_with(Json::object(), offset), 3), "CT-0002") << offset.dump();
  }
  // 17:30 UTC is 00:30 of 8 May locally: a new period, counted afresh.
  set_test_clock(k7May2024 + 17 * kHour + kHour / 2);
  EXPECT_EQ(shop.code(shop.shop_with(Json::object()), 1), "HD0001");
  EXPECT_EQ(shop.counters()["period"], "2024-05-08");
  // Offset 5.5 keeps 7 May (23:00 local).
  EXPECT_EQ(shop.code(shop.shop_with(Json::object(), 5.5), 1), "HD0003");

  // A change of pattern in the same day counts today's sales afresh.
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 1}}, 5.5), 1), "HD0003");
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 2}}, 5.5), 1), "HD07050003");
}

// Offsets west of UTC move the local month back across a year's edge, and
// offsets no zone has saturate instead of overflowing the clock.
TEST(OrderCodes, OffsetsWestAndFarBeyondAnyZone) {
  CodeShop shop;
  constexpr std::int64_t k1Jan2025 = 1'735'689'600'000;  // 2025-01-01T00:00:00Z
  set_test_clock(k1Jan2025 + 2 * kHour);
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 4}}, -5), 1), "HD12240001");  // 21:00 on 31 Dec
  EXPECT_EQ(shop.counters()["period"], "2024-12");
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 5}}, -5), 1), "HD2400001");
  EXPECT_EQ(shop.code(shop.shop_with({{"orderCodeType", 5}}, 7), 1), "HD2500001");
  for (const Json& offset : {Json(1e300), Json(-1e300), Json("1e20")}) {
    const std::string code = shop.code(shop.shop_with({{"orderCodeType", 2}}, offset), 2);
    EXPECT_TRUE(code.starts_with("SC-")) << offset.dump() << " " << code;
    EXPECT_TRUE(shop.counters()["period"].is_string()) << offset.dump();
  }
}

}  // namespace
