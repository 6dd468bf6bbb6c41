// Cashier shifts through HTTP: opening one per employee, closing with the
// expected cash of the cash source, the note, the list of a period and one
// shift's money movements grouped under their labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query_text.hpp"
#include "shop/shop_record.hpp"
#include "seeded_shop.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Two money sources. Lines booked under the first count towards a shift's expected cash, lines
// under the second do not.
const std::string kShiftCash = "5be899f0-d00b-5992-8d6e-0f4da70c5d86";
const std::string kShiftBank = "c434b087-7990-5654-af4e-16fbb81eb84e";

// The tests open and close shifts through the routes but book most money lines straight into
// ShiftLines, so that they can choose codes, sources and amounts freely. The expected cash is then
// startCash plus the amounts of the shift's kShiftCash lines.
class ShiftsTest : public SeededShopTest {
 protected:
  Json shift_row(const std::string& id) { return stored_row("Shifts", id); }
  // The action and the source are Json so that a test can pass null for either. The amount is
  // signed: money taken out is negative.
  void line(const std::string& shift, const Json& action, const Json& source, double amount) {
    insert("ShiftLines", {{"shiftId", shift},
                          {"shopId", fx.session.shopId},
                          {"action", action},
                          {"typeOfMoneyId", source},
                          {"amount", amount}});
  }
  // Opens a shift for the session's employee. A second call before that shift is closed would be
  // refused.
  std::string open_shift(const TJson& body) {
    TJson r = fx.post("/shift/create", body);
    EXPECT_TRUE(ok(r)) << r.dump();
    return r["shift"].value("shiftId", "");
  }
  // The query is appended as it stands, so the caller encodes values such as the JSON filter.
  TJson list(const std::string& query) { return fx.get("/shift/list?" + query); }
};

const TJson kValidate = refusal(kInvalidDataMessage);

TEST_F(ShiftsTest, EveryRouteChecksTheSession) {
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"POST", "/shift/create"},      {"PUT", "/shift/close"},
      {"PUT", "/shift/updateNote"},   {"GET", "/shift/list?startTime=2024-01-01&endTime=2025-01-01"},
      {"GET", "/shift/mapEmployees"}, {"GET", "/shift/detail/x"}};
  // The list query has a full period and the detail id names no shift, so the answer shows that
  // the session is looked at before the shift.
  for (const auto& [method, path] : routes) {
    TJson reply = method == "GET" ? fx.server->get(path) : fx.server->send(method, path, TJson::object());
    EXPECT_EQ(reply, TJson({{"error", "not auth"}})) << method << " " << path;
  }
  // With a session but no shifts the map is an empty object, not null.
  EXPECT_EQ(fx.get("/shift/mapEmployees"), TJson({{"error", nullptr}, {"mapEmployees", TJson::object()}}));
}

