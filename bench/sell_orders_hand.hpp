#pragma once
// What the SellOrders list benchmarks share: the shop and its customers, a
// page of orders read by plain statements (every column of the page's rows,
// their list side rows and leaves, their customers) and the query plans of
// the statements a list ran on SellOrders, caught by a TableStatementLog
// (hand_page.hpp).
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench_common.hpp"
#include "hand_page.hpp"
#include "list_rows.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"

namespace mirel::bench {

// A fresh database in `dir` opened as the server opens its store, with the
// schema.
inline DbConn open_list_bench_db(BenchDir& dir, const BenchArgs& args) {
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  return conn;
}

// The shop's row and its customers list_contact_id(0 .. contacts - 1), in
// the caller's transaction.
inline void insert_list_shop(DbConn& conn, const Session& session, int contacts) {
  check(insert_row_only(conn, "Shops", {{"shopId", session.shopId}, {"shopName", "Bench"}, {"currency", "VND"}}),
        "shop");
  for (int i = 0; i < contacts; ++i)
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", list_contact_id(i)},
                           {"shopId", session.shopId},
                           {"fullName", list_contact_name(i)},
                           {"phone", list_contact_phone(i)},
                           {"active", true}}),
          "contact");
}

class HandOrderRows {
 public:
  // `fields`: the SellOrders fields a page selects, orderId first.
  template <class Names>
  HandOrderRows(DbConn& conn, const Names& fields) : conn_(conn) {
    const Model& model = lookup_model("SellOrders");
    for (const auto& name : fields) {
      const Field& f = *model.find_field(name);
      for (const ColumnSpec& c : f.columns) columns_ += (columns_.empty() ? "" : ",") + quote_identifier(c.name);
      if (f.has_side_table()) side_tables_.push_back(f.side_table);
    }
  }

  // The main-table columns of the fields, quoted and joined by ",".
  const std::string& columns() const { return columns_; }

  // Reads the rows of a prepared and bound page statement selecting
  // columns(), then their side rows, leaves and customers (contactId read
  // from the named column). Gives the rows read.
  std::size_t read_page(Stmt& page, std::string_view contact_column) {
    std::vector<SqlValue> ids, contacts;
    const int n = sqlite3_column_count(page.raw());
    const int contact = column_index(page, contact_column);
    while (check(page.step(), "page step")) {
      for (int c = 0; c < n; ++c) values_.push_back(text_or_empty(page, c));
      ids.push_back(page.text(0));
      contacts.push_back(page.text(contact));
    }
    if (ids.empty()) return 0;
    std::size_t read = ids.size();
    const std::string marks = make_sql_placeholders(ids.size());
    for (const std::string& side : side_tables_)
      read += read_all(quote_identifier(side) + " WHERE \"_id\" IN (" + marks + ")", "\"_id\", \"_pos\", \"value\"", ids);
    std::vector<SqlValue> leaf_params = {std::string("SellOrders")};
    leaf_params.insert(leaf_params.end(), ids.begin(), ids.end());
    read += read_all("\"Attrs\" WHERE \"tbl\" = ? AND \"id\" IN (" + marks + ")",
                     "\"id\", \"col\", \"path\", \"kind\", \"value\"", leaf_params);
    read += read_all("\"Contacts\" WHERE \"contactId\" IN (" + make_sql_placeholders(contacts.size()) + ")",
                     "\"contactId\", \"phone\", \"fullName\"", contacts);
    return read;
  }

 private:
  static std::string text_or_empty(const Stmt& st, int c) { return st.is_null(c) ? std::string() : st.text(c); }
  static int column_index(const Stmt& st, std::string_view name) {
    for (int c = 0; c < sqlite3_column_count(st.raw()); ++c)
      if (name == sqlite3_column_name(st.raw(), c)) return c;
    die("no column " + std::string(name));
    return 0;
  }
  std::size_t read_all(const std::string& from, const std::string& columns, const std::vector<SqlValue>& params) {
    auto st = check(conn_.prepare("SELECT " + columns + " FROM " + from), "side");
    st.bind_all(params);
    std::size_t rows = 0;
    const int n = sqlite3_column_count(st.raw());
    while (check(st.step(), "side step")) {
      for (int c = 0; c < n; ++c) values_.push_back(text_or_empty(st, c));
      ++rows;
    }
    return rows;
  }

  DbConn& conn_;
  std::string columns_;
  std::vector<std::string> side_tables_;
  std::vector<std::string> values_;
};

// Prints the query plan of each statement; stops the benchmark when one
// scans SellOrders without an index.
inline void print_sell_order_plans(DbConn& conn, const std::set<std::string>& statements) {
  std::printf("query plans of the list's statements on SellOrders:\n");
  for (const std::string& sql : statements) {
    std::printf("  %.140s%s\n", sql.c_str(), sql.size() > 140 ? "..." : "");
    auto st = check(conn.prepare_uncached("EXPLAIN QUERY PLAN " + sql), "plan");
    while (check(st.step(), "plan step")) {
      const std::string detail = st.text(3);
      std::printf("    %s\n", detail.c_str());
      if (detail.starts_with("SCAN SellOrders") && detail.find("USING") == std::string::npos)
        die("a list statement scans SellOrders without an index: " + detail);
    }
  }
}

}  // namespace mirel::bench
