// A connection's answer, from the worker that served it to the socket, and
// what comes after it: the next request, a linger, the close.
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <future>
#include <malloc.h>

#include "http/door_connection.hpp"

namespace mirel::door {

namespace {

// An answer's writes each get kIoTimeout for this much.
constexpr std::size_t kAnswerStep = 1024 * 1024;
// A request whose body or answer reaches this many bytes is large: once its
// answer is written, a worker gives the memory it freed back to the system
// (see tune_allocator, lib/server.cpp).
constexpr std::uint64_t kLargeTransferBytes = 1024 * 1024;
// Before a connection closes with bytes left unread, our side is shut for
// writing and, for at most this long and this much, whatever the client
// still sends is dropped unseen, so the answer reaches it rather than a reset.
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr std::size_t kLingerBytes = 256 * 1024;
constexpr std::size_t kLingerRead = 16 * 1024;

}  // namespace

// The connection's strand runs nothing that touches the socket while Serving
// (worker_writes_ says so to strand_owns_socket), so the worker may shape
// the answer and write to the socket itself: a text answer goes out
// from here as far as the socket takes it without waiting (a small one whole,
// with no hop back to the loop before the client has it); the rest, and a
// file's answer, the loop writes within the usual bounds.
void Connection::answer_on_worker(Served served) {
  shape(std::move(served));
  const bool waits = door_.calls.written != nullptr;
  auto self = shared_from_this();
  if (wire_.text) {
    auto serializer = std::make_shared<TextSerializer>(*wire_.text);
    worker_writes_.store(true, std::memory_order_relaxed);
    const SendNow sent = send_now(*serializer);
    worker_writes_.store(false, std::memory_order_relaxed);
    if (sent != SendNow::Blocked) {
      net::post(stream_.get_executor(), [self, ok = sent == SendNow::Done] { self->on_written(ok); });
      if (waits) door_.calls.written();
      return;
    }
    serializer_ = serializer;
  }
  // The worker waits for its answer to go out (the phase clock's write); the
  // promise is shared, so the posted work outlives no one's stack.
  std::shared_ptr<std::promise<void>> sent;
  std::future<void> done;
  if (waits) {
    sent = std::make_shared<std::promise<void>>();
    done = sent->get_future();
  }
  net::post(stream_.get_executor(), [self, sent] {
    self->phase_ = Phase::Writing;
    if (sent) self->worker_waiting_ = [sent] { sent->set_value(); };
    if (self->giving_way_) return self->close();  // past the cap: the answer is cut
    if (self->wire_.file) return self->write(*self->wire_.file);
    self->step_written_ = 0;
    self->stream_.expires_after(kIoTimeout);
    self->write_step(*std::static_pointer_cast<TextSerializer>(self->serializer_));
  });
  if (!waits) return;
  done.wait();
  door_.calls.written();
}

Connection::SendNow Connection::send_now(TextSerializer& serializer) {
  const int fd = stream_.socket().native_handle();
  beast::error_code ec;
  while (!serializer.is_done()) {
    std::array<iovec, 16> parts{};
    std::size_t count = 0;
    serializer.next(ec, [&](beast::error_code&, const auto& buffers) {
      for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers) && count < parts.size();
           ++it) {
        const net::const_buffer b = *it;
        parts[count++] = iovec{const_cast<void*>(b.data()), b.size()};
      }
    });
    if (ec) return SendNow::Failed;
    msghdr message{};
    message.msg_iov = parts.data();
    message.msg_iovlen = count;
    const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? SendNow::Blocked : SendNow::Failed;
    serializer.consume(static_cast<std::size_t>(n));
  }
  return SendNow::Done;
}

void Connection::answer(Served served) {
  shape(std::move(served));
  if (wire_.file) return write(*wire_.file);
  write(*wire_.text);
}

void Connection::shape(Served served) {
  const auto& message = parser_->get();
  const bool closes = served.close || body_stays() || !message.keep_alive() || served_ >= kRequestsPerConnection ||
                      door_.stopping || served.response.header("Connection") == "close";
  keep_ = !closes;
  const bool head_only = message.method() == bhttp::verb::head;
  wire_ = wire_answer(std::move(served.response), head_only, keep_, message.version() == 10);
  transfer_bytes_ = std::max(transfer_bytes_, wire_.body_bytes);
}

void Connection::refuse(int status) {
  phase_ = Phase::Writing;
  body_ = Body::Left;
  keep_ = false;
  wire_ = wire_answer(empty_response(status), false, false);
  write(*wire_.text);
}

template <class Message>
void Connection::write(Message& message) {
  strand_owns_socket();
  using Serializer = bhttp::serializer<false, typename Message::body_type, typename Message::fields_type>;
  auto serializer = std::make_shared<Serializer>(message);
  serializer_ = serializer;
  step_written_ = 0;
  stream_.expires_after(kIoTimeout);
  write_step(*serializer);
}

template <class Serializer>
void Connection::write_step(Serializer& serializer) {
  bhttp::async_write_some(stream_, serializer,
                          [self = shared_from_this(), &serializer](beast::error_code ec, std::size_t n) {
                            self->on_write_step(serializer, ec, n);
                          });
}

template <class Serializer>
void Connection::on_write_step(Serializer& serializer, const beast::error_code& ec, std::size_t n) {
  if (ec) return on_written(false);
  // Each MiB within kIoTimeout.
  step_written_ += n;
  if (step_written_ >= kAnswerStep) {
    step_written_ = 0;
    stream_.expires_after(kIoTimeout);
  }
  if (serializer.is_done()) return on_written(true);
  write_step(serializer);
}

void Connection::on_written(bool ok) {
  stream_.expires_never();
  serializer_.reset();
  wire_ = WireAnswer();
  if (auto waiting = std::exchange(worker_waiting_, nullptr)) waiting();
  if (phase_ == Phase::Closed) return;  // cut while it was written
  phase_ = Phase::Waiting;
  // The request, its body and its answer are freed by now; without the
  // trim the allocator would keep their pages.
  if (transfer_bytes_ >= kLargeTransferBytes) door_.workers->post([] { ::malloc_trim(0); });
  if (!ok) return close();
  if (keep_ && !giving_way_) return next_request();
  if (body_stays() || buffer_.size() > 0) return linger();
  close();
}

void Connection::linger() {
  phase_ = Phase::Lingering;
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
  if (ec) return close();
  buffer_.consume(buffer_.size());
  lingered_ = 0;
  linger_end_ = DoorClock::now() + kLingerTime;
  drain();
}

void Connection::drain() {
  if (lingered_ >= kLingerBytes) return close();
  buffer_.consume(buffer_.size());
  stream_.expires_at(linger_end_);
  stream_.async_read_some(buffer_.prepare(kLingerRead), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->on_drained(ec, n);
  });
}

void Connection::on_drained(const beast::error_code& ec, std::size_t n) {
  lingered_ += n;
  if (ec || door_.stopping) return close();
  buffer_.commit(n);
  drain();
}

void Connection::close() {
  if (phase_ == Phase::Closed) return;
  strand_owns_socket();
  phase_ = Phase::Closed;
  hold_timer_.cancel();
  leave_lines();
  if (auto waiting = std::exchange(worker_waiting_, nullptr)) waiting();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}

}  // namespace mirel::door
