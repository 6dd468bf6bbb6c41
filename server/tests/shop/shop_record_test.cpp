// The shop's row read once per transaction: the store keeps it after the
// first read (store/row_cache.hpp), every later reader gets its columns from
// it, and every write, rollback and transaction end is seen.
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "modules/mod/event_bus.hpp"
#include "shop/shop_record.hpp"
#include "store/open.hpp"
#include "store/records.hpp"

namespace mirel {
namespace {

using test::SyncedDb;

const Json kShop = {{"shopId", "S"},
                    {"shopName", "A"},
                    {"noQuantityWareHouse", 1},
                    {"mapSourceMoney", {{"cash", 1}}},
                    {"desks", Json::array()}};

// The statements the connection runs, counted from one read to the next.
class StatementCount {
 public:
  explicit StatementCount(DbConn& conn) : conn_(conn) {
    sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_STMT, &StatementCount::on_statement, this);
  }
  ~StatementCount() { sqlite3_trace_v2(conn_.raw(), 0, nullptr, nullptr); }
  int take() { return std::exchange(count_, 0); }

 private:
  static int on_statement(unsigned, void* self, void*, void*) {
    ++static_cast<StatementCount*>(self)->count_;
    return 0;
  }
  DbConn& conn_;
  int count_ = 0;
};

Json shop_value(DbConn& conn, FieldName column) {
  auto row = find_shop_row(conn, "S", std::vector<FieldName>{column});
  EXPECT_TRUE(row) << row.error().text();
  if (!row || !*row) return "no row";
  EXPECT_EQ((*row)->size(), 1u);
  return (**row)[std::string(column.view())];
}

template <class T>
Status status_of(const Result<T>& r) {
  return r ? Status{} : Status(std::unexpected(r.error()));
}

TEST(ShopRowReads, ReadOnceATransactionAndEveryWriteSeen) {
  SyncedDb db{kShop};
  DbConn& conn = db.conn;
  StatementCount statements(conn);
  const Field& sale_settings = *lookup_model(kShopsTable).find_field("saleSettings");
  struct Write {
    const char* what;
    std::function<Status()> run;
    FieldName column;
    Json seen;
    bool whole = false;  // the write forgets the whole row, not its fields only
  };
  const std::vector<Write> writes = {
      {"update_shop_row", [&] { return update_shop_row(conn, "S", {{"shopName", "B"}}); }, "shopName", "B"},
      {"update_rows of a JSON field",
       [&] {
         return status_of(update_rows(conn, kShopsTable, {{"mapSourceMoney", {{"cash", 2}}}},
                                      {StoreFilter::Eq("shopId", "S")}));
       },
       "mapSourceMoney", {{"cash", 2}}},
      {"increment_columns",
       [&] {
         return status_of(
             increment_columns(conn, kShopsTable, {{"noQuantityWareHouse", 2.0}}, {StoreFilter::Eq("shopId", "S")}));
       },
       "noQuantityWareHouse", 3},
      {"update_json_field",
       [&] { return update_json_field(conn, lookup_model(kShopsTable), "S", sale_settings, {{"orderCodeType", 4}}); },
       "saleSettings", {{"orderCodeType", 4}}},
      {"edit_shop_list",
       [&] {
         return status_of(edit_shop_list(conn, "S", "desks", [](Json& list) -> Status {
                            list.push_back({{"deskId", "d1"}});
                            return {};
                          }));
       },
       "desks", Json::array({{{"deskId", "d1"}}})},
      {"delete_rows", [&] { return status_of(delete_rows(conn, kShopsTable, {StoreFilter::Eq("shopId", "S")})); },
       "shopName", "no row", true},
      {"insert_row", [&] { return status_of(insert_row(conn, kShopsTable, {{"shopId", "S"}, {"shopName", "C"}})); },
       "shopName", "C", true},
  };

  auto tx = Transaction::begin(conn);
  ASSERT_TRUE(tx);
  statements.take();
  auto whole = find_shop_row(conn, "S");
  ASSERT_TRUE(whole && *whole);
  EXPECT_EQ((**whole)["shopName"], "A");
  EXPECT_GT(statements.take(), 0);
  // Later readers of the same transaction, whatever columns they ask for,
  // run no statement; they get those columns only, in their order.
  auto picked = get_shop_or_not_exist(conn, "S", std::vector<FieldName>{"mapSourceMoney", "shopId"});
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->dump(), R"({"mapSourceMoney":{"cash":1},"shopId":"S"})");
  auto by_key = select_row_by_pk(conn, kShopsTable, "S");
  ASSERT_TRUE(by_key && *by_key);
  EXPECT_EQ(**by_key, **whole);
  EXPECT_EQ(statements.take(), 0);

