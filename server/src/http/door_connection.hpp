#pragma once
// The front door's inside (http/front_door.hpp): what its connections share
// (door::Shared) and one connection's life, a request at a time. The
// connection reads and decides in http/door_reading.cpp and answers in
// http/door_answer.cpp; the door itself (FrontDoor::Impl: the loop, the
// acceptor, the cap) accepts and wakes in http/front_door.cpp. Only those
// include this header.
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "http/front_door.hpp"
#include "http/spool_body.hpp"
#include "http/wire_answer.hpp"
#include "http/worker_pool.hpp"

namespace mirel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = net::ip::tcp;
using DoorClock = std::chrono::steady_clock;

namespace door {

// The strand a connection's socket runs on (and the acceptor's).
using Strand = net::strand<net::io_context::executor_type>;
class Connection;
// Of the door's cap, the places kept for new connections waiting past it,
// each for the one giving way for it: so the connections and the sockets
// accepted beside them stay within the cap, and the give-ways of a flood
// go on a few at a time.
inline constexpr std::size_t kMostWaiting = 8;
// A connection's read buffer holds at most a whole head and a read past it.
inline constexpr std::size_t kReadBuffer = kHeadLimit + 16 * 1024;

// What the door's connections share: its calls, workers and spool room, its
// lists of connections, and whether it stops.
struct Shared {
  Shared(FrontDoorCalls c, net::io_context& loop) : calls(std::move(c)), io(loop) {}
  FrontDoorCalls calls;
  net::io_context& io;
  std::unique_ptr<WorkerPool> workers;  // made by run(), joined before it returns
  SpoolRoom spool;                      // set before run()
  std::atomic<bool> stopping{false};
  std::mutex mutex;
  std::unordered_map<Connection*, std::weak_ptr<Connection>> open;  // guarded by mutex
  // Past the cap connections give way to new ones in two lines, oldest
  // first: those whose caller never showed the app key (`unkeyed`, by the
  // ticket of their accept), whatever they do, then keyed ones waiting for a
  // whole head (`heads`, by the ticket of their wait). A ticket is drawn
  // from `next_ticket`, so an older one is smaller. All guarded by mutex,
  // with the connections whose request is held at the door until it is
  // woken (wake_held).
  std::map<std::uint64_t, std::weak_ptr<Connection>> unkeyed;
  std::map<std::uint64_t, std::weak_ptr<Connection>> heads;
  std::uint64_t next_ticket = 1;
  std::vector<std::weak_ptr<Connection>> held;
  std::size_t held_pruned = 0;  // the list's size after its last pruning; guarded by mutex
  std::size_t most_connections = kMostConnections;  // set by run() before the first accept
  // The connections asked to give way that have not gone yet, and the new
  // ones accepted that wait for a place (the acceptor's count); both
  // guarded by mutex. While any waits, each connection that ends, or is
  // asked to give way and declines, calls `room` (set by run(): the
  // acceptor looks again).
  std::unordered_set<Connection*> leaving;
  std::size_t waiting = 0;
  std::function<void()> room;

  // The connections that may be open at once: the cap but the places of
  // those waiting.
  std::size_t places() const { return most_connections > kMostWaiting ? most_connections - kMostWaiting : 1; }

  // Under mutex: lists a held connection. Those gone since (closed, or
  // answered at their deadline and ended) are dropped whenever the list
  // doubled, so a long wait keeps no more than twice the connections held.
  void hold(std::weak_ptr<Connection> c) {
    if (held.size() >= 2 * std::max<std::size_t>(held_pruned, 64)) {
      std::erase_if(held, [](const auto& weak) { return weak.expired(); });
      held_pruned = held.size();
    }
    held.push_back(std::move(c));
  }

  // Under mutex: the next connection to give way, taken off its line and
  // counted as leaving, and its ticket in `heads` (0: an unkeyed one); none
  // when both lines are empty.
  std::pair<std::shared_ptr<Connection>, std::uint64_t> next_to_give_way() {
    for (auto* line : {&unkeyed, &heads})
      while (!line->empty()) {
        const auto [ticket, weak] = *line->begin();
        line->erase(line->begin());
        if (auto c = weak.lock()) {
          leaving.insert(c.get());
          return {std::move(c), line == &heads ? ticket : 0};
        }
      }
    return {};
  }