TEST_F(ShiftsTest, StartCashIsCheckedAndStoredAsSent) {
  struct Case {
    const char* what;
    TJson body;
    bool passes;
  };
  // A missing startCash is allowed, and a body that is not an object is taken the same way. An
  // explicit null is refused, as are empty text, words and negative amounts in either form. Text
  // with spaces around a number passes.
  const std::vector<Case> cases = {
      {"no startCash", TJson::object(), true},  {"not an object", TJson::array({1}), true},
      {"zero", {{"startCash", 0}}, true},       {"padded text", {{"startCash", " 250000 "}}, true},
      {"negative", {{"startCash", -1}}, false}, {"negative text", {{"startCash", "-5"}}, false},
      {"words", {{"startCash", "abc"}}, false}, {"empty text", {{"startCash", ""}}, false},
      {"null", {{"startCash", nullptr}}, false}};
  for (const Case& c : cases) {
    // Counted before the request, so a refused body can be shown to have added no row.
    const std::size_t before = stored_rows("Shifts").size();
    TJson r = fx.post("/shift/create", c.body);
    if (!c.passes) {
      EXPECT_EQ(r, kValidate) << c.what;
      EXPECT_EQ(stored_rows("Shifts").size(), before) << c.what;
      // A refused case opened no shift, so there is nothing to check or close.
      continue;
    }
    ASSERT_TRUE(ok(r)) << c.what << r.dump();
    const TJson& shift = r["shift"];
    // The answer's full list of keys, in order. A new column in the answer has to be added here.
    EXPECT_EQ(keys_of(shift),
              (std::vector<std::string>{"shiftId", "shopId", "employeeId", "startTime", "endTime", "startCash",
                                        "estimateCash", "endCash", "isClosed", "note", "createdAt", "updatedAt"}));
    EXPECT_EQ(shift["shopId"], fx.session.shopId);
    EXPECT_EQ(shift["employeeId"], fx.session.ownerId);
    EXPECT_EQ(shift["isClosed"], false);
    EXPECT_EQ(shift["endTime"], nullptr);
    // contains() is false for the array body too, so that case also expects a null startCash. The
    // others are compared as numbers, because the padded text and the answered value may differ in
    // form.
    if (!c.body.contains("startCash"))
      EXPECT_EQ(shift["startCash"], nullptr) << c.what;
    else
      EXPECT_EQ(read_json_f64(shift["startCash"]), read_json_f64(c.body["startCash"])) << c.what;

    // One open shift per employee; closing it lets the next one open.
    EXPECT_EQ(fx.post("/shift/create", c.body), refusal("Đang tồn tại ca làm việc, nên không thể tạo mới"));
    // This also clears the way for the next case, which would otherwise meet the open shift and be
    // refused for that reason.
    EXPECT_TRUE(ok(fx.put("/shift/close", {{"shiftId", shift["shiftId"]}, {"endCash", 0}}))) << c.what;
  }
}

TEST_F(ShiftsTest, CloseStoresTheExpectedCashOfTheCashSourceOnly) {
  const std::string id = open_shift({{"startCash", 500000}});
  ASSERT_TRUE(ok(fx.put("/shift/updateNote", {{"shiftId", id}, {"note", "quầy 1"}})));
  EXPECT_EQ(shift_row(id)["note"], "quầy 1");
  // Cash and bank amounts differ, so counting the wrong source would change the result.
  line(id, "Pay_Order", kShiftCash, 300000);
  line(id, "Pay_Order", kShiftBank, 100000);
  // A transfer from cash to the bank is booked by the money-source writer.
  {
    DbConn db = open_server_db(*fx.server);
    // Gives the cash source the 100000 that the transfer below moves out.
    ASSERT_TRUE(update_shop_row(db, fx.session.shopId, {{"mapSourceMoney", {{kShiftCash, 100000}, {kShiftBank, 0}}}}));
  }
  // No shift is named in the request. The transfer still has to land on the employee's open shift,
  // which the estimate after closing shows.
  TJson moved =
      fx.post("/shop/transferMoney", {{"fromSourceId", kShiftCash}, {"toSourceId", kShiftBank}, {"amount", 100000}});
  ASSERT_TRUE(ok(moved)) << moved.dump();

  // Taken once the lines and the note are in place, so that the refused closes can be shown to
  // change nothing in the row.
  const Json before = shift_row(id);
  struct Refused {
    const char* what;
    TJson body;
    TJson answer;
  };
  // A missing or wordy endCash, a note that is not text and an id that is not text get the general
  // refusal. A well-formed id that matches no shift gets its own message.
  const std::vector<Refused> refused = {
      {"no endCash", {{"shiftId", id}}, kValidate},
      {"endCash words", {{"shiftId", id}, {"endCash", "abc"}}, kValidate},
      {"note a number", {{"shiftId", id}, {"endCash", 1}, {"note", 5}}, kValidate},
      {"shiftId a number", {{"shiftId", 5}, {"endCash", 1}}, kValidate},
      {"unknown shift", {{"shiftId", "nope"}, {"endCash", 1}}, refusal("Không tồn tại ca làm việc")}};
  for (const Refused& c : refused) EXPECT_EQ(fx.put("/shift/close", c.body), c.answer) << c.what;
  EXPECT_EQ(shift_row(id), before);

  // Closing without a note clears the stored one; a negative count passes.
  ASSERT_TRUE(ok(fx.put("/shift/close", {{"shiftId", id}, {"endCash", "-20"}})));
  // The text "-20" is stored as the number -20, with no lower bound of zero as startCash has. The
  // estimate is 500000 + 300000 - 100000 = 700000: start cash, the cash payment and the cash side
  // of the transfer. The two bank amounts stay out.
  Json closed = shift_row(id);
  EXPECT_EQ(closed["isClosed"], true);
  EXPECT_EQ(closed["estimateCash"], 700000);
  EXPECT_EQ(closed["endCash"], -20);
  EXPECT_EQ(closed["note"], nullptr);
  EXPECT_TRUE(closed["endTime"].is_string());

  // A closed shift is final for both routes, and each words its refusal differently.
  EXPECT_EQ(fx.put("/shift/close", {{"shiftId", id}, {"endCash", 1}}), refusal("Ca làm việc đã đóng"));
  EXPECT_EQ(fx.put("/shift/updateNote", {{"shiftId", id}, {"note", "x"}}),
            refusal("Ca làm việc đã đóng, không thể sửa ghi chú"));
  EXPECT_EQ(fx.put("/shift/updateNote", {{"shiftId", "nope"}}), refusal("Ca làm việc không tồn tại"));
  // This shift is already closed, yet the answer is the one for a bad body: the type of the note
  // is checked before the state of the shift.
  EXPECT_EQ(fx.put("/shift/updateNote", {{"shiftId", id}, {"note", 1}}), kValidate);
  EXPECT_EQ(shift_row(id), closed);
}

