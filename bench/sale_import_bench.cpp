// The import of past sales: 1,000 orders of 5 lines each into a shop holding
// 20,000 products and 20,000 contacts, on one encrypted connection opened as
// the server opens it (cipher_memory_security on), against hand-written
// prepared statements on the same connection doing the same work: one read
// of the shop's active contacts, per order its id lookup and its own
// transaction, per line the product lookup by SKU, then inserting exactly the
// rows the import wrote (captured from the database) and the same contact
// and product counter updates.
//
// The connection is kept as the server keeps its store: behind the database
// lock, which the import holds for its whole run, with the log checkpointed
// beside it (side_checkpoint_loop). Prints both times, the ratio, the
// write-ahead log's largest size during the import and its size a few
// seconds after, and the query plan of every read statement the import
// ran, flagging a plan that scans a table.
//
//   sale_import_bench [products=20000] [contacts=20000] [orders=1000] [--no-memory-security]
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "log_watch.hpp"
#include "modules/excel_import/sale_import.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "store/checkpointer.hpp"

namespace sale_import_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

std::string sale_digits8(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08d", i);
  return buf;
}

void seed_sale_shop(DbConn& conn, const Session& session, int products, int contacts) {
  check(conn.exec("BEGIN"), "begin");
  for (int i = 0; i < products; ++i) {
    Json row = plain_product_row(session.shopId, "p-" + std::to_string(i), i, "c-" + std::to_string(i), 1000 + i, 50);
    row["skuCode"] = "SKU" + std::to_string(i);
    row["price"] = 2000 + i;
    check(insert_row_only(conn, "Products", row), "seed product");
  }
  for (int i = 0; i < contacts; ++i)
    check(insert_row_only(conn, "Contacts", Json{{"shopId", session.shopId},
                                                 {"fullName", "Khách " + std::to_string(i)},
                                                 {"phone", "09" + sale_digits8(i)},
                                                 {"contactCode", "C" + std::to_string(i)},
                                                 {"textSearch", "khach " + std::to_string(i)},
                                                 {"numberOfVisit", i % 7},
                                                 {"spendMoney", 1000 * i}}),
          "seed contact");
  check(conn.exec("COMMIT"), "commit");
}

std::vector<ImportedSellOrder> make_sale_orders(int orders, int products, int contacts) {
  std::vector<ImportedSellOrder> out;
  for (int i = 0; i < orders; ++i) {
    ImportedSellOrder order;
    order.phones = {"09" + sale_digits8((i * 7) % contacts)};
    char time[40];
    std::snprintf(time, sizeof time, "2024-03-%02dT%02d:%02d:00.000Z", 1 + i % 28, i / 60 % 24, i % 60);
    order.time = time;
    for (int k = 0; k < 5; ++k)
      order.lines.push_back({"SKU" + std::to_string(((i * 5 + k) * 13) % products),
                             k == 0 ? std::optional<std::string>("ghi chú") : std::nullopt, 1500.0 + k, 1.0 + k});
    out.push_back(std::move(order));
  }
  return out;
}

