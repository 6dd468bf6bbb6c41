#pragma once
// The front door: one event loop (Boost.Asio, a few threads) that accepts
// the connections, reads each request's head and body with no thread of its
// own, and hands only whole requests to the worker pool. Idle, slow and
// trickling connections cost a few KiB each here, never a worker.
//
// A connection's life, each step on its own strand and bounded:
//  1. waiting for a request's first byte: at most kIdleTimeout;
//  2. the head, up to its empty line: whole within kHeadTimeout of its first
//     byte, at most kHeadLimit bytes (past it the head goes on as it is and
//     the parser refuses it);
//  3. the body, when the head asks for one (http/server.cpp decides: a
//     method that carries one, within the route's body limit): at least
//     kBodyLeastBytes in every kBodyWindow until it ends;
//  4. the request goes to a worker (or, when `on_loop`, is served on the
//     loop itself), whose answer bytes are written back with at most
//     kIoTimeout for each MiB;
//  5. then the next request, or the close (with a short linger when bytes
//     may still be left unread on the connection).
// A missed bound closes the connection without an answer.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "http/request_bytes.hpp"

namespace mirel {

inline constexpr auto kIdleTimeout = std::chrono::seconds(3);
inline constexpr auto kHeadTimeout = std::chrono::seconds(10);
inline constexpr std::size_t kHeadLimit = 32 * 1024;
inline constexpr auto kBodyWindow = std::chrono::seconds(5);
inline constexpr std::size_t kBodyLeastBytes = 16 * 1024;
inline constexpr auto kIoTimeout = std::chrono::seconds(5);
inline constexpr std::size_t kRequestsPerConnection = 100;
// Connections open at once; one more is closed as soon as it is accepted.
inline constexpr std::size_t kMostConnections = 4096;
// Threads that run the event loop.
inline constexpr int kLoopThreads = 2;

// What the front door must know of a head to gather its request.
struct HeadPlan {
  enum class Body { None, Length, Chunked };
  Body body = Body::None;
  std::uint64_t length = 0;  // Length: the body's bytes
  std::uint64_t limit = 0;   // Chunked: decoded bytes read past this stop the read
  bool expect_continue = false;  // send "100 Continue" before reading the body
  bool on_loop = false;          // served on the loop (it never waits)
};

// One whole request as received.
struct GatheredRequest {
  std::string head;
  BodyBytes body;
  bool body_whole = true;       // false: bytes of the body were left unread
  bool continue_sent = false;   // "100 Continue" already went out
  bool last = false;            // the connection's last allowed request
  int socket = -1;              // for the peer's and our own address only
};

// Where a served request's answer bytes go. `write` may be called many
// times; on a worker a write that fills a MiB waits until it is sent (false:
// the connection failed or missed kIoTimeout).
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  virtual bool write(std::string_view bytes) = 0;
};

// What came of a served request: keep the connection for the next one, and
// whether bytes may still be unread on it (it then lingers before closing).
struct ServedOutcome {
  bool keep_alive = false;
  bool left_behind = false;
};

// The two calls the front door makes into the HTTP processor: both may be
// called on any thread at once.
struct FrontDoorCalls {
  std::function<HeadPlan(std::string_view head)> plan;
  std::function<ServedOutcome(GatheredRequest& request, AnswerSink& sink)> serve;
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
  // the system's temporary folder, unbounded).
  void set_spool_room(SpoolRoom room);
  // Serves until stop(): accepts, runs the loop threads and the workers.
  // Returns once every connection has closed and every worker has ended.
  void run();
  // Stops accepting and closes every connection that is not being served;
  // a request being served is answered, then its connection closes. Safe
  // from any thread, also before run() (which then returns at once).
  void stop();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace mirel