// The three routes answer as for an id that does not exist, so nothing tells the caller that the
// shift belongs to another shop.
TEST_F(ShiftsTest, ShiftsOfAnotherShopAreNotFound) {
  insert("Shifts", {{"shiftId", "theirs"}, {"shopId", "other-shop"}, {"employeeId", "e"}, {"isClosed", false}});
  EXPECT_EQ(fx.put("/shift/close", {{"shiftId", "theirs"}, {"endCash", 1}}), refusal("Không tồn tại ca làm việc"));
  EXPECT_EQ(fx.put("/shift/updateNote", {{"shiftId", "theirs"}, {"note", "x"}}), refusal("Ca làm việc không tồn tại"));
  EXPECT_EQ(fx.get("/shift/detail/theirs"), refusal("Ca làm việc không tồn tại"));
  // The refused note did not reach the other shop's row.
  EXPECT_EQ(shift_row("theirs")["note"], nullptr);
}

// Adds a fixed set of shifts before each list test: three of this shop on successive days and one
// of another shop inside the same period.
class ShiftListTest : public ShiftsTest {
 protected:
  void SetUp() override {
    const std::string shop = fx.session.shopId;
    // The stored 999 is deliberately not what the lines give, 100 + 1 = 101. A listed 999
    // therefore shows that a closed shift answers its stored figure.
    insert("Shifts", {{"shiftId", "a"},
                      {"shopId", shop},
                      {"employeeId", "e1"},
                      {"isClosed", true},
                      {"startCash", 100},
                      {"estimateCash", 999},
                      {"startTime", "2024-05-01T01:00:00.000Z"}});
    // An open shift without a stored estimate. Its figure is worked out as 100 + 50 = 150, without
    // the 7 from the bank.
    insert("Shifts", {{"shiftId", "b"},
                      {"shopId", shop},
                      {"employeeId", "e2"},
                      {"isClosed", false},
                      {"startCash", 100},
                      {"startTime", "2024-05-02T01:00:00.000Z"}});
    // With no startCash and no lines the expected cash is 0, not null.
    insert("Shifts", {{"shiftId", "c"},
                      {"shopId", shop},
                      {"employeeId", "e1"},
                      {"isClosed", false},
                      {"startTime", "2024-05-03T01:00:00.000Z"}});
    // Its start time lies between b and c and its employee is e1, so it would show up in the lists
    // if the shop were not part of the search.
    insert("Shifts", {{"shiftId", "d"},
                      {"shopId", "other-shop"},
                      {"employeeId", "e1"},
                      {"isClosed", false},
                      {"startTime", "2024-05-02T05:00:00.000Z"}});
    line("b", "Pay_Order", kShiftCash, 50);
    line("b", "Pay_Order", kShiftBank, 7);
    line("a", "Pay_Order", kShiftCash, 1);
  }
  // The ids and estimateCash of the listed shifts, and the total.
  std::pair<std::vector<std::pair<std::string, TJson>>, TJson> listed(const std::string& query) {
    TJson r = list(query);
    EXPECT_TRUE(ok(r)) << query << " " << r.dump();
    std::vector<std::pair<std::string, TJson>> out;
    for (const TJson& s : r["shifts"]) out.emplace_back(s["shiftId"].get<std::string>(), s["estimateCash"]);
    return {out, r["total"]};
  }
};

