// The front door's one parser and serializer: every framing RFC 9112 calls
// an error is refused at once (400) and its connection closed, sound ones
// are served and kept, through a real socket of the real server; answers
// of several MiB reach the client whole and in order; and its acceptor
// keeps one accept at a time while a failed one is retried.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/front_door.hpp"
#include "raw_connection.hpp"
#include "test_server.hpp"

using namespace mirel;

namespace front_door_test {

// The body of answer `n`: 5 MiB and more whose bytes tell their place.
std::string body_of(int n) {
  std::string body(5 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + n) % 26);
  return body;
}

std::string wire_of(int n) {
  const std::string body = body_of(n);
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: text/plain\r\nKeep-Alive: timeout=3, max=100\r\nx-place: " + std::to_string(n) +
         "\r\n\r\n" + body;
}

// The door of a process with 100 open files: a cap of (100 - 64) / 2 = 18
// connections, 10 places and 8 kept for those waiting past them. Its 10
// places are filled by requests its one worker holds until `release`; an
// 11th waits for a place, the oldest asked to give way once its worker lets
// go. Then the process runs out of files: the door's next accept fails and
// is retried every 100 ms. A few files free and the worker let go,
// connections close and the waiting one goes in (the door's `room` calls
// let_in) while the retry is armed: the door, which asserts in a debug build that no accept starts
// while one is outstanding, must start none beside its retry. The process
// ends with status 0 unless an assertion stopped it (or a step failed: 2).
[[noreturn]] void accept_while_retried() {
  const rlimit files{100, 100};
  if (::setrlimit(RLIMIT_NOFILE, &files) != 0) std::_Exit(2);
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  std::atomic<int> heads = 0;
  FrontDoorCalls calls{[&heads](const HeadFacts&) {
                         ++heads;
                         return HeadPlan{};
                       },
                       [&](Request&) {
                         std::unique_lock lock(mutex);
                         changed.wait(lock, [&] { return release; });
                         return Served{empty_response(200), false};
                       },
                       nullptr};
  FrontDoor door(std::move(calls), 1);
  if (!door.bind("127.0.0.1", 0, 16)) std::_Exit(2);
  std::thread([&door] { door.run(); }).detach();
  const auto connect_and_ask = [&door] {
    const int fd = test::connect_loopback(door.port(), 30);
    if (fd < 0 || !test::send_all(fd, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")) std::_Exit(2);
  };
  for (int i = 0; i < 10; ++i) connect_and_ask();
  for (int i = 0; i < 3000 && heads < 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (heads != 10) std::_Exit(2);
  connect_and_ask();  // waits for a place
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<int> spare;  // every file the process may still open
  for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) spare.push_back(fd);
  if (spare.empty()) std::_Exit(2);
  ::close(spare.back());
  connect_and_ask();  // takes the last file: the door's accept of it fails
  // A few retries later, half-way between two: files again (a sanitizer's
  // check takes a pipe), and the worker let go at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  for (std::size_t i = 1; i < spare.size() && i <= 8; ++i) ::close(spare[spare.size() - 1 - i]);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a few retries
  std::_Exit(0);
}

}  // namespace front_door_test

using namespace front_door_test;

TEST(FrontDoorAccept, OneAtATimeWhileAFailedOneIsRetried) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(accept_while_retried(), ::testing::ExitedWithCode(0), "");
}

TEST(FrontDoorAnswer, LargeAnswersArriveWholeAndInOrder) {
  std::atomic<int> served = 0;
  FrontDoorCalls calls{[](const HeadFacts&) { return HeadPlan{}; },
                       [&served](Request&) {
                         const int n = served++;
                         Response r = plain_text_response(200, body_of(n));
                         r.content_type = "text/plain";
                         r.set_header("x-place", std::to_string(n));
                         return Served{std::move(r), false};
                       },
                       nullptr};
  FrontDoor door(std::move(calls), 1);
  ASSERT_TRUE(door.bind("127.0.0.1", 0, 16));
  std::thread loop([&] { door.run(); });

  const int fd = test::connect_loopback(door.port(), 30);  // no answer takes 30 s unless the door misbehaves
  ASSERT_GE(fd, 0);
  const std::string expected = wire_of(0) + wire_of(1);
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(test::send_all(fd, get + get));
  std::string received;
  char buffer[65536];
  while (received.size() < expected.size()) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  door.stop();
  loop.join();
  ASSERT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << received.substr(0, 200);
}

