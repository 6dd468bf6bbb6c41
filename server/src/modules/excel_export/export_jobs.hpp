#pragma once
// The records of finished asynchronous exports, kept in the job table of
// http/job_table.hpp under their job id. An entry answers for 3600 seconds;
// the next recording removes older ones. Shared with every asynchronous
// export built on this frame.
#include <chrono>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace mirel {

inline constexpr std::chrono::seconds kExportJobLife{3600};

// "{millis}-{8 lower-case hex digits}" from the thread's random generator.
std::string make_export_job_id();

// Stores the record {jobId, updatedAt, status "done", link, fileName} under
// a new job id (after removing entries kExportJobLife old or older) and
// gives the id. `now` is the monotonic instant of the record.
std::string record_export_job(const std::string& link, const std::string& file_name,
                              std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The record of a job younger than kExportJobLife at `now` (an instant not
// in the past counts as young); none otherwise. A lookup removes nothing.
std::optional<Json> find_export_job(const std::string& job_id,
                                    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace mirel
