// The plan of one product of a multi-recall: which goods count against the
// balance and which are booked the other way, the note, the entry time.
#include <gtest/gtest.h>

#include "base/json.hpp"
#include "modules/money/multi_recall_plan.hpp"

using namespace mirel;

namespace {

// Checks how one product's recall is split against a balance, without a database or server. A
// table of cases goes through plan_product_recall, and each resulting plan is compared as lists,
// note, total and entry time; two smaller tests cover the copied item fields and the time
// stepping. The entry times are this base plus a millisecond offset, so the expected texts differ
// from it only in their last digits.
constexpr std::int64_t kBaseMs = 1'714'532'400'000;  // 2024-05-01T03:00:00.000Z

// One row of the table: the inputs of a plan, then what it must produce. The balance is Json
// because the cases pass it as a number, a negative number or a text.
struct PlanCase {
  const char* name;
  const char* items;  // the recallItems of product "A"
  Json balance;
  // In the expected notes 2 gives the wording for goods taken back from the contact, 1 the wording
  // for goods handed to them; has_document switches each to its order wording.
  std::int64_t type;
  bool has_document;
  const char* covered;  // [productId, itemQuantity] pairs
  const char* excess;
  const char* note;
};

Json item(const char* id, Json quantity, const char* name) {
  return Json{{"productId", id}, {"itemQuantity", std::move(quantity)}, {"productName", name}};
}

// The lists as [productId, itemQuantity] pairs.
Json pairs(const Json& list) {
  // Starts as an empty array, not null, so that a plan without items compares equal to the
  // expected "[]".
  Json out = Json::array();
  for (const Json& i : list) out.push_back(Json::array({i["productId"], i["itemQuantity"]}));
  return out;
}

TEST(MultiRecallPlan, SplitsOwnGoodsFirstAndWritesTheNote) {
  // Own goods use up the balance before replacements, whatever their place in the list. In the
  // first case a balance of 4 covers 3 of A, leaves 1 for B, and the other B becomes excess. For
  // the merged case the quantities 2 and " 1 " make 3 of B; a balance of 1 covers one and the
  // remaining 2 form a single excess item.
  const PlanCase cases[] = {
      {"replacement listed first still counts after the product's own",
       R"([{"productId":"B","itemQuantity":2,"productName":"Vỏ B"},{"productId":"A","itemQuantity":3,"productName":"Vỏ A"}])",
       4, 2, false, R"([["A",3],["B",1]])", R"([["B",1]])",
       "Thu hồi sản phẩm từ Khách A(3x Vỏ A,1x Vỏ B) Phần dư ghi nợ: 1x Vỏ B."},
      {"nothing owed: all goes the other way, no space before the excess",
       R"([{"productId":"A","itemQuantity":3,"productName":"Vỏ A"}])", 0, 2, false, "[]", R"([["A",3]])",
       "Thu hồi sản phẩm từ Khách APhần dư ghi nợ: 3x Vỏ A."},
      {"a negative balance counts by its size; the product alone keeps the bare note",
       R"([{"productId":"A","itemQuantity":2,"productName":"Vỏ A"}])", -5, 1, true, R"([["A",2]])", "[]",
       "Trả sản phẩm khi nhập hàng cho Khách A"},
      {"the product's own goods beyond the balance", R"([{"productId":"A","itemQuantity":5,"productName":"Vỏ A"}])",
       "3", 1, false, R"([["A",3]])", R"([["A",2]])", "Trả sản phẩm cho Khách A(3x Vỏ A) Phần dư ghi nợ: 2x Vỏ A."},
      {"two items of one replacement merge in each list",
       R"([{"productId":"B","itemQuantity":2,"productName":"Vỏ B"},{"productId":"B","itemQuantity":" 1 ","productName":"Vỏ B"}])",
       1, 2, false, R"([["B",1]])", R"([["B",2]])", "Thu hồi sản phẩm từ Khách A(1x Vỏ B) Phần dư ghi nợ: 2x Vỏ B."},
      {"unreadable, missing and non-positive quantities drop the item; true counts 1",
       R"([{"productId":"A","itemQuantity":true,"productName":"Vỏ A"},{"productId":"C","itemQuantity":"abc"},
           {"productId":"D","itemQuantity":null},{"productId":"E"},{"productId":"F","itemQuantity":0},
           {"productId":"G","itemQuantity":-1},{"productId":"B","itemQuantity":"2","productName":"Vỏ B"}])",
       10, 2, true, R"([["A",1],["B",2]])", "[]",
       "Thu hồi sản phẩm khi hoàn thành đơn bán cho Khách A(1x Vỏ A,2x Vỏ B)"},
      {"fractions split exactly",
       R"([{"productId":"A","itemQuantity":1.5,"productName":"Vỏ A"},{"productId":"B","itemQuantity":2}])", 2.5, 2,
       false, R"([["A",1.5],["B",1]])", R"([["B",1]])",
       "Thu hồi sản phẩm từ Khách A(1.5x Vỏ A,1x undefined) Phần dư ghi nợ: 1x undefined."},
      {"no kept item: empty lists and the bare note", R"([{"productId":"A","itemQuantity":0}])", 4, 2, false, "[]",
       "[]", "Thu hồi sản phẩm từ Khách A"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecallPlanContext context{
        .base_ms = kBaseMs, .contact_name = "Khách A", .type = c.type, .has_document = c.has_document};
    // The fourth argument is the millisecond offset of the entry time, which is why each case
    // expects .002Z.
    ProductRecallPlan plan = plan_product_recall("A", Json::parse(c.items), c.balance, 2, context);
    EXPECT_EQ(pairs(plan.covered), Json::parse(c.covered));
    EXPECT_EQ(pairs(plan.excess), Json::parse(c.excess));
    EXPECT_EQ(plan.note, c.note);
    // The total is added up again from the expected pairs; the fractions used, such as 1.5 + 1 =
    // 2.5, are exact in a double, so a plain comparison holds.
    double total = 0;
    for (const Json& p : Json::parse(c.covered)) total += p[1].get<double>();
    EXPECT_EQ(plan.covered_total, total);
    EXPECT_EQ(plan.entry_time, "2024-05-01T03:00:00.002Z");
  }
}

