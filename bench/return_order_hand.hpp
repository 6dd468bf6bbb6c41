/*
 * Repeats with plain SQL what one finished return did to the database, so that its cost can be set
 * beside the real operation. read_stored_return first collects the finished rows; HandReturn::run
 * then makes the same kind of reads, inserts copies of those rows under new keys and, when the
 * stored rows hold pay-book entries, goes on to the offset's writes. Debt and order amounts are
 * taken from the stored rows, while the contact's totals are summed again from PayBooks.
 * HandReturnList stands apart: it only reads, starting from the page's ids and fetching what hangs
 * on them.
 */
#pragma once
// The hand-written side of the returns benchmark: prepared statements that
// read what a return reads and write the rows a stored return leaves (the
// return order, its lines, its refund payment, the sold order's returnLevel;
// with a counter offset also the three pay-book entries, the used debts and
// their source orders, the cash-book row, the order's moneyPay and
// extraInfo, the shop's counters and money source, the contact's totals),
// and the return list's first page with its count.
#include <cstdint>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "hand_records.hpp"
#include "return_order_shop.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "store/side_storage.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel::bench {

// The SQL text doubles as the message given to check, so a statement that fails to prepare is
// named by its own text.
inline Stmt prepare_hand(DbConn& conn, const std::string& sql) {
  return check(conn.prepare_uncached(sql), sql.c_str());
}

// What one return stored, read back after the operation: the rows the hand
// side writes again under keys of its own.
struct StoredReturnRows {
  // In an offset return this holds the final moneyPay and extraInfo, which run writes in two
  // steps: first the plain order, then the update made by set_money.
  Json order;  // as it stands after the return (and its offset)
  std::vector<Json> lines, pays;
  std::vector<Json> entries;     // the offset's three PayBooks rows
  // Runs parallel to sources: used_debts[i] was raised by sources[i], and book_offset walks both
  // with one index.
  std::vector<Json> used_debts;  // the debts the offset paid, as left
  std::vector<Json> sources;     // their source orders, as left
  std::vector<Json> cash;        // the offset's cash-book row
  double cash_paid = 0;          // the refund paid in cash
};

inline std::vector<Json> rows_where(DbConn& conn, std::string_view table, const char* column, const std::string& v) {
  return check(select_rows(conn, table, StoreQuery{.filters = {StoreFilter::Eq(column, v)}}), "read back");
}

// Must be called after the return has been stored and while its rows still stand, since each row
// looked up by key is dereferenced at once. cash_paid is handed in by the caller and kept as
// given, not read from the rows.
inline StoredReturnRows read_stored_return(DbConn& conn, const std::string& id, double cash_paid) {
  StoredReturnRows rows;
  rows.order = *check(select_row_by_pk(conn, "SellOrders", id), "return");
  rows.lines = rows_where(conn, "SellLines", "orderId", id);
  rows.pays = rows_where(conn, "OrderPays", "orderId", id);
  rows.cash_paid = cash_paid;
  const Json& extra = rows.order["extraInfo"];
  // A return without an offset ends here with entries, used_debts, sources and cash empty. run
  // later tells the two kinds of return apart by entries alone.
  if (!extra.is_object() || !extra.contains("posDebtOffset")) return rows;
  const Json& record = extra["posDebtOffset"];
  // The order of these keys fixes the indexes book_offset relies on: entries[0] is the root,
  // entries[1] the seller side, entries[2] the buyer side.
  for (const char* key : {"rootId", "sellerId", "buyerId"})
    rows.entries.push_back(*check(select_row_by_pk(conn, "PayBooks", record[key].get<std::string>()), "entry"));
  // Only the keys of mapAmount matter here: they are the ids of the debts. What each debt was paid
  // shows in the row itself, read after the operation.
  for (const auto& [debt_id, amount] : record["mapAmount"].items()) {
    rows.used_debts.push_back(*check(select_row_by_pk(conn, "PayBooks", debt_id), "used debt"));
    // Each used debt must name a row of SellOrders in referFromId, as the debts written by
    // seed_debt do.
    const std::string source = rows.used_debts.back()["referFromId"];
    rows.sources.push_back(*check(select_row_by_pk(conn, "SellOrders", source), "source order"));
  }
  rows.cash = check(select_cash_books_by_refer(conn, kShopSession.shopId, id, "Return_Order"), "cash");
  return rows;
}

