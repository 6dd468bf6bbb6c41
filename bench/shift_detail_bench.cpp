// One cashier shift's detail on a connection opened as the server opens its
// store (memory security on): a shift of 20,000 ShiftLines (30 actions, some
// unknown or missing, over three money sources) among the lines of 200
// other shifts, read through GET /shift/detail's operation (the shift row,
// the grouped sums relabelled and nested, the cash sum) against the same
// grouping as one hand-written statement. Prints medians, the ratio and the
// plan of the grouped statement.
//
//   shift_detail_bench [lines=20000] [rounds=21] [--no-memory-security]
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/shop_settings/shift_detail.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace shift_detail_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShiftShop{"bench-shop", "bench-owner"};
const char* const kBigShift = "shift-big";
constexpr int kOtherShifts = 200;
constexpr int kOtherShiftLines = 100;
const char* const kSources[] = {"5be899f0-d00b-5992-8d6e-0f4da70c5d86", "c434b087-7990-5654-af4e-16fbb81eb84e",
                                "momo-wallet"};
const char* const kActions[] = {"Pay_Order",
                                "Create_CashBook",
                                "Transfer_Money",
                                "Pay_PayBookV2",
                                "Create_Sell_Order",
                                "Update_Sell_Order",
                                "Cancel_Pay_Data",
                                "Create_Rent_Order",
                                "Cashback_Create",
                                "Delete_CashBook",
                                "Update_CashBook",
                                "Create_Return_Order",
                                "Assign_Money",
                                "Create_Money",
                                "Create_PayBook",
                                "Delete_PayBook",
                                "Create_DebtGoods",
                                "Delete_DebtGoods",
                                "Cancel_Return_Order",
                                "Create_Import_Order",
                                "Update_Import_Order",
                                "Change_Status_Sell_Order",
                                "Change_Status_Import_Order",
                                "Process_Pickup_Rent_Order",
                                "Process_Complete_Rent_Order",
                                "Process_Cancel_Rent_Order",
                                "Create_Export_Order",
                                "Delete_Import_Order",
                                "Old_Action",
                                ""};

// The shifts and their lines, written by hand in one transaction; an empty
// action stands for a line without one.
void seed_shift_lines(DbConn& conn, int lines) {
  auto tx = check(Transaction::begin(conn), "begin");
  const std::string now = "2024-05-01T02:00:00.000Z";
  auto shift = check(conn.prepare("INSERT INTO Shifts (shiftId, shopId, employeeId, startTime, startCash, isClosed, "
                                  "createdAt, updatedAt) VALUES (?, ?, ?, ?, 500000, 0, ?, ?)"),
                     "shift insert");
  auto line = check(conn.prepare("INSERT INTO ShiftLines (id, shiftId, shopId, typeOfMoneyId, amount, action, "
                                 "createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    "line insert");
  auto add_line = [&](const std::string& shift_id, int i) {
    const char* action = kActions[i % std::size(kActions)];
    line.bind(1, generate_uuid()).bind(2, shift_id).bind(3, kShiftShop.shopId);
    line.bind(4, std::string(kSources[(i / std::size(kActions)) % std::size(kSources)]));
    line.bind(5, (i % 7 == 0 ? -1.0 : 1.0) * (1000.0 + i % 97) + 0.5 * (i % 2));
    if (*action)
      line.bind(6, std::string(action));
    else
      line.bind(6, nullptr);
    line.bind(7, now).bind(8, now);
    check(line.run(), "line");
  };
  for (int s = 0; s <= kOtherShifts; ++s) {
    const std::string id = s == 0 ? std::string(kBigShift) : fmt::format("shift-{}", s);
    shift.bind(1, id).bind(2, kShiftShop.shopId).bind(3, fmt::format("nv-{}", s % 5)).bind(4, now);
    shift.bind(5, now).bind(6, now);
    check(shift.run(), "shift");
    const int count = s == 0 ? lines : kOtherShiftLines;
    for (int i = 0; i < count; ++i) add_line(id, i + s);
  }
  check(tx.commit(), "commit");
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

const std::string kGroupedSql =
    "SELECT action, typeOfMoneyId, SUM(amount) FROM ShiftLines WHERE shiftId = ? "
    "GROUP BY action, typeOfMoneyId ORDER BY action NULLS LAST, typeOfMoneyId NULLS LAST";

void print_grouped_plan(DbConn& conn) {
  auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + kGroupedSql), "plan");
  st.bind(1, std::string(kBigShift));
  while (check(st.step(), "plan step")) std::printf("      %s\n", st.text(3).c_str());
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int lines = args.number(0, 20000);
  const int rounds = args.number(1, 21);
  BenchDir dir("shift-detail-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  seed_shift_lines(conn, lines);
  std::printf("a shift of %d lines among %d shifts of %d; %s\n", lines, kOtherShifts, kOtherShiftLines,
              args.settings_label());

  auto detail = [&] { return check(shift_detail(conn, kShiftShop, kBigShift), "detail"); };
  auto by_hand = [&] {
    auto st = check(conn.prepare(kGroupedSql), "grouped");
    st.bind(1, std::string(kBigShift));
    std::size_t groups = 0;
    while (check(st.step(), "grouped step")) groups += st.is_null(2) ? 0 : 1;
    return groups;
  };
  const Json shift = field_or_null(detail(), "shift");
  std::size_t details = 0;
  for (const auto& [label, group] : field_or_null(shift, "actions").items()) details += group["details"].size();
  if (details != by_hand()) die("the detail and the hand-written grouping differ");
  auto [route, hand] = alternating_medians(rounds, detail, by_hand);
  std::printf("%-46s %9s %9s %7s %7s\n", "median ms", "route", "hand", "ratio", "groups");
  std::printf("%-46s %9.2f %9.2f %7.2f %7zu\n", "GET /shift/detail/{shiftId}", route, hand, route / hand, details);
  std::printf("labels %zu, estimateCash %s\n", field_or_null(shift, "actions").size(),
              field_or_null(shift, "estimateCash").dump().c_str());
  std::printf("\nplan of the grouped statement:\n");
  print_grouped_plan(conn);
  return 0;
}

}  // namespace shift_detail_bench

MIREL_BENCH(shift_detail,
            "[lines] [rounds]: one cashier shift's detail over its 20,000 money movements (grouped per action and "
            "money source, relabelled) against the same grouping as one hand-written statement (ratio and plan).",
            shift_detail_bench::run)
