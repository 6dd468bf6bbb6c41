// The contact screens' lists on a contact book of 20,000 active contacts
// (Vietnamese names, phones in several forms, labels, groups, money and goods
// debts, suppliers among the customers), with deleted contacts and another
// shop's, on one connection opened as the server opens its store (memory
// security on) and with the planner's statistics refreshed as the server
// refreshes them. Each operation, called as its route calls it (no HTTP),
// against one hand-written statement giving the same answer on the same
// connection:
//   - /contact/debt sorted by the customers' debt, page 1 with its count;
//   - /contact/listSearchSync/init, walked from the first batch to the end;
//   - /contact/countByGroup;
//   - /contact/listV44 page 1 in the default order (walk-in customer first),
//     with a one-word accented search (the name scan) and a two-word search.
// Prints the medians, the ratios and the query plans of the statements each
// operation ran on Contacts.
//
//   contact_lists_bench [rounds=7] [--no-memory-security]
#include <cstdio>
#include <set>
#include <functional>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "hand_page.hpp"
#include "modules/contact/debt_lists.hpp"
#include "modules/contact/group_counts.hpp"
#include "modules/contact/list_conditions.hpp"
#include "modules/contact/list_routes.hpp"
#include "modules/contact/record.hpp"
#include "modules/contact/search_sync.hpp"
#include "product_lists_hand.hpp"
#include "store/planner_stats.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace contact_lists_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

// The shopId does double duty: build_contact_book also uses it as the contactId of the walk-in
// customer, which is how the hand-written default order finds that contact.
const Session kShop{"bench-shop", "bench-owner"};
// Together with the walk-in customer this makes 20,001 active contacts, one more than twenty
// batches of 1000, so the hand-written sync walk ends on a batch holding a single row.
constexpr int kContacts = 20000;  // active, besides the walk-in customer
constexpr int kDeleted = 300;
constexpr int kOtherShop = 1000;
constexpr std::int64_t kStart = 1704067200000;  // 2024-01-01
// contact_of picks from these three arrays with the divisors 10, 8 and 20 written out, so a change
// in an array's length needs the same change there. The two searches look for the first family
// name and the first middle name.
const char* const kFamilies[] = {"Nguyễn", "Trần", "Lê", "Phạm", "Hoàng", "Huỳnh", "Phan", "Vũ", "Võ", "Đặng"};
const char* const kMiddles[] = {"Văn", "Thị", "Minh", "Ngọc", "Hữu", "Thanh", "Quốc", "Thu"};
const char* const kGivens[] = {"An", "Bình", "Châu", "Dũng", "Hà", "Hải", "Khánh", "Lan", "Linh", "Long",
                               "Mai", "Nam", "Phúc", "Quân", "Sơn", "Tâm", "Trang", "Tuấn", "Vy", "Yến"};
const char* const kLabels[] = {"0a6b1c2d-0000-4000-8000-000000000001", "0a6b1c2d-0000-4000-8000-000000000002",
                               "0a6b1c2d-0000-4000-8000-000000000003", "0a6b1c2d-0000-4000-8000-000000000004"};

// The result is dereferenced without a test, so millis has to be a time that can be formatted.
// Callers pass kStart plus less than 10,000 minutes.
std::string time_text(std::int64_t millis) { return *format_time_millis(millis); }

// The i-th phone, written in one of the forms people type.
std::string phone_of(int i) {
  char digits[16];
  // Adding i to 900000000 keeps the text at nine digits, which the substr cuts below rely on. For
  // i = 4, 5, 6 and 7 the results are 0900000004, +84 900 000 005, 0900.000.006 and 84900000007.
  std::snprintf(digits, sizeof digits, "%09d", 900000000 + i);
  const std::string d = digits;
  switch (i % 4) {
    case 0: return "0" + d;
    case 1: return "+84 " + d.substr(0, 3) + " " + d.substr(3, 3) + " " + d.substr(6);
    case 2: return "0" + d.substr(0, 3) + "." + d.substr(3, 3) + "." + d.substr(6);
    default: return "84" + d;
  }
}

