// Taking a stock check through HTTP: save, save again, complete (codes,
// status times, the stock it sets and the vouchers it leaves), the merged
// lines of a product counted twice, and the refusals that write nothing.
#include <thread>

#include "check_inventory_fixture.hpp"

namespace mirel::test {
namespace {

using F = StoreFilter;

// The answer when a check is completed with an `appInventory` that is no longer the product's
// stock. A save with the same figures is accepted.
const TJson kNotSync =
    refusal("Dữ liệu kho hệ thống đã thay đổi, hãy lưu phiếu để đồng bộ dữ liệu trước khi hoàn thành kiểm kho");

TEST(CheckInventoryCreate, SaveTakeUpAgainAndCompleteAgainstTheCurrentStock) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà xanh", 10, 2000);
  const std::string milk = shop.stocked("Sữa tươi", 4, 500);
  // Each line gives the counted quantity, then the stock the app knew when it was counted. One
  // quantity is sent as text to see it accepted like a number.
  TJson saved = shop.created(check_body(2, {check_line(tea, 12, 10), check_line(milk, "3", 4)},
                                        {{"note", "Kệ 1"}, {"noteImages", {"a.png"}}}));
  EXPECT_EQ(saved["checkCode"], "KK1");
  EXPECT_EQ(saved["status"], 2);
  EXPECT_EQ(saved["noProduct"], 2);
  EXPECT_EQ(saved["note"], "Kệ 1");
  EXPECT_EQ(saved["noteImages"], TJson({"a.png"}));
  // The code and the note in lower case and without diacritics.
  EXPECT_EQ(saved["textSearch"], "kk1 ke 1");
  EXPECT_EQ(saved["changeStatusTime"], saved["time"]);
  // The times are keyed by status: so far only 2, the saved one.
  EXPECT_EQ(saved["trackingTime"], TJson({{"2", saved["time"]}}));
  EXPECT_EQ(saved["productIds"], TJson({tea, milk}));
  // Compared as text because as values 12 and 12.0 are equal: here the quantities must be written
  // as doubles, the "3" sent as text included.
  EXPECT_EQ(saved["metaInfo"]["metaProducts"].dump(),
            TJson::parse(R"([{"quantity":12.0,"text":"Trà xanh"},{"quantity":3.0,"text":"Sữa tươi"}])").dump());
  EXPECT_EQ(shop.stock(tea), 10) << "saving moves no stock";
  EXPECT_TRUE(shop.check_vouchers().empty());
  EXPECT_EQ(shop.created(check_body(2, TJson::array()))["checkCode"], "KK2");

  // The tea sold one more since: completing with the counted stock of then
  // is refused, the saved check is left as it was.
  shop.set_product(tea, {{"noInventory", 9}});
  const std::string id = saved["checkId"];
  const TJson complete_old = check_body(1, {check_line(tea, 12, 10), check_line(milk, 3, 4)}, {{"checkId", id}});
  EXPECT_EQ(shop.create(complete_old), kNotSync);
  EXPECT_EQ(shop.check_row(id)["status"], 2);
  // Saving under the same id replaces the lines: the milk is dropped, so one product is left and
  // the completion below has to send it again.
  EXPECT_EQ(shop.create(check_body(2, {check_line(tea, 12, 10)}, {{"checkId", id}}))["order"]["noProduct"], 1)
      << "a save of stale counts is accepted";

  // Lets the clock move on, so that the completion cannot carry the same time as the save and fail
  // the comparison of the two below.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  TJson done = shop.created(check_body(1, {check_line(tea, 12, 9), check_line(milk, 3, 4)}, {{"checkId", id}}));
  EXPECT_EQ(done["status"], 1);
  EXPECT_EQ(done["checkCode"], "KK1");
  EXPECT_EQ(done["time"], saved["time"]);
  EXPECT_EQ(done["textSearch"], "kk1 ke 1");
  EXPECT_EQ(done["note"], "Kệ 1") << "kept when the body has no note";
  EXPECT_NE(done["changeStatusTime"], saved["changeStatusTime"]);
  // The time for status 2 is that of the first save, although the check was saved again in
  // between.
  EXPECT_EQ(done["trackingTime"], TJson({{"2", saved["time"]}, {"1", done["changeStatusTime"]}}));
  EXPECT_EQ(shop.check_row(id)["trackingTime"], done["trackingTime"]);