// The period starts at the very instant shift a does and ends after c, so a is listed only if the
// start is included.
const std::string kMay = "startTime=2024-05-01T01:00:00.000Z&endTime=2024-05-04T00:00:00.000Z";

TEST_F(ShiftListTest, ListsThePeriodNewestFirstWithLiveExpectedCash) {
  using Rows = std::vector<std::pair<std::string, TJson>>;
  const Rows all = {{"c", 0}, {"b", 150}, {"a", 999}};
  struct Case {
    std::string query;
    Rows rows;
    TJson total;
  };
  // Page 2 still answers the three rows but a null total; 1.7 is taken as page 1 and brings the
  // total. The employee filter narrows both rows and total, while an empty employee list or a
  // filter that is not JSON narrows nothing. The last window is one millisecond long and still
  // holds b, which starts exactly at its beginning.
  const std::vector<Case> cases = {
      {kMay, all, 3},
      {kMay + "&page=2", all, nullptr},
      {kMay + "&page=1.7", all, 3},
      {kMay + "&filter=" + url_encode(R"({"employee":["e1"]})"), {{"c", 0}, {"a", 999}}, 2},
      {kMay + "&filter=" + url_encode(R"({"employee":[]})"), all, 3},
      {kMay + "&filter=" + url_encode("{not json"), all, 3},
      // The end is excluded, the start included.
      {"startTime=2024-05-01T01:00:00.000Z&endTime=2024-05-02T01:00:00.000Z", {{"a", 999}}, 1},
      {"startTime=2024-05-02T01:00:00.000Z&endTime=2024-05-02T01:00:00.001Z", {{"b", 150}}, 1}};
  for (const Case& c : cases) {
    auto [rows, total] = listed(c.query);
    EXPECT_EQ(rows, c.rows) << c.query;
    EXPECT_EQ(total, c.total) << c.query;
  }
  // The live figure is not stored.
  EXPECT_EQ(shift_row("b")["estimateCash"], nullptr);
}

TEST_F(ShiftListTest, RefusesABrokenQuery) {
  // Both ends of the period are required and must be readable as times. The page must be a number
  // of at least 1, and an encoded space before it is refused, although startCash accepts padded
  // text. A broken filter is not among these, since the list simply goes on without it.
  const std::vector<std::string> queries = {"",
                                            kMay + "&page=0",
                                            kMay + "&page=x",
                                            kMay + "&page=%201",
                                            "startTime=2024-05-01",
                                            "endTime=2024-05-01",
                                            "startTime=nope&endTime=2024-05-01",
                                            "startTime=2024-05-01&endTime=later"};
  for (const std::string& q : queries) EXPECT_EQ(list(q), kValidate) << q;
}

// ---------------------------------------------------------------- detail

