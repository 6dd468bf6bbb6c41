// The write road with a refusal of the module's own form: only a payload
// commits; an ApiError and a refusal both roll the work back, each with its
// own answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "http/handler_road.hpp"
#include "store/kv.hpp"

using namespace mirel;

namespace {

struct Shortfall {
  int missing = 0;
};
using Outcome = std::variant<Json, Shortfall>;

enum class Ends { Payload, Error, Refusal };

Response shortfall_response(const Shortfall& s) {
  return json_response(Json{{"error", "SHORT"}, {"missing", s.missing}});
}

std::int64_t rows_in(DbConn& conn) {
  auto count = conn.query_int("SELECT count(*) FROM Written");
  return count && *count ? **count : -1;
}

}  // namespace

TEST(HandlerRoad, RefusalOfItsOwnFormRollsBack) {
  auto state = std::make_shared<AppState>();
  state->db = std::move(*DbConn::open(":memory:"));
  ASSERT_TRUE(state->db.exec("CREATE TABLE LocalKV (key TEXT PRIMARY KEY, value TEXT); CREATE TABLE Written (x)"));
  ASSERT_TRUE(kv_set(state->db, "shopId", "shop-1"));
  ASSERT_TRUE(kv_set(state->db, "ownerId", "owner-1"));
  state->tokens.insert("tok-1");

  struct Case {
    Ends ends;
    Json answer;
    std::int64_t rows;
  };
  const Case cases[] = {
      {Ends::Payload, Json{{"error", nullptr}, {"id", 7}}, 1},
      {Ends::Error, Json{{"error", "ERROR"}, {"ms", "Không tồn tại đơn hàng"}}, 0},
      {Ends::Refusal, Json{{"error", "SHORT"}, {"missing", 2}}, 0},
  };
  for (const Case& c : cases) {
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
    Request req;
    req.method = "POST";
    req.path = req.target = "/x";
    req.headers = {{"token", "tok-1"}};
    Response answer = handler(state, req);
    EXPECT_EQ(Json::parse(answer.body), c.answer) << static_cast<int>(c.ends);
    EXPECT_EQ(rows_in(state->db), c.rows) << static_cast<int>(c.ends);
  }
}