  // The stock becomes the count itself, 12 and 3; the vouchers record only the difference.
  EXPECT_EQ(shop.stock(tea), 12);
  EXPECT_EQ(shop.stock(milk), 3);
  auto vouchers = shop.check_vouchers();
  ASSERT_EQ(vouchers.size(), 2u);
  for (const Json& v : vouchers) {
    EXPECT_EQ(v["note"], "Kiểm kho KK1");
    EXPECT_EQ(v["referFromId"], id);
    EXPECT_EQ(v["referFromName"], "Check_Inventory");
    EXPECT_EQ(v["time"], done["changeStatusTime"]);
  }
  // The fixture sorts the vouchers by type, so goods in (1) come before goods out (0), whatever
  // order they were written in.
  EXPECT_EQ(vouchers[0]["type"], 1);
  EXPECT_EQ(vouchers[0]["warehouseCode"], "NK1");
  // Tea was counted at 12 against a current stock of 9, so 3 come in, worth 3 × 2000 = 6000 at
  // cost. Against the first figure of 10 it would have been 2.
  EXPECT_EQ(vouchers[0]["noQuantity"], 3);
  EXPECT_EQ(vouchers[0]["netAmount"], 6000);
  EXPECT_EQ(vouchers[1]["type"], 0);
  // Milk was counted at 3 against 4, so 1 goes out.
  EXPECT_EQ(vouchers[1]["noQuantity"], 1);
  EXPECT_EQ(shop.voucher_lines(vouchers[1]).at(0)["productId"], milk);