TEST_F(ShiftsTest, DetailGroupsTheLinesUnderTheirLabels) {
  // A shift without lines has an empty actions object, and its expected cash is the start cash.
  const std::string id = open_shift({{"startCash", 1000}});
  TJson empty = fx.get("/shift/detail/" + id);
  ASSERT_TRUE(ok(empty)) << empty.dump();
  EXPECT_EQ(empty["shift"]["actions"], TJson::object());
  EXPECT_EQ(empty["shift"]["estimateCash"], 1000);

  line(id, "Pay_Order", kShiftCash, 100000);
  line(id, "Pay_Order", kShiftBank, 50000);
  line(id, "Create_CashBook", kShiftCash, -20000);
  // This line has no action at all. Together with Delete_Import_Order and Zzz_Unknown, which have
  // no label, it goes into the group named undefined.
  line(id, nullptr, kShiftCash, 3);
  // Two equal lines of one action and source must be added up into a single entry of 0.5. Quarters
  // are exact in binary, so the comparison needs no tolerance.
  line(id, "Delete_Import_Order", kShiftBank, 0.25);
  line(id, "Delete_Import_Order", kShiftBank, 0.25);
  line(id, "Zzz_Unknown", nullptr, 1);
  ASSERT_TRUE(ok(fx.put("/shift/close", {{"shiftId", id}, {"endCash", 0}})));
  // A line booked after closing still counts: the figure is worked out again.
  line(id, "Pay_Order", kShiftCash, 7);

  TJson r = fx.get("/shift/detail/" + id);
  ASSERT_TRUE(ok(r)) << r.dump();
  const TJson& shift = r["shift"];
  EXPECT_EQ(keys_of(shift).back(), "actions");
  // The answer gives 81010, with the 7 booked after closing. The row keeps the 81003 stored at
  // closing, so detail reads the lines again and does not write its result back. The list, by
  // contrast, shows the stored figure of a closed shift.
  EXPECT_EQ(shift["estimateCash"], 1000 + 100000 + 7 - 20000 + 3);
  EXPECT_EQ(shift_row(id)["estimateCash"], 1000 + 100000 - 20000 + 3);
  // Each group has its total and one entry per money source. Cash payments are 100000 + 7 =
  // 100007, which with the bank's 50000 make 150007. The undefined group mixes three codes and
  // still splits by source: 0.5 + 1 + 3 = 4.5, with the line without a source kept under null.
  const TJson expected = {
      {"Tạo thu chi",
       {{"totalAmount", -20000}, {"details", {{{"typeOfMoneyId", kShiftCash}, {"totalAmount", -20000}}}}}},
      {"undefined",
       {{"totalAmount", 4.5},
        {"details",
         {{{"typeOfMoneyId", kShiftBank}, {"totalAmount", 0.5}},
          {{"typeOfMoneyId", nullptr}, {"totalAmount", 1}},
          {{"typeOfMoneyId", kShiftCash}, {"totalAmount", 3}}}}}},
      {"Thanh toán đơn hàng",
       {{"totalAmount", 150007},
        {"details",
         {{{"typeOfMoneyId", kShiftCash}, {"totalAmount", 100007}},
          {{"typeOfMoneyId", kShiftBank}, {"totalAmount", 50000}}}}}}};
  EXPECT_EQ(shift["actions"], expected) << shift["actions"].dump(1);
}