// Contact i of a shop: name, phone, labels, group, roles, debts and a change
// time that three contacts share (so sync batches meet ties).
Json contact_of(const std::string& shop, const std::string& id, int i, bool active) {
  // The index is split like a number with mixed digits, so 1600 consecutive contacts get different
  // names before they repeat. For i = 1234 the picks are 4, 123 % 8 = 3 and 15 % 20 = 15, giving
  // Hoàng Ngọc Tâm.
  const std::string name = std::string(kFamilies[i % 10]) + " " + kMiddles[(i / 10) % 8] + " " + kGivens[(i / 80) % 20];
  Json labels = Json::array();
  if (i % 3 == 1) labels.push_back(kLabels[i % 4]);
  // i % 9 == 4 implies i % 3 == 1, so this adds a second label, never a first one, and the shifted
  // index makes it a different one. Contact 13 gets kLabels[1] and then kLabels[2].
  if (i % 9 == 4) labels.push_back(kLabels[(i + 1) % 4]);
  // Every twelfth contact is a supplier, and every second one of those is no customer: contact 12
  // has both roles, contact 24 is a supplier only and drops out of the customer lists.
  const bool supplier = i % 12 == 0;
  // Everything follows from i, so each run builds the same values. The product i * 7919 is
  // computed as int, which holds up to i = 271181. As 7919 shares no factor with 30000, the
  // remainders differ for all i used here, and dividing by 3 puts up to three of them on one
  // minute: i = 1 gives 7919 / 3 = 2639 minutes after kStart.
  Json row = {{"contactId", id},
              {"shopId", shop},
              {"fullName", name},
              {"phone", phone_of(i)},
              {"contactCode", "KH" + std::to_string(100000 + i)},
              {"active", active},
              {"isCustomer", !(supplier && i % 24 == 0)},
              {"isSupplier", supplier},
              {"labelIds", labels},
              {"groupId", i % 17 == 0 ? Json() : Json(1 + i % 6)},
              {"priceListId", i % 5},
              {"lengthName", contact_name_length(name)},
              {"debtFromBuyer", i % 10 == 0 ? 1000.0 * (1 + i % 997) : 0.0},
              {"debtFromSeller", i % 15 == 0 ? 500.0 * (1 + i % 311) : 0.0},
              {"debtGoodsFromBuyer", i % 20 == 0 ? double(1 + i % 7) : 0.0},
              {"numberOfVisit", i % 40},
              {"spendMoney", 25000.0 * (i % 40)},
              {"hasTransaction", i % 40 != 0},
              {"address", {{"detail", std::to_string(i) + " Lê Lợi"}, {"shortAddress", "Quận 1, TP HCM"}}},
              {"updatedAt", time_text(kStart + std::int64_t((i * 7919) % 30000 / 3) * 60000)},
              {"createdAt", time_text(kStart)}};
  // The search text is derived from the finished row, so it is set last, and a caller that changes
  // the row afterwards has to build it again.
  row["textSearch"] = contact_search_text_of(row);
  return row;
}