  // Completed is final.
  const TJson again = check_body(2, TJson::array(), {{"checkId", id}});
  EXPECT_EQ(shop.create(again), refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại"));
  EXPECT_EQ(shop.create(check_body(2, TJson::array(), {{"checkId", "no-such-check"}})),
            refusal("Không tồn tại đơn hàng"));
}

// A product counted on two lines moves its stock once, to the sum: taken
// line by line, 2 and 3 counted against 10 would book 8 + 7 = 15 out.
TEST(CheckInventoryCreate, LinesOfOneProductAreMergedWhenCompleted) {
  CheckShop shop;
  const std::string rice = shop.stocked("Gạo", 10);
  const std::string salt = shop.stocked("Muối", 1);
  // The status is sent as text with spaces around it and is read as 1. The rice is counted on the
  // first and last lines, one number and one text, with the salt between them.
  TJson done = shop.created(check_body(
      " 1 ", {check_line(rice, 2, 10), check_line(salt, "4", 1), check_line(rice, "3", 10)}, {{"note", nullptr}}));
  EXPECT_EQ(done["status"], 1);
  // A check completed without a save before it still gets a time for both statuses, the same one.
  EXPECT_EQ(done["trackingTime"], TJson({{"1", done["time"]}, {"2", done["time"]}}));
  EXPECT_EQ(done["changeStatusTime"], done["time"]);
  EXPECT_TRUE(done["note"].is_null());
  EXPECT_EQ(done["noProduct"], 2);
  ASSERT_EQ(done["lines"].size(), 2u);
  // Finds a line by its product, since the merged order is not checked; a missing line gives null,
  // which fails the comparison.
  auto line_of = [&](const std::string& id) {
    for (const TJson& line : done["lines"])
      if (line["productId"] == id) return line;
    return TJson();
  };
  // 2 and "3" add up to the number 5, not to joined text.
  EXPECT_EQ(line_of(rice)["quantity"], 5);
  EXPECT_EQ(line_of(salt)["quantity"], "4") << "a line counted once keeps its value as sent";
  EXPECT_EQ(done["productIds"], TJson({rice, salt}));
  EXPECT_EQ(done["metaInfo"]["metaProducts"][0]["quantity"], 5.0);

  EXPECT_EQ(shop.stock(rice), 5);
  EXPECT_EQ(shop.stock(salt), 4);
  auto vouchers = shop.check_vouchers();
  ASSERT_EQ(vouchers.size(), 2u);
  EXPECT_EQ(vouchers[1]["type"], 0);
  // Rice goes from 10 to the sum 5, so a single voucher line books 5 out. The other voucher brings
  // the salt from 1 up to 4.
  EXPECT_EQ(vouchers[1]["noQuantity"], 5);
  auto out_lines = shop.voucher_lines(vouchers[1]);
  ASSERT_EQ(out_lines.size(), 1u);
  EXPECT_EQ(out_lines[0]["quantity"], 5);
  EXPECT_EQ(out_lines[0]["noInventory"], 5);

  // Saving keeps the lines as counted.
  TJson saved = shop.created(check_body(2, {check_line(rice, 2, 5), check_line(rice, 3, 5)}));
  // While the check is only saved, both lines stay and `noProduct` counts them as 2; the product
  // summary already shows their sum.
  EXPECT_EQ(saved["lines"].size(), 2u);
  EXPECT_EQ(saved["noProduct"], 2);
  EXPECT_EQ(saved["metaInfo"]["metaProducts"][0]["quantity"], 5.0);
}

// Fractions counted on two lines add on their decimals: 0.1 and 0.2 counted
// against 0.4 set the stock to 0.3 and book 0.1 out (as doubles add,
// 0.30000000000000004 and 0.09999999999999998).
TEST(CheckInventoryCreate, FractionsCountedOnTwoLinesAddOnTheirDecimals) {
  CheckShop shop;
  const std::string rice = shop.stocked("Gạo", 0.4);
  TJson done = shop.created(check_body(1, {check_line(rice, 0.1, 0.4), check_line(rice, 0.2, 0.4)}));
  ASSERT_EQ(done["lines"].size(), 1u);
  // Compared as text, so that a sum of 0.30000000000000004 would show.
  EXPECT_EQ(done["lines"][0]["quantity"].dump(), "0.3");
  EXPECT_EQ(done["metaInfo"]["metaProducts"][0]["quantity"].dump(), "0.3");
  EXPECT_EQ(shop.stock(rice), 0.3);
  auto vouchers = shop.check_vouchers();
  ASSERT_EQ(vouchers.size(), 1u);
  EXPECT_EQ(vouchers[0]["noQuantity"], 0.1);
  auto out_lines = shop.voucher_lines(vouchers[0]);
  ASSERT_EQ(out_lines.size(), 1u);
  EXPECT_EQ(out_lines[0]["quantity"], 0.1);
  // With 0.1 moved and 0.3 left the two fields can be told apart: `quantity` is what goes out and
  // `noInventory` the stock after it.
  EXPECT_EQ(out_lines[0]["noInventory"], 0.3);
}

// Codes count the shop's checks, and skip to the highest in use + 1 once a
// deletion made the count fall behind.
TEST(CheckInventoryCreate, CodesNeverRepeatAfterADeletion) {
  CheckShop shop;
  std::vector<std::string> ids;
  // Empty checks are enough, as only the codes matter: KK1, KK2 and KK3.
  for (int i = 0; i < 3; ++i) ids.push_back(shop.created(check_body(1, TJson::array()))["checkId"]);
  EXPECT_EQ(shop.check_row(ids[2])["checkCode"], "KK3");
  EXPECT_TRUE(ok(shop.del("/checkInventory/delete", {{"checkId", ids[0]}})));
  // Two checks are left, so the count alone would give KK3, which is still in use; the highest in
  // use + 1 gives KK4.
  EXPECT_EQ(shop.created(check_body(2, TJson::array()))["checkCode"], "KK4");
  // The count is still one behind: three checks would give KK4 again, so the code moves on to KK5.
  EXPECT_EQ(shop.created(check_body(2, TJson::array()))["checkCode"], "KK5");
}

TEST(CheckInventoryCreate, RefusalsLeaveNothingBehind) {
  CheckShop shop;
  const std::string tea = shop.stocked("Trà", 10);
  const std::string untracked = shop.add_product("Dịch vụ", {{"enableInventory", false}});
  const std::string base = shop.boxed("Bia", 0);
  // The two helpers' products are different units of a group: `base` is the smallest unit, and
  // `box` is the unit of 10, which a check must refuse.
  const std::string box = shop.boxed("Nước ngọt", 1);
  TJson saved = shop.created(check_body(2, {check_line(tea, 1, 10)}));
  const std::string saved_id = saved["checkId"];
  TJson cancelled = shop.created(check_body(2, TJson::array()));
  ASSERT_TRUE(ok(shop.post("/checkInventory/cancel", {{"checkId", cancelled["checkId"]}})));
  const TJson validate = refusal(kValidateMessage);
  const TJson not_base = refusal(
      "Sản phẩm \"Nước ngọt\" không phải đơn vị cơ sở. Kiểm kê chỉ thực hiện được trên đơn vị cơ sở (đơn vị nhỏ "
      "nhất).");
  TJson hundred_one = TJson::array();
  for (int i = 0; i < 101; ++i) hundred_one.push_back(check_line(tea, 1, 10));
  // Each body comes with its expected answer, and a null answer means it is accepted. Some cases
  // fix the order of the checks. A line without a product is reported even when an untracked one
  // stands before it, so existence is checked over all lines first. After that the first failing
  // line decides: outdated tea before the box gives the stock refusal, and the box before the tea
  // gives the unit refusal. The accepted case has to stay last, because it writes rows and changes
  // the counts the others are compared with.
  const std::vector<std::pair<TJson, TJson>> cases = {
      {TJson::array(), validate},
      {check_body(3, TJson::array()), validate},
      {check_body(0, TJson::array()), validate},
      {check_body(1.5, TJson::array()), validate},
      {check_body(true, TJson::array()), validate},
      {{{"lines", TJson::array()}}, validate},
      {{{"status", 2}}, validate},
      {check_body(2, hundred_one), validate},
      {check_body(2, {{{"productId", tea}, {"quantity", 1}, {"unitId", 0}}}), validate},
      {check_body(2, {check_line(tea, "", 10)}), validate},
      {check_body(2, {check_line(tea, "năm", 10)}), validate},
      {check_body(2, {check_line(tea, "1e999", 10)}), validate},
      {check_body(2, {{{"productId", 5}}}), validate},
      {check_body(2, {"line"}), validate},
      {check_body(2, TJson::array(), {{"checkId", ""}}), validate},
      {check_body(2, TJson::array(), {{"checkId", 5}}), validate},
      {check_body(2, TJson::array(), {{"note", 5}}), validate},
      {check_body(2, TJson::array(), {{"noteImages", nullptr}}), validate},
      {check_body(2, TJson::array(), {{"noteImages", {1}}}), validate},
      {check_body(2, TJson::array(), {{"checkId", cancelled["checkId"]}}),
       refusal("Không thể cập nhật đơn hàng ở trạng thái hiện tại")},
      {check_body(1, {check_line(untracked, 1, 0), {{"quantity", 1}}}),
       refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa")},
      {check_body(2, {check_line(tea, 1, 10), check_line("", 1, 0)}),
       refusal("Không tồn tại sản phẩm hoặc sản phẩm đã bị xóa")},
      {check_body(2, {check_line(tea, 1, 10), check_line(untracked, 1, 0)}),
       refusal("Sản phẩm chưa bật quản lý tồn kho")},
      {check_body(2, {check_line(box, 1, 0)}), not_base},
      {check_body(1, {check_line(tea, 1, 9), check_line(box, 1, 0)}), kNotSync},
      {check_body(1, {check_line(box, 1, 0), check_line(tea, 1, 9)}), not_base},
      {check_body(1, {check_line(base, 1, 5)}), kNotSync},
      {check_body(1, {check_line(tea, 1, 10)}, {{"checkId", saved_id}, {"note", "x"}}), TJson()},
  };
  // Taken after the saved and the cancelled check were made, so those rows are part of the
  // starting point.
  const auto before = shop.written_counts();
  for (const auto& [body, answer] : cases) {
    // Adds the body to any failure inside the loop, as the cases have no names.
    SCOPED_TRACE(body.dump());
    TJson reply = shop.create(body);
    if (answer.is_null()) {
      EXPECT_TRUE(ok(reply)) << reply.dump();
      continue;
    }
    EXPECT_EQ(reply, answer);
    // Checked after each refusal, so rows left behind are reported with the body that wrote them.
    EXPECT_EQ(shop.written_counts(), before);
  }
  EXPECT_EQ(shop.stock(tea), 1) << "the last case completes the saved check";
  EXPECT_EQ(shop.check_row(cancelled["checkId"])["status"], 3);
}

}  // namespace
}  // namespace mirel::test
