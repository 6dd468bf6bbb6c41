// The event bus: listener order, a savepoint per listener, the log line of a
// failing listener, nesting, and the caller's transaction deciding the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/mod/event_bus.hpp"
#include "store/open.hpp"
#include "test_server.hpp"

using namespace mirel;
using mirel::test::TempDir;

namespace {

// Names of the listeners in call order, for the current test.
std::vector<std::string> g_calls;
DbConn* g_conn = nullptr;

// Leaves two marks with different lifetimes: the name in g_calls is plain memory and survives a
// rollback, while the row in Trace goes with the savepoint it was written under. Comparing the two
// tells a listener that ran from one whose work was kept.
Status record(DbConn& conn, std::string_view who) {
  g_calls.emplace_back(who);
  auto st = conn.prepare("INSERT INTO Trace (who) VALUES (?)");
  if (!st) return fail(st.error());
  st->bind(1, who);
  return st->run();
}

class EventBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is global and would otherwise carry the calls of the previous test into this one.
    g_calls.clear();
    auto opened = open_encrypted(dir.path / "bus.db", random_hex_key());
    ASSERT_TRUE(opened) << opened.error().text();
    conn = std::move(*opened);
    g_conn = &conn;
    ASSERT_TRUE(conn.exec("CREATE TABLE Trace (who TEXT)"));
  }
  void TearDown() override { g_conn = nullptr; }

  // Rowid order is insertion order here, so the result can be compared with the order of the
  // calls. A prepare that fails gives an empty list, and a step that fails ends the list early.
  std::vector<std::string> traced() {
    std::vector<std::string> out;
    auto st = conn.prepare_uncached("SELECT who FROM Trace ORDER BY rowid");
    while (st && st->step().value_or(false)) out.push_back(st->text(0));
    return out;
  }

  // Declared before conn on purpose of lifetime: members are destroyed in reverse order, so the
  // connection is gone before the directory that holds its file.
  TempDir dir;
  DbConn conn;
  Session session{"shop-1", "owner-1"};
};

Status ok_a(DbConn& c, const Session&, std::string_view, const Json&) { return record(c, "a"); }
Status ok_d(DbConn& c, const Session&, std::string_view, const Json&) { return record(c, "d"); }
// Writes its row before failing, so that there is something to undo; a listener that failed at
// once could not show the rollback.
Status fails_money(DbConn& c, const Session&, std::string_view, const Json&) {
  if (auto r = record(c, "money"); !r) return r;
  return fail_message("INVALID_DATA", "Số tiền không hợp lệ");
}
Status fails_not_auth(DbConn& c, const Session&, std::string_view, const Json&) {
  if (auto r = record(c, "sell_order"); !r) return r;
  return fail(ApiError::not_auth());
}

// The two failing listeners stand between two good ones, so "d" in the results proves that the
// walk went on past both failures.
const EventListener kMixed[] = {
    {"product", ok_a},
    {"money", fails_money},
    {"sell_order", fails_not_auth},
    {"accounting", ok_d},
};

TEST_F(EventBus, FailingListenersAreUndoneAndLoggedWhileTheWalkGoesOn) {
  ::testing::internal::CaptureStderr();
  emit_event_with(kMixed, conn, session, "Create_Sell_Order", Json::object());
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "money", "sell_order", "d"}));
  // All four listeners ran, but only the rows of the two that succeeded are left.
  EXPECT_EQ(traced(), (std::vector<std::string>{"a", "d"}));
  // An error made with a code and a message is logged as "code: message"; the not_auth error shows
  // only its own short text.
  EXPECT_EQ(err,
            "Listener money lỗi ở sự kiện Create_Sell_Order: INVALID_DATA: Số tiền không hợp lệ\n"
            "Listener sell_order lỗi ở sự kiện Create_Sell_Order: not auth\n");
  EXPECT_FALSE(conn.in_transaction()) << "every savepoint is released";
}

TEST_F(EventBus, CallerRollbackTakesEveryListenersWorkWithIt) {
  auto tx = Transaction::begin(conn);
  ASSERT_TRUE(tx);
  ::testing::internal::CaptureStderr();
  emit_event_with(kMixed, conn, session, "Create_Sell_Order", Json::object());
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(conn.in_transaction()) << "the bus neither commits nor ends the caller's transaction";
  EXPECT_EQ(traced(), (std::vector<std::string>{"a", "d"}));
  (void)conn.exec("ROLLBACK");
  // The rows of "a" and "d" go too, although their savepoints were released. Releasing a savepoint
  // inside an open transaction only hands its work to that transaction, which is still free to
  // drop it.
  EXPECT_TRUE(traced().empty());
}

// Nesting: the outer listener raises an event of its own through the bus.
Status inner_ok(DbConn& c, const Session&, std::string_view, const Json&) { return record(c, "inner_ok"); }
Status inner_fails(DbConn& c, const Session&, std::string_view, const Json&) {
  if (auto r = record(c, "inner_fails"); !r) return r;
  return fail_code("INNER");
}
const EventListener kInner[] = {{"inner_ok", inner_ok}, {"inner_fails", inner_fails}};