TEST_F(ShiftsTest, DetailLabelsEveryActionAsTheTableGivesIt) {
  // The labels, in byte order of their codes, as the product shows them.
  const std::vector<std::pair<std::string, std::string>> labels = {
      {"Assign_Money", "Thiết lập giá trị nguồn tiền"},
      {"Cancel_Pay_Data", "Hủy giao dịch thanh toán"},
      {"Cancel_Pay_DebtGoods_Data", "Hủy dữ liệu thanh toán hàng nợ"},
      {"Cancel_Return_Order", "Hủy đơn trả hàng"},
      {"Cashback_Create", "Hoàn cọc"},
      {"Change_Address_To_Ship", "Thay đổi địa chỉ giao hàng"},
      {"Change_Status_Import_Order", "Thay đổi trạng thái đơn nhập hàng"},
      {"Change_Status_Sell_Order", "Thay đổi trạng thái đơn bán hàng"},
      {"Change_Sub_Status", "Thay đổi trạng thái đơn"},
      {"Create_CashBook", "Tạo thu chi"},
      {"Create_Customer", "Tạo khách hàng"},
      {"Create_DebtGoods", "Tạo hàng nợ"},
      {"Create_Export_Order", "Tạo đơn xuất hàng"},
      {"Create_Group_Product", "Tạo nhóm sản phẩm"},
      {"Create_Import_Order", "Tạo đơn nhập hàng"},
      {"Create_Money", "Tạo nguồn tiền"},
      {"Create_PayBook", "Tạo nợ"},
      {"Create_Rent_Order", "Tạo đơn cho thuê"},
      {"Create_Return_Order", "Tạo đơn trả hàng"},
      {"Create_Sell_Order", "Tạo đơn bán hàng"},
      {"Delete_Account", "Xóa tài khoản"},
      {"Delete_CashBook", "Xóa thu chi"},
      {"Delete_Customer", "Xóa khách hàng"},
      {"Delete_DebtGoods", "Xóa hàng nợ"},
      {"Delete_Group_Product", "Xóa nhóm sản phẩm"},
      {"Delete_PayBook", "Xóa nợ"},
      {"Delete_Shop", "Xóa cửa hàng"},
      {"Disable_Inventory_Product", "Vô hiệu hóa tồn kho sản phẩm"},
      {"Enable_Inventory_Product", "Kích hoạt tồn kho sản phẩm"},
      {"Import_Contacts", "Nhập danh bạ"},
      {"Pay_Order", "Thanh toán đơn hàng"},
      {"Pay_PayBookV2", "Thanh toán nợ"},
      {"Process_Cancel_Rent_Order", "Hủy đơn cho thuê"},
      {"Process_Complete_Rent_Order", "Xử lý khách trả đồ"},
      {"Process_Pickup_Rent_Order", "Xử lý khách nhận đồ"},
      {"Remove_Category_Product", "Xóa danh mục sản phẩm"},
      {"Remove_Classify_Product", "Xóa phân loại sản phẩm"},
      {"Remove_Label_Product", "Xóa nhãn sản phẩm"},
      {"Remove_Unit_Product", "Xóa đơn vị sản phẩm"},
      {"Transfer_Money", "Chuyển tiền"},
      {"Update_CashBook", "Cập nhật thu chi"},
      {"Update_Customer", "Cập nhật khách hàng"},
      {"Update_Group_Product", "Cập nhật nhóm sản phẩm"},
      {"Update_Import_Order", "Cập nhật đơn nhập hàng"},
      {"Update_PayBook", "Cập nhật nợ"},
      {"Update_Sell_Order", "Cập nhật đơn bán hàng"}};
  // Guards the table above against a row lost or added in editing.
  ASSERT_EQ(labels.size(), 46u);
  const std::string id = open_shift(TJson::object());
  // Codes differing only in case are no codes of the table.
  line(id, "pay_order", kShiftCash, 1);
  // One line per code. The labels all differ, so each code must give a group of its own, and two
  // codes sharing a label would leave too few keys.
  for (const auto& [code, label] : labels) line(id, code, kShiftCash, 1);
  TJson r = fx.get("/shift/detail/" + id);
  ASSERT_TRUE(ok(r)) << r.dump();
  std::vector<std::string> expected;
  for (const auto& [code, label] : labels) expected.push_back(label);
  // The lower-case code was booked first, yet its group is expected last: the groups follow the
  // byte order of the codes, where lower-case letters come after capitals, and not the order of
  // booking.
  expected.push_back("undefined");
  EXPECT_EQ(keys_of(r["shift"]["actions"]), expected);
}

}  // namespace
