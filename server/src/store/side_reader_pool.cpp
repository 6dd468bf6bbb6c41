#include "store/side_reader_pool.hpp"

#include <algorithm>
#include <string>
#include <utility>


namespace mirel {

std::expected<std::optional<SideReaderPool::Reader>, Waited> SideReaderPool::take(ReaderWant want) {
  std::unique_lock lock(mutex_);
  if (const Waited waited = line_.wait(lock, WaitRoom::Reader, [&] { return in_use_ < slots_; });
      waited != Waited::Passed)
    return std::unexpected(waited);
  const bool empty_slot = in_use_ + idle_.size() < slots_;
  ++in_use_;
  const auto last_idle = [&](auto fits) {
    const auto at = std::find_if(idle_.rbegin(), idle_.rend(), fits);
    return at == idle_.rend() ? idle_.end() : std::prev(at.base());
  };
  // Its own reader, else a spare one (which becomes its own when kept, if
  // it has none), else a new one while its own is missing, else the wide
  // one, else the main one.
  const ReaderRole own = want == ReaderWant::Main ? ReaderRole::Main
                         : want == ReaderWant::Wide ? ReaderRole::Wide
                                                    : ReaderRole::Spare;
  const auto of_role = [](ReaderRole role) { return [role](const Reader& r) { return r.role == role; }; };
  auto at = own != ReaderRole::Spare ? last_idle(of_role(own)) : idle_.end();
  if (at == idle_.end()) at = last_idle(of_role(ReaderRole::Spare));
  const bool missing = own == ReaderRole::Spare || !open_role(own);
  if (at == idle_.end() && missing && empty_slot) return std::optional<Reader>();
  if (at == idle_.end()) at = last_idle(of_role(ReaderRole::Wide));
  if (at == idle_.end()) at = last_idle([](const Reader&) { return true; });
  if (at == idle_.end()) return std::optional<Reader>();
  Reader reader = std::move(*at);
  idle_.erase(at);
  reader.want_kib = cache_for(reader.role, in_use_ > 1);
  return std::optional<Reader>(std::move(reader));
}

int SideReaderPool::cache_for(ReaderRole role, bool beside_others) {
  if (beside_others) return kSideReaderCacheKib;
  return role == ReaderRole::Main ? kMainReaderCacheKib
         : role == ReaderRole::Wide ? kWideReaderCacheKib
                                    : kSideReaderCacheKib;
}

void SideReaderPool::resize_cache(Reader& reader) {
  if (reader.cache_kib != reader.want_kib && reader.conn.exec("PRAGMA cache_size=-" + std::to_string(reader.want_kib)))
    reader.cache_kib = reader.want_kib;
}

void SideReaderPool::give_back(std::optional<Reader> reader, ReaderWant want) {
  // A connection left inside a transaction would pin its snapshot (and hold
  // up the log's checkpoints) until its next use: it is closed here, off the
  // pool's mutex.
  const ReaderRole was = reader ? reader->role : ReaderRole::Spare;
  if (reader && (!reader->conn.is_open() || reader->conn.in_transaction())) reader.reset();
  std::lock_guard lock(mutex_);
  --in_use_;
  line_.changed();
  // Kept only while its statistics are the latest (checked under the
  // mutex, so that no refresh slips between the check and the keeping).
  if (reader && reader->statistics == statistics_) {
    const ReaderRole becomes = want == ReaderWant::Main ? ReaderRole::Main
                               : want == ReaderWant::Wide ? ReaderRole::Wide
                                                          : ReaderRole::Spare;
    if (reader->role == ReaderRole::Spare && becomes != ReaderRole::Spare && !open_role(becomes)) {
      reader->role = becomes;
      open_role(becomes) = true;
    }
    idle_.push_back(std::move(*reader));
  } else if (was != ReaderRole::Spare) {
    open_role(was) = false;
  }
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
  for (const Reader& r : closing)
    if (r.role != ReaderRole::Spare) open_role(r.role) = false;
}

bool SideReaderPool::has(ReaderRole role) const {
  std::lock_guard lock(mutex_);
  return open_[static_cast<std::size_t>(role)];
}

std::size_t SideReaderPool::idle() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace mirel
