// The money listener as the bus calls it: every event through a listener
// table holding only the money entry, on a real encrypted database. A table
// per group of events (payload -> rows of the three books, money sources,
// shift lines of the open shift, shop debt counters), then the listener's
// own rules: names it ignores, a failing step that undoes only itself and
// its change-set entries, contact merges and one nested goods-debt event.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "listener_cases.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/listener.hpp"
#include "modules/money/listener_table.hpp"
#include "money_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {



// An id that is neither of the two known sources is printed as it is, so a wrong source shows up
// in the failed comparison.
std::string source_of(const Json& id) {
  if (id == kCash) return "cash";
  if (id == kBank) return "bank";
  return show(id);
}

// Null and unknown categories both render as "-", so a case expecting "-" cannot tell them apart.
std::string category_of(const Json& id) {
  static const std::map<std::string, std::string> names = {
      {std::string(kSaleCategory), "sale"},       {std::string(kRepayCategory), "repay"},
      {std::string(kRecoverCategory), "recover"}, {std::string(kImportCategory), "import"},
      {std::string(kReturnCategory), "return"},   {std::string(kLendCategory), "lend"},
      {std::string(kBorrowCategory), "borrow"}};
  auto it = id.is_string() ? names.find(id.get<std::string>()) : names.end();
  return it == names.end() ? "-" : it->second;
}

std::string ref_of(const Json& r) {
  return r["referFromName"].is_null() ? "-" : show(r["referFromName"]) + ":" + show(r["referFromId"]);
}

// One line per row, naming what the listener decides.
std::string render(std::string_view table, const Json& r) {
  // The text has to match the case tables character for character, for example "PB t2 300000
  // rem300000 a1 Sell_Order:O1 C1 | Ghi nợ cho đơn HD1". Changing a format here means changing
  // every expected row of that table.
  if (table == "PayBooks")
    return fmt::format("PB t{} {} rem{} a{} {} {} | {}", show(r["type"]), show(r["amount"]), show(r["remain"]),
                       show(r["aliveStatus"]), ref_of(r), show(r["contactId"]), show(r["note"]));
  if (table == "CashBooks")
    return fmt::format("CB t{} {} {} {} {} | {}", show(r["type"]), show(r["amount"]), source_of(r["typeOfMoneyId"]),
                       category_of(r["classifyId"]), ref_of(r), show(r["note"]));
  if (table == "DebtGoods")
    return fmt::format("DG t{} {} {} {} {} | {}", show(r["type"]), show(r["productId"]), show(r["amount"]), ref_of(r),
                       show(r["contactId"]), show(r["note"]));
  // Any other table name ends up here, so a new entry in kBooks needs its own branch above.
  return fmt::format("SL {} {} {}", show(r["action"]), show(r["amount"]), source_of(r["typeOfMoneyId"]));
}

struct BookTable {
  const char* name;
  const char* key;
};
constexpr BookTable kBooks[] = {{"PayBooks", "payBookId"},
                                {"CashBooks", "cashBookId"},
                                {"DebtGoods", "debtGoodsId"},
                                {"ShiftLines", "shiftLineId"}};

class MoneyListener : public MoneyBooks {
 protected:
  // The open shift is there to receive the expected SL rows, and P1 is the product named by the
  // recall cases.
  void SetUp() override {
    MoneyBooks::SetUp();
    insert("Shifts", Json{{"shiftId", "open"}, {"shopId", "S"}, {"employeeId", "E1"}});
    insert("Products", Json{{"productId", "P1"}, {"shopId", "S"}, {"productName", "Bình"}, {"active", true}});
  }

  using Rows = std::map<std::string, Json>;  // "table/key" -> row

  Rows books() {
    Rows out;
    for (const BookTable& t : kBooks)
      for (Json& r : rows(t.name)) {
        // A row rewritten with the same values would otherwise differ by its timestamp alone and
        // be reported as changed.
        r.erase("updatedAt");
        std::string key = std::string(t.name) + "/" + show(r[t.key]);
        out[std::move(key)] = std::move(r);
      }
    return out;
  }

  // The rows the event added (+), changed (~id) and removed (-id).
  static std::vector<std::string> changes_between(const Rows& before, const Rows& after) {
    std::vector<std::string> out;
    for (const auto& [key, r] : after) {
      const std::string table = key.substr(0, key.find('/'));
      auto was = before.find(key);
      if (was == before.end())
        out.push_back("+" + render(table, r));
      else if (was->second != r)
        out.push_back("~" + key.substr(key.find('/') + 1) + " " + render(table, r));
    }
    for (const auto& [key, r] : before)
      if (!after.contains(key)) out.push_back("-" + key.substr(key.find('/') + 1));
    std::sort(out.begin(), out.end());
    return out;
  }

  // Counters that did not move are left out, so a case lists only those that did and an empty map
  // asserts that all six stood still.
  std::map<std::string, double> counters_moved(const Json& before) {
    const Json after = shop();
    std::map<std::string, double> moved;
    for (const char* key : {"debtFromBuyer", "debtFromSeller", "noDebtFromSeller", "noDebtFromBuyer",
                            "totalNoDebtFromBuyer", "totalNoDebtFromSeller"})
      if (double d = read_json_f64(after[key]) - read_json_f64(before[key]); d != 0) moved[key] = d;
    return moved;
  }

  std::string emit(std::string_view event, const Json& payload) {
    return stderr_of([&] { emit_event_with(kMoneyOnly, conn, session, event, payload); });
  }
};

class ListenerEvents : public MoneyListener, public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(ListenerEvents, LeaveTheirEntries) {
  const ListenerCase& c = GetParam();
  for (const Given& g : c.given) {
    insert(g.table, Json::parse(g.row));
    tick();
  }
  // Both snapshots are taken after the given rows are in, so those rows count as neither added nor
  // moved.
  const Rows before = books();
  const Json shop_before = shop();
  EXPECT_EQ(emit(c.event, Json::parse(c.payload)), c.log);
  std::vector<std::string> expected = c.rows;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changes_between(before, books()), expected);
  EXPECT_EQ(read_json_f64(balances()[kCash]), c.cash);
  EXPECT_EQ(read_json_f64(balances()[kBank]), c.bank);
  EXPECT_EQ(counters_moved(shop_before), c.counters);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the names must
// be unique within one instantiation. Every other byte becomes "_", so "sale confirmed: nothing"
// gives "sale_confirmed__nothing", and two descriptions differing only in punctuation would
// collide.
std::string case_name(const ::testing::TestParamInfo<ListenerCase>& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Sales, ListenerEvents, ::testing::ValuesIn(sale_listener_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(Imports, ListenerEvents, ::testing::ValuesIn(import_listener_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(RentalsAndReturns, ListenerEvents, ::testing::ValuesIn(rental_listener_cases()), case_name);
INSTANTIATE_TEST_SUITE_P(PayBook, ListenerEvents, ::testing::ValuesIn(pay_book_listener_cases()), case_name);

}  // namespace