// Each row through one connection: what it sends, the status of its one
// answer (0: none) and whether the connection then serves another request.
TEST(FrontDoorFraming, RefusedAtOnceOrServedAndKept) {
  test::TempDir dir;
  test::TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  const std::string key = "x-app-key: " + s.key() + "\r\n";
  const std::string unlock = "POST /local/unlock HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + key;
  const std::string health = "GET /healthCheck HTTP/1.1\r\nHost: x\r\n" + key;
  const std::string pin = R"({"pin":"1234"})";  // 14 bytes
  struct Case {
    std::string name, sent;
    bool half_close;
    int status;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"bare LF line ends", "GET /healthCheck HTTP/1.1\nHost: x\n" + key.substr(0, key.size() - 2) + "\n\n", false,
       400, false},
      {"a malformed length", unlock + "Content-Length: 1x\r\n\r\n" + pin, false, 400, false},
      {"a signed length", unlock + "Content-Length: +14\r\n\r\n" + pin, false, 400, false},
      {"a listed length", unlock + "Content-Length: 14, 14\r\n\r\n" + pin, false, 400, false},
      {"a doubled length", unlock + "Content-Length: 14\r\nContent-Length: 14\r\n\r\n" + pin, false, 400, false},
      {"two different lengths", unlock + "Content-Length: 14\r\nContent-Length: 4\r\n\r\n" + pin, false, 400, false},
      {"a negative length", unlock + "Content-Length: -14\r\n\r\n" + pin, false, 400, false},
      {"a length past 64 bits", unlock + "Content-Length: 99999999999999999999999\r\n\r\n" + pin, false, 400, false},
      {"a huge length within 64 bits", unlock + "Content-Length: 18446744073709551615\r\n\r\n" + pin, false, 413,
       false},
      {"a length beside chunked", unlock + "Content-Length: 14\r\nTransfer-Encoding: chunked\r\n\r\ne\r\n" + pin +
                                      "\r\n0\r\n\r\n",
       false, 400, false},
      {"a transfer coding that is not chunked", unlock + "Transfer-Encoding: gzip\r\n\r\n" + pin, false, 400, false},
      {"chunked with extensions and trailers",
       unlock + "Transfer-Encoding: chunked\r\n\r\n4;name=value\r\n{\"pi\r\na;x\r\nn\":\"1234\"}\r\n0\r\nX-Sum: 1\r\n\r\n",
       false, 200, true},
      {"bare LF chunk lines", unlock + "Transfer-Encoding: chunked\r\n\r\ne\n" + pin + "\n0\n\n", false, 400, false},
      {"a bare LF after the last chunk", unlock + "Transfer-Encoding: chunked\r\n\r\ne\r\n" + pin + "\r\n0\n\n", false,
       400, false},
      {"a chunk size past 64 bits", unlock + "Transfer-Encoding: chunked\r\n\r\n10000000000000000\r\n" + pin, false, 400,
       false},
      {"a negative chunk size", unlock + "Transfer-Encoding: chunked\r\n\r\n-2\r\n" + pin, false, 400, false},
      {"a length served", unlock + "Content-Length: 14\r\n\r\n" + pin, false, 200, true},
      {"a body its handler leaves unread",
       "POST /healthCheck HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + key +
           "Content-Length: 14\r\n\r\n" + pin,
       false, 200, true},
      {"a head past 32 KiB", health + "X-Long: " + std::string(40000, 'a') + "\r\n\r\n", false, 400, false},
      {"a target past 8 KiB", "GET /healthCheck?" + std::string(9000, 'a') + " HTTP/1.1\r\n" + key + "\r\n", false, 414,
       false},
      {"a body past the route's limit", unlock + "Content-Length: 67108865\r\n\r\n" + pin, false, 413, false},
      {"a GET whose body would be a request",
       health + "Content-Length: +" + std::to_string(health.size() + 2) + "\r\n\r\n" + health + "\r\n", false, 400,
       false},
      {"a method no route knows", "FOO /healthCheck HTTP/1.1\r\n" + key + "\r\n", false, 400, false},
      {"HTTP/1.0 without keep-alive", "GET /healthCheck HTTP/1.0\r\n" + key + "\r\n", false, 200, false},
      {"HTTP/1.0 with keep-alive", "GET /healthCheck HTTP/1.0\r\nConnection: keep-alive\r\n" + key + "\r\n", false,
       200, true},
      {"a whole request, then a half-close", health + "\r\n", true, 200, false},
      {"cut mid-head", "GET /healthCheck HTTP/1.1\r\nHost:", true, 400, false},
      {"cut mid-body", unlock + "Content-Length: 14\r\n\r\n{\"pin\"", true, 400, false},
  };
  for (const auto& c : cases) {
    test::RawConnection wire(s.port(), 15);
    ASSERT_TRUE(wire.send_all(c.sent)) << c.name;
    if (c.half_close) wire.half_close();
    const auto answer = wire.next();
    ASSERT_TRUE(answer) << c.name;
    EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->head;
    if (c.stays) {
      EXPECT_NE(answer->head.find("Keep-Alive: timeout=3, max=100"), std::string::npos) << c.name;
      // An HTTP/1.0 client keeps only a connection its answer says is kept.
      EXPECT_EQ(answer->head.find("Connection: keep-alive") != std::string::npos,
                c.sent.find("HTTP/1.0") != std::string::npos)
          << c.name << ": " << answer->head;
      ASSERT_TRUE(wire.send_all(health + "\r\n")) << c.name;
      const auto again = wire.next();
      ASSERT_TRUE(again) << c.name;
      EXPECT_EQ(again->body, R"({"status":"ok"})") << c.name;
    } else {
      // (A half-close after a whole request is seen after its answer.)
      if (c.status != 200 || !c.half_close) {
        EXPECT_NE(answer->head.find("Connection: close"), std::string::npos) << c.name << ": " << answer->head;
      }
      EXPECT_TRUE(wire.ends()) << c.name;  // and no second answer
    }
  }
  EXPECT_EQ(s.get("/healthCheck"), TJson::parse(R"({"status":"ok"})"));
}

