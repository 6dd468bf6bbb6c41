// The roads of long work and of importers, on a real encrypted database with
// a write-ahead log: finish_route (the work under the database lock, the
// answer after it is released, no transaction of the road's own),
// snapshot_finish_route (the work on a snapshot of its own while writes go on) and
// run_write_operation (a route's operation without a Request, in one
// transaction under the lock).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "http/handler_road.hpp"
#include "state_fixture.hpp"
#include "store/kv.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

class LongWorkRoads : public StateTest {
 protected:
  void SetUp() override {
    open_state("PRAGMA journal_mode=WAL; CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE Written (x)");
    ASSERT_TRUE(kv_set(state->db, "shopId", "shop-1"));
    ASSERT_TRUE(kv_set(state->db, "ownerId", "owner-1"));
    state->tokens.insert("tok-1");
  }

  static Request request(const std::string& token, const std::string& query) {
    Request req;
    req.method = "POST";
    req.path = req.target = "/x";
    req.query = query;
    req.headers = {{"token", token}};
    return req;
  }

  // The rows of Written, read under the lock.
  std::int64_t written() {
    auto db = lock_database(*state);
    return db->query_int("SELECT count(*) FROM Written").value().value_or(-1);
  }

  // Whether another thread can take the database lock at this moment.
  bool lock_is_free() {
    bool free = false;
    std::thread([&] {
      if (state->db_mutex.try_lock()) {
        free = true;
        state->db_mutex.unlock();
      }
    }).join();
    return free;
  }

  // A row written by another thread under the lock, as a sale would be.
  void write_from_another_thread() {
    std::thread([&] {
      auto db = lock_database(*state);
      EXPECT_TRUE(db->exec("INSERT INTO Written VALUES ('other')"));
    }).join();
  }
};

// "bad" as the query is refused by the reader, after the session check.
InputResult<std::string> read_long_input(Request& req) {
  if (req.query == "bad") return InputResult<std::string>(std::unexpect, error_response(fail_validate().error()));
  return std::string("in");
}

Json body_of(const Response& answer) { return Json::parse(answer.body); }

TEST_F(LongWorkRoads, FinishRouteAnswersAfterTheLockIsReleased) {
  const Json not_auth = body_of(error_response(ApiError::not_auth()));
  const Json refused = body_of(error_response(fail_validate().error()));
  struct Case {
    const char* token;
    const char* query;
    bool work_fails;
    Json answer;
    bool work_ran, finish_ran;
  };
  const Case cases[] = {
      {"other", "", false, not_auth, false, false},
      {"tok-1", "bad", false, refused, false, false},
      // The road opens no transaction: the failed work's own row stays.
      {"tok-1", "", true, Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}, true, false},
      {"tok-1", "", false,
       Json{{"error", nullptr}, {"shop", "shop-1"}, {"input", "in"}, {"counted", 1}, {"lockFreeInFinish", true}}, true,
       true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(state->db.exec("DELETE FROM Written"));
    bool work_ran = false, finish_ran = false, locked_in_work = false;
    auto work = [&](DbConn& conn, const Session&, const std::string&) -> Result<std::int64_t> {
      work_ran = true;
      locked_in_work = !lock_is_free();
      if (auto r = conn.exec("INSERT INTO Written VALUES (1)"); !r) return fail(r.error());
      if (c.work_fails) return fail_code("NOT_EXIST_ORDER");
      return conn.query_int("SELECT count(*) FROM Written").value().value_or(-1);
    };
    auto finish = [&](const Session& session, std::string& input, std::int64_t&& counted) {
      finish_ran = true;
      return json_response(Json{{"error", nullptr},
                                {"shop", session.shopId},
                                {"input", input},
                                {"counted", counted},
                                {"lockFreeInFinish", lock_is_free()}});
    };
    Request req = request(c.token, c.query);
    EXPECT_EQ(body_of(finish_route(state, req, read_long_input, work, finish)), c.answer) << c.token << c.query;
    EXPECT_EQ(work_ran, c.work_ran) << c.token << c.query;
    EXPECT_EQ(finish_ran, c.finish_ran) << c.token << c.query;
    EXPECT_EQ(locked_in_work, c.work_ran) << "the work runs under the database lock";
    EXPECT_EQ(written(), c.work_ran ? 1 : 0) << c.token << c.query;
    EXPECT_TRUE(lock_is_free());
  }
}

