// The write roads with a second outcome: a refusal of the module's own form
// (only a payload commits; an ApiError and a refusal both roll the work
// back, each with its own answer) and a failure that leaves a mark (the
// work rolls back, the mark stays).
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "http/handler_road.hpp"
#include "session_state.hpp"
#include "store/kv.hpp"

using namespace mirel;
using mirel::test::state_with_session;

namespace {

// The refusal side of Outcome. To the road it is still a successful Result, so the choice to roll
// back has to come from which alternative the variant holds.
struct Shortfall {
  int missing = 0;
};
using Outcome = std::variant<Json, Shortfall>;

// How the work ends. Each ending comes after the same INSERT, so the row count alone tells a
// commit from a rollback.
enum class Ends { Payload, Error, Refusal };

Response shortfall_response(const Shortfall& s) {
  return json_response(Json{{"error", "SHORT"}, {"missing", s.missing}});
}

// Gives -1 when the query fails or yields no value, which no expected count equals, so a broken
// query cannot pass for an empty table. The table name is pasted into the SQL, so pass only fixed
// names.
std::int64_t rows_in(DbConn& conn, const char* table = "Written") {
  auto count = conn.query_int(std::string("SELECT count(*) FROM ") + table);
  return count && *count ? **count : -1;
}


// The token has to be one the state holds; otherwise the road answers not_auth and the work never
// runs.
Request session_request() {
  Request req;
  req.method = "POST";
  req.path = req.target = "/x";
  req.headers = {{"token", "tok-1"}};
  return req;
}

}  // namespace

TEST(HandlerRoad, RefusalOfItsOwnFormRollsBack) {
  auto state = state_with_session();

  struct Case {
    Ends ends;
    Json answer;
    std::int64_t rows;
  };
  // The work's payload is only {"id": 7}; the road adds the null "error". A refusal gets nothing
  // added: Shortfall{2} comes out exactly as shortfall_response builds it.
  const Case cases[] = {
      {Ends::Payload, Json{{"error", nullptr}, {"id", 7}}, 1},
      {Ends::Error, Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}, 0},
      {Ends::Refusal, Json{{"error", "SHORT"}, {"missing", 2}}, 0},
  };
  for (const Case& c : cases) {
    // The Payload case commits its row; left in place, it would make the Error case count 1
    // instead of 0.
    ASSERT_TRUE(state->db.exec("DELETE FROM Written"));
    Handler handler = write_handler(
        no_input,
        [&c](DbConn& conn, const Session&) -> Result<Outcome> {
          if (auto written = conn.exec("INSERT INTO Written VALUES (1)"); !written) return fail(written.error());
          if (c.ends == Ends::Error) return fail_code("NOT_EXIST_ORDER");
          if (c.ends == Ends::Refusal) return Outcome(Shortfall{2});
          return Outcome(Json{{"id", 7}});
        },
        shortfall_response);
    Request req = session_request();
    Response answer = handler(state, req);
    EXPECT_EQ(Json::parse(answer.body), c.answer) << static_cast<int>(c.ends);
    EXPECT_EQ(rows_in(state->db), c.rows) << static_cast<int>(c.ends);
  }
}

TEST(HandlerRoad, FailedWorkRollsBackAndLeavesItsMark) {
  auto state = state_with_session();
  ASSERT_TRUE(state->db.exec("CREATE TABLE Marks (x)"));
  // MarkFails means that the work fails first and then its mark fails too.
  enum class Run { Succeeds, WorkFails, MarkFails };
  struct Case {
    Run run;
    Json answer;
    std::int64_t written, marks;
  };
  // When the mark fails, its own error is the answer, not the work's: the validation text replaces
  // the missing-order text, and both tables stay empty.
  const Case cases[] = {
      {Run::Succeeds, Json{{"error", nullptr}, {"id", 7}}, 1, 0},
      {Run::WorkFails, Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}, 0, 1},
      {Run::MarkFails, Json{{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}}, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(state->db.exec("DELETE FROM Written; DELETE FROM Marks"));
    Handler handler = marked_write_handler(
        no_input,
        [&c](DbConn& conn, const Session&) -> Result<Json> {
          if (auto written = conn.exec("INSERT INTO Written VALUES (1)"); !written) return fail(written.error());
          // True for WorkFails and MarkFails alike, since the mark is wanted only after failed
          // work; a success must leave Marks at 0.
          if (c.run != Run::Succeeds) return fail_code("NOT_EXIST_ORDER");
          return Json{{"id", 7}};
        },
        [&c](DbConn& conn, const Session&, const NoInput&) -> Status {
          if (c.run == Run::MarkFails) return fail_validate();
          return conn.exec("INSERT INTO Marks VALUES (1)");
        });
    Request req = session_request();
    Response answer = handler(state, req);
    EXPECT_EQ(Json::parse(answer.body), c.answer) << static_cast<int>(c.run);
    EXPECT_EQ(rows_in(state->db), c.written) << static_cast<int>(c.run);
    EXPECT_EQ(rows_in(state->db, "Marks"), c.marks) << static_cast<int>(c.run);
  }
}

