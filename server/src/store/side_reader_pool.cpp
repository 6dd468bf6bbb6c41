#include "store/side_reader_pool.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "store/request_waits.hpp"

namespace mirel {

Result<std::optional<SideReaderPool::Reader>> SideReaderPool::take(bool apart) {
  std::unique_lock lock(mutex_);
  if (in_use_ >= slots_) {
    WaitSeat seat = take_wait_seat(WaitRoom::Long);
    if (!seat || !freed_.wait_for(lock, longest_request_wait(), [&] { return in_use_ < slots_; }))
      return fail(store_busy_error());
  }
  const bool empty_slot = in_use_ + idle_.size() < slots_;
  ++in_use_;
  if (idle_.empty()) return std::optional<Reader>();
  const auto main = std::ranges::find_if(idle_, [](const Reader& r) { return r.main; });
  auto at = main != idle_.end() ? main : idle_.end() - 1;
  if (apart) {
    const auto other = std::find_if(idle_.rbegin(), idle_.rend(), [](const Reader& r) { return !r.main; });
    if (other != idle_.rend()) at = std::prev(other.base());
    else if (empty_slot) return std::optional<Reader>();
  }
  Reader reader = std::move(*at);
  idle_.erase(at);
  return std::optional<Reader>(std::move(reader));
}

void SideReaderPool::give_back(std::optional<Reader> reader) {
  // A connection left inside a transaction would pin its snapshot (and hold
  // up the log's checkpoints) until its next use: it is closed here, off the
  // pool's mutex.
  const bool was_main = reader && reader->main;
  if (reader && (!reader->conn.is_open() || reader->conn.in_transaction())) reader.reset();
  {
    std::lock_guard lock(mutex_);
    --in_use_;
    // Kept only while its statistics are the latest (checked under the
    // mutex, so that no refresh slips between the check and the keeping).
    if (reader && reader->statistics == statistics_) {
      if (!reader->main && !main_ &&
          reader->conn.exec("PRAGMA cache_size=-" + std::to_string(kMainReaderCacheKib)))
        reader->main = main_ = true;
      idle_.push_back(std::move(*reader));
      reader.reset();
    } else if (was_main) {
      main_ = false;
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
    if (std::ranges::any_of(closing, [](const Reader& r) { return r.main; })) main_ = false;
  }
}

void SideReaderPool::close_idle() {
  std::vector<Reader> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
    if (std::ranges::any_of(closing, [](const Reader& r) { return r.main; })) main_ = false;
  }
}

std::size_t SideReaderPool::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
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
