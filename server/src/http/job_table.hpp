#pragma once
// The job table: one process-wide map from a job's key to the record of an
// asynchronous job (an export's finished file, an import's progress and
// result), in memory only, behind its own mutex held for one map operation
// and never across a database call. Each entry answers for the life it was
// stored with; storing an entry first removes every expired one. Both Excel
// wings keep their jobs here, each under keys of its own form.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

using JobInstant = std::chrono::steady_clock::time_point;

// Stores `record` under `key` (replacing an entry of that key) at `at`
// (default: the table's clock), after removing the expired entries.
void store_job_record(std::string key, Json record, std::chrono::seconds life,
                      std::optional<JobInstant> at = std::nullopt);

// The record under `key` while it is younger than its life at `at` (default:
// the table's clock; an instant before the entry's own counts as young);
// none otherwise. A lookup removes nothing.
std::optional<Json> find_job_record(std::string_view key, std::optional<JobInstant> at = std::nullopt);

// Tests only: the monotonic clock of the table (nullptr: steady_clock).
using JobClock = std::function<JobInstant()>;
void set_job_clock(JobClock clock);

}  // namespace mirel
