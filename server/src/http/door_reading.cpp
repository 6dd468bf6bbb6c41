// A connection's request, from its first byte to a worker: the head, its
// verdict, the hold at the door, the body, the request handed on.
#include <algorithm>
#include <limits>

#include "http/door_connection.hpp"
#include "http/door_framing.hpp"
#include "http/target_text.hpp"
#include "store/request_waits.hpp"

namespace mirel::door {

namespace {

// The first read of a request, while it has not begun, takes at most this
// much (an idle connection keeps no more buffer than that).
constexpr std::size_t kFirstRead = 2 * 1024;
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// Read in blocks of this much by the handler.
constexpr std::size_t kPumpBlock = 64 * 1024;
// A body's reads take at most this much (within the read buffer's room).
constexpr std::size_t kBodyRead = 64 * 1024;

bool is_parse_error(const beast::error_code& ec) {
  return &ec.category() == &bhttp::make_error_code(bhttp::error::end_of_stream).category();
}

std::string_view beast_text(beast::string_view text) { return {text.data(), text.size()}; }

std::string_view buffered(const beast::flat_buffer& buffer) {
  return {static_cast<const char*>(buffer.data().data()), buffer.size()};
}

}  // namespace

void Connection::next_request() {
  owned_here();
  if (phase_ == Phase::Closed || shared_.stopping || served_ >= kRequestsPerConnection) return close();
  parser_.emplace();
  parser_->header_limit(kHeadLimit);
  // The head's verdict sets the body's limit. Not none: the parser takes an
  // unset limit as smaller than any Content-Length.
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  parser_->get().body().room = &shared_.spool;
  plan_ = HeadPlan{};
  phase_ = Phase::Waiting;
  hold_ = Hold::Never;
  body_ = Body::None;
  keep_ = false;
  wait_for_head();
  if (buffer_.size() > 0) {  // a pipelined request is here already
    head_deadline_ = DoorClock::now() + kHeadTimeout;
    return read_head();
  }
  buffer_.shrink_to_fit();  // an idle connection keeps no more than its first read's
  stream_.expires_after(kIdleTimeout);
  stream_.async_read_some(buffer_.prepare(kFirstRead),
                          beast::bind_front_handler(&Connection::on_first_bytes, shared_from_this()));
}

void Connection::on_first_bytes(const beast::error_code& ec, std::size_t n) {
  owned_here();
  buffer_.commit(n);
  if (ec || shared_.stopping) return close();
  head_deadline_ = DoorClock::now() + kHeadTimeout;
  read_head();
}

// An unkeyed connection stands in shared_.unkeyed whatever it does; a keyed
// one stands in shared_.heads only while it waits for a head.
void Connection::wait_for_head() {
  owned_here();
  if (unkeyed_) return;
  std::lock_guard lock(shared_.mutex);
  head_ = shared_.next_ticket++;
  shared_.heads.emplace(head_, weak_from_this());
}

void Connection::head_came() {
  owned_here();
  if (!head_) return;
  std::lock_guard lock(shared_.mutex);
  shared_.heads.erase(head_);
  head_ = 0;
}

void Connection::keyed() {
  owned_here();
  if (!unkeyed_) return;
  std::lock_guard lock(shared_.mutex);
  shared_.unkeyed.erase(unkeyed_);
  unkeyed_ = 0;
}

void Connection::leave_lines() {
  owned_here();
  std::lock_guard lock(shared_.mutex);
  shared_.heads.erase(head_);
  shared_.unkeyed.erase(unkeyed_);
  head_ = unkeyed_ = 0;
}

void Connection::read_head() {
  owned_here();
  stream_.expires_at(head_deadline_);
  bhttp::async_read_header(stream_, buffer_, *parser_,
                           beast::bind_front_handler(&Connection::on_head, shared_from_this()));
}

void Connection::on_head(const beast::error_code& ec, std::size_t) {
  owned_here();
  head_came();
  if (shared_.stopping || ec == beast::error::timeout) return close();
  // A head the parser refuses, or one cut off by the client's end: 400.
  if (ec) return is_parse_error(ec) ? refuse(400) : close();
  const auto& message = parser_->get();
  const std::string_view method = beast_text(message.method_string());
  if (!known_method(method) || !framing_sound(message.base(), parser_->chunked())) return refuse(400);
  if (message.target().size() > kTargetLimit) return refuse(414);
  head_at_ = DoorClock::now();
  decide();
}

HeadFacts Connection::facts() const {
  owned_here();
  const auto& message = parser_->get();
  HeadFacts facts{.method = beast_text(message.method_string()),
                  .target = beast_text(message.target()),
                  .app_key = std::nullopt,
                  .token = std::nullopt};
  if (auto key = message.find("x-app-key"); key != message.end()) facts.app_key = beast_text(key->value());
  if (auto token = message.find("token"); token != message.end()) facts.token = beast_text(token->value());
  return facts;
}

// The head's verdict: held, or its body read or left, then served.
void Connection::decide() {
  owned_here();
  const auto& message = parser_->get();
  plan_ = shared_.calls.plan(facts());
  if (plan_.shows_key) keyed();
  if (plan_.hold && hold_ != Hold::Over) return hold();
  if (parser_->is_done()) return hand_to_worker();  // no body
  // Past its deadline a held request is answered (busy) from its head.
  const bool read = plan_.read_body && !plan_.hold;
  const auto length = parser_->content_length();
  if (!read || (length && *length > plan_.read_room)) {
    body_ = Body::Left;  // the answer comes from the head; the body stays unread
    return hand_to_worker();
  }
  parser_->body_limit(plan_.body_limit);
  parser_->get().body().read_room = plan_.read_room;
  phase_ = Phase::Body;
  if (!beast::iequals(message[bhttp::field::expect], "100-continue")) return start_body();
  stream_.expires_after(kIoTimeout);
  net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                   beast::bind_front_handler(&Connection::on_continue_sent, shared_from_this()));
}

