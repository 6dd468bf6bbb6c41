// The money listener's work for one sale and one payment, on one connection
// opened as the server opens its store (open_encrypted: memory security on),
// against hand-written prepared statements that write the same rows in the
// same run. The customer already holds `entries` pay-book entries; the sale
// is completed, has 20 lines, is paid in two money sources and leaves a
// debt (kCreateSellOrder), then the customer pays the debt off
// (kPayOrder). The listener side calls the money listener alone; the hand
// side inserts the rows the listener wrote (CashBooks, PayBooks, ShiftLines)
// under new keys, moves the money source, the debt and the shop's counters
// with single UPDATEs and does the running-debt walk of the new entries with
// one start query, one walk query and prepared UPDATEs. Every round runs in
// a transaction that is rolled back. Prints the median of each side and
// their ratio per event.
//
//   money_listener_bench [entries=2000] [rounds=15]
#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_records.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/order_books.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/listener.hpp"
#include "schema/model.hpp"
#include "store/schema_sync.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "text/time.hpp"

namespace money_listener_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const EventListener kMoneyOnly[] = {{"money", on_money_event}};
const std::string kCash(kCashSource);
const std::string kBank(kBankSource);
constexpr const char* kSaleTime = "2026-01-01T09:00:00.000Z";
constexpr const char* kPayTime = "2026-01-02T09:00:00.000Z";

// Entries lie ten minutes apart from 2023-01-01T00:00Z, so the default 2,000 span about two weeks.
// They must all stay before kSaleTime, or rewalk would also pass through seeded rows. At 144
// entries a day that holds up to about 157,800 entries.
std::string entry_time(int i) { return *format_time_millis(1672531200000LL + static_cast<std::int64_t>(i) * 600000); }

// Commits one shop, one contact, one shift and the contact's old entries. The shop's counters
// start at 0 and not NULL because move_totals adds to them in SQL, where NULL plus a number stays
// NULL.
void seed(DbConn& conn, int entries) {
  auto tx = check(Transaction::begin(conn), "begin seed");
  check(insert_row(conn, "Shops", Json::parse(R"({"shopId": "S", "shopName": "Bench",
      "incomeClassifies": [{"id": "6ef12397-0278-52f5-9e08-c12eb8086068", "label": "Bán hàng"},
                           {"id": "8d2cee4f-b9d3-58fe-9187-44ec6a1423bf", "label": "Thu hồi nợ"}],
      "mapSourceMoney": {"5be899f0-d00b-5992-8d6e-0f4da70c5d86": 0, "c434b087-7990-5654-af4e-16fbb81eb84e": 0},
      "debtFromBuyer": 0, "noDebtFromBuyer": 0, "totalNoDebtFromBuyer": 0})")),
        "shop");
  check(insert_row(conn, "Contacts",
                   {{"contactId", "C1"}, {"shopId", "S"}, {"fullName", "Khách quen"}, {"phone", "0901"}}),
        "contact");
  // No isClosed is given here; the hand-written shift lookup takes both 0 and NULL as open.
  check(insert_row(conn, "Shifts", {{"shiftId", "SH"}, {"shopId", "S"}, {"employeeId", "E1"}}), "shift");
  // Every third entry is a type 22 with nothing remaining, the others are type 2 and fully open.
  // The first three are +1000, +1001 and -1002, which leaves a running debt of 999.
  for (int i = 0; i < entries; ++i)
    check(insert_row(conn, "PayBooks",
                     {{"shopId", "S"},
                      {"contactId", "C1"},
                      {"type", i % 3 == 2 ? 22 : 2},
                      {"amount", 1000 + i},
                      {"remain", i % 3 == 2 ? 0 : 1000 + i},
                      {"time", entry_time(i)},
                      {"note", "Ghi nợ cũ"}}),
          "pay-book entry");
  // The inserts above give no debtAmount, yet rewalk starts from the debtAmount of the newest
  // earlier entry, so this has to follow the loop and come before any round.
  check(rebuild_contact_debt_side(conn, "S", "C1", 2), "rebuild");
  check(tx.commit(), "commit seed");
}

// The order nets 2,000,000 and 1,500,000 is paid, so 500,000 stays owed. That figure is repeated
// as a constant in payment_payload and in the hand rounds of run; change them together.
Json sale_payload() {
  Json lines = Json::array();
  for (int i = 0; i < 20; ++i)
    lines.push_back({{"productId", "P" + std::to_string(i)}, {"quantity", 1 + i % 3}, {"price", 50000}});
  Json order = {{"orderId", "O1"},
                {"orderCode", "HD000123"},
                {"contactId", "C1"},
                {"time", kSaleTime},
                {"employeeId", "E1"},
                {"statusOfOrder", 5},
                {"netAmount", 2000000},
                {"moneyPay", 1500000},
                {"typeOfMoneyId", kCash},
                {"SellLines", lines},
                {"extraInfo", {{"mapTypeOfMoney", {{kCash, 1000000}, {kBank, 500000}}}}}};
  return {{"order", order}, {"customer", {{"contactId", "C1"}, {"fullName", "Khách quen"}, {"phone", "0901"}}}};
}