// Succeeds although one of its nested listeners fails: the nested walk logs that failure itself
// and passes nothing back to the listener that raised the event.
Status outer_keeps(DbConn& c, const Session& s, std::string_view, const Json& payload) {
  if (auto r = record(c, "outer_keeps"); !r) return r;
  emit_event_with(kInner, c, s, "Nested_Event", payload);
  return {};
}
// By the time this fails, the nested inner_ok has already succeeded. Its row still has to go,
// because it was written inside this listener's own savepoint.
Status outer_fails(DbConn& c, const Session& s, std::string_view, const Json& payload) {
  if (auto r = record(c, "outer_fails"); !r) return r;
  emit_event_with(kInner, c, s, "Nested_Event", payload);
  return fail_code("OUTER");
}
const EventListener kOuter[] = {{"outer_keeps", outer_keeps}, {"outer_fails", outer_fails}, {"last", ok_d}};

TEST_F(EventBus, NestedWalksUnwindInnermostFirst) {
  ::testing::internal::CaptureStderr();
  emit_event_with(kOuter, conn, session, "Pay_PayBookV2", Json::object());
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(g_calls, (std::vector<std::string>{"outer_keeps", "inner_ok", "inner_fails", "outer_fails", "inner_ok",
                                               "inner_fails", "d"}));
  // The kept outer listener keeps its nested success; the failing one loses
  // everything it did, nested work included.
  EXPECT_EQ(traced(), (std::vector<std::string>{"outer_keeps", "inner_ok", "d"}));
  // Nested failures are logged as they happen, so the second INNER line comes before the OUTER
  // line of the listener around it. The row of inner_ok that is lost with outer_fails gets no line
  // of its own.
  EXPECT_EQ(err,
            "Listener inner_fails lỗi ở sự kiện Nested_Event: INNER\n"
            "Listener inner_fails lỗi ở sự kiện Nested_Event: INNER\n"
            "Listener outer_fails lỗi ở sự kiện Pay_PayBookV2: OUTER\n");
  EXPECT_FALSE(conn.in_transaction());
}

// For SQLITE_SAVEPOINT, SQLite passes the operation as the first text argument: BEGIN, RELEASE or
// ROLLBACK. Only opening is refused here. The null check comes first because a string_view cannot
// be built from a null pointer.
int deny_savepoints(void*, int action, const char* a, const char*, const char*, const char*) {
  if (action == SQLITE_SAVEPOINT && a && std::string_view(a) == "BEGIN") return SQLITE_DENY;
  return SQLITE_OK;
}

TEST_F(EventBus, ListenerWhoseSavepointCannotOpenIsReportedNotRun) {
  // SQLite asks the authorizer while it compiles a statement, so it has to be installed before the
  // bus prepares its savepoints.
  sqlite3_set_authorizer(conn.raw(), deny_savepoints, nullptr);
  ::testing::internal::CaptureStderr();
  emit_event_with(kMixed, conn, session, "Create_Sell_Order", Json::object());
  std::string err = ::testing::internal::GetCapturedStderr();
  sqlite3_set_authorizer(conn.raw(), nullptr, nullptr);

  // Without a savepoint a listener's writes could not be undone on their own, so the bus must skip
  // the listener instead of running it unprotected.
  EXPECT_TRUE(g_calls.empty());
  EXPECT_TRUE(traced().empty());
  std::vector<std::string> lines;
  // Collects the text before each newline, so "x\ny\n" gives two lines; anything after the last
  // newline would be left out.
  for (std::size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(err.substr(at, nl - at));
  // Has to be an ASSERT, since the loop below reads lines[0] to lines[3] without a further check.
  ASSERT_EQ(lines.size(), 4u);
  const char* modules[] = {"product", "money", "sell_order", "accounting"};
  for (std::size_t i = 0; i < 4; ++i) {
    // Only the module and the event name are compared, because the rest of the line carries the
    // database's own error text.
    EXPECT_TRUE(lines[i].starts_with(std::string("Listener ") + modules[i] + " ")) << lines[i];
    EXPECT_NE(lines[i].find("Create_Sell_Order"), std::string::npos) << lines[i];
  }
}

TEST_F(EventBus, RealTableHasTheTenModulesInOrderAndChangesNothingYet) {
  std::vector<std::string> names;
  for (const auto& l : LISTENERS) names.emplace_back(l.module);
  // The order matters as much as the names: the bus calls listeners in table order, so moving an
  // entry changes which module sees the work of which.
  EXPECT_EQ(names, (std::vector<std::string>{"product", "warehouse", "money", "sell_order", "rent_order",
                                             "import_export", "shop_settings", "contact", "report", "accounting"}));
  ::testing::internal::CaptureStderr();
  // An event name made up for this test must pass through the whole table without a log line and
  // without leaving a transaction open.
  emit_event(conn, session, ModuleEvent{"Unheard_Of_Event", Json{{"order", Json::object()}}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(traced().empty());
  EXPECT_FALSE(conn.in_transaction());
}

}  // namespace
