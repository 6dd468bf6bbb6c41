#pragma once
// A raw client connection on the loopback, for the bytes no HTTP client
// sends: heads cut short, trickled, pipelined or malformed. It keeps what it
// read, and reads either up to a marker or to the end (what arrived stays in
// received()), or answer by answer (each one taken off what arrived).
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "test_server.hpp"

namespace mirel::test {

// One answer as read off the wire.
struct RawAnswer {
  int status = 0;
  std::string head, body;
};

class RawConnection {
 public:
  // Reads and sends on it give up after `timeout_s` seconds: no test waits
  // that long unless the server misbehaves.
  explicit RawConnection(int port, int timeout_s = 30) : fd_(connect_loopback(port, timeout_s)) {
    const timeval tv{timeout_s, 0};
    if (fd_ >= 0) ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  bool send_all(std::string_view data) {
    if (fd_ < 0) return false;
    while (!data.empty()) {
      const ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  void half_close() { ::shutdown(fd_, SHUT_WR); }

  // Reads until `marker` has arrived `times` times (true) or the connection
  // ends (false).
  bool read_until(std::string_view marker, int times = 1) {
    auto count = [&] {
      int n = 0;
      for (auto at = received_.find(marker); at != std::string::npos; at = received_.find(marker, at + 1)) ++n;
      return n;
    };
    while (count() < times)
      if (!read_some()) return false;
    return true;
  }
  // Reads until the server closes the connection.
  bool read_to_end() {
    while (read_some()) {
    }
    return ended_;
  }
  // True when the server has closed its side (no waiting).
  bool closed_by_server() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char c;
    const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
  const std::string& received() const { return received_; }

  // The next answer (a "100 Continue" too), taken off what arrived; none
  // when the connection ended or nothing came within the timeout.
  std::optional<RawAnswer> next() {
    std::size_t end;
    while ((end = received_.find("\r\n\r\n")) == std::string::npos)
      if (!read_some()) return std::nullopt;
    RawAnswer a;
    a.head = received_.substr(0, end + 4);
    a.status = std::atoi(a.head.c_str() + 9);
    std::size_t length = 0;
    if (auto at = a.head.find("Content-Length: "); at != std::string::npos) length = std::stoul(a.head.substr(at + 16));
    while (received_.size() < end + 4 + length)
      if (!read_some()) return std::nullopt;
    a.body = received_.substr(end + 4, length);
    received_.erase(0, end + 4 + length);
    return a;
  }
  // True when the server closed the connection with nothing more sent.
  bool ends() { return read_to_end() && received_.empty(); }

 private:
  bool read_some() {
    char buf[16384];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      received_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    ended_ = n == 0 || errno == ECONNRESET;
    return false;
  }

  int fd_;
  bool ended_ = false;
  std::string received_;
};

}  // namespace mirel::test