// Fills the empty store with the bench shop's contacts and another shop's in one transaction, then
// refreshes the statistics once the rows are committed, so that the planner's figures describe the
// full book.
void build_contact_book(DbConn& conn) {
  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row_only(conn, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}), "shop");
  Json walk_in = contact_of(kShop.shopId, kShop.shopId, 0, true);
  // With i = 0 contact_of makes a supplier who is no customer, since 0 % 24 == 0. Without this
  // override the walk-in customer would fail the isCustomer condition and be missing from the
  // customer lists.
  walk_in.update(Json{{"fullName", "Khách lẻ"}, {"isCustomer", true}, {"isSupplier", false}});
  walk_in["textSearch"] = contact_search_text_of(walk_in);
  check(insert_row_only(conn, "Contacts", walk_in, {.new_key = true}), "walk-in");
  // Index 0 is taken by the walk-in customer. Indexes 1 to 20000 are active and the 300 after them
  // are stored with active false, so a statement that forgets the active condition gives a
  // different count.
  for (int i = 1; i <= kContacts + kDeleted; ++i)
    check(insert_row_only(conn, "Contacts", contact_of(kShop.shopId, generate_uuid(), i, i <= kContacts),
                          {.new_key = true}),
          "contact");
  // The same indexes again under another shopId, so names, phones and debts repeat those of the
  // bench shop and only the shop condition keeps them out of an answer.
  for (int i = 1; i <= kOtherShop; ++i)
    check(insert_row_only(conn, "Contacts", contact_of("other-shop", generate_uuid(), i, true), {.new_key = true}),
          "other contact");
  check(tx.commit(), "commit contacts");
  check(refresh_planner_statistics_after_open(conn), "planner statistics");
}

// ---- the hand-written side ----

// Rows of one statement as answer objects with the columns (and the count
// of the first column when `counted`).
struct HandRows {
  std::vector<Json> rows;
  std::int64_t count = 0;
};
// With counted set, the first column of the statement must be the count and the columns of cols
// must follow it.
HandRows hand_rows(DbConn& conn, const HandColumns& cols, const std::string& sql, const std::vector<SqlValue>& params,
                   bool counted) {
  HandRows out;
  each_row(conn, sql, params, [&](const Stmt& st) {
    // Each row carries the same count, so overwriting it is harmless. Without rows it stays 0,
    // which is right for hand_counted_page: its statement has no offset, so an empty page means no
    // matches.
    if (counted) out.count = st.int64(0);
    out.rows.push_back(cols.row(st, counted ? 1 : 0));
  });
  return out;
}

// A page of 20 with its count in one statement: the count of the matches as
// a scalar subquery beside the page's rows.
Json hand_counted_page(DbConn& conn, const HandColumns& cols, const std::string& where,
                       const std::vector<SqlValue>& where_params, const std::string& order,
                       const std::vector<SqlValue>& order_params, const char* count_key, const char* rows_key) {
  // The condition stands in the statement twice, and the inner p hides the outer one. The subquery
  // therefore does not depend on the outer row, and SQLite evaluates it once rather than for each
  // row.
  const std::string sql = "SELECT (SELECT COUNT(*) FROM \"Contacts\" p WHERE " + where + "), " + cols.sql +
                          " FROM \"Contacts\" p WHERE " + where + " ORDER BY " + order + " LIMIT 20";
  // Placeholders are bound by position, so the values follow the text: the condition's for the
  // count, the same again for the rows, then those of the order. The accented search binds shop,
  // nguyễn, shop, nguyễn.
  std::vector<SqlValue> params = where_params;
  params.insert(params.end(), where_params.begin(), where_params.end());
  params.insert(params.end(), order_params.begin(), order_params.end());
  HandRows page = hand_rows(conn, cols, sql, params, true);
  Json answer = Json::object();
  answer[rows_key] = Json(std::move(page.rows));
  answer[count_key] = page.count;
  return answer;
}

// ---- measuring ----

struct Case {
  std::string what;
  // Both sides are called once for the comparison and then again for the timing, so they must
  // start afresh on each call and keep no cursor or other state between calls.
  std::function<Json()> route, hand;
};

// What the comparison looks at: the ids of the answer's contacts in order
// and its count, or the group counts.
std::string answer_key(const Json& answer) {
  // A group count answer has no contacts, so it is compared as its whole info object, and this
  // test has to come before the contacts are read.
  if (const Json* info = member_of(answer, "info")) return info->dump();
  std::string key;
  for (const Json& c : answer.at("contacts")) key += text_member(c, "contactId") + ",";
  // Whichever count name is present is appended, so two answers with the same page but different
  // totals still differ: contacts a and b with a count of 2 give "a,b,#2". The sync walks carry no
  // count and compare by ids alone.
  for (const char* count : {"count", "countTotal"})
    if (const Json* n = member_of(answer, count)) key += "#" + n->dump();
  return key;
}