// Holds its statements prepared for the whole benchmark, so a run pays for binding and stepping
// but not for parsing SQL. The two IN lists have kReturnLines placeholders, which ties the class
// to bodies of exactly that many lines.
class HandReturn {
 public:
  explicit HandReturn(DbConn& conn)
      : orders_(conn, "SellOrders"),
        lines_(conn, "SellLines"),
        pays_(conn, "OrderPays"),
        books_(conn, "PayBooks"),
        cash_(conn, "CashBooks"),
        shop_(prepare_hand(conn, "SELECT * FROM \"Shops\" WHERE \"shopId\" = ?")),
        sold_(prepare_hand(conn, "SELECT * FROM \"SellOrders\" WHERE \"shopId\" = ? AND \"orderId\" = ?")),
        sold_lines_(prepare_hand(conn, "SELECT * FROM \"SellLines\" WHERE \"orderId\" = ?")),
        returned_(prepare_hand(conn,
                               "SELECT * FROM \"SellLines\" WHERE \"shopId\" = ? AND \"orderStatus\" = 7 AND "
                               "\"parentLineId\" IN (" +
                                   make_sql_placeholders(kReturnLines) + ")")),
        contact_(prepare_hand(conn,
                              "SELECT * FROM \"Contacts\" WHERE \"shopId\" = ? AND \"contactId\" = ? AND "
                              "\"active\" = 1")),
        products_(prepare_hand(conn,
                               "SELECT * FROM \"Products\" WHERE \"shopId\" = ? AND \"active\" = 1 AND "
                               "\"productId\" IN (" +
                                   make_sql_placeholders(kReturnLines) + ")")),
        return_level_(prepare_hand(conn,
                                   "UPDATE \"SellOrders\" SET \"returnLevel\" = ?, \"updatedAt\" = ? WHERE "
                                   "\"orderId\" = ?")),
        debts_(prepare_hand(conn,
                            "SELECT * FROM \"PayBooks\" WHERE \"shopId\" = ? AND \"contactId\" = ? AND \"type\" = 2 "
                            "AND \"aliveStatus\" = 1 AND \"remain\" > 0.000001 AND (\"referFromName\" IS NULL OR "
                            "\"referFromName\" IN ('Import_Order','Return_Order','Sell_Order')) AND \"time\" <= ? "
                            "ORDER BY \"time\", \"createdAt\", \"payBookId\"")),
        pay_debt_(prepare_hand(conn,
                               "UPDATE \"PayBooks\" SET \"paid\" = ?, \"remain\" = ?, \"updatedAt\" = ? WHERE "
                               "\"shopId\" = ? AND \"payBookId\" = ?")),
        money_(prepare_hand(conn,
                            "UPDATE \"SellOrders\" SET \"moneyPay\" = ?, \"extraInfo_n\" = -1, \"updatedAt\" "
                            "= ? WHERE \"shopId\" = ? AND \"orderId\" = ?")),
        drop_leaves_(prepare_hand(conn,
                                  "DELETE FROM \"Attrs\" WHERE \"tbl\" = 'SellOrders' AND \"id\" = ? AND "
                                  "\"col\" = 'extraInfo'")),
        leaf_(prepare_hand(conn,
                           "INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") VALUES "
                           "('SellOrders',?,'extraInfo',?,?,?)")),
        counters_(prepare_hand(conn,
                               "UPDATE \"Shops\" SET \"debtFromSeller\" = \"debtFromSeller\" + ?, "
                               "\"debtFromBuyer\" = \"debtFromBuyer\" - ?, \"noDebtFromSeller\" = "
                               "\"noDebtFromSeller\" + ?, \"totalNoDebtFromSeller\" = \"totalNoDebtFromSeller\" "
                               "+ 1, \"noDebtFromBuyer\" = \"noDebtFromBuyer\" - ?, \"updatedAt\" = ? WHERE "
                               "\"shopId\" = ?")),
        source_money_(prepare_hand(conn,
                                   "UPDATE \"Attrs\" SET \"value\" = \"value\" - ? WHERE \"tbl\" = 'Shops' AND "
                                   "\"id\" = ? AND \"col\" = 'mapSourceMoney' AND \"path\" = ?")),
        side_total_(prepare_hand(conn,
                                 "SELECT TOTAL(\"remain\") FROM \"PayBooks\" WHERE \"shopId\" = ? AND "
                                 "\"contactId\" = ? AND \"type\" = ? AND \"aliveStatus\" = 1")),
        totals_(prepare_hand(conn,
                             "UPDATE \"Contacts\" SET \"debtFromBuyer\" = ?, \"debtFromSeller\" = ?, "
                             "\"updatedAt\" = ? WHERE \"contactId\" = ?")) {
    // The path of the cash leaf is taken from flatten_to_attrs itself, so it has the same form as
    // the path stored for the shop's mapSourceMoney. With a path spelt differently the update of
    // the money source would match no row and change nothing.
    std::vector<AttrLeaf> leaves;
    flatten_to_attrs(Json{{kCashSource, 0}}, "", leaves);
    cash_path_ = leaves.at(0).path;
  }

  // The reads and writes of the return `stored` of `body`, its rows written
  // under keys starting with `copy`.
  std::size_t run(const Json& body, const StoredReturnRows& stored, const std::string& copy) {
    // One timestamp serves the whole run, so the rows it updates carry the same updatedAt.
    const std::string now = format_now_iso();
    // The reads come before the first write, so the lines about to be inserted cannot show up
    // among the returned lines that read_inputs looks for. run begins no transaction of its own;
    // grouping the writes is up to the caller.
    const std::size_t read = read_inputs(body);
    // Line keys are copy plus an index, for example "x-line-0" to "x-line-49" for fifty lines.
    // copy therefore has to be new on each run, or the keys would repeat.
    for (std::size_t i = 0; i < stored.lines.size(); ++i)
      lines_.insert(stored.lines[i], copy + "-line-" + std::to_string(i));
    Json order = stored.order;
    const bool offset = !stored.entries.empty();
    // With an offset the order goes in as it stood before the offset was booked: only the cash
    // part as moneyPay and an empty extraInfo. book_offset brings both to their final values, so
    // the extra update and leaf writes are part of the measured work.
    if (offset) {
      order["moneyPay"] = stored.cash_paid;
      order["extraInfo"] = Json::object();
    }
    orders_.insert(order, copy);
    for (const Json& pay : stored.pays) pays_.insert(pay, copy + "-pay");
    // The level is the constant 1 and is written to the sold order named by parentId, not to the
    // new return.
    return_level_.bind(1, std::int64_t{1}).bind(2, now).bind(3, body["parentId"].get<std::string>());
    HandRecords::step(return_level_);
    if (offset) book_offset(body, stored, copy, now);
    return read;
  }

 private:
  std::size_t read_inputs(const Json& body) {
    std::size_t read = 0;
    shop_.bind(1, kShopSession.shopId);
    read += drain_rows(shop_);
    sold_.bind(1, kShopSession.shopId).bind(2, body["parentId"].get<std::string>());
    read += drain_rows(sold_);
    sold_lines_.bind(1, body["parentId"].get<std::string>());
    read += drain_rows(sold_lines_);
    returned_.bind(1, kShopSession.shopId);
    products_.bind(1, kShopSession.shopId);
    // Parameter 1 is the shop in both statements, so the line ids start at 2 and fifty lines fill
    // parameters 2 to 51. The index moves on only in the second bind, which keeps both lists in
    // step.
    int at = 2;
    for (const Json& line : body["SellLines"]) {
      returned_.bind(at, line["parentLineId"].get<std::string>());
      products_.bind(at++, line["productId"].get<std::string>());
    }
    read += drain_rows(returned_) + drain_rows(products_);
    // The body names no customer. kRegular is right here because build_return_shop gives all the
    // sold orders meant for returning to that contact.
    contact_.bind(1, kShopSession.shopId).bind(2, kRegular);
    return read + drain_rows(contact_);
  }

  // The old leaves are deleted first because a leaf is found by table, id, column and path: paths
  // present in both values would be inserted twice, and paths gone from the new value would stay
  // behind.
  void replace_extra_info(const std::string& id, const Json& extra) {
    drop_leaves_.bind(1, id);
    HandRecords::step(drop_leaves_);
    std::vector<AttrLeaf> leaves;
    flatten_to_attrs(extra, "", leaves);
    for (const AttrLeaf& leaf : leaves) {
      leaf_.bind(1, id).bind(2, leaf.path).bind(3, std::int64_t(leaf.kind)).bind(4, leaf.value);
      HandRecords::step(leaf_);
    }
  }

  // Used both for the source orders of paid debts and for the new return itself. order must
  // contain moneyPay and extraInfo, and its extraInfo replaces the stored one whole.
  void set_money(const std::string& id, const Json& order, const std::string& now) {
    money_.bind(1, order["moneyPay"].get<double>()).bind(2, now).bind(3, kShopSession.shopId).bind(4, id);
    HandRecords::step(money_);
    replace_extra_info(id, order["extraInfo"]);
  }

  void book_offset(const Json& body, const StoredReturnRows& stored, const std::string& copy, const std::string& now) {
    // The query is run for its cost only. Which debts are paid, and what is left of them, comes
    // from stored.used_debts.
    debts_.bind(1, kShopSession.shopId).bind(2, kRegular).bind(3, body["time"].get<std::string>());
    drain_rows(debts_);
    books_.insert(stored.entries[0], copy + "-root");
    int closed = 0;
    for (std::size_t i = 0; i < stored.used_debts.size(); ++i) {
      const Json& debt = stored.used_debts[i];
      // paid and remain are written as final values, not as differences, so running the same
      // stored return again leaves these debts unchanged. The shop's counters and money source, in
      // contrast, move on every run.
      pay_debt_.bind(1, debt["paid"].get<double>()).bind(2, debt["remain"].get<double>()).bind(3, now);
      pay_debt_.bind(4, kShopSession.shopId).bind(5, debt["payBookId"].get<std::string>());
      HandRecords::step(pay_debt_);
      // Counts the debts left with exactly nothing. Of two debts of 100000 paid with 150000, one
      // ends at 0 and one at 50000, so closed is 1.
      closed += debt["remain"].get<double>() == 0;
      sold_.bind(1, kShopSession.shopId).bind(2, stored.sources[i]["orderId"].get<std::string>());
      drain_rows(sold_);
      set_money(stored.sources[i]["orderId"], stored.sources[i], now);
    }
    books_.insert(stored.entries[1], copy + "-seller");
    books_.insert(stored.entries[2], copy + "-buyer");
    for (const Json& row : stored.cash) cash_.insert(row, copy + "-cash");
    source_money_.bind(1, stored.cash_paid).bind(2, kShopSession.shopId).bind(3, cash_path_);
    HandRecords::step(source_money_);
    set_money(copy, stored.order, now);
    // What remains on the root entry is added to debtFromSeller, and noDebtFromSeller goes up by
    // one only if that is above zero.
    const double due = stored.entries[0]["remain"].get<double>();
    counters_.bind(1, due).bind(2, kOffsetAmount).bind(3, std::int64_t(due > 0)).bind(4, std::int64_t(closed));
    counters_.bind(5, now).bind(6, kShopSession.shopId);
    HandRecords::step(counters_);
    double totals[2] = {0, 0};
    // Summed after the debts were updated and the three entries inserted, so the totals include
    // them. Side 2 lands in totals[1] and side 1 in totals[0]; TOTAL gives 0.0 instead of NULL
    // when no row matches.
    for (int side : {2, 1}) {
      side_total_.bind(1, kShopSession.shopId).bind(2, kRegular).bind(3, std::int64_t(side));
      if (check(side_total_.step(), "total")) totals[side - 1] = side_total_.real(0);
      // The statement has been stepped to a row but not to its end. SQLite refuses new bindings in
      // that state, so it must be reset before the next side is bound.
      sqlite3_reset(side_total_.raw());
    }
    // The array is indexed by side minus one, so the buyer total (side 2) is totals[1] and is
    // bound first, as the UPDATE names debtFromBuyer first.
    totals_.bind(1, totals[1]).bind(2, totals[0]).bind(3, now).bind(4, kRegular);
    HandRecords::step(totals_);
  }

  HandRecords orders_, lines_, pays_, books_, cash_;
  // sold_ serves two places: the sold order in read_inputs and each debt's source order in
  // book_offset.
  Stmt shop_, sold_, sold_lines_, returned_, contact_, products_, return_level_, debts_, pay_debt_, money_,
      drop_leaves_, leaf_, counters_, source_money_, side_total_, totals_;
  std::string cash_path_;
};

