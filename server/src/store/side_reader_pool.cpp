#include "store/side_reader_pool.hpp"

#include <utility>

#include "store/request_waits.hpp"

namespace mirel {

Result<std::optional<SideReaderPool::Reader>> SideReaderPool::take(std::string_view kind) {
  std::unique_lock lock(mutex_);
  if (in_use_ >= slots_) {
    WaitSeat seat = take_wait_seat(WaitRoom::Long);
    if (!seat || !freed_.wait_for(lock, longest_request_wait(), [&] { return in_use_ < slots_; }))
      return fail(store_busy_error());
  }
  ++in_use_;
  if (idle_.empty()) return std::optional<Reader>();
  const auto known = churns_.find(kind);
  const bool churns = known != churns_.end() && known->second;
  const auto at = churns ? idle_.begin() : idle_.end() - 1;
  Reader reader = std::move(*at);
  idle_.erase(at);
  return std::optional<Reader>(std::move(reader));
}

void SideReaderPool::give_back(std::optional<Reader> reader, std::string_view kind, int pages_read) {
  // A connection left inside a transaction would pin its snapshot (and hold
  // up the log's checkpoints) until its next use: it is closed here, off the
  // pool's mutex.
  if (reader && (!reader->conn.is_open() || reader->conn.in_transaction())) reader.reset();
  {
    std::lock_guard lock(mutex_);
    --in_use_;
    const bool churned = pages_read > kChurningReadPages;
    if (!kind.empty()) {
      if (auto known = churns_.find(kind); known != churns_.end())
        known->second = churned;
      else if (churns_.size() < kReadKindsKept)
        churns_.emplace(std::string(kind), churned);
    }
    // Kept only while its statistics are the latest (checked under the
    // mutex, so that no refresh slips between the check and the keeping).
    if (reader && reader->statistics == statistics_) {
      idle_.insert(churned ? idle_.begin() : idle_.end(), std::move(*reader));
      reader.reset();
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
  }
}

void SideReaderPool::close_idle() {
  std::vector<Reader> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
  }
}

std::size_t SideReaderPool::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::size_t SideReaderPool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace mirel
