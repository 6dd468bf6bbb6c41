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

// A file's answer to a caller who has not shown the app key goes out
// through a send buffer of this much: a stranger that never reads it then
// holds no more of the kernel's memory, nor costs the loop more writes,
// where the kernel's own sizing takes a MiB and more on the loopback.
constexpr int kKeylessFileSendBuffer = 128 * 1024;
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

// Serving is the worker's phase: the strand touches nothing of the
// connection meanwhile, so the worker shapes the answer and writes it to the
// socket itself, a text answer as far as the socket takes it without
// waiting (a small one whole, with no hop back to the loop before the
// client has it). Then it hands the connection back to the strand
// (on_served), which writes the rest, and a file's answer, within the usual
// bounds.
void Connection::answer_on_worker(Served served) {
  owned_here();
  shape(std::move(served));
  std::shared_ptr<TextSerializer> begun;
  SendNow sent = SendNow::Rest;
  if (wire_.text) {
    begun = std::make_shared<TextSerializer>(*wire_.text);
    sent = send_now(*begun);
  }
  const auto& written = shared_.calls.written;
  if (!written || sent != SendNow::Rest) {
    net::post(strand_, beast::bind_front_handler(&Connection::on_served, shared_from_this(), sent, std::move(begun),
                                                 std::function<void()>()));
    if (written) written();
    return;
  }
  // The worker waits for its answer to go out (the phase clock's write); the
  // promise is shared, so the posted work outlives no one's stack.
  auto out = std::make_shared<std::promise<void>>();
  std::future<void> done = out->get_future();
  net::post(strand_, beast::bind_front_handler(&Connection::on_served, shared_from_this(), sent, std::move(begun),
                                               std::function<void()>([out] { out->set_value(); })));
  done.wait();
  written();
}

void Connection::on_served(SendNow sent, const std::shared_ptr<TextSerializer>& begun,
                           const std::function<void()>& waiting) {
  on_strand();
  phase_ = Phase::Writing;
  worker_waiting_ = waiting;
  if (sent != SendNow::Rest) return on_written(sent == SendNow::Done);
  if (giving_way_) return close();  // past the cap: the answer is cut
  write_answer(begun);
}

Connection::SendNow Connection::send_now(TextSerializer& serializer) {
  owned_here();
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
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? SendNow::Rest : SendNow::Failed;
    serializer.consume(static_cast<std::size_t>(n));
  }
  return SendNow::Done;
}

void Connection::answer(Served served) {
  owned_here();
  shape(std::move(served));
  write_answer(nullptr);
}

void Connection::shape(Served served) {
  owned_here();
  const auto& message = parser_->get();
  const bool may_keep = !served.close && !body_stays() && message.keep_alive() &&
                        served_ < kRequestsPerConnection && !shared_.stopping;
  const bool head_only = message.method() == bhttp::verb::head;
  wire_ = wire_answer(std::move(served.response), head_only, may_keep, message.version() == 10);
  keep_ = wire_.keep_alive;
  transfer_bytes_ = std::max(transfer_bytes_, wire_.body_bytes);
}

void Connection::refuse(int status) {
  owned_here();
  phase_ = Phase::Writing;
  body_ = Body::Left;
  wire_ = wire_answer(empty_response(status), false, false);
  keep_ = wire_.keep_alive;
  write_answer(nullptr);
}

void Connection::write_answer(std::shared_ptr<TextSerializer> begun) {
  owned_here();
  if (wire_.file) {
    beast::error_code ec;
    if (unkeyed_) stream_.socket().set_option(net::socket_base::send_buffer_size(kKeylessFileSendBuffer), ec);
    return write(std::make_shared<FileSerializer>(*wire_.file));
  }
  write(begun ? std::move(begun) : std::make_shared<TextSerializer>(*wire_.text));
}

// The one start of a strand's write: each MiB within kIoTimeout.
template <class Serializer>
void Connection::write(std::shared_ptr<Serializer> serializer) {
  owned_here();
  serializer_ = serializer;
  step_written_ = 0;
  stream_.expires_after(kIoTimeout);
  write_step(*serializer);
}

template <class Serializer>
void Connection::write_step(Serializer& serializer) {
  owned_here();
  bhttp::async_write_some(
      stream_, serializer,
      beast::bind_front_handler(&Connection::on_write_step<Serializer>, shared_from_this(), &serializer));
}

template <class Serializer>
void Connection::on_write_step(Serializer* serializer, const beast::error_code& ec, std::size_t n) {
  owned_here();
  if (ec) return on_written(false);
  // Each MiB within kIoTimeout.
  step_written_ += n;
  if (step_written_ >= kAnswerStep) {
    step_written_ = 0;
    stream_.expires_after(kIoTimeout);
  }
  if (serializer->is_done()) return on_written(true);
  write_step(*serializer);
}

void Connection::on_written(bool ok) {
  owned_here();
  stream_.expires_never();
  serializer_.reset();
  wire_ = WireAnswer();
  if (auto waiting = std::exchange(worker_waiting_, nullptr)) waiting();
  if (phase_ == Phase::Closed) return;  // cut while it was written
  phase_ = Phase::Waiting;
  // The request, its body and its answer are freed by now; without the
  // trim the allocator would keep their pages.
  if (transfer_bytes_ >= kLargeTransferBytes) shared_.workers->post([] { ::malloc_trim(0); });
  // Past the cap it goes as soon as its worker let go, without a linger.
  if (!ok || giving_way_) return close();
  if (keep_) return next_request();
  if (body_stays() || buffer_.size() > 0) return linger();
  close();
}

void Connection::linger() {
  owned_here();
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
  owned_here();
  if (lingered_ >= kLingerBytes) return close();
  buffer_.consume(buffer_.size());
  stream_.expires_at(linger_end_);
  stream_.async_read_some(buffer_.prepare(kLingerRead),
                          beast::bind_front_handler(&Connection::on_drained, shared_from_this()));
}

void Connection::on_drained(const beast::error_code& ec, std::size_t n) {
  owned_here();
  lingered_ += n;
  if (ec || shared_.stopping) return close();
  buffer_.commit(n);
  drain();
}

void Connection::close() {
  owned_here();
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  hold_timer_.cancel();
  leave_lines();
  if (auto waiting = std::exchange(worker_waiting_, nullptr)) waiting();
  beast::error_code ec;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
  stream_.close();
}

}  // namespace mirel::door