void Connection::on_continue_sent(const beast::error_code& ec, std::size_t) {
  owned_here();
  if (ec) return close();
  start_body();
}

// Waits without a worker until the door is woken (the router changed) or
// the request's deadline passes.
void Connection::hold() {
  owned_here();
  stream_.expires_never();  // the timer bounds the wait
  phase_ = Phase::Held;
  if (hold_ == Hold::Never) {
    hold_ = Hold::Armed;
    hold_timer_.expires_at(head_at_ + longest_request_wait());
    hold_timer_.async_wait(beast::bind_front_handler(&Connection::on_hold_over, shared_from_this(), served_));
  }
  {
    std::lock_guard lock(shared_.mutex);
    shared_.hold(weak_from_this());
  }
  // A change that woke the door before this one was listed is seen here.
  if (!shared_.calls.plan(facts()).hold) decide();
}

// The deadline of the request the timer was armed for (`request`, its
// count on the connection) passed while it was held: it is answered busy.
void Connection::on_hold_over(std::size_t request, const beast::error_code& ec) {
  on_strand();
  if (ec || phase_ != Phase::Held || served_ != request) return;
  hold_ = Hold::Over;
  decide();
}

void Connection::start_body() {
  owned_here();
  window_bytes_ = 0;
  window_end_ = DoorClock::now() + kBodyWindow;
  read_body();
}

// The parser takes what the buffer holds, then the body reads on. Bytes it
// leaves are a chunk line or the trailers not yet whole: one with a line
// end of LF alone would wait for a CR that never comes, so it is refused.
void Connection::read_body() {
  owned_here();
  beast::error_code ec;
  while (buffer_.size() > 0 && !parser_->is_done()) {
    const std::size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == bhttp::error::need_more) {
      if (has_bare_lf(buffered(buffer_))) return refuse(400);
      break;
    }
    if (ec) return body_failed(ec);
    if (used == 0) break;
  }
  if (parser_->is_done()) {
    body_ = parser_->get().body().dropped ? Body::Refused : Body::Read;
    return hand_to_worker();
  }
  const std::size_t room = beast::read_size(buffer_, kBodyRead);
  if (room == 0) return refuse(400);  // a chunk line longer than the buffer
  stream_.expires_at(window_end_);
  stream_.async_read_some(buffer_.prepare(room), beast::bind_front_handler(&Connection::on_body, shared_from_this()));
}

