// The connection cap, as strangers press on it: connections past it give
// way oldest first, keyless ones before the app's, and however they hold
// their connections (idle, heads begun, trickled bodies, answers never
// read) the server's sockets and files stay within the cap, the store's
// files free and the app's requests answered.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "raw_connection.hpp"
#include "test_server.hpp"

using namespace mirel::test;

namespace {

// An open-files limit of 256: a cap of (256 - 64 kept for the store) / 2
// connections.
constexpr std::size_t kCap = 96;
ServerOptions at_the_cap() {
  return ServerOptions{.prepare_process = [] {
    rlimit files{256, 256};
    return ::setrlimit(RLIMIT_NOFILE, &files) == 0;
  }};
}

// The shop set up: its live token (empty when the setup failed).
std::string set_shop_up(TestServer& s) {
  return s.post("/local/setup", TJson{{"shopName", "Cap"}, {"pin", "1234"}}).value("token", "");
}

// The app's kept-alive connection, with its first keyed /healthCheck
// answered; `ask` asks again on it.
struct KeptConnection {
  explicit KeptConnection(TestServer& s)
      : health("GET /healthCheck HTTP/1.1\r\nHost: x\r\nx-app-key: " + s.key() + "\r\n\r\n"), connection(s.port()) {}
  bool ask() { return connection.send_all(health) && connection.next().has_value(); }
  const std::string health;
  RawConnection connection;
};

// The server's open sockets (its listening one among them) and all its
// open files, as /proc shows them.
struct OpenFiles {
  int sockets = 0;
  int all = 0;
};
OpenFiles open_files(pid_t pid) {
  OpenFiles files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    ++files.all;
    std::error_code link;
    if (fs::read_symlink(entry.path(), link).string().starts_with("socket:")) ++files.sockets;
  }
  return files;
}

