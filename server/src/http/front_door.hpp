#pragma once
// The front door: one event loop (Boost.Asio, a few threads) that accepts
// the connections, parses each request with one parser from the socket
// (Boost.Beast's request_parser), decides from its head alone what of its
// body to read, and hands only whole requests to the workers
// (http/worker_pool.hpp). Idle, slow and trickling connections cost a few KiB
// each here, never a worker.
//
// A connection's life, each step bounded and on the connection's own
// strand, all but the serving in step 5 (door::Connection's Serving: a
// worker's, up to its first write of the answer):
//  1. waiting for a request's first byte: at most kIdleTimeout;
//  2. the head: whole within kHeadTimeout of its first byte, at most
//     kHeadLimit bytes; a head the parser refuses (any framing RFC 9112
//     calls an error) is answered 400 at once and its connection closes;
//  3. the head's verdict (`FrontDoorCalls::plan`): whether the request is
//     held at the door (no worker, no buffer but its head) until wake_held()
//     or its deadline, whether the body is read and within what limit; a
//     body not read stays on the connection, which closes after the answer;
//  4. the body, when read: at least kBodyLeastBytes in every kBodyWindow
//     until it ends, in memory up to kBodyInMemory and past it in a spool
//     file within the SpoolRoom;
//  5. the request goes to a worker (or, when `on_loop`, is served on the
//     loop itself); its answer is written back with at most kIoTimeout for
//     each MiB;
//  6. then the next request, or the close (with a short linger when bytes
//     may still be left unread on the connection).
// A missed bound closes the connection without an answer.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "http/head_plan.hpp"
#include "http/request.hpp"
#include "http/request_bytes.hpp"

namespace mirel {

inline constexpr auto kIdleTimeout = std::chrono::seconds(3);
inline constexpr auto kHeadTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kHeadLimit = 32 * 1024;
// A target longer than this is answered 414.
inline constexpr std::size_t kTargetLimit = 8192;
inline constexpr auto kBodyWindow = std::chrono::seconds(5);
inline constexpr std::size_t kBodyLeastBytes = 16 * 1024;
inline constexpr auto kIoTimeout = std::chrono::seconds(5);
inline constexpr std::size_t kRequestsPerConnection = 100;
// Connections open at once, at most (fewer when the open-files limit is
// low), a few places of them kept for new ones waiting past it. For each new
// one past it a connection gives way: the oldest whose caller never showed
// the app key, whatever it does (an answer being written is cut), else the
// oldest keyed one waiting for a whole head; the new one waits until a
// connection has gone. With none to give way, the new one is closed at once.
inline constexpr std::size_t kMostConnections = 4096;
// Threads that run the event loop.
inline constexpr int kLoopThreads = 2;

// What a served request gives back: its answer, and whether its connection
// must close after it (a body left unread or refused part way).
struct Served {
  Response response;
  bool close = false;
};

// The two calls the front door makes into the HTTP processor: `plan` on the
// loop, for every head (its path becomes the request's); `serve` on a
// worker (on the loop for `on_loop`), for every whole request. Both may be
// called on many threads at once.
struct FrontDoorCalls {
  std::function<HeadPlan(const HeadFacts& head)> plan;
  std::function<Served(Request& request)> serve;
  // When set, a worker waits until its answer went out (or failed to), then
  // calls it on that worker.
  std::function<void()> written;
};

class FrontDoor {
 public:
  FrontDoor(FrontDoorCalls calls, int worker_threads);
  ~FrontDoor();
  FrontDoor(const FrontDoor&) = delete;
  FrontDoor& operator=(const FrontDoor&) = delete;

  // Binds and listens on host:port (0: any free port) with `backlog`; the
  // error is the system's text.
  std::expected<void, std::string> bind(const std::string& host, int port, int backlog);
  int port() const;
  // Where bodies past kBodyInMemory are spooled, and their bound (default:
  // the system's temporary folder, unbounded). Before run().
  void set_spool_room(SpoolRoom room);
  // Serves until stop(): accepts, runs the loop threads and the workers.
  // Returns once every connection has closed and every worker has ended.
  void run();
  // Stops accepting and closes every connection that is not being served;
  // a request being served is answered, then its connection closes. Safe
  // from any thread, also before run() (which then returns at once).
  void stop();
  // The answers of `plan` may have changed (a new router): every held
  // request asks again. Safe from any thread.
  void wake_held();

 private:
  struct Impl;  // http/front_door.cpp
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirel
