#pragma once
// Where a request's time goes, for the benchmarks that drive the server
// program: a clock per phase of a request, kept per worker thread and written
// as one line per request to the file MIREL_PHASE_LOG names. The variable is
// read once; without it every span is one test of a constant flag and nothing
// is timed or written, so the normal road pays nothing measurable.
//
// A line reads "total=<ns> session=<ns> input=<ns> lock=<ns> ..." (phases
// that did not run are left out; then "pages=<n>" when a snapshot read read
// pages into its reader's cache, and "route=<path>", the request's path,
// never its query, which may carry what a log must not): spans nest, so
// `work` includes `listeners`, and `total` runs from the request's head
// read to its answer written. Work outside the requests writes lines that begin with a word of
// its own ("restart ...": the checkpointer's restart of the log, see
// store/log_restart.cpp), never with "total=".
#include <chrono>
#include <cstdint>
#include <string_view>

namespace mirel {

enum class RequestPhase : int {
  Session,    // the session check
  Input,      // the body read, parsed and checked (the route's reader)
  Lock,       // waiting for the database lock
  Gate,       // a snapshot read waiting for a swap of the data or at the readers' gate
  Lease,      // a snapshot read taking a side reader (a slot of the pool, a reader opened into it)
  Begin,      // the transaction opened (a snapshot read's: its moment fixed too)
  Work,       // the operation, its listeners included
  Listeners,  // the event's listeners
  Commit,     // the transaction committed
  Answer,     // the answer rendered (its JSON text)
  Write,      // the answer written to the connection
  Count
};

// True when MIREL_PHASE_LOG names a file (read once, at the first call).
bool phase_clock_on();

// Starts the current thread's record of a request (every phase at zero).
void start_phase_record();
// Adds `ns` to the phase of the current thread's record.
void add_phase_time(RequestPhase phase, std::int64_t ns);
// Names the current thread's request by its path, written as "route=<path>"
// at the end of its line (a space or a byte under it as "%XX").
void set_phase_route(std::string_view path);
// Adds `pages` to the pages the current thread's request read into a page
// cache from the file (each one decrypted), written as "pages=<n>" when any.
void add_phase_pages(std::int64_t pages);
// Appends the current thread's record, with its total, as one line to the
// log, in one write (lines of several workers never interleave).
void finish_phase_record(std::int64_t total_ns);
// Appends `line` (its newline included) to the log in one write; nothing
// when the clock is off.
void write_phase_line(std::string_view line);

// Times its own lifetime into `phase` when the clock is on.
class PhaseSpan {
 public:
  explicit PhaseSpan(RequestPhase phase) : phase_(phase), on_(phase_clock_on()) {
    if (on_) start_ = std::chrono::steady_clock::now();
  }
  ~PhaseSpan() {
    if (on_) add_phase_time(phase_, (std::chrono::steady_clock::now() - start_).count());
  }
  PhaseSpan(const PhaseSpan&) = delete;
  PhaseSpan& operator=(const PhaseSpan&) = delete;

 private:
  RequestPhase phase_;
  bool on_;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace mirel