// Expect: 100-continue: "100 Continue" only for a body the route will read,
// then the answer; none for no body, nor for one past the route's limit.
TEST(FrontDoorFraming, ContinueOnlyForABodyThatWillBeRead) {
  test::TempDir dir;
  test::TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  const std::string unlock = "POST /local/unlock HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nx-app-key: " +
                             s.key() + "\r\nExpect: 100-continue\r\n";
  {
    test::RawConnection wire(s.port(), 15);
    ASSERT_TRUE(wire.send_all(unlock + "Content-Length: 14\r\n\r\n"));
    const auto go_on = wire.next();
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->head, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(wire.send_all(R"({"pin":"1234"})"));
    const auto answer = wire.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(TJson::parse(answer->body)["error"], "ERROR") << answer->body;  // no shop yet: the body was read
  }
  {
    test::RawConnection wire(s.port(), 15);
    const std::string no_body = "POST /errorNetwork HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() +
                                "\r\nExpect: 100-continue\r\nContent-Length: 0\r\n\r\n";
    ASSERT_TRUE(wire.send_all(no_body));
    const auto answer = wire.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, R"({"error":null})");
  }
  {
    test::RawConnection wire(s.port(), 15);
    ASSERT_TRUE(wire.send_all(unlock + "Content-Length: 67108865\r\n\r\n"));
    const auto answer = wire.next();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_TRUE(wire.ends());
  }
}

// 200 requests sent at once on one connection, served by the loop and by
// the workers in turn: the first 100 are answered in their order, the 100th
// closes the connection, and none of the rest is served.
TEST(FrontDoorFraming, PipelinedRequestsAnsweredInOrder) {
  test::TempDir dir;
  test::TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  const std::string key = "x-app-key: " + s.key() + "\r\n";
  const std::string health = "GET /healthCheck HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";
  const std::string status = "GET /worker/v2/status HTTP/1.1\r\nHost: x\r\n" + key + "\r\n";
  std::string all;
  for (int i = 0; i < 200; ++i) all += i % 3 == 0 ? status : health;
  // 100 per connection: the 100th answer closes it, the rest is not served.
  test::RawConnection wire(s.port(), 15);
  ASSERT_TRUE(wire.send_all(all));
  for (int i = 0; i < 100; ++i) {
    const auto answer = wire.next();
    ASSERT_TRUE(answer) << i;
    EXPECT_EQ(answer->body, i % 3 == 0 ? R"({"error":null,"supported":false})" : R"({"status":"ok"})") << i;
    EXPECT_EQ(answer->head.find("Connection: close") != std::string::npos, i == 99) << i;
  }
  EXPECT_TRUE(wire.ends());
}
