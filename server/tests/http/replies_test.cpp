// The reply bodies every route answers with (http/replies.hpp).
#include <gtest/gtest.h>

#include "http/replies.hpp"

using namespace mirel;

TEST(Replies, Bodies) {
  EXPECT_EQ(dump_json(ok_body(Json{{"notifies", Json::array()}})), R"({"error":null,"notifies":[]})");
  // Only an object's members are merged into the reply; an array's items are dropped.
  EXPECT_EQ(dump_json(ok_body(Json::array({1, 2}))), R"({"error":null})");
  // An "error" already in the body replaces the null and still comes first.
  EXPECT_EQ(dump_json(ok_body(Json{{"a", 1}, {"error", "x"}})), R"({"error":"x","a":1})");
  EXPECT_EQ(dump_json(error_body("NOT_EXIST_ORDER")), R"({"error":"ERROR","ms":"Không tồn tại đơn hàng"})");
  // An empty message counts as none: the code's own text is used.
  EXPECT_EQ(dump_json(error_body("INVALID_DATA", "")), R"({"error":"ERROR","ms":"Dữ liệu chưa hợp lệ"})");
  EXPECT_EQ(dump_json(error_body("NO_SUCH_CODE")), R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})");
  // A message given here replaces the code's text, but the help link still comes with the code.
  Json with_link = error_body("CAN_NOT_UPDATE_WHEN_EXIST_PAYBOOK_HISTORY", "Số tiền không hợp lệ");
  EXPECT_EQ(with_link["ms"], "Số tiền không hợp lệ");
  EXPECT_TRUE(with_link.contains("errorHelpLink"));
  EXPECT_EQ(with_link.begin().key(), "error");

  EXPECT_EQ(error_response(ApiError::not_auth()).body, R"({"error":"not auth"})");
  testing::internal::CaptureStderr();
  // The database's detail goes to stderr alone; the client gets the general text with status 200.
  // Capture has to start before this call, which writes the line.
  Response db = error_response(ApiError::db(DbError{1, "disk I/O error"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DB_ERROR: disk I/O error\n");
  EXPECT_EQ(db.status, 200);
  EXPECT_EQ(db.body, R"({"error":"ERROR","ms":"Dữ liệu không hợp lệ"})");
}
