#include "store/side_reader_pool.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "store/request_waits.hpp"

namespace mirel {

Result<std::optional<SideReaderPool::Reader>> SideReaderPool::take(ReaderWant want) {
  std::unique_lock lock(mutex_);
  if (in_use_ >= slots_) {
    WaitSeat seat = take_wait_seat(WaitRoom::Long);
    if (!seat || !freed_.wait_for(lock, longest_request_wait(), [&] { return in_use_ < slots_; }))
      return fail(store_busy_error());
  }
  const bool empty_slot = in_use_ + idle_.size() < slots_;
  ++in_use_;
  const auto last_idle = [&](auto fits) {
    const auto at = std::find_if(idle_.rbegin(), idle_.rend(), fits);
    return at == idle_.rend() ? idle_.end() : std::prev(at.base());
  };
  // Its own reader, else a spare one (which becomes its own when kept, if
  // it has none), else a new one while its own is missing, else the wide
  // one, else the main one.
  const bool main_want = want == ReaderWant::Main, wide_want = want == ReaderWant::Wide;
  auto at = main_want || wide_want ? last_idle([&](const Reader& r) { return main_want ? r.main : r.wide; })
                                   : idle_.end();
  if (at == idle_.end()) at = last_idle([](const Reader& r) { return !r.main && !r.wide; });
  const bool missing = main_want ? !main_ : !wide_want || !wide_;
  if (at == idle_.end() && missing && empty_slot) return std::optional<Reader>();
  if (at == idle_.end()) at = last_idle([](const Reader& r) { return !r.main; });
  if (at == idle_.end()) at = last_idle([](const Reader&) { return true; });
  if (at == idle_.end()) return std::optional<Reader>();
  Reader reader = std::move(*at);
  idle_.erase(at);
  return std::optional<Reader>(std::move(reader));
}

void SideReaderPool::give_back(std::optional<Reader> reader, ReaderWant want) {
  // A connection left inside a transaction would pin its snapshot (and hold
  // up the log's checkpoints) until its next use: it is closed here, off the
  // pool's mutex.
  const bool was_main = reader && reader->main;
  const bool was_wide = reader && reader->wide;
  if (reader && (!reader->conn.is_open() || reader->conn.in_transaction())) reader.reset();
  {
    std::lock_guard lock(mutex_);
    --in_use_;
    // Kept only while its statistics are the latest (checked under the
    // mutex, so that no refresh slips between the check and the keeping).
    if (reader && reader->statistics == statistics_) {
      const bool spare = !reader->main && !reader->wide;
      const auto grown = [&](int kib) { return reader->conn.exec("PRAGMA cache_size=-" + std::to_string(kib)); };
      if (spare && want == ReaderWant::Main && !main_ && grown(kMainReaderCacheKib)) reader->main = main_ = true;
      if (spare && want == ReaderWant::Wide && !wide_ && grown(kWideReaderCacheKib)) reader->wide = wide_ = true;
      idle_.push_back(std::move(*reader));
      reader.reset();
    } else {
      if (was_main) main_ = false;
      if (was_wide) wide_ = false;
    }
  }
  freed_.notify_one();
}

std::uint64_t SideReaderPool::statistics() const {
  std::lock_guard lock(mutex_);
  return statistics_;
}

void SideReaderPool::statistics_refreshed() {
  std::vector<Reader> closing;
  {
    std::lock_guard lock(mutex_);
    ++statistics_;
    closing.swap(idle_);
    forget_roles(closing);
  }
}

void SideReaderPool::close_idle() {
  std::vector<Reader> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
    forget_roles(closing);
  }
}

std::size_t SideReaderPool::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

void SideReaderPool::forget_roles(const std::vector<Reader>& closing) {
  if (std::ranges::any_of(closing, [](const Reader& r) { return r.main; })) main_ = false;
  if (std::ranges::any_of(closing, [](const Reader& r) { return r.wide; })) wide_ = false;
}

bool SideReaderPool::has_wide() const {
  std::lock_guard lock(mutex_);
  return wide_;
}

bool SideReaderPool::has_main() const {
  std::lock_guard lock(mutex_);
  return main_;
}

std::size_t SideReaderPool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace mirel