// The most the server's files reached while it runs, sampled every 5 ms.
class FilesWatch {
 public:
  explicit FilesWatch(pid_t pid)
      : thread_([this, pid] {
          while (!stop_) {
            const OpenFiles now = open_files(pid);
            most_sockets_ = std::max(most_sockets_.load(), now.sockets);
            most_files_ = std::max(most_files_.load(), now.all);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FilesWatch() { end(); }
  void end() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int most_sockets() const { return most_sockets_; }
  int most_files() const { return most_files_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> most_sockets_{0}, most_files_{0};
  std::thread thread_;
};

// A client that asks for `request` and never reads its answer, with a
// small receive window so the server's write of a large answer soon waits
// on it; -1 when it cannot connect.
int reader_that_never_reads(int port, const std::string& request) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  const int window = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !send_all(fd, request)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Past the cap (here the open-files limit's: 256 files, 64 kept for the
// store, two a connection) connections that have not sent a whole head give
// way to new ones, oldest first: keyless connections held open never lock
// the shop out, and the store keeps its files.
TEST(ConnectionCap, HeadlessConnectionsGiveWayOldestFirstPastTheCap) {
  TempDir dir;
  TestServer s(dir.path, at_the_cap());
  ASSERT_TRUE(s.wait_ready());
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 300; ++i) {
    held.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(held.back()->connected());
    if (i % 2) {
      ASSERT_TRUE(held.back()->send_all("GET /healthCheck HTTP/1.1\r\n"));  // a head begun
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (int round = 0; round < 5; ++round) {
    const auto begun = std::chrono::steady_clock::now();
    auto answer = s.client().Get("/healthCheck", s.headers());
    ASSERT_TRUE(answer) << round;
    EXPECT_EQ(answer->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(2)) << round;
  }
  // The oldest gave way; the newest are still open.
  EXPECT_TRUE(held.front()->closed_by_server());
  EXPECT_FALSE(held.back()->closed_by_server());
  // The store still has the files it needs: the shop is set up and a
  // backup is made beside the held connections.
  const TJson setup = s.post("/local/setup", TJson{{"shopName", "Cap"}, {"pin", "1234"}});
  ASSERT_EQ(setup["error"], nullptr) << setup.dump();
  const TJson made = s.post("/local/backup", TJson::object(), setup.value("token", ""));
  EXPECT_EQ(made["error"], nullptr) << made.dump();
}

// Past the cap every connection whose caller never showed the app key gives
// way before a keyed one, whatever it does: keyless uploads reading a body
// (a live token, so the body is read) and heads begun are closed, oldest
// first, while the app's kept-alive connection, idle between its requests,
// answers every one and new keyed requests are served.
TEST(ConnectionCap, KeylessConnectionsGiveWayBeforeKeyedOnesPastTheCap) {
  TempDir dir;
  TestServer s(dir.path, at_the_cap());
  ASSERT_TRUE(s.wait_ready());
  const std::string token = set_shop_up(s);
  ASSERT_FALSE(token.empty());
  KeptConnection kept(s);
  ASSERT_TRUE(kept.ask());
  std::vector<std::unique_ptr<RawConnection>> uploads, idle;
  for (int i = 0; i < 60; ++i) {
    uploads.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(uploads.back()->send_all("POST /media/upload HTTP/1.1\r\nHost: x\r\nContent-Type: image/png\r\ntoken: " +
                                         token + "\r\nContent-Length: 10000000\r\n\r\nx"));
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string part(8 * 1024, 'x');
    while (!stop) {
      for (auto& c : uploads) c->send_all(part);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  for (int i = 0; i < 60; ++i) {  // a head begun: each waits 10 s for the rest
    idle.push_back(std::make_unique<RawConnection>(s.port()));
    ASSERT_TRUE(idle.back()->send_all("GET /healthCheck HTTP/1.1\r\n"));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int kept_answers = 0, fresh_answers = 0;
  for (int round = 0; round < 8; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the kept connection idles
    if (kept.ask()) ++kept_answers;
    auto answer = s.client().Get("/healthCheck", s.headers());
    if (answer && answer->status == 200) ++fresh_answers;
  }
  const bool oldest_upload_closed = uploads.front()->closed_by_server();
  const bool newest_idle_open = !idle.back()->closed_by_server();
  stop = true;
  trickle.join();
  EXPECT_EQ(kept_answers, 8);
  EXPECT_EQ(fresh_answers, 8);
  EXPECT_TRUE(oldest_upload_closed);
  EXPECT_TRUE(newest_idle_open);
  EXPECT_FALSE(kept.connection.closed_by_server());
}

// Keyless readers of a large image that never read its answer, three times
// the cap of them: a reader being answered gives way like any stranger and
// counts against the cap until it has closed, so the server's sockets (its
// listening one aside) never pass the cap, its files leave the store's, a
// backup is made, and the app's kept and fresh requests are answered.
TEST(ConnectionCap, ReadersThatNeverReadALargeImageStayWithinTheCap) {
  TempDir dir;
  TestServer s(dir.path, at_the_cap());
  ASSERT_TRUE(s.wait_ready());
  const std::string token = set_shop_up(s);
  ASSERT_FALSE(token.empty());
  const auto uploaded = s.client().Post("/media/upload", s.headers(token), std::string(8 << 20, 'x'), "image/png");
  ASSERT_TRUE(uploaded);
  const std::string url = TestServer::parse(uploaded).value("url", "");
  const std::string image = url.substr(url.find("/media/"));
  ASSERT_TRUE(image.starts_with("/media/")) << uploaded->body;
  KeptConnection kept(s);
  ASSERT_TRUE(kept.ask());

  FilesWatch watch(s.pid());
  std::vector<int> readers;
  for (std::size_t i = 0; i < 3 * kCap; ++i) {
    const int fd = reader_that_never_reads(s.port(), "GET " + image + " HTTP/1.1\r\nHost: x\r\n\r\n");
    if (fd >= 0) readers.push_back(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  int kept_answers = 0, fresh_answers = 0;
  for (int round = 0; round < 5; ++round) {
    if (kept.ask()) ++kept_answers;
    auto answer = s.client().Get("/healthCheck", s.headers());
    if (answer && answer->status == 200) ++fresh_answers;
  }
  const TJson made = s.post("/local/backup", TJson::object(), token);
  watch.end();
  for (int fd : readers) ::close(fd);
  EXPECT_EQ(readers.size(), 3 * kCap);
  EXPECT_LE(watch.most_sockets(), static_cast<int>(kCap) + 1);
  EXPECT_LT(watch.most_files(), 256 - 32);
  EXPECT_EQ(kept_answers, 5);
  EXPECT_EQ(fresh_answers, 5);
  EXPECT_EQ(made["error"], nullptr) << made.dump();
  EXPECT_EQ(s.err().find("Too many open files"), std::string::npos) << s.err();
}

}  // namespace