  // The connection ended: off every list (the loop ends when the door stops
  // and none is left).
  void forget(Connection* c, std::uint64_t head, std::uint64_t unkeyed_ticket) {
    bool awaited = false;
    {
      std::lock_guard lock(mutex);
      open.erase(c);
      heads.erase(head);
      unkeyed.erase(unkeyed_ticket);
      leaving.erase(c);
      awaited = waiting > 0;
      if (stopping && open.empty()) io.stop();
    }
    if (awaited) room();
  }
  // A connection asked to give way stays (it has moved on from the head it
  // was asked for).
  void declined(Connection* c) {
    bool awaited = false;
    {
      std::lock_guard lock(mutex);
      leaving.erase(c);
      awaited = waiting > 0;
    }
    if (awaited) room();
  }
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // `unkeyed` is its ticket in shared.unkeyed; `socket` runs on a Strand of
  // its own.
  Connection(Shared& shared, tcp::socket socket, std::uint64_t unkeyed)
      : shared_(shared), strand_(*socket.get_executor().target<Strand>()), stream_(std::move(socket)),
        buffer_(kReadBuffer), unkeyed_(unkeyed), hold_timer_(strand_) {}
  ~Connection() { shared_.forget(this, head_, unkeyed_); }
  void start() {
    net::dispatch(strand_, [self = shared_from_this()] { self->next_request(); });
  }
  // The front door stops: a connection not being served or answered
  // closes now.
  void stop() {
    net::dispatch(strand_, [self = shared_from_this()] {
      self->on_strand();
      if (self->phase_ != Phase::Serving && self->phase_ != Phase::Writing) self->close();
    });
  }
  // Past the cap: a keyed connection (`head`, its ticket in shared.heads)
  // closes when it still waits for that head, else declines; an unkeyed
  // one (`head` 0) closes now, its answer cut if it is being written, or as
  // soon as the worker serving it lets go (on_served, on_written: no
  // linger). Either way it holds its place until it has closed (the door
  // learns of it when it ends).
  void give_way(std::uint64_t head) {
    net::dispatch(strand_, [self = shared_from_this(), head] {
      self->on_strand();
      if (self->phase_ == Phase::Closed) return;
      if (head && self->head_ != head) return self->shared_.declined(self.get());
      if (self->phase_ == Phase::Serving) self->giving_way_ = true;
      else self->close();
    });
  }
  // The router changed: a held request looks again.
  void wake() {
    net::dispatch(strand_, [self = shared_from_this()] {
      self->on_strand();
      if (self->phase_ == Phase::Held) self->decide();
    });
  }

 private:
  // A connection's life, a request at a time: only Closed is for good. Each
  // phase has one owner, the only one that touches the connection in it:
  // the worker serving its request in Serving, its strand in every other.
  enum class Phase {
    Waiting,    // for a request's first byte, its head or its verdict
    Held,       // its request held at the door (HeadPlan::hold)
    Body,       // reading its body (after a "100 Continue" when asked)
    Serving,    // a worker serves its request and writes what the socket takes of the answer
    Writing,    // the strand writes its answer (or serves it itself, on_loop)
    Lingering,  // after its last answer, dropping what the client still sends
    Closed,
  };
  // The request's hold at the door: never held, held with its deadline's
  // timer armed (its deadline then runs from its head), or past it.
  enum class Hold { Never, Armed, Over };
  // The request's body: none, read whole, left on the connection (unread,
  // or after a refused head), or refused (part way, or past the room: read
  // to its end without being kept).
  enum class Body { None, Read, Left, Refused };
  bool body_stays() const { return body_ == Body::Left || body_ == Body::Refused; }