std::vector<std::string> table_names(DbConn& conn) {
  std::vector<std::string> names;
  Stmt st = check(conn.prepare_uncached("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                        "'sqlite_%'"),
                  "tables");
  while (check(st.step(), "tables step")) names.emplace_back(st.text_view(0));
  return names;
}

std::string sale_quoted(const std::string& name) { return "\"" + name + "\""; }

// Rows a table gained past a rowid: columns and values.
struct GainedRows {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<SqlValue>> rows;
};

// The statements SQLite ran while attached, by text.
struct StatementLog {
  std::set<std::string> texts;
  static int callback(unsigned type, void* self, void* stmt, void*) {
    if (type == SQLITE_TRACE_STMT)
      if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)))
        static_cast<StatementLog*>(self)->texts.insert(sql);
    return 0;
  }
};

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const int products = args.number(0, 20000), contacts = args.number(1, 20000), orders = args.number(2, 1000);
  BenchDir dir("mirel-sale-import-bench");
  const std::string key = random_hex_key();
  // The store as the server keeps it: the connection behind the database
  // lock, the log checkpointed beside it (store/checkpointer.hpp).
  auto state = std::make_shared<AppState>();
  state->db_path = dir.fresh_file();
  state->db_key = SecretText(key);
  state->db = open_like_server(*state->db_path, key, args);
  DbConn& conn = state->db;
  check(sync_schema(conn, key), "schema");
  const Session session{"shop-bench", "owner-bench"};
  seed_sale_shop(conn, session, products, contacts);
  const std::vector<ImportedSellOrder> sales = make_sale_orders(orders, products, contacts);

  // The tables with a rowid (the import writes none of the others), but
  // for the search index and its own tables: the hand side's inserts of the
  // orders write its entries through the same triggers, and its merges
  // rewrite rows older than the import's, which no capture of new rows puts
  // back.
  std::vector<std::string> virtual_tables;
  {
    Stmt st = check(conn.prepare_uncached("SELECT name FROM sqlite_master WHERE sql LIKE 'CREATE VIRTUAL TABLE%'"),
                    "virtual tables");
    while (check(st.step(), "virtual table")) virtual_tables.push_back(st.text(0));
  }
  const auto of_a_virtual_table = [&](const std::string& t) {
    return std::any_of(virtual_tables.begin(), virtual_tables.end(),
                       [&](const std::string& v) { return t == v || t.starts_with(v + "_"); });
  };
  std::vector<std::string> tables;
  std::vector<std::int64_t> last_rowids;
  for (const std::string& t : table_names(conn)) {
    if (of_a_virtual_table(t)) continue;
    if (auto last = conn.query_int("SELECT COALESCE(MAX(rowid), 0) FROM " + sale_quoted(t))) {
      tables.push_back(t);
      last_rowids.push_back(last->value_or(0));
    }
  }

  std::jthread checkpoints([state](std::stop_token stop) { side_checkpoint_loop(state, stop); });
  // Its checkpointer puts its commit hook on the live connection first, as at a server's start.
  for (int i = 0; i < 500 && check(conn.query_int("PRAGMA wal_autocheckpoint"), "hook").value_or(-1) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  // The import, under one hold of the lock as the server runs it.
  StatementLog log;
  SellOrderImportState job;
  job.total = sales.size();
  LogWatch log_size(*state->db_path);
  auto held = std::make_unique<DbLock>(*state);
  sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &StatementLog::callback, &log);
  auto start = Clock::now();
  auto outcome = import_sell_orders(conn, session, sales, job);
  const double import_ms = ms_since(start);
  sqlite3_trace_v2(conn.raw(), 0, nullptr, nullptr);
  held.reset();
  if (!outcome) die("import: " + outcome.error());
  if (job.created != sales.size()) die("import created " + std::to_string(job.created) + " orders");
  const auto log_largest = log_size.largest();
  const auto log_settled = log_size.size_after(kLogSettleTime);
  held = std::make_unique<DbLock>(*state);  // the rest, on the live connection, under the lock as well

  // What it wrote, captured, then removed so the same keys can be written again.
  std::vector<GainedRows> gained;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    Stmt st = check(conn.prepare_uncached("SELECT * FROM " + sale_quoted(tables[i]) + " WHERE rowid > ?"), "capture");
    st.bind(1, last_rowids[i]);
    GainedRows g{tables[i], {}, {}};
    for (int c = 0; c < st.column_count(); ++c) g.columns.push_back(st.column_name(c));
    while (check(st.step(), "capture step")) {
      std::vector<SqlValue> row;
      for (int c = 0; c < st.column_count(); ++c) row.push_back(st.value(c));
      g.rows.push_back(std::move(row));
    }
    if (g.rows.empty()) continue;
    check(conn.exec("DELETE FROM " + sale_quoted(tables[i]) + " WHERE rowid > " + std::to_string(last_rowids[i])), "undo");
    gained.push_back(std::move(g));
  }
  std::size_t gained_rows = 0;
  for (const GainedRows& g : gained) gained_rows += g.rows.size();

  // By hand: the same reads, transactions and writes.
  start = Clock::now();
  std::size_t sink = 0;
  {
    Stmt read = check(conn.prepare_uncached("SELECT \"contactId\", \"phone\", \"fullName\", \"numberOfVisit\", "
                                            "\"spendMoney\", \"noReceivedOrder\", \"lastVisited\" FROM \"Contacts\" "
                                            "WHERE \"shopId\" = ? AND \"active\" = 1"),
                      "prepare contacts");
    read.bind(1, session.shopId);
    std::unordered_map<std::string, std::string> by_phone;
    while (check(read.step(), "contacts")) by_phone.emplace(read.text_view(1), read.text_view(0));
    const std::string exists_sql = "SELECT COUNT(*) FROM \"SellOrders\" WHERE \"orderId\" = ?";
    const std::string product_sql =
        "SELECT * FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 AND \"skuCode\" = ? LIMIT 1";
    Stmt contact = check(conn.prepare_uncached("UPDATE \"Contacts\" SET \"spendMoney\" = COALESCE(\"spendMoney\", 0) + "
                                               "?2, \"numberOfVisit\" = COALESCE(\"numberOfVisit\", 0) + 1, "
                                               "\"noReceivedOrder\" = COALESCE(\"noReceivedOrder\", 0) + 1, "
                                               "\"lastVisited\" = ?3, \"updatedAt\" = ?3 WHERE \"contactId\" = ?1"),
                         "contact");
    Stmt sold = check(conn.prepare_uncached("UPDATE \"Products\" SET \"noSold\" = COALESCE(\"noSold\", 0) + ?2, "
                                            "\"updatedAt\" = ?3 WHERE \"productId\" = ?1"),
                      "sold");
    std::vector<Stmt> inserts;
    for (const GainedRows& g : gained) {
      std::string cols, marks;
      for (const std::string& c : g.columns) {
        cols += (cols.empty() ? "" : ",") + sale_quoted(c);
        marks += marks.empty() ? "?" : ",?";
      }
      inserts.push_back(check(conn.prepare_uncached("INSERT INTO " + sale_quoted(g.table) + " (" + cols + ") VALUES (" +
                                                    marks + ")"),
                              "insert"));
    }
    // The captured rows are dealt out evenly over the orders.
    for (int i = 0; i < orders; ++i) {
      const ImportedSellOrder& order = sales[static_cast<std::size_t>(i)];
      {
        Stmt exists = check(conn.prepare(exists_sql), "exists");
        exists.bind(1, make_imported_order_id(order, session.shopId));
        check(exists.step(), "exists step");
      }
      check(conn.exec("BEGIN"), "begin");
      double amount = 0;
      for (const ImportedSellLine& line : order.lines) {
        Stmt product = check(conn.prepare(product_sql), "product");
        product.bind(1, session.shopId).bind(2, line.sku);
        if (check(product.step(), "product step")) sink += product.text_view(0).size();
        amount += line.price * line.quantity;
      }
      for (std::size_t g = 0; g < gained.size(); ++g) {
        const auto& rows = gained[g].rows;
        const std::size_t from = rows.size() * static_cast<std::size_t>(i) / static_cast<std::size_t>(orders);
        const std::size_t to = rows.size() * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(orders);
        for (std::size_t r = from; r < to; ++r) {
          inserts[g].bind_all(rows[r]);
          check(inserts[g].run(), "insert row");
        }
      }
      auto customer = by_phone.find(order.phones[0]);
      contact.bind(1, customer->second).bind(2, amount).bind(3, *order.time);
      check(contact.run(), "contact update");
      for (const ImportedSellLine& line : order.lines) {
        sold.bind(1, "p-" + line.sku.substr(3)).bind(2, line.quantity).bind(3, *order.time);
        check(sold.run(), "sold");
      }
      check(conn.exec("COMMIT"), "commit");
    }
  }
  const double hand_ms = ms_since(start);

  std::printf("%s\n", args.settings_label());
  std::printf("%d products, %d contacts; %d orders of 5 lines: %zu rows written\n", products, contacts, orders,
              gained_rows);
  std::printf("import %.1f ms, hand-written %.1f ms, ratio %.2f (aim: at most 3)\n", import_ms, hand_ms,
              import_ms / hand_ms);
  std::error_code ec;
  std::printf("write-ahead log during the import: largest %.1f MB, %.1f MB %.0f s after it; database %.1f MB\n",
              mib(log_largest), mib(log_settled), kLogSettleTime.count() / 1000.0,
              mib(std::filesystem::file_size(*state->db_path, ec)));

  int scans = 0;
  for (const std::string& sql : log.texts) {
    if (!sql.starts_with("SELECT")) continue;
    Stmt plan = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    std::printf("plan of %.110s\n", sql.c_str());
    while (check(plan.step(), "plan step")) {
      const std::string detail(plan.text_view(3));
      const bool scan = detail.starts_with("SCAN") && detail.find("USING") == std::string::npos &&
                        detail.find("CONSTANT") == std::string::npos;
      scans += scan ? 1 : 0;
      std::printf("  %s%s\n", detail.c_str(), scan ? "   <-- scans a table" : "");
    }
  }
  std::printf("%d table scans in the import's reads\n", scans);
  return sink == 0 ? 1 : 0;
}

}  // namespace sale_import_bench

MIREL_BENCH(sale_import,
            "[products] [contacts] [orders]: the import of 1,000 past sales of 5 lines into a shop of 20,000 "
            "products and 20,000 contacts against hand-written prepared statements doing the same reads and "
            "writes (prints the ratio and the query plans of the import's reads).",
            sale_import_bench::run)