// Runs one case and returns the distinct statements on Contacts that its route issued, for the
// plans printed at the end.
std::set<std::string> run_case(DbConn& conn, const Case& c, int rounds) {
  TableStatementLog log("Contacts");
  // The log covers a single untimed route call. It is detached before the hand-written side runs,
  // which keeps that side's statements out of the plans and the logging out of the timings.
  log.attach(conn);
  const Json route_answer = c.route();
  TableStatementLog::detach(conn);
  const Json hand_answer = c.hand();
  // Only these first answers are compared. A difference is printed beside the times and leaves the
  // exit code at 0, so the ratio of a case means something only when its line carries no such
  // mark.
  const bool same = answer_key(route_answer) == answer_key(hand_answer);
  const auto [route, hand] = alternating_medians(rounds, c.route, c.hand);
  // Rows: the contacts answered, or the groups counted.
  const Json* listed = member_of(route_answer, "contacts");
  // For the group counts the size includes the "null" and "0" entries: six groups, the contacts
  // without a group and the total make 8.
  if (!listed) listed = member_of(route_answer, "info");
  std::printf("%-52s %9.2f %9.2f %7.2f %7zu%s\n", c.what.c_str(), route, hand, route / hand,
              listed ? listed->size() : std::size_t{0}, same ? "" : "  ANSWERS DIFFER");
  if (!same)
    std::printf("    route %.200s\n    hand  %.200s\n", answer_key(route_answer).c_str(),
                answer_key(hand_answer).c_str());
  return log.sql;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 7);
  BenchDir dir("contact-lists-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  // The build time printed below covers the inserts, the commit and the statistics, but not
  // opening the store or creating the schema.
  const auto start = Clock::now();
  build_contact_book(conn);
  std::printf("%d active contacts and the walk-in customer, %d deleted, %d of another shop: built in %.1f s; %s\n",
              kContacts, kDeleted, kOtherShop, ms_since(start) / 1000, args.settings_label());

  const HandColumns debt_cols(contact_columns_plus(std::vector<FieldName>{"lastTimePayBook"}), false, "Contacts",
                              "contactId");
  const HandColumns list_cols(
      contact_columns_plus(std::vector<FieldName>{"extraAddresses", "remindTimeReturn", "taxInfo"}), false,
      "Contacts", "contactId");
  // updatedAt has to be among these columns because hand_sync_walk reads its next starting point
  // from the last row of each batch.
  const HandColumns sync_cols(contact_columns_plus(std::vector<FieldName>{"extraAddresses", "remindTimeReturn",
                                                                          "taxInfo", "updatedAt"}),
                              false, "Contacts", "contactId");
  const std::string shop = kShop.shopId;
  const std::string customers = "p.\"shopId\" = ? AND p.\"active\" = 1 AND p.\"isCustomer\" = 1";
  // Ends every hand-written page order. Several contacts share an updatedAt, so the unique
  // contactId is needed to fix their order; without it equal rows could come out differently and
  // the ordered ids in answer_key would not match.
  const std::string newest = "p.\"updatedAt\" DESC, p.\"contactId\" DESC";

  auto list_v44 = [&](QueryParams q) {
    // The query parameters are copied into the closure because q is gone once list_v44 returns.
    // They are parsed inside the closure, so each timed call includes reading the query, as a
    // request would.
    return [&conn, q] {
      return check(contact_list_v44(conn, kShop, check(read_contact_list_v44_query(q), "listV44 query")), "listV44");
    };
  };
  // The whole init walk: each batch from the cursor of the one before.
  auto sync_walk = [&conn] {
    Json contacts = Json::array();
    // The query is created anew in each call, so every timed walk starts from the first batch.
    ContactSyncQuery query;
    for (;;) {
      Json batch = check(sync_contact_search_copy(conn, kShop, query), "listSearchSync/init");
      for (Json& c : batch["contacts"]) contacts.push_back(std::move(c));
      // A null cursor marks the last batch. Its contacts have been moved out by then, so the test
      // must stay after the loop above.
      if (batch["nextCursor"].is_null()) break;
      query.cursor = batch["nextCursor"].get<std::string>();
    }
    return Json{{"contacts", std::move(contacts)}};
  };
  auto hand_sync_walk = [&] {
    // INDEXED BY ties the statement to this index: SQLite refuses to prepare it if the index is
    // missing or cannot be used, instead of quietly choosing another plan.
    const std::string head = "SELECT " + sync_cols.sql +
                             " FROM \"Contacts\" p INDEXED BY \"Contacts_shopId_updatedAt\" WHERE p.\"shopId\" = ? "
                             "AND p.\"active\" = 1";
    const std::string tail = " ORDER BY p.\"updatedAt\", p.\"contactId\" LIMIT 1000";
    // Continues after the last row (T, id). The >= gives the index a range to start from, and the
    // bracket drops the rows at T already delivered. With updatedAt > T alone, the remaining
    // contacts of that same minute would be skipped; with >= alone, delivered ones would come
    // again.
    const std::string next =
        head + " AND p.\"updatedAt\" >= ? AND (p.\"updatedAt\" > ? OR p.\"contactId\" > ?)" + tail;
    Json contacts = Json::array();
    std::vector<SqlValue> params = {shop};
    for (;;) {
      // One parameter, the shop, means the first batch; later batches bind four.
      HandRows batch = hand_rows(conn, sync_cols, params.size() == 1 ? head + tail : next, params, false);
      const std::size_t n = batch.rows.size();
      // Reached when the number of contacts is an exact multiple of 1000. It must come before
      // back(), which is undefined on an empty vector.
      if (n == 0) break;
      // Both values are copied out before the loop below moves the rows away and leaves them
      // empty.
      const std::string time = batch.rows.back()["updatedAt"], id = batch.rows.back()["contactId"];
      for (Json& c : batch.rows) contacts.push_back(std::move(c));
      // A short batch is the last one, which saves a further query that would find nothing.
      if (n < 1000) break;
      params = {shop, time, time, id};
    }
    return Json{{"contacts", std::move(contacts)}};
  };
  // The two-word search's whole words, as the relevance and the condition
  // both test them.
  const std::string words =
      "instr(' ' || COALESCE(p.\"textSearch\", '') || ' ', ' nguyen ') > 0 AND "
      "instr(' ' || COALESCE(p.\"textSearch\", '') || ' ', ' van ') > 0";

  const std::vector<Case> cases = {
      {"debt, sorted by debtFromBuyer (desc), page 1",
       [&] {
         return check(list_debt_contacts(conn, kShop, Json{{"sortBy", "debtFromBuyer"}, {"sortType", "DESC"}}),
                      "debt");
       },
       [&] {
         // The condition takes debts in either direction, so contacts with only a seller debt
         // follow at 0. Equal debts are common: contacts 2990 and 12960 both have i % 997 = 996
         // and share the top debt of 997,000. Contact 2990 comes first, changed at minute 2603
         // against minute 80.
         return hand_counted_page(
             conn, debt_cols,
             "p.\"shopId\" = ? AND p.\"active\" = 1 AND (p.\"debtFromBuyer\" >= 0.000001 OR p.\"debtFromSeller\" >= "
             "0.000001)",
             {shop}, "p.\"debtFromBuyer\" DESC, " + newest, {}, "countTotal", "contacts");
       }},
      {"listSearchSync/init, whole walk (21 batches)", sync_walk, hand_sync_walk},
      {"countByGroup",
       [&] { return check(contact_counts_by_group(conn, kShop, {std::nullopt, default_contact_filter()}), "count"); },
       [&] {
         Json info = Json::object();
         std::int64_t total = 0;
         each_row(conn,
                  "SELECT \"groupId\", COUNT(*) FROM \"Contacts\" WHERE \"shopId\" = ? AND \"active\" = 1 AND "
                  "\"isCustomer\" = 1 GROUP BY \"groupId\"",
                  {shop}, [&](const Stmt& st) {
                    // Contacts without a group need a key of their own: SQLite turns NULL into the
                    // integer 0, and "0" is the key of the total.
                    info[st.is_null(0) ? std::string("null") : std::to_string(st.int64(0))] = st.int64(1);
                    total += st.int64(1);
                  });
         // Set after the rows are read, as the sum over all groups. The groups in this book run
         // from 1 to 6, so no group's own count is overwritten.
         info["0"] = total;
         return Json{{"info", std::move(info)}};
       }},
      {"listV44 page 1, default order", list_v44(route_query({})),
       [&] {
         // The comparison is 1 for the walk-in customer, whose contactId is the shopId, and 0 for
         // the others, so DESC lifts that one contact to the top. Its placeholder is the third,
         // after the two of the condition.
         return hand_counted_page(conn, list_cols, customers, {shop}, "p.\"contactId\" = ? DESC, " + newest, {shop},
                                  "count", "contacts");
       }},
      {"listV44 page 1, \"Nguyễn\" (accented name scan)", list_v44(route_query({{"textSearch", "Nguyễn"}})),
       [&] {
         // SQLite's built-in lower() folds ASCII letters only. That is enough here, as the N is
         // the only capital in Nguyễn. NULLS LAST is spelled out because SQLite puts NULL first in
         // an ascending sort.
         return hand_counted_page(conn, list_cols, customers + " AND instr(lower(p.\"fullName\"), ?) > 0",
                                  {shop, std::string("nguyễn")}, "p.\"lengthName\" ASC NULLS LAST, " + newest, {},
                                  "count", "contacts");
       }},
      {"listV44 page 1, \"nguyen van\" (two words)", list_v44(route_query({{"textSearch", "nguyen van"}})),
       [&] {
         // A name holding both whole words and the phrase scores 0.1 * 0.6 + 0.5 * 0.4 = 0.26,
         // divided by its length, so a lengthName of 10 gives 0.026 and shorter names lead.
         // COALESCE and MAX turn a missing or zero length into 1, as SQLite yields NULL for a
         // division by zero. The search words are written into the text, which leaves the shop as
         // the only parameter.
         return hand_counted_page(
             conn, list_cols, customers + " AND ((" + words + ") OR instr(p.\"textSearch\", 'nguyen van') > 0)",
             {shop},
             "((CASE WHEN " + words +
                 " THEN 0.1 ELSE 0 END) * 0.6 + (CASE WHEN instr(p.\"textSearch\", 'nguyen van') >= 1 THEN 0.5 "
                 "ELSE 0 END) * 0.4) / MAX(COALESCE(p.\"lengthName\", 1), 1) DESC, " +
                 newest,
             {}, "count", "contacts");
       }},
  };

  std::printf("\n%-52s %9s %9s %7s %7s\n", "list (median of rounds)", "route ms", "hand ms", "ratio", "rows");
  // Kept in the order of the cases, so that the plans can be printed after the table of times
  // instead of between its lines.
  std::vector<std::pair<std::string, std::set<std::string>>> statements;
  for (const Case& c : cases) statements.emplace_back(c.what, run_case(conn, c, rounds));
  std::printf("\nPlans of the statements each list ran on Contacts:\n");
  for (const auto& [what, sql] : statements) {
    std::printf("  %s\n", what.c_str());
    (void)print_list_plans(conn, sql);
  }
  return 0;
}

}  // namespace contact_lists_bench

MIREL_BENCH(contact_lists,
            "[rounds=7]: the debt list sorted by debt, the search sync's init walked to its end, the group counts "
            "and listV44 page 1 (the default order, a one-word accented search, a two-word search) on a contact "
            "book of 20,000 contacts, against one hand-written statement each giving the same answer (prints "
            "ratios and query plans).",
            contact_lists_bench::run)