  // The step runs where the phase's owner runs (checked in a debug build on
  // every step): on a worker in Serving, on the strand in the others. The
  // strand's entry points that first look at the phase (the door's calls,
  // the hold's timer, the worker's hand-back) check only that they run on
  // the strand.
  void owned_here() const { assert((phase_ == Phase::Serving) != running_on_strand()); }
  void on_strand() const { assert(running_on_strand()); }
  bool running_on_strand() const { return strand_.running_in_this_thread(); }

  void next_request();
  void on_first_bytes(const beast::error_code& ec, std::size_t n);
  void read_head();
  void on_head(const beast::error_code& ec, std::size_t n);
  void wait_for_head();
  void head_came();
  // Leaves shared.unkeyed once a request showed the app key.
  void keyed();
  void leave_lines();
  HeadFacts facts() const;
  void decide();
  void hold();
  void on_hold_over(std::size_t request, const beast::error_code& ec);
  void on_continue_sent(const beast::error_code& ec, std::size_t n);
  void start_body();
  void read_body();
  void on_body(beast::error_code ec, std::size_t n);
  void body_failed(const beast::error_code& ec);
  Request make_request();
  // Hands the whole request to a worker (or, on_loop, serves it here).
  void hand_to_worker();
  void answer(Served served);
  void answer_on_worker(Served served);
  // The answer for the wire: wire_, keep_ and the transfer's size.
  void shape(Served served);
  using TextSerializer = bhttp::serializer<false, bhttp::string_body, bhttp::fields>;
  using FileSerializer = bhttp::serializer<false, bhttp::file_body, bhttp::fields>;
  // What the worker's own write left: the answer written whole, failed, or
  // the rest for the strand (a file's answer is all the strand's).
  enum class SendNow { Done, Rest, Failed };
  // Writes what the socket takes without waiting.
  SendNow send_now(TextSerializer& serializer);
  // The worker let go of the connection, after its own write (`sent`, the
  // text it began in `begun`); `waiting` is the worker's, waiting for the
  // answer to go out.
  void on_served(SendNow sent, const std::shared_ptr<TextSerializer>& begun, const std::function<void()>& waiting);
  void refuse(int status);
  // The strand writes wire_: the text `begun` by a worker when given.
  void write_answer(std::shared_ptr<TextSerializer> begun);
  template <class Serializer>
  void write(std::shared_ptr<Serializer> serializer);
  template <class Serializer>
  void write_step(Serializer& serializer);
  template <class Serializer>
  void on_write_step(Serializer* serializer, const beast::error_code& ec, std::size_t n);
  void on_written(bool ok);
  void linger();
  void drain();
  void on_drained(const beast::error_code& ec, std::size_t n);
  void close();

  Shared& shared_;
  const Strand strand_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<SpoolBody>> parser_;
  HeadPlan plan_;
  Phase phase_ = Phase::Waiting;  // written by the strand alone
  Hold hold_ = Hold::Never;
  Body body_ = Body::None;
  bool keep_ = false;          // the next request may follow the answer
  std::size_t served_ = 0;
  std::size_t window_bytes_ = 0;
  DoorClock::time_point head_deadline_, window_end_;
  // The answer being written, its serializer and its pace.
  WireAnswer wire_;
  std::shared_ptr<void> serializer_;
  std::uint64_t transfer_bytes_ = 0;  // the body's or the answer's, the larger
  std::size_t step_written_ = 0;
  std::function<void()> worker_waiting_;  // a worker waiting for the answer to go out
  std::size_t lingered_ = 0;
  DoorClock::time_point linger_end_;
  std::uint64_t head_ = 0;   // its ticket in shared_.heads while a keyed one waits for a head (0: none)
  std::uint64_t unkeyed_;    // its ticket in shared_.unkeyed until it shows the key (0: keyed, or gone)
  bool giving_way_ = false;  // past the cap: closes as soon as the worker serving it lets go
  // A request held at the door (HeadPlan::hold) until the router changes or
  // its deadline passes, from the moment its head was whole.
  net::steady_timer hold_timer_;
  DoorClock::time_point head_at_;
};

}  // namespace door
}  // namespace mirel