TEST_F(LongWorkRoads, SnapshotRouteReadsItsOwnMomentWhileWritesGoOn) {
  ASSERT_TRUE(state->db.exec("INSERT INTO Written VALUES ('before')"));
  bool lock_free_in_work = false;
  auto work = [&](DbConn& conn, const Session&, const std::string&) -> Result<Json> {
    auto first = conn.query_int("SELECT count(*) FROM Written");
    if (!first) return fail(first.error());
    lock_free_in_work = lock_is_free();
    write_from_another_thread();
    auto second = conn.query_int("SELECT count(*) FROM Written");
    if (!second) return fail(second.error());
    return Json{{"first", first->value_or(-1)}, {"second", second->value_or(-1)}};
  };
  auto finish = [&](const Session&, std::string&, Json&& counts) {
    counts["lockFree"] = lock_is_free();
    return json_response(counts);
  };
  Request req = request("tok-1", "");
  // The other thread's row is not in the work's snapshot, but it is stored.
  EXPECT_EQ(body_of(snapshot_finish_route(state, req, read_long_input, work, finish)),
            (Json{{"first", 1}, {"second", 1}, {"lockFree", true}}));
  EXPECT_TRUE(lock_free_in_work) << "the snapshot's reads hold no database lock";
  EXPECT_EQ(written(), 2);

  // Refusals and a failed read answer before any finish.
  bool finished = false;
  auto failing = [](DbConn&, const Session&, const std::string&) -> Result<Json> { return fail_code("NOT_EXIST_ORDER"); };
  auto mark_finished = [&](const Session&, std::string&, Json&&) {
    finished = true;
    return json_response(Json::object());
  };
  const std::pair<Request, Json> refusals[] = {
      {request("other", ""), body_of(error_response(ApiError::not_auth()))},
      {request("tok-1", "bad"), body_of(error_response(fail_validate().error()))},
      {request("tok-1", ""), Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}},
  };
  for (auto [refused, answer] : refusals) {
    EXPECT_EQ(body_of(snapshot_finish_route(state, refused, read_long_input, failing, mark_finished)), answer);
    EXPECT_FALSE(finished);
  }
}

TEST_F(LongWorkRoads, RunWriteOperationCommitsOnlyAWholeSuccess) {
  const Session session{"shop-1", "owner-1"};
  enum class Ends { Committed, CheckRefuses, WorkFails };
  struct Case {
    Ends ends;
    Json reply;  // the payload, or the error as the route would answer it
    std::int64_t rows;
  };
  const Case cases[] = {
      {Ends::Committed, Json{{"id", 7}, {"name", "Áo"}}, 1},
      {Ends::CheckRefuses, Json{{"error", "ERROR"}, {"ms", "Dữ liệu không hợp lệ"}}, 0},
      {Ends::WorkFails, Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(state->db.exec("DELETE FROM Written"));
    bool work_ran = false;
    auto check = [&](Json& body) -> Result<std::string> {
      if (c.ends == Ends::CheckRefuses) return fail_validate();
      return body.at("name").get<std::string>();
    };
    auto work = [&](DbConn& conn, const Session& s, const std::string& name) -> Result<Json> {
      work_ran = true;
      EXPECT_EQ(s.shopId, "shop-1");
      if (auto r = conn.exec("INSERT INTO Written VALUES (1)"); !r) return fail(r.error());
      if (c.ends == Ends::WorkFails) return fail_code("NOT_EXIST_ORDER");
      return Json{{"id", 7}, {"name", name}};
    };
    auto result = run_write_operation(*state, session, Json{{"name", "Áo"}}, check, work);
    EXPECT_EQ(result ? *result : error_reply_body(result.error()), c.reply) << static_cast<int>(c.ends);
    EXPECT_EQ(work_ran, c.ends != Ends::CheckRefuses);
    EXPECT_EQ(written(), c.rows) << static_cast<int>(c.ends);
    EXPECT_TRUE(lock_is_free());
  }
}

}  // namespace