  // A write forgets what it wrote (an insert or a delete the whole row): the
  // next reader of it reads that again, and only that.
  for (const Write& w : writes) {
    ASSERT_TRUE(w.run()) << w.what;
    statements.take();
    shop_value(conn, "shopId");
    EXPECT_EQ(statements.take() > 0, w.whole) << w.what;
    EXPECT_EQ(shop_value(conn, w.column), w.seen) << w.what;
    EXPECT_EQ(statements.take() > 0, !w.whole) << w.what;
    EXPECT_EQ(shop_value(conn, w.column), w.seen) << w.what;
    EXPECT_EQ(statements.take(), 0) << w.what;
  }
  ASSERT_TRUE(tx->commit());

  // Outside a transaction every read goes to the database, and nothing
  // kept by a transaction outlives it: a write from another connection
  // between two transactions is seen by the next.
  statements.take();
  EXPECT_EQ(shop_value(conn, "shopName"), "C");
  EXPECT_EQ(shop_value(conn, "shopName"), "C");
  EXPECT_EQ(statements.take(), 2);
  auto first = Transaction::begin(conn);
  ASSERT_TRUE(first);
  EXPECT_EQ(shop_value(conn, "shopName"), "C");
  ASSERT_TRUE(first->commit());
  {
    auto other = open_encrypted(db.path(), test::db_template().key);
    ASSERT_TRUE(other);
    ASSERT_TRUE(update_shop_row(*other, "S", {{"shopName", "D"}}));
  }
  auto second = Transaction::begin(conn);
  ASSERT_TRUE(second);
  EXPECT_EQ(shop_value(conn, "shopName"), "D");
}

Status rename_shop_and_fail(DbConn& conn, const Session&, std::string_view, const Json&) {
  if (auto r = update_shop_row(conn, "S", {{"shopName", "failed listener"}}); !r) return r;
  EXPECT_EQ(shop_value(conn, "shopName"), "failed listener");
  return fail_code("INVALID_DATA");
}

Status rename_shop(DbConn& conn, const Session&, std::string_view, const Json&) {
  if (auto r = update_shop_row(conn, "S", {{"shopName", "listener"}}); !r) return r;
  EXPECT_EQ(shop_value(conn, "shopName"), "listener");
  return {};
}

TEST(ShopRowReads, NoRowKeptPastARollback) {
  SyncedDb db{kShop};
  DbConn& conn = db.conn;
  StatementCount statements(conn);
  {
    auto tx = Transaction::begin(conn);
    ASSERT_TRUE(tx);
    EXPECT_EQ(shop_value(conn, "shopName"), "A");

    // A savepoint rolled back after its write was read.
    Status failed = with_savepoint(conn, "inner", [&]() -> Status {
      if (auto r = update_shop_row(conn, "S", {{"shopName", "inner"}}); !r) return r;
      EXPECT_EQ(shop_value(conn, "shopName"), "inner");
      return fail_code("INVALID_DATA");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(shop_value(conn, "shopName"), "A");

    // A listener rolled back by the event bus; then one that succeeds, whose
    // write stays and whose row is kept past its release.
    const EventListener failing[] = {{"failing", rename_shop_and_fail}};
    emit_event_with(failing, conn, Session{"S", "owner"}, "Test_Event", Json::object());
    EXPECT_EQ(shop_value(conn, "shopName"), "A");
    const EventListener succeeding[] = {{"succeeding", rename_shop}};
    emit_event_with(succeeding, conn, Session{"S", "owner"}, "Test_Event", Json::object());
    statements.take();
    EXPECT_EQ(shop_value(conn, "shopName"), "listener");
    EXPECT_EQ(statements.take(), 0);
    // The transaction rolls back: its rows go with it.
  }
  auto next = Transaction::begin(conn);
  ASSERT_TRUE(next);
  EXPECT_EQ(shop_value(conn, "shopName"), "A");
}

}  // namespace
}  // namespace mirel