// The return list's first page by hand: the count, the page's columns, its
// list side rows and leaves, and its customers.
class HandReturnList {
 public:
  explicit HandReturnList(DbConn& conn) : conn_(conn) {
    const Model& model = lookup_model("SellOrders");
    const std::string where = " FROM \"SellOrders\" WHERE \"shopId\" = ? AND \"kindOfOrder\" = -1";
    count_ = prepare_hand(conn, "SELECT COUNT(*)" + where);
    page_ = prepare_hand(conn, "SELECT " + model.all_columns_sql + where + " ORDER BY \"time\" DESC LIMIT 20");
    // Fields stored as lists have a side table each and need a read each; leaves of the page's
    // orders come from Attrs in a single read.
    for (std::size_t index : model.json_field_indexes)
      if (model.fields[index].storage() == StoreAs::List) side_tables_.push_back(model.fields[index].side_table);
    // A field may take several columns, so the position of contactId is the sum of the columns
    // before it: fields of 1, 2 and 1 columns would put it at index 4. This holds as long as
    // all_columns_sql lists the columns in field order.
    for (const Field& f : model.fields) {
      if (f.name == "contactId") break;
      contact_column_ += static_cast<int>(f.columns.size());
    }
  }

  // The count and the page's rows read; answers the rows of the page.
  std::size_t first_page() {
    count_.bind(1, kShopSession.shopId);
    bytes_ = drain_rows(count_);
    page_.bind(1, kShopSession.shopId);
    std::vector<SqlValue> ids, contacts;
    while (check(page_.step(), "page")) {
      // Asking for the size of every column makes the loop touch each value of the row, not just
      // the two it keeps.
      for (int c = 0; c < sqlite3_column_count(page_.raw()); ++c) bytes_ += sqlite3_column_bytes(page_.raw(), c);
      // Column 0 is taken as the order id, so the key has to be the first column of the model.
      ids.emplace_back(page_.text(0));
      contacts.emplace_back(page_.text(contact_column_));
    }
    sqlite3_reset(page_.raw());
    // One contact is kept per order, repeats included, so contacts is as long as ids and the same
    // placeholders fit both lists.
    const std::string marks = make_sql_placeholders(ids.size());
    for (const std::string& side : side_tables_)
      read("SELECT \"_id\",\"_pos\",\"value\" FROM " + quote_identifier(side) + " WHERE \"_id\" IN (" + marks + ")",
           ids);
    std::vector<SqlValue> leaf_ids = ids;
    // The table name goes in front because its placeholder stands before the IN list in the SQL
    // below.
    leaf_ids.insert(leaf_ids.begin(), std::string("SellOrders"));
    read("SELECT \"id\",\"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE \"tbl\" = ? AND \"id\" IN (" + marks +
             ")",
         leaf_ids);
    read("SELECT \"contactId\",\"phone\",\"fullName\" FROM \"Contacts\" WHERE \"contactId\" IN (" + marks + ")",
         contacts);
    return ids.size();
  }

 private:
  // The SQL depends on how many ids the page gave, so these statements cannot be prepared in the
  // constructor like the count and the page.
  void read(const std::string& sql, const std::vector<SqlValue>& params) {
    auto st = check(conn_.prepare(sql), "hand read");
    st.bind_all(params);
    bytes_ += drain_rows(st);
  }

  // Kept by reference for the reads made in first_page, so the connection must outlive this
  // object.
  DbConn& conn_;
  Stmt count_, page_;
  std::vector<std::string> side_tables_;
  int contact_column_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace mirel::bench
