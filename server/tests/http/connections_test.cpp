// Connections as hostile or careless clients hold them: idle and trickling
// connections, refused requests with huge bodies (the error mode's too),
// pipelined requests, a burst of connections before any is accepted.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "answered_from_head.hpp"
#include "http/server.hpp"
#include "raw_connection.hpp"
#include "test_server.hpp"

using namespace mirel::test;

namespace {

TEST(Connections, IdleAndTricklingConnectionsLeaveWorkersForOthers) {
  TempDir dir;
  TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  std::vector<std::unique_ptr<RawConnection>> idle, trickling;
  for (int i = 0; i < 32; ++i) idle.push_back(std::make_unique<RawConnection>(s.port()));
  for (int i = 0; i < 32; ++i) {
    trickling.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(trickling.back()->send_all("GET /healthCheck HTTP/1.1\r\n"));
  }
  // A header byte on every trickling connection every 200 ms, as long as the
  // test runs: each one stays busy reading a head that never ends.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : trickling) c->send_all("x");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let every connection reach a worker

  auto answer = s.client().Get("/healthCheck", s.headers());
  // Answered while every trickling connection was still held open: the
  // answer did not wait for the server to give any of them up.
  std::size_t dropped = 0;
  for (auto& c : trickling) dropped += c->closed_by_server() ? 1 : 0;
  stop = true;
  trickle.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(dropped, 0u);

  // A head that never ends is given up: the connection closes.
  EXPECT_TRUE(trickling.front()->read_to_end());
  EXPECT_TRUE(idle.front()->read_to_end());
}

// Hundreds of connections trickling a head or a body and kept-alive ones
// sitting idle hold no worker: requests beside them, on the loop
// (/healthCheck) and on a worker, are answered at once.
TEST(Connections, TricklingAndIdleConnectionsHoldNoWorker) {
  TempDir dir;
  TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  const std::string key = "x-app-key: " + s.key() + "\r\n";
  std::vector<std::unique_ptr<RawConnection>> heads, bodies, idle;
  // Kept alive after one answer each, then left idle.
  for (int i = 0; i < 120; ++i) {
    idle.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(idle.back()->send_all("GET /healthCheck HTTP/1.1\r\n" + key + "\r\n"));
    ASSERT_TRUE(idle.back()->read_until(R"({"status":"ok"})"));
  }
  for (int i = 0; i < 200; ++i) {
    heads.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(heads.back()->send_all("GET /healthCheck HTTP/1.1\r\n"));
  }
  for (int i = 0; i < 100; ++i) {
    bodies.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(bodies.back()->send_all("POST /local/unlock HTTP/1.1\r\nContent-Type: application/json\r\n" + key +
                                        "Content-Length: 1000\r\n\r\n{"));
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    while (!stop) {
      for (auto& c : heads) c->send_all("x");
      for (auto& c : bodies) c->send_all(" ");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::vector<double> waits;
  bool all_answered = true;
  for (const char* path : {"/healthCheck", "/shop/settingInfo", "/healthCheck", "/shop/settingInfo"}) {
    const auto begun = std::chrono::steady_clock::now();
    auto answer = s.client().Get(path, s.headers());
    waits.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
    all_answered = all_answered && answer && answer->status == 200;
  }
  std::size_t dropped = 0;
  for (auto& c : heads) dropped += c->closed_by_server() ? 1 : 0;
  stop = true;
  trickle.join();
  EXPECT_TRUE(all_answered);
  for (double w : waits) EXPECT_LT(w, 2.0);  // generous: each takes milliseconds
  EXPECT_EQ(dropped, 0u);
}

// Each bound closes its connection without an answer: a head not whole
// within 10 s however its bytes trickle, a body slower than its least rate
// although a byte comes every 200 ms, a kept-alive connection idle 3 s.
TEST(Connections, SlowHeadsSlowBodiesAndIdleConnectionsAreClosed) {
  TempDir dir;
  TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  const std::string key = "x-app-key: " + s.key() + "\r\n";
  struct Case {
    std::string name, start, trickle;
    double least_s, most_s;  // when the close may come, generously
  };
  const std::vector<Case> cases = {
      {"head past its deadline", "GET /healthCheck HTTP/1.1\r\n", "x", 9.0, 25.0},
      {"body below its least rate",
       "POST /local/unlock HTTP/1.1\r\nContent-Type: application/json\r\n" + key + "Content-Length: 100000\r\n\r\n{",
       " ", 4.0, 20.0},
      {"idle kept-alive connection", "GET /healthCheck HTTP/1.1\r\n" + key + "\r\n", "", 2.0, 15.0},
  };
  std::vector<std::thread> runs;
  std::vector<double> closed_after(cases.size(), -1);
  std::vector<std::string> received(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    runs.emplace_back([&, i] {
      RawConnection c(s.port());
      const auto begun = std::chrono::steady_clock::now();
      if (!c.send_all(cases[i].start)) return;
      if (cases[i].trickle.empty()) c.read_until(R"({"status":"ok"})");
      const auto until = begun + std::chrono::seconds(40);
      while (!c.closed_by_server() && std::chrono::steady_clock::now() < until) {
        if (!cases[i].trickle.empty()) c.send_all(cases[i].trickle);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
      if (c.closed_by_server())
        closed_after[i] = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      c.read_to_end();
      received[i] = c.received();
    });
  for (auto& t : runs) t.join();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_GE(closed_after[i], cases[i].least_s) << cases[i].name;
    EXPECT_LE(closed_after[i], cases[i].most_s) << cases[i].name;
    // The only answer is the kept-alive connection's own request's.
    EXPECT_EQ(received[i].find("HTTP/1.1") != std::string::npos, cases[i].trickle.empty()) << cases[i].name;
  }
}

TEST(Connections, PipelinedRequestsOnOneConnection) {
  TempDir dir;
  TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  RawConnection c(s.port());
  const std::string get = "GET /healthCheck HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() + "\r\n\r\n";
  // A body that its handler leaves unread closes the connection, so the POST
  // in the middle sends none.
  const std::string post =
      "POST /errorNetwork HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() + "\r\nContent-Length: 0\r\n\r\n";
  ASSERT_TRUE(c.send_all(get + post + get));
  ASSERT_TRUE(c.read_until(R"({"status":"ok"})", 2)) << c.received();
  const std::string& all = c.received();
  // In order: the second health answer comes after the POST's.
  EXPECT_NE(all.find(R"({"status":"ok"})", all.find(R"({"error":null})")), std::string::npos) << all;
  EXPECT_FALSE(c.closed_by_server());
}

TEST(Connections, RefusedRequestsAreAnsweredWithoutReadingTheirBody) {
  TempDir dir;
  TestServer s(dir.path);
  ASSERT_TRUE(s.wait_ready());
  struct Case {
    std::string name, head;
    std::string status;
    std::string says = {};  // a text of the answer's body
  };
  const std::string key = "x-app-key: " + s.key() + "\r\n";
  const std::string gib = "Content-Length: 1073741824\r\n";
  const std::string mib20 = "Content-Length: 20971520\r\n";
  const std::string not_auth = R"({"error":"not auth"})";
  // Bodies within their route's limit too: the head alone refuses them.
  const std::string mib58 = "Content-Length: 60817408\r\n";
  const std::string mib1 = "Content-Length: 1048576\r\n";
  const std::vector<Case> cases = {
      {"no app key", "POST /shop/settingInfo HTTP/1.1\r\nContent-Type: text/plain\r\n" + gib, "403"},
      {"no app key, within the limit", "POST /contact/create HTTP/1.1\r\nContent-Type: application/json\r\n" + mib58,
       "403"},
      {"no app key, a restore", "POST /local/restore HTTP/1.1\r\n" + mib58, "403"},
      {"no app key, chunked", "PUT /contact/update HTTP/1.1\r\nTransfer-Encoding: chunked\r\n", "403"},
      {"a wrong app key", "POST /contact/create HTTP/1.1\r\nx-app-key: 00\r\n" + mib58, "403"},
      {"unknown route, within the limit", "POST /nowhere HTTP/1.1\r\n" + key + mib1, "404"},
      {"wrong method, within the limit", "PUT /shop/active HTTP/1.1\r\n" + key + mib1, "405"},
      {"unknown route", "POST /nowhere HTTP/1.1\r\n" + key + gib, "404"},
      {"wrong method", "PUT /shop/active HTTP/1.1\r\n" + key + gib, "405"},
      {"over the route's limit",
       "POST /local/unlock HTTP/1.1\r\nContent-Type: application/json\r\n" + key + "Content-Length: 67108865\r\n",
       "413"},
      {"a body on a GET", "GET /healthCheck HTTP/1.1\r\n" + key + gib, "200"},
      {"a method no handler knows", "FOO /healthCheck HTTP/1.1\r\n" + key + gib, "400"},
      // Passed without the key, refused by the handler's session check.
      {"no session, an image upload", "POST /media/upload HTTP/1.1\r\nContent-Type: image/png\r\n" + mib20, "200",
       not_auth},
      {"a dead session, an image upload",
       "POST /media/upload HTTP/1.1\r\nContent-Type: image/png\r\ntoken: gone\r\n" + mib20, "200", not_auth},
      {"no session, a chunked image upload",
       "POST /media/upload HTTP/1.1\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n", "200", not_auth},
      {"no session, a restore", "POST /local/restore HTTP/1.1\r\n" + key + mib58, "200", not_auth},
      {"no session, a workbook upload",
       "POST /tool/product/uploadImport HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=b\r\n" + key +
           "Content-Length: 6291456\r\n",
       "200", not_auth},
  };
  for (const auto& c : cases) expect_answered_from_head(s.port(), c.name, c.head, c.status, c.says);
  EXPECT_EQ(s.get("/healthCheck"), TJson::parse(R"({"status":"ok"})"));
}

// The error mode (here a database this machine has no key for) answers
// every request from its head: no body is read or spooled in it, neither a
// keyless one to a /media/ path (which the app key lets pass) nor the
// app's own, with the request log on or off.
TEST(Connections, TheErrorModeAnswersEveryBodyFromItsHead) {
  TempDir dir;
  fs::path credentials;
  {
    TestServer first(dir.path);
    ASSERT_TRUE(first.wait_ready());
    credentials = first.config_dir() / "vn.mirel.offline" / "credentials";
  }
  fs::remove_all(credentials);
  for (const char* log : {"0", "1"}) {
    SCOPED_TRACE(std::string("MIREL_LOG=") + log);
    ServerOptions o;
    o.env = {{"MIREL_LOG", log}};
    TestServer s(dir.path, o);
    ASSERT_TRUE(s.wait_ready());
    for (int i = 0; i < 3000 && s.out().find("(chế độ lỗi)") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(s.out().find("(chế độ lỗi)"), std::string::npos) << s.out();
    const std::string mib40 = "Content-Length: 41943040\r\n";
    const std::string says = "Không mở được dữ liệu: Không tìm thấy khóa";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"keyless, an image path", "POST /media/x HTTP/1.1\r\n" + mib40},
        {"keyless, the image upload, chunked",
         "POST /media/upload HTTP/1.1\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n"},
        {"keyless, a PUT", "PUT /media/a/b HTTP/1.1\r\n" + mib40},
        {"keyed", "POST /contact/create HTTP/1.1\r\nx-app-key: " + s.key() + "\r\n" + mib40},
    };
    ASSERT_FALSE(s.key().empty());
    for (const auto& [name, head] : cases) expect_answered_from_head(s.port(), name, head, "200", says);
  }
}

// A chunked restore upload past the disk's room is answered by the
// restore's own refusal, not a bare 413, naming the megabytes the whole
// upload misses: the front door reads it to its end without keeping it (8
// MiB: three times it and the 64 MiB margin, 92,274,688 bytes, where
// 75,000,000 are free); nothing of it is left behind.
TEST(Connections, AChunkedRestorePastTheRoomGetsTheRoomRefusal) {
  TempDir dir;
  ServerOptions o;
  // Room for the restore of a small backup beside the new shop, not for 8 MiB.
  o.env = {{"MIREL_TEST_FREE_ROOM_BYTES", "75000000"}};
  TestServer s(dir.path, o);
  ASSERT_TRUE(s.wait_ready());
  const TJson setup = s.post("/local/setup", TJson{{"shopName", "Room"}, {"pin", "1234"}});
  const std::string token = setup.value("token", "");
  ASSERT_FALSE(token.empty()) << setup.dump();
  const fs::path exports = s.data_dir() / "mirel-exports";
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(exports)) found.push_back(e.path().filename().string());
    return found;
  };
  const auto before = names();
  RawConnection c(s.port());
  ASSERT_TRUE(c.send_all("POST /local/restore HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() + "\r\ntoken: " + token +
                         "\r\npin: 1234\r\nTransfer-Encoding: chunked\r\n\r\n"));
  std::thread upload([&] {  // 8 MiB, until the server stops taking them
    const std::string chunk = "10000\r\n" + std::string(65536, 'b') + "\r\n";
    for (int i = 0; i < 128 && c.send_all(chunk); ++i) {
    }
    c.send_all("0\r\n\r\n");
  });
  const auto answer = c.next();
  upload.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->head;
  EXPECT_NE(answer->body.find("Không đủ dung lượng ổ đĩa để khôi phục: cần thêm khoảng 18 MB"), std::string::npos)
      << answer->body;
  EXPECT_EQ(names(), before);
}

// Connections not yet accepted wait in the kernel's queue: a burst of them
// (clients reconnecting after busy answers closed theirs) completes its
// handshakes while no worker takes one, where a shallow queue dropped all
// but a few, each then waiting a second or more for its SYN's retry.
TEST(Connections, BurstOfConnectionsWaitsInTheQueueUntilAccepted) {
  mirel::HttpServer server;  // bound, never serving: nothing is accepted
  ASSERT_TRUE(server.bind("127.0.0.1", 0));
  constexpr int kBurst = 64;
  std::vector<int> fds;
  for (int i = 0; i < kBurst; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(server.port()));
    const int r = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ASSERT_TRUE(r == 0 || errno == EINPROGRESS);
  }
  int connected = 0;
  std::vector<bool> done(kBurst, false);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (connected < kBurst && std::chrono::steady_clock::now() < until) {
    for (int i = 0; i < kBurst; ++i) {
      if (done[i]) continue;
      pollfd p{fds[i], POLLOUT, 0};
      if (::poll(&p, 1, 0) != 1) continue;
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(fds[i], SOL_SOCKET, SO_ERROR, &error, &length);
      done[i] = true;
      connected += error == 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int fd : fds) ::close(fd);
  EXPECT_EQ(connected, kBurst);
}

}  // namespace
