#pragma once
// Measuring a product list operation against its hand-written statement on
// one connection: the answers compared, the medians and their ratio, and
// the query plans of the statements each ran on Products.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "hand_page.hpp"
#include "http/readers.hpp"
#include "statement_replay.hpp"
#include "text/json_fields.hpp"

namespace mirel::bench {

// ---- measuring ----

// One operation against its hand-written statement, each giving the answer
// object the route gives.
struct Case {
  std::string what;
  std::function<Json()> route, hand;
  bool fixed_order;  // no ties in the answer's order: both must list the same products in the same order
  std::string index = {};  // the Products index the operation's statements must read
};

// What the comparison looks at: each product's id (with the number of rows
// in its arrayInfoClassifies, or its group's product ids), each ordered
// identity, the counters' text, or a detail's linked entries.
inline std::vector<std::string> answer_keys(const Json& answer) {
  if (const Json* data = member_of(answer, "warehouseData")) return {data->dump()};
  std::vector<std::string> keys;
  if (const Json* ids = member_of(answer, "orderedIdentities")) {
    for (const Json& id : *ids) keys.push_back(id.dump());
    return keys;
  }
  if (const Json* product = member_of(answer, "product")) {
    for (const Json& entry : field_or_null(*product, "linkProducts"))
      keys.push_back(text_member(entry, "productId") + "+" +
                     std::to_string(field_or_null(entry, "arrayInfoClassifies").size()));
    return keys;
  }
  for (const Json& p : answer.at("products")) {
    std::string key = p.at("productId");
    if (const Json* rows = member_of(p, "arrayInfoClassifies")) key += "+" + std::to_string(rows->size());
    if (const Json* meta = member_of(p, "metaQuery")) key += "+" + field_or_null(*meta, "arrayProductId").dump();
    keys.push_back(std::move(key));
  }
  return keys;
}

// With MIREL_BENCH_TRACE set: the time SQLite spent per statement of each
// side of the case.
template <class C>
void trace_both_sides(DbConn& conn, const C& c) {
  if (!std::getenv("MIREL_BENCH_TRACE")) return;
  for (const char* side : {"route", "hand"}) {
    StatementProfile profile;
    profile.attach(conn);
    const auto begin = Clock::now();
    (void)(side[0] == 'r' ? c.route() : c.hand());
    const double total = ms_since(begin);
    StatementProfile::detach(conn);
    std::printf("  %s: %.1f ms in all, ", side, total);
    profile.print();
  }
}

struct Measured {
  std::string what, index;
  std::set<std::string> route_sql, hand_sql;  // their statements on Products
};

// A first call of each, traced and compared, then `rounds` timed calls of
// each in turn; prints the medians and the ratio.
inline Measured run_case(DbConn& conn, const Case& c, int rounds) {
  Measured m{c.what, c.index, {}, {}};
  TableStatementLog route_log("Products"), hand_log("Products");
  route_log.attach(conn);
  const std::vector<std::string> route_keys = answer_keys(c.route());
  hand_log.attach(conn);
  const std::vector<std::string> hand_keys = answer_keys(c.hand());
  TableStatementLog::detach(conn);
  m.route_sql = std::move(route_log.sql);
  m.hand_sql = std::move(hand_log.sql);
  if (route_keys.empty()) die(c.what + ": the operation answered nothing");
  const bool same = c.fixed_order ? route_keys == hand_keys : route_keys.size() == hand_keys.size();
  const auto [route, hand] = alternating_medians(rounds, c.route, c.hand);
  std::printf("%-56s %9.2f %9.2f %7.2f %7zu%s\n", c.what.c_str(), route, hand, route / hand, route_keys.size(),
              same ? "" : "  ANSWERS DIFFER");
  trace_both_sides(conn, c);
  for (std::size_t i = 0; !same && i < std::min(route_keys.size(), hand_keys.size()); ++i)
    if (route_keys[i] != hand_keys[i]) {
      std::printf("    first difference at %zu: route %s, hand %s\n", i, route_keys[i].c_str(), hand_keys[i].c_str());
      break;
    }
  return m;
}

// The statement with its select list and long lists of marks cut short.
inline std::string shorten_sql(std::string sql) {
  const std::size_t from = sql.find(" FROM ");
  if (sql.starts_with("SELECT ") && from != std::string::npos && from > 70) sql = "SELECT ..." + sql.substr(from);
  for (std::size_t at; (at = sql.find("?,?,?")) != std::string::npos;) {
    std::size_t end = at;
    while (sql.compare(end, 2, "?,") == 0) end += 2;
    sql.replace(at, end - at, "?,...,");
  }
  return sql;
}

// Prints each statement and its query plan; a hand-written one only as
// `label`, its side-table reads (one correlated subquery per list field, on
// the side table's key or Attrs_owner) counted instead of listed.
inline std::string print_plans(DbConn& conn, const std::set<std::string>& statements, const char* label) {
  std::string plans;
  for (const std::string& sql : statements) {
    std::printf("    %.300s\n", label ? label : shorten_sql(sql).c_str());
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    int side_reads = 0;
    while (check(st.step(), "plan step")) {
      const std::string detail = st.text(3);
      plans += detail + "\n";
      const bool side = detail.starts_with("CORRELATED SCALAR SUBQUERY") || detail.starts_with("SEARCH Products_") ||
                        detail.starts_with("SEARCH Attrs");
      if (label && side)
        side_reads += detail.starts_with("SEARCH");
      else
        std::printf("      %s\n", detail.c_str());
    }
    if (side_reads) std::printf("      (and %d side-table reads by key, one per list field and row)\n", side_reads);
  }
  return plans;
}


// Runs the cases whose names hold one of `words` (all for none), then
// prints the query plans of their statements on Products, with whether each
// read the index its case names.
inline void run_cases_and_plans(DbConn& conn, const std::vector<Case>& cases, const std::vector<std::string>& words,
                                int rounds) {
  std::printf("%-56s %9s %9s %7s %7s\n", "operation (median of rounds)", "route ms", "hand ms", "ratio", "rows");
  std::vector<Measured> measured;
  for (const Case& c : cases)
    if (words.empty() ||
        std::ranges::any_of(words, [&](const std::string& w) { return c.what.find(w) != std::string::npos; }))
      measured.push_back(run_case(conn, c, rounds));
  std::printf("\nquery plans of the statements on Products (route's, then the hand-written one's):\n");
  for (const Measured& m : measured) {
    std::printf("  %s\n", m.what.c_str());
    const std::string plans = print_plans(conn, m.route_sql, nullptr);
    if (!m.index.empty() && !m.route_sql.empty())
      std::printf("    -> reads %s: %s\n", m.index.c_str(), plans.find(m.index) != std::string::npos ? "yes" : "NO");
    print_plans(conn, m.hand_sql, "hand-written:");
  }
}

// An operation whose answer is its text, against its hand-written
// statement's objects written as text.
struct TextCase {
  std::string what;
  std::function<std::string()> route, hand;
};

// How two texts of product lists compare: the same bytes, else the same
// products in the same order, else the same number of products.
inline const char* same_ids(const std::string& route, const std::string& hand) {
  if (route == hand) return "  same bytes";
  const auto ids = [](const std::string& text) {
    std::vector<std::string> out;
    for (const Json& p : Json::parse(text)) out.push_back(text_member(p, "productId"));
    return out;
  };
  const std::vector<std::string> a = ids(route), b = ids(hand);
  if (a == b) return "  same products in order";
  return a.size() == b.size() ? "  same number of products" : "  PRODUCTS DIFFER";
}

// Each case's texts compared (the same bytes, the same products)
// and timed in turns; prints the medians, the ratio and the query plans of
// the operation's statements on Products.
inline void run_text_cases(DbConn& conn, const std::vector<TextCase>& cases, const std::vector<std::string>& words,
                           int rounds) {
  std::printf("\n%-56s %9s %9s %7s %9s %7s %9s\n", "answer text (median of rounds)", "route ms", "hand ms", "ratio",
              "bare ms", "r/bare", "MB");
  std::vector<std::pair<std::string, std::set<std::string>>> statements;
  for (const TextCase& c : cases) {
    if (!words.empty() &&
        std::ranges::none_of(words, [&](const std::string& w) { return c.what.find(w) != std::string::npos; }))
      continue;
    TableStatementLog log("Products");
    log.attach(conn);
    const std::string route = c.route();
    TableStatementLog::detach(conn);
    const std::string hand = c.hand();
    // With MIREL_BENCH_DUMP set to a folder: both texts written there.
    if (const char* folder = std::getenv("MIREL_BENCH_DUMP")) {
      std::FILE* f = std::fopen((std::string(folder) + "/route.json").c_str(), "wb");
      if (f) std::fwrite(route.data(), 1, route.size(), f), std::fclose(f);
      f = std::fopen((std::string(folder) + "/hand.json").c_str(), "wb");
      if (f) std::fwrite(hand.data(), 1, hand.size(), f), std::fclose(f);
    }
    const auto [route_ms, hand_ms] = alternating_medians(rounds, c.route, c.hand);
    // The route's very statements replayed bare: every cell read, no text.
    const auto run_route = [&] { (void)c.route(); };
    ReplayedStatements bare(conn, capture_statements(conn, run_route, true));
    std::vector<double> bare_times;
    for (int r = 0; r < rounds; ++r) {
      const auto begin = Clock::now();
      (void)bare.run();
      bare_times.push_back(ms_since(begin));
    }
    const double bare_ms = median_of(bare_times);
    std::printf("%-56s %9.2f %9.2f %7.2f %9.2f %7.2f %9.2f%s\n", c.what.c_str(), route_ms, hand_ms, route_ms / hand_ms,
                bare_ms, route_ms / bare_ms, route.size() / 1e6,
                same_ids(route, hand));
    statements.emplace_back(c.what, std::move(log.sql));
    trace_both_sides(conn, c);
  }
  for (const auto& [what, sql] : statements) {
    std::printf("  %s\n", what.c_str());
    print_plans(conn, sql, nullptr);
  }
}

}  // namespace mirel::bench
