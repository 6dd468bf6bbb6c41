// The request log (http/request_log.cpp) through the server: no request
// can forge a line of its own, and with the log on a keyless caller's body
// is read no more than without it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "answered_from_head.hpp"
#include "raw_connection.hpp"
#include "test_server.hpp"

using namespace mirel::test;

namespace {

TEST(RequestLog, ControlCharactersCannotForgeLines) {
  TempDir dir;
  ServerOptions o;
  o.env["MIREL_LOG"] = "1";
  TestServer s(dir.path, o);
  ASSERT_TRUE(s.wait_ready());
  // A body with line breaks, refused by a layer after the app key passed.
  s.client().Post("/paybook/remain?k=" + s.key(), "x\n[404] GET /forged-by-body\r\n\x1b[2K\x7f\xc2\x85", "text/plain");
  // A target with an escape sequence and a carriage return.
  {
    RawConnection c(s.port());
    ASSERT_TRUE(c.send_all("GET /nowhere\x1b[31m\r[404]x HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() + "\r\n\r\n"));
    c.read_until("\r\n\r\n");
  }
  // A refused caller's body is never read, so never logged.
  s.client().Post("/paybook/remain", "secret-body", "text/plain");
  s.stop();
  const std::string err = s.err();
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    lines.push_back(err.substr(start, end - start));
    start = end == std::string::npos ? err.size() : end + 1;
  }
  for (const auto& line : lines) {
    EXPECT_TRUE(line.starts_with("[ERR] ") || line.starts_with("[404] ") || line.starts_with("      body: ")) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  EXPECT_NE(err.find("      body: x\\n[404] GET /forged-by-body\\r\\n\\x1b[2K\\x7f\\u0085\n"), std::string::npos)
      << err;
  EXPECT_EQ(err.find("secret-body"), std::string::npos) << err;
}

// The request log reads a keyed caller's body to a path or method no route
// takes, to write it beside the refusal; it changes nothing of what a
// keyless caller gets: a body to a /media/ path no route serves, or with a
// method the image routes do not take, stays unread and is answered from
// its head, as without the log.
TEST(RequestLog, KeylessBodiesNoMediaRouteServesStayUnread) {
  TempDir dir;
  ServerOptions o;
  o.env["MIREL_LOG"] = "1";
  TestServer s(dir.path, o);
  ASSERT_TRUE(s.wait_ready());
  const std::string mib58 = "Content-Length: 60817408\r\n";
  expect_answered_from_head(s.port(), "no route", "POST /media/a/b HTTP/1.1\r\n" + mib58, "404");
  expect_answered_from_head(s.port(), "no route, chunked", "POST /media/a/b HTTP/1.1\r\nTransfer-Encoding: chunked\r\n",
                            "404");
  expect_answered_from_head(s.port(), "a method not served", "POST /media/x HTTP/1.1\r\n" + mib58, "405");
  expect_answered_from_head(s.port(), "a method not served", "PUT /media/upload HTTP/1.1\r\n" + mib58, "405");
  s.stop();
  EXPECT_NE(s.err().find("[404] POST /media/a/b"), std::string::npos) << s.err();  // the log was on
}

}  // namespace
