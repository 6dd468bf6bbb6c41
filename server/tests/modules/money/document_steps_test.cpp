// The money steps of each document event, run as the listener will run them
// (pay-book steps first: the cash-book and shop steps read what they
// collected): a table of event -> payload -> the rows written, changed and
// deleted, the money-source moves and the shop's debt counters.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "modules/money/debt_goods_steps.hpp"
#include "modules/money/document_debt_steps.hpp"
#include "modules/money/order_cash_steps.hpp"
#include "modules/money/order_debt_payment.hpp"
#include "modules/money/paybook_cash.hpp"
#include "modules/money/rent_cash.hpp"
#include "modules/money/shop_debt.hpp"
#include "modules/money/order_books.hpp"
#include "document_step_cases.hpp"
#include "money_fixture.hpp"
#include "text/values.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

std::string source_name(const Json& id) {
  if (id == kCash) return "cash";
  if (id == kBank) return "bank";
  return id.is_null() ? "-" : id.dump();
}


// Puts a row in the short form the cases expect, with "-" for a missing reference. Time, contact
// and employee are left out, so the line does not pin them.
std::string line_of(std::string_view table, const Json& r) {
  const std::string ref = r["referFromName"].is_null() ? "-" : show(r["referFromName"]) + ":" + show(r["referFromId"]);
  if (table == "PayBooks")
    return fmt::format("PB t{} {} rem{} a{} {} | {}", show(r["type"]), show(r["amount"]), show(r["remain"]),
                       show(r["aliveStatus"]), ref, show(r["note"]));
  return fmt::format("CB t{} {} {} {} | {}", show(r["type"]), show(r["amount"]), source_name(r["typeOfMoneyId"]), ref,
                     show(r["note"]));
}

class DocumentSteps : public MoneyBooks, public ::testing::WithParamInterface<EventCase> {
 protected:
  using Snapshot = std::map<std::string, Json>;

  // Keyed by id so that diff can match rows across the event. updatedAt is dropped, or a row saved
  // again with the same values would count as changed.
  Snapshot snapshot(std::string_view table, const char* key) {
    Snapshot out;
    for (Json& r : rows(table)) {
      r.erase("updatedAt");
      // A row without a text id is keyed by its whole content, so a change to it shows as one row
      // added and one deleted. The id must be taken before the row is moved from.
      const std::string id = r[key].is_string() ? r[key].get<std::string>() : "?" + r.dump();
      out[id] = std::move(r);
    }
    return out;
  }

  // Compares whole rows, not their printed lines: a change in a field that line_of leaves out
  // still gives a "~" line.
  static void diff(std::string_view table, const Snapshot& before, const Snapshot& after,
                   std::vector<std::string>& out) {
    for (const auto& [id, r] : after) {
      auto was = before.find(id);
      if (was == before.end())
        out.push_back("+" + line_of(table, r));
      else if (was->second != r)
        out.push_back("~" + id + " " + line_of(table, r));
    }
    for (const auto& [id, r] : before)
      if (!after.contains(id)) out.push_back("-" + id);
  }

  void run_event(std::string_view event, const Json& payload) {
    // One collector for the whole event, handed to each table in turn; a fresh one per table would
    // hide from later steps what the pay-book steps changed.
    PayBookChanges changes;
    for (auto table : {document_debt_steps(), order_debt_payment_steps(), pay_book_cash_steps(), order_cash_steps(),
                       rent_cash_steps(), split_cash_steps(), shop_debt_steps(), debt_goods_steps()})
      run_money_steps_for(table, conn, session, event, payload, changes);
  }
};

TEST_P(DocumentSteps, LeavesItsRows) {
  const EventCase& c = GetParam();
  for (const Given& g : c.given) {
    insert(g.table, Json::parse(g.row));
    tick();
  }
  // Taken after seeding, so the given rows count as already there and are reported only if the
  // event touches them.
  const Snapshot pay_before = snapshot("PayBooks", "payBookId");
  const Snapshot cash_before = snapshot("CashBooks", "cashBookId");
  const Json shop_before = shop();
  const std::string log = stderr_of([&] { run_event(c.event, Json::parse(c.payload)); });
  // Must match exactly, so a case without a log also checks that the steps print nothing to
  // stderr.
  EXPECT_EQ(log, c.log);
  std::vector<std::string> written;
  diff("PayBooks", pay_before, snapshot("PayBooks", "payBookId"), written);
  diff("CashBooks", cash_before, snapshot("CashBooks", "cashBookId"), written);
  std::sort(written.begin(), written.end());
  std::vector<std::string> expected = c.rows;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(written, expected);
  const Json after = shop();
  EXPECT_EQ(read_json_f64(after["mapSourceMoney"][kCash]), c.cash);
  EXPECT_EQ(read_json_f64(after["mapSourceMoney"][kBank]), c.bank);
  // Holds after minus before for the counters that moved: 200 to 50 gives -150, and an unchanged
  // counter leaves no entry.
  std::map<std::string, double> moved;
  for (const char* key : {"debtFromBuyer", "debtFromSeller", "noDebtFromSeller", "noDebtFromBuyer",
                          "totalNoDebtFromBuyer", "totalNoDebtFromSeller"})
    if (double d = read_json_f64(after[key]) - read_json_f64(shop_before[key]); d != 0) moved[key] = d;
  EXPECT_EQ(moved, c.counters);
}

std::string PrintCase(const ::testing::TestParamInfo<EventCase>& info) {
  std::string name;
  // GoogleTest wants letters, digits and underscores here, and unique names, so two cases must not
  // differ in punctuation alone. The cast keeps isalnum defined for bytes above 127.
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(MoneyEvents, DocumentSteps, ::testing::ValuesIn(document_step_cases()), PrintCase);

}  // namespace
