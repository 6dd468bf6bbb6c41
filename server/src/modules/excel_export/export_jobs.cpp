/*
 * Gives a finished export an id and files its record in the job table, where find_export_job looks
 * it up by that id.
 */
#include "modules/excel_export/export_jobs.hpp"

#include <cstdio>
#include <random>
#include <utility>

#include "http/job_table.hpp"
#include "text/time.hpp"

namespace mirel {

std::string make_export_job_id() {
  // Each thread has its own generator, so no lock is needed; the random part tells apart ids made
  // in the same millisecond.
  thread_local std::mt19937 generator{std::random_device{}()};
  char hex[9];
  unsigned bytes[4];
  // The mask keeps each value to two hex digits, so the four fill exactly eight characters plus
  // the closing null.
  for (unsigned& b : bytes) b = static_cast<unsigned>(generator()) & 0xFFu;
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", bytes[0], bytes[1], bytes[2], bytes[3]);
  return std::to_string(get_now_millis()) + "-" + hex;
}

std::string record_export_job(const std::string& link, const std::string& file_name,
                              std::chrono::steady_clock::time_point now) {
  std::string job_id = make_export_job_id();
  Json record = Json::object();
  record["jobId"] = job_id;
  record["updatedAt"] = format_now_iso();
  record["status"] = "done";
  record["link"] = link;
  record["fileName"] = file_name;
  store_job_record(job_id, std::move(record), kExportJobLife, now);
  return job_id;
}

std::optional<Json> find_export_job(const std::string& job_id, std::chrono::steady_clock::time_point now) {
  return find_job_record(job_id, now);
}

}  // namespace mirel