TEST(MultiRecallPlan, CopiesKeepTheItemsOtherKeys) {
  Json kept = item("A", 3, "Vỏ A");
  kept["unit"] = "Cái";
  // A balance of 1 splits the 3 pieces into 1 covered and 2 in excess, so the item appears in both
  // lists with a changed quantity.
  ProductRecallPlan plan = plan_product_recall("A", Json::array({kept}), 1, 0, {.contact_name = "Khách A"});
  EXPECT_EQ(plan.covered[0], (Json{{"productId", "A"}, {"itemQuantity", 1}, {"productName", "Vỏ A"}, {"unit", "Cái"}}));
  EXPECT_EQ(plan.excess[0]["itemQuantity"], 2);
  // The kept list holds the item as it came in, still with quantity 3; the split must not alter
  // it.
  EXPECT_EQ(plan.kept[0], kept);
  EXPECT_EQ(plan.covered_total, 1);
}

TEST(MultiRecallPlan, EntryTimesStepByOneMillisecond) {
  // The counter is passed by reference and goes up after each use: 2 and 3 are written, and 4 is
  // left for the next entry.
  std::int64_t counter = 2;
  EXPECT_EQ(next_entry_time_text(kBaseMs, counter), "2024-05-01T03:00:00.002Z");
  EXPECT_EQ(next_entry_time_text(kBaseMs, counter), "2024-05-01T03:00:00.003Z");
  EXPECT_EQ(counter, 4);
  std::int64_t far = 0;
  // This instant lies far beyond the year 9999; the expected result is the epoch text, not a
  // longer year.
  EXPECT_EQ(next_entry_time_text(400'000'000'000'000, far), "1970-01-01T00:00:00.000Z");
}

}  // namespace
