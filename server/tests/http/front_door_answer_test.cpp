// An answer the worker writes in pieces reaches the client whole and in
// order: small pieces gathered, a piece of several MiB sent from the
// writer's own bytes between them, twice on one kept-alive connection.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "http/front_door.hpp"

using namespace mirel;

namespace {

// The answer of request `n`: its head, a body of 5 MiB and more whose bytes
// tell their place, written as the head, the body's first byte, the rest of
// the body at once and its last byte.
std::string answer_of(int n) {
  std::string body(5 * 1024 * 1024 + 3, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + n) % 26);
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(FrontDoorAnswer, PiecesOfOneAnswerArriveWholeAndInOrder) {
  int served = 0;
  FrontDoorCalls calls{[](std::string_view) { return HeadPlan{}; },
                       [&served](GatheredRequest&, AnswerSink& sink) {
                         const std::string answer = answer_of(served++);
                         const std::size_t head = answer.find("\r\n\r\n") + 4;
                         const std::string_view all(answer);
                         const bool ok = sink.write(all.substr(0, head)) && sink.write(all.substr(head, 1)) &&
                                         sink.write(all.substr(head + 1, answer.size() - head - 2)) &&
                                         sink.write(all.substr(answer.size() - 1));
                         return ServedOutcome{.keep_alive = ok, .left_behind = false};
                       }};
  FrontDoor door(std::move(calls), 1);
  ASSERT_TRUE(door.bind("127.0.0.1", 0, 16));
  std::thread loop([&] { door.run(); });

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(door.port()));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  timeval tv{30, 0};  // no answer takes this long unless the door misbehaves
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  const std::string expected = answer_of(0) + answer_of(1);
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string both = get + get;
  ASSERT_EQ(::send(fd, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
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
  EXPECT_TRUE(received == expected) << "the answers' bytes differ";
}

}  // namespace
