// A Response as it goes on the wire (http/wire_answer.hpp): the status line,
// the headers in the order of their names without regard to case, the
// keep-alive pair or the close, the body or the head alone.
#include <gtest/gtest.h>

#include <sstream>

#include "http/wire_answer.hpp"

using namespace mirel;

namespace {

// Builds Response values, passes them through wire_answer and compares the outcome with what a
// client would receive. The first test serializes the whole message and compares it byte for byte,
// along with the keep_alive flag that tells whether the connection goes on. The second looks at a
// Response whose body should come from a file.
Response answer(int status, std::string type, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  Response r;
  r.status = status;
  r.content_type = std::move(type);
  r.body = std::move(body);
  r.headers = std::move(headers);
  return r;
}

}  // namespace

TEST(WireAnswer, HeadersInNameOrderAndTheKeepAlivePair) {
  struct Case {
    std::string name;
    Response response;
    bool head_only, keep, http10;
    std::string wire;
    bool kept = true;  // the connection is kept after it
  };
  const std::string kept = "Keep-Alive: timeout=3, max=100\r\n";
  // Keeping needs both the caller's wish and the route's consent: a lowercase "connection: close"
  // from the route wins over keep = true. HTTP/1.0 gets an explicit "Connection: keep-alive",
  // which HTTP/1.1 implies. Sorting ignores case, so "access-control-allow-origin" precedes
  // "Allow" (c before l), though by bytes the capital would come first. A HEAD still states
  // Content-Length: 2 but sends no body.
  const std::vector<Case> cases = {
      {"kept", answer(200, "application/json", "{}"), false, true, false,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: application/json\r\n" + kept + "\r\n{}"},
      {"closed", answer(200, "application/json", "{}"), false, false, false,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n{}", false},
      {"the route's own close", answer(200, "", "", {{"connection", "close"}}), false, true, false,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", false},
      {"kept for HTTP/1.0", answer(200, "text/plain", "x"), false, true, true,
       "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\nContent-Type: text/plain\r\n" + kept +
           "\r\nx"},
      {"closed for HTTP/1.0", answer(200, "text/plain", "x"), false, false, true,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1\r\nContent-Type: text/plain\r\n\r\nx", false},
      {"names without regard to case",
       answer(405, "", "", {{"x-b", "1"}, {"Allow", "GET"}, {"access-control-allow-origin", "*"}}), false, true, false,
       "HTTP/1.1 405 Method Not Allowed\r\naccess-control-allow-origin: *\r\nAllow: GET\r\nContent-Length: 0\r\n" +
           kept + "x-b: 1\r\n\r\n"},
      {"a HEAD", answer(200, "application/json", "{}"), true, true, false,
       "HTTP/1.1 200 OK\r\nAccept-Ranges: bytes\r\nContent-Length: 2\r\nContent-Type: application/json\r\n" + kept +
           "\r\n"},
      {"a body of no type", answer(200, "", "ab"), false, false, false,
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\nContent-Type: application/octet-stream\r\n\r\nab",
       false},
  };
  for (const auto& c : cases) {
    // The case is const and wire_answer is given an rvalue, so a copy is moved from instead.
    Response response = c.response;
    WireAnswer wire = wire_answer(std::move(response), c.head_only, c.keep, c.http10);
    // An assertion that stops the test, because the text is dereferenced just below.
    ASSERT_TRUE(wire.text) << c.name;
    std::ostringstream out;
    out << *wire.text;
    EXPECT_EQ(out.str(), c.wire) << c.name;
    EXPECT_EQ(wire.keep_alive, c.kept) << c.name;
  }
}

TEST(WireAnswer, AFileThatCannotBeOpenedIs404) {
  Response r;
  r.file_path = "/nonexistent/mirel-wire-answer";
  r.content_type = "image/png";
  WireAnswer wire = wire_answer(std::move(r), false, true);
  // With no file opened, the 404 travels as an ordinary text answer, and its zero length tells the
  // client that no body follows.
  EXPECT_FALSE(wire.file);
  ASSERT_TRUE(wire.text);
  EXPECT_EQ(wire.text->result_int(), 404u);
  EXPECT_EQ((*wire.text)[boost::beast::http::field::content_length], "0");
}
