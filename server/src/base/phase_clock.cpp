/*
 * Adds up the nanoseconds of a request's phases in a thread-local record and appends them to a log
 * as one line of text. The record is cleared at the start, filled by the add and set calls and
 * formatted at the finish, so these calls must run on the same thread. Finishing does not clear
 * it; the next start does. Threads share just the log's descriptor.
 */
#include "base/phase_clock.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace mirel {

namespace {

// In the order of RequestPhase, whose values index this array. A phase added without its name here
// would still compile and leave a null pointer at the end.
constexpr std::array<const char*, static_cast<int>(RequestPhase::Count)> kPhaseNames = {
    "session", "input", "lock", "gate", "lease", "begin", "work", "listeners", "commit", "answer", "write"};

struct PhaseRecord {
  std::array<std::int64_t, static_cast<int>(RequestPhase::Count)> ns{};
  // Tells a phase that took 0 ns, which is still printed, from one that did not run.
  std::array<bool, static_cast<int>(RequestPhase::Count)> ran{};
  std::int64_t pages = 0;
  std::string route;
};
thread_local PhaseRecord phase_record;

// The log's descriptor, opened for appending at the first use; -1 when off.
int phase_log() {
  // Initialised once, even when threads race to the first call. A failed open also gives -1, so
  // the clock then stays off until the process ends.
  static const int fd = [] {
    const char* path = std::getenv("MIREL_PHASE_LOG");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }();
  return fd;
}

}  // namespace

bool phase_clock_on() {
  static const bool on = phase_log() >= 0;
  return on;
}

void start_phase_record() { phase_record = PhaseRecord{}; }

void add_phase_time(RequestPhase phase, std::int64_t ns) {
  const auto i = static_cast<std::size_t>(phase);
  if (i >= kPhaseNames.size()) return;
  // Summed, since a phase may be timed more than once in a request.
  phase_record.ns[i] += ns;
  phase_record.ran[i] = true;
}

void add_phase_pages(std::int64_t pages) { phase_record.pages += pages; }

void set_phase_route(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string& route = phase_record.route;
  route.clear();
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping '%' too keeps the route reversible and free of spaces: "/a b%" becomes "/a%20b%25".
    if (byte > ' ' && byte != '%' && byte < 0x7f) {
      route += c;
    } else {
      route += '%';
      route += kHex[byte >> 4];
      route += kHex[byte & 15];
    }
  }
}

void finish_phase_record(std::int64_t total_ns) {
  if (!phase_clock_on()) return;
  std::string line = "total=" + std::to_string(total_ns);
  for (std::size_t i = 0; i < kPhaseNames.size(); ++i) {
    if (!phase_record.ran[i]) continue;
    line += ' ';
    line += kPhaseNames[i];
    line += '=';
    line += std::to_string(phase_record.ns[i]);
  }
  if (phase_record.pages > 0) line += " pages=" + std::to_string(phase_record.pages);
  if (!phase_record.route.empty()) line += " route=" + phase_record.route;
  line += '\n';
  write_phase_line(line);
}

void write_phase_line(std::string_view line) {
  if (!phase_clock_on()) return;
  // O_APPEND makes each line's write land whole at the end.
  (void)!::write(phase_log(), line.data(), line.size());
}

}  // namespace mirel
