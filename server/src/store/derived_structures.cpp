/*
 * Runs the builds of one stage on the caller's thread while a second thread writes the progress
 * lines, and looks built objects up in sqlite_master. The two threads share a name, two times and
 * two flags under one mutex. An empty name means that no structure is being built, and the watch
 * then sleeps without a deadline.
 */
#include "store/derived_structures.hpp"

#include <condition_variable>
#include <fmt/format.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "base/log_line.hpp"

namespace mirel {

namespace {

using BuildClock = std::chrono::steady_clock;

double seconds_between(BuildClock::time_point from, BuildClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Tells on standard error the builds that take long, from a thread of its
// own, so that a line comes every few seconds however long one statement
// of the build runs. One watch per stage's build; begin() and end()
// bracket each structure.
class BuildWatch {
 public:
  BuildWatch() : thread_([this] { watch(); }) {}
  ~BuildWatch() {
    {
      // Taken so that the watch cannot find over_ false and fall asleep just after the notify,
      // which would leave join() waiting for good.
      std::lock_guard lock(mutex_);
      over_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  BuildWatch(const BuildWatch&) = delete;
  BuildWatch& operator=(const BuildWatch&) = delete;

  void begin(std::string_view name) {
    std::lock_guard lock(mutex_);
    // A view, not a copy: the text must outlive the matching end(), since the thread reads it for
    // its lines.
    name_ = name;
    started_ = BuildClock::now();
    next_line_ = started_ + kBuildQuietFor;
    told_ = false;
    wake_.notify_all();
  }
  void end() {
    std::lock_guard lock(mutex_);
    if (told_)
      write_log_line(stderr,
                     fmt::format("Đã dựng {} trong {:.1f} s", name_, seconds_between(started_, BuildClock::now())));
    name_ = {};
  }

 private:
  void watch() {
    std::unique_lock lock(mutex_);
    while (!over_) {
      if (name_.empty()) {
        wake_.wait(lock);
        continue;
      }
      // A wake that is no timeout goes back to the top to read the name and deadline afresh. After
      // a timeout the name is tested again, since end() may have run before this thread got the
      // mutex back.
      if (wake_.wait_until(lock, next_line_) != std::cv_status::timeout || name_.empty() || over_) continue;
      const double seconds = seconds_between(started_, BuildClock::now());
      write_log_line(stderr, told_ ? fmt::format("Vẫn đang dựng {}: {:.0f} s", name_, seconds)
                                   : fmt::format("Đang dựng {} từ dữ liệu của cửa hàng (một lần, cho dữ liệu của phiên bản trước); "
                                                 "các yêu cầu chờ đến khi xong",
                                                 name_));
      told_ = true;
      // Counted from now: a long build is told at about 1 s, then 4 s, 7 s and so on.
      next_line_ = BuildClock::now() + kBuildProgressEvery;
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::string_view name_;
  BuildClock::time_point started_, next_line_;
  bool told_ = false, over_ = false;
  std::thread thread_;  // last: started once the members above stand
};

}  // namespace

Status build_derived_structures(DbConn& conn, DerivedStage stage) {
  BuildWatch watch;
  for (const DerivedStructure& s : DERIVED_STRUCTURES) {
    if (s.stage != stage) continue;
    watch.begin(s.name);
    Status built = s.build(conn);
    // Comes before the result is looked at, so a failed build clears the name too.
    watch.end();
    if (!built) return built;
  }
  return {};
}

Status check_derived_structure(DbConn& conn, const DerivedStructure& structure) {
  for (std::string_view object : structure.checked) {
    auto found = conn.query_int("SELECT COUNT(*) FROM sqlite_master WHERE name = ?", {SqlValue(std::string(object))});
    if (!found) return fail(found.error());
    if (found->value_or(0) == 0)
      return fail(ApiError::db(
          DbError{SQLITE_ERROR, std::string(structure.name) + ": missing " + std::string(object)}));
  }
  return {};
}

}  // namespace mirel
