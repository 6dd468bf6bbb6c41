/*
 * Keeps job records in one map; storing, finding and setting the clock each hold the table's mutex
 * throughout. Only a store erases expired entries; a lookup just hides them, so they occupy memory
 * until the next store.
 */
#include "http/job_table.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace mirel {

namespace {

struct StoredJob {
  JobInstant stored;
  std::chrono::seconds life;
  Json record;
};

struct JobTable {
  std::mutex mutex;
  std::map<std::string, StoredJob, std::less<>> jobs;
  JobClock clock;
};

JobTable& job_table() {
  static JobTable table;
  return table;
}

// Runs under the table's mutex, so a set clock must not call back into the table.
JobInstant instant_or_now(const JobTable& table, std::optional<JobInstant> at) {
  if (at) return *at;
  return table.clock ? table.clock() : std::chrono::steady_clock::now();
}

// With a life of 60 s stored at 100 s, a record is found at 159 s and expired at 160 s. A zero
// life still counts as young at the very instant of storing.
bool is_expired(const StoredJob& job, JobInstant now) { return now > job.stored && now - job.stored >= job.life; }

}  // namespace

void store_job_record(std::string key, Json record, std::chrono::seconds life, std::optional<JobInstant> at) {
  auto& table = job_table();
  std::lock_guard lock(table.mutex);
  const JobInstant now = instant_or_now(table, at);
  std::erase_if(table.jobs, [&](const auto& entry) { return is_expired(entry.second, now); });
  table.jobs.insert_or_assign(std::move(key), StoredJob{now, life, std::move(record)});
}

std::optional<Json> find_job_record(std::string_view key, std::optional<JobInstant> at) {
  auto& table = job_table();
  std::lock_guard lock(table.mutex);
  auto it = table.jobs.find(key);
  if (it == table.jobs.end() || is_expired(it->second, instant_or_now(table, at))) return std::nullopt;
  return it->second.record;
}

void set_job_clock(JobClock clock) {
  auto& table = job_table();
  std::lock_guard lock(table.mutex);
  table.clock = std::move(clock);
}

}  // namespace mirel
