#pragma once
// A shop as an earlier build left it: the derived structures (kept sums and
// counts, their triggers and indexes) dropped from its database, so that
// the server's next start builds them in its store open, as an upgrade's
// first start does.
//
// Cases: "earlier" drops the structures an earlier build did not have (the
// kept order, person, revenue and employee line sums, the order status totals, the
// product list counts and two indexes); "every" drops every derived
// structure but the notification tables (which hold data of their own).
#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "bench_common.hpp"
#include "store/derived_structures.hpp"

namespace mirel::bench {

// The structures the build of an earlier version did not declare.
inline constexpr std::string_view kNewSinceEarlier[] = {"voucher type sums index", "kept employee line sums",
                                                 "kept order sums",         "order status totals",
                                                 "product list counts",     "rental deposit row index",
                                                 "kept revenue sums",       "kept person sums"};

inline bool dropped_in(std::string_view scenario, const DerivedStructure& s) {
  if (s.stage != DerivedStage::AfterTables || s.name == "notification tables") return false;
  if (scenario == "every") return true;
  return std::ranges::find(kNewSinceEarlier, s.name) != std::end(kNewSinceEarlier);
}

// Drops every object the case's structures keep.
inline void drop_structures(DbConn& conn, std::string_view scenario) {
  auto tx = check(Transaction::begin(conn), "begin drop");
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    if (!dropped_in(scenario, s)) continue;
    for (std::string_view object : s.objects) {
      auto type = check(conn.query_text("SELECT type FROM sqlite_master WHERE name = ?", {SqlValue(std::string(object))}),
                        "object type");
      if (!type) continue;
      check(conn.exec("DROP " + *type + " IF EXISTS " + quote_identifier(object)), "drop");
    }
  }
  check(tx.commit(), "commit drop");
  check(conn.exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

}  // namespace mirel::bench