void Connection::on_body(beast::error_code ec, std::size_t n) {
  owned_here();
  buffer_.commit(n);
  // The least rate: every kBodyLeastBytes within a window of kBodyWindow.
  window_bytes_ += n;
  if (window_bytes_ >= kBodyLeastBytes) {
    window_bytes_ = 0;
    window_end_ = DoorClock::now() + kBodyWindow;
  }
  if (shared_.stopping || ec == beast::error::timeout) return close();
  if (ec == net::error::eof) parser_->put_eof(ec);  // a body cut short: partial_message
  if (ec) return body_failed(ec);
  read_body();
}

void Connection::body_failed(const beast::error_code& ec) {
  owned_here();
  if (ec == bhttp::error::body_limit) {  // past the route's limit, or an announced one past the room
    body_ = Body::Refused;
    return hand_to_worker();
  }
  is_parse_error(ec) ? refuse(400) : close();
}

Request Connection::make_request() {
  owned_here();
  auto& message = parser_->get();
  Request req;
  req.method = std::string(message.method_string());
  req.target = std::string(message.target());
  req.path = plan_.path;
  if (const auto query = split_target(req.target).query) {
    req.has_query = true;
    req.query = std::string(*query);
  }
  req.headers.reserve(static_cast<std::size_t>(std::distance(message.begin(), message.end())));
  for (const auto& field : message) req.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  beast::error_code ec;
  const auto peer = stream_.socket().remote_endpoint(ec);
  if (!ec) req.remote_addr = peer.address().to_string();
  // Its deadline runs from the moment it was whole; a held one's from its
  // head, where it began to wait.
  req.arrived = hold_ != Hold::Never ? head_at_ : DoorClock::now();
  if (const auto length = parser_->content_length(); length && message.count(bhttp::field::content_length))
    req.declared_length = *length;
  if (!method_carries_body(req.method) || body_ == Body::None) {
    req.buffered = std::string();
  } else if (body_ == Body::Refused) {
    // Refused: what came is dropped, so its room counts as free to the
    // handler, and its length is told as far as it is known: announced,
    // else counted to its end (a chunked body past the room), else past the
    // route's limit.
    req.body_error = BodyReadError::TooLarge;
    if (!req.declared_length) req.declared_length = parser_->is_done() ? message.body().length : plan_.body_limit + 1;
    message.body().bytes = BodyBytes();
  } else if (body_ == Body::Left) {
    // Unread: the handler refuses it from its declared length (a read of it
    // fails).
    req.pump = [](const std::function<bool(const char*, std::size_t)>&) { return false; };
  } else if (auto in_memory = message.body().bytes.take_memory()) {
    req.received_body_bytes = in_memory->size();
    req.buffered = std::move(*in_memory);
  } else {
    // Spooled: read from its file, a block at a time, as the handler asks.
    auto body = std::make_shared<BodyBytes>(std::move(message.body().bytes));
    req.received_body_bytes = body->size();
    req.pump = [body](const std::function<bool(const char*, std::size_t)>& sink) {
      std::string block(static_cast<std::size_t>(std::min<std::uint64_t>(kPumpBlock, body->size())), '\0');
      for (std::uint64_t at = 0; at < body->size();) {
        const std::size_t n = body->read_at(at, block.data(), block.size());
        if (n == 0 || !sink(block.data(), n)) return false;
        at += n;
      }
      return true;
    };
  }
  return req;
}

void Connection::hand_to_worker() {
  owned_here();
  hold_timer_.cancel();
  ++served_;
  stream_.expires_never();
  Request req = make_request();
  transfer_bytes_ = req.received_body_bytes;
  if (plan_.on_loop) {
    phase_ = Phase::Writing;
    return answer(shared_.calls.serve(req));
  }
  phase_ = Phase::Serving;  // the worker's from here until it hands the connection back (on_served)
  shared_.workers->post([self = shared_from_this(), req = std::make_shared<Request>(std::move(req))] {
    Served served = self->shared_.calls.serve(*req);
    *req = Request();  // a spool file goes as soon as it was read
    self->answer_on_worker(std::move(served));
  });
}

}  // namespace mirel::door