// Takes the debt row as the listener stored it, since the payment must name a payBookId that
// exists only after the sale. It pays the full 500,000 into kBank, while the sale's typeOfMoneyId
// is kCash; run uses that difference to tell the two events' receipts and shift lines apart.
Json payment_payload(const Json& debt) {
  return {{"orderName", "Sell_Order"}, {"order", sale_payload()["order"]},
          {"payBook", debt},           {"customer", {{"contactId", "C1"}, {"fullName", "Khách quen"}}},
          {"employeeId", "E1"},        {"time", kPayTime},
          {"typeOfMoneyId", kBank},    {"moneyPay", 500000},
          {"moneyNeedPay", 500000}};
}

// The rest of the hand-written work: one statement per move.
struct HandMoves {
  // Prepares every statement once, so that no round pays for preparing. The connection must
  // outlive this object.
  explicit HandMoves(DbConn& conn)
      : source(prepare(conn,
                       "UPDATE \"Attrs\" SET \"value\" = \"value\" + ? WHERE \"tbl\" = 'Shops' AND \"id\" = ? "
                       "AND \"col\" = 'mapSourceMoney' AND \"path\" = ?")),
        shift(prepare(conn,
                      "SELECT \"shiftId\" FROM \"Shifts\" WHERE \"shopId\" = ? AND \"employeeId\" = ? AND "
                      "(\"isClosed\" = 0 OR \"isClosed\" IS NULL) ORDER BY \"createdAt\" DESC LIMIT 1")),
        totals(prepare(conn,
                       "UPDATE \"Shops\" SET \"debtFromBuyer\" = \"debtFromBuyer\" + ?, \"noDebtFromBuyer\" = "
                       "\"noDebtFromBuyer\" + ?, \"totalNoDebtFromBuyer\" = \"totalNoDebtFromBuyer\" + ? "
                       "WHERE \"shopId\" = ?")),
        settle(prepare(conn, "UPDATE \"PayBooks\" SET \"paid\" = ?, \"remain\" = ? WHERE \"payBookId\" = ?")),
        start(prepare(conn,
                      "SELECT \"debtAmount\" FROM \"PayBooks\" WHERE \"shopId\" = ? AND \"contactId\" = ? AND "
                      "\"type\" IN (2, 22, 44) AND \"aliveStatus\" = 1 AND (\"time\", \"createdAt\", "
                      "\"payBookId\") < (?, ?, ?) ORDER BY \"time\" DESC, \"createdAt\" DESC, \"payBookId\" "
                      "DESC LIMIT 1")),
        walk(prepare(conn,
                     "SELECT \"payBookId\", \"type\", \"amount\", \"aliveStatus\", \"debtAmount\" FROM "
                     "\"PayBooks\" WHERE \"shopId\" = ? AND \"contactId\" = ? AND \"type\" IN (2, 22, 44) AND "
                     "(\"time\", \"createdAt\", \"payBookId\") >= (?, ?, ?) ORDER BY \"time\", \"createdAt\", "
                     "\"payBookId\"")),
        running(prepare(conn, "UPDATE \"PayBooks\" SET \"debtAmount\" = ? WHERE \"payBookId\" = ?")),
        contact(prepare(conn,
                        "UPDATE \"Contacts\" SET \"debtFromBuyer\" = ?, \"lastTimePayBook\" = ? WHERE "
                        "\"contactId\" = ?")) {}

  static Stmt prepare(DbConn& conn, const std::string& sql) { return check(conn.prepare_uncached(sql), "prepare"); }