// The session is read under the lock the work holds, after a reader that
// takes no session; the answers keep their order all the same: no token,
// then no session, then the reader's refusal, then the work. Every road
// gives the lock back, whichever way it ends.
TEST(HandlerRoad, SessionRefusalsComeBeforeTheReadersAndEveryRoadFreesTheLock) {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
  ASSERT_TRUE(state->db.exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE Written (x)"));
  ASSERT_TRUE(kv_set(state->db, "ownerId", "owner-1"));
  state->tokens.insert("tok-1");
  // A refusal here is a finished Response carried on the error side, which the road sends as it
  // is.
  auto reader = [](Request& req) -> InputResult<std::string> {
    if (req.query == "bad") return InputResult<std::string>(std::unexpect, error_response(fail_validate().error()));
    return std::string("in");
  };
  auto work = [](DbConn& conn, const Session& session, const std::string& input) -> Result<Json> {
    if (auto written = conn.exec("INSERT INTO Written VALUES (1)"); !written) return fail(written.error());
    return Json{{"shop", session.shopId}, {"input", input}};
  };
  const Json not_auth = Json::parse(error_response(ApiError::not_auth()).body);
  const Json refused = Json::parse(error_response(fail_validate().error()).body);
  struct Case {
    const char* token;
    bool has_shop;
    const char* query;
    Json answer;
    std::int64_t rows;
  };
  // The first two rows pair a "bad" query with a missing token or shop and still expect not_auth,
  // which proves that the session refusal outranks the reader's.
  const Case cases[] = {
      {"other", true, "bad", not_auth, 0},
      {"tok-1", false, "bad", not_auth, 0},
      {"tok-1", false, "", not_auth, 0},
      {"tok-1", true, "bad", refused, 0},
      {"tok-1", true, "", Json{{"error", nullptr}, {"shop", "shop-1"}, {"input", "in"}}, 1},
  };
  auto no_mark = [](DbConn&, const Session&, const std::string&) -> Status { return {}; };
  // The read road gets the same inserting work, and its last case also expects one row.
  const Handler handlers[] = {write_handler(reader, work), read_handler(reader, work),
                              marked_write_handler(reader, work, no_mark)};
  for (const Handler& handler : handlers) {
    for (const Case& c : cases) {
      ASSERT_TRUE(state->db.exec("DELETE FROM Written"));
      // The shop row outlives a case and a handler, so each case sets or deletes it; otherwise the
      // second handler would start with the shop left by the first.
      if (c.has_shop)
        ASSERT_TRUE(kv_set(state->db, "shopId", "shop-1"));
      else
        ASSERT_TRUE(state->db.exec("DELETE FROM LocalKV WHERE key = 'shopId'"));
      Request req;
      req.method = "POST";
      req.path = req.target = "/x";
      req.query = c.query;
      req.headers = {{"token", c.token}};
      Response answer = handler(state, req);
      EXPECT_EQ(Json::parse(answer.body), c.answer) << c.token << " " << c.has_shop << " " << c.query;
      EXPECT_EQ(rows_in(state->db), c.rows) << c.token << " " << c.has_shop << " " << c.query;
      // A lock still held stops the test here, before the next handler call needs it. The probe
      // must give back what it took for the same reason.
      ASSERT_TRUE(state->db_mutex.try_lock());
      state->db_mutex.unlock();
    }
  }
}