  // The path has to be spelled as source_path returns it: an UPDATE that matches no leaf changes
  // nothing and reports no error.
  void move_source(const std::string& path, double amount) {
    source.bind(1, amount).bind(2, "S").bind(3, path);
    HandRecords::step(source);
  }
  // The count goes to both counters. A sale passes 500,000 and 1, its payment -500,000 and -1, so
  // a whole round brings the totals back to where they began.
  void move_totals(double amount, std::int64_t count) {
    totals.bind(1, amount).bind(2, count).bind(3, count).bind(4, "S");
    HandRecords::step(totals);
  }
  // The running debt from the entry on: the value before it, then the walk.
  void rewalk(const Json& entry) {
    // Start takes entries strictly before this one and walk takes this one and later, both by
    // time, then createdAt, then payBookId. The shared key means that no row is counted twice or
    // skipped, even when times are equal. The entry must already be inserted.
    start.bind(1, "S").bind(2, "C1").bind(3, entry["time"].get<std::string>());
    start.bind(4, entry["createdAt"].get<std::string>()).bind(5, entry["payBookId"].get<std::string>());
    // Without an earlier live entry the debt starts at 0. The value is read before the reset,
    // which ends access to the row.
    double x = check(start.step(), "start") ? start.real(0) : 0;
    sqlite3_reset(start.raw());
    walk.bind(1, "S").bind(2, "C1").bind(3, entry["time"].get<std::string>());
    walk.bind(4, entry["createdAt"].get<std::string>()).bind(5, entry["payBookId"].get<std::string>());
    // Changes are collected first and written after the walk is reset, because SQLite does not
    // define what a SELECT sees when its own table is updated under it.
    std::vector<std::pair<std::string, double>> rewrites;
    while (check(walk.step(), "walk")) {
      // Only live entries move the debt: type 2 adds, types 22 and 44 subtract. From 999, a type 2
      // of 500,000 gives 500,999 and a type 22 of 500,000 gives 999 again. An entry that is not
      // live still gets the running value of that point.
      if (walk.int64(3) == 1) x += (walk.int64(1) == 2 ? 1 : -1) * walk.real(2);
      // Rows that already hold the right value cost no UPDATE. NULL is tested apart because SQLite
      // reads it as 0.0, which would pass for a debt of zero.
      if (walk.is_null(4) || walk.real(4) != x) rewrites.emplace_back(walk.text(0), x);
    }
    sqlite3_reset(walk.raw());
    for (const auto& [id, value] : rewrites) {
      running.bind(1, value).bind(2, id);
      HandRecords::step(running);
    }
    // After the last row x is the contact's whole debt. The entry's time is stored as the latest
    // one, which holds as long as the entry is the newest of the contact.
    contact.bind(1, x).bind(2, entry["time"].get<std::string>()).bind(3, "C1");
    HandRecords::step(contact);
  }

  Stmt source, shift, totals, settle, start, walk, running, contact;
};

// Flattens a one-key map with the store's own function, so the path is spelled the way the store
// spells it and not built by hand here.
std::string source_path(const std::string& source) {
  std::vector<AttrLeaf> leaves;
  flatten_to_attrs(Json{{source, 0}}, "", leaves);
  return leaves.at(0).path;
}

// The rows one listener round wrote, to be written again by hand.
struct WrittenRows {
  // Filled in listener round 0 and used afterwards as templates; the database rows themselves are
  // gone once that round rolls back.
  Json sale_receipt, sale_line, debt, payment, pay_receipt, pay_line;
};

// Takes the matching row with the latest createdAt and ends the bench when there is none, so a
// listener that wrote nothing cannot pass as a fast one.
Json newest(DbConn& conn, std::string_view table, std::vector<StoreFilter> filters) {
  auto rows = check(
      select_rows(conn, table, StoreQuery{.limit = 1, .filters = std::move(filters), .order = {{"createdAt", true}}}),
      "select written");
  if (rows.empty()) die(std::string("the listener wrote no ") + std::string(table));
  return rows.front();
}

}  // namespace

// The listener rounds come first because the hand rounds copy the rows of listener round 0; rounds
// must therefore be at least 1.
int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int entries = args.number(0, 2000);
  const int rounds = args.number(1, 15);
  BenchDir dir("money-listener-bench");
  const std::string key = random_hex_key();
  const auto file = dir.fresh_file();
  DbConn conn = open_like_server(file, key, args);
  check(sync_schema(conn, key), "schema");
  seed(conn, entries);
  const Session session{"S", "owner"};
  std::printf("money listener: customer with %d pay-book entries, %d rounds, %s\n", entries, rounds,
              args.settings_label());

  WrittenRows written;
  std::vector<double> listener_sale, listener_pay;
  for (int r = 0; r < rounds; ++r) {
    // Never committed, so each round starts from the seeded state and can use order O1 again. Sale
    // and payment share the transaction because the payment needs the debt that the sale left.
    auto tx = check(Transaction::begin(conn), "begin round");
    listener_sale.push_back(
        1000 * seconds_of([&] { emit_event_with(kMoneyOnly, conn, session, kCreateSellOrder, sale_payload()); }));
    // Read between the two timed calls, so the lookup counts in neither.
    const Json debt = newest(conn, "PayBooks", {StoreFilter::Eq("referFromId", "O1"), StoreFilter::Eq("type", 2)});
    const Json pay = payment_payload(debt);
    listener_pay.push_back(1000 * seconds_of([&] { emit_event_with(kMoneyOnly, conn, session, kPayOrder, pay); }));
    if (r == 0) {
      // This copy was read before the payment, so it is the debt while still open; the hand side
      // inserts it and then settles it itself.
      written.debt = debt;
      written.sale_receipt = newest(conn, "CashBooks", {StoreFilter::Eq("typeOfMoneyId", kCash)});
      written.pay_receipt = newest(conn, "CashBooks", {StoreFilter::Eq("typeOfMoneyId", kBank)});
      // The seed holds type 22 entries too, but none with a referFromId, so the order id singles
      // out this payment.
      written.payment = newest(conn, "PayBooks", {StoreFilter::Eq("type", 22), StoreFilter::Eq("referFromId", "O1")});
      written.sale_line = newest(conn, "ShiftLines", {StoreFilter::Eq("typeOfMoneyId", kCash)});
      written.pay_line = newest(conn, "ShiftLines", {StoreFilter::Eq("typeOfMoneyId", kBank)});
    }
  }

  HandRecords cash(conn, "CashBooks"), pay_books(conn, "PayBooks"), lines(conn, "ShiftLines");
  HandMoves moves(conn);
  const std::string cash_path = source_path(kCash), bank_path = source_path(kBank);
  std::vector<double> hand_sale, hand_pay;
  for (int r = 0; r < rounds; ++r) {
    // Gives each hand-written row its own key, such as hand-0-debt and hand-0-payment.
    const std::string k = "hand-" + std::to_string(r);
    auto tx = check(Transaction::begin(conn), "begin hand round");
    Json debt = written.debt;
    // The new key is set in the JSON as well as passed to insert, since rewalk takes its position
    // from entry["payBookId"].
    debt["payBookId"] = k + "-debt";
    hand_sale.push_back(1000 * seconds_of([&] {
                          cash.insert(written.sale_receipt, k + "-receipt");
                          moves.move_source(cash_path, 1500000);
                          moves.shift.bind(1, "S").bind(2, "E1");
                          // The shift found is not read, as the copied line is inserted as it
                          // stands; the lookup is there for its cost. The reset lets the payment
                          // bind the same statement again.
                          check(moves.shift.step(), "shift");
                          sqlite3_reset(moves.shift.raw());
                          lines.insert(written.sale_line, k + "-line");
                          pay_books.insert(debt, k + "-debt");
                          // Must follow the insert, because the walk has to meet the new debt row.
                          moves.rewalk(debt);
                          moves.move_totals(500000, 1);
                        }));
    Json payment = written.payment;
    payment["payBookId"] = k + "-payment";
    // The copied payment names the listener's debt, which was rolled back, so both links are
    // pointed at this round's debt, for example {"hand-0-debt": 500000}.
    payment["payForIds"] = Json::array({k + "-debt"});
    payment["mapAmount"] = Json{{k + "-debt", 500000}};
    hand_pay.push_back(1000 * seconds_of([&] {
                         // The payment covers the debt in full: 500,000 paid, 0 remaining.
                         moves.settle.bind(1, 500000).bind(2, 0).bind(3, k + "-debt");
                         HandRecords::step(moves.settle);
                         pay_books.insert(payment, k + "-payment");
                         moves.rewalk(payment);
                         cash.insert(written.pay_receipt, k + "-pay-receipt");
                         moves.move_source(bank_path, 500000);
                         moves.shift.bind(1, "S").bind(2, "E1");
                         check(moves.shift.step(), "shift");
                         sqlite3_reset(moves.shift.raw());
                         lines.insert(written.pay_line, k + "-pay-line");
                         moves.move_totals(-500000, -1);
                       }));
  }
  const double ls = median_of(listener_sale), lp = median_of(listener_pay);
  const double hs = median_of(hand_sale), hp = median_of(hand_pay);
  std::printf("Create_Sell_Order: listener %.3f ms, hand-written %.3f ms, ratio %.2f\n", ls, hs, ls / hs);
  std::printf("Pay_Order:         listener %.3f ms, hand-written %.3f ms, ratio %.2f\n", lp, hp, lp / hp);
  // Divides the sums of the medians and does not average the two ratios, so the slower event
  // weighs more. Listener 2 and 3 ms against 1 and 2 ms by hand gives 5 / 3 = 1.67.
  std::printf("both events:       listener %.3f ms, hand-written %.3f ms, ratio %.2f\n", ls + lp, hs + hp,
              (ls + lp) / (hs + hp));
  return 0;
}

}  // namespace money_listener_bench

MIREL_BENCH(money_listener,
            "[entries] [rounds]: the money listener's work for a completed sale that leaves a debt and for the "
            "payment of that debt, for a customer of 2,000 pay-book entries, against hand-written prepared "
            "statements writing the same rows (prints listener/hand ratios).",
            money_listener_bench::run)
