#include "modules/excel_export/export_jobs.hpp"

#include <cstdio>
#include <mutex>
#include <random>
#include <unordered_map>
#include <utility>

#include "text/time.hpp"

namespace mirel {

namespace {

struct StoredExportJob {
  std::chrono::steady_clock::time_point stored;
  Json record;
};

struct ExportJobRegistry {
  std::mutex mutex;
  std::unordered_map<std::string, StoredExportJob> jobs;
};

ExportJobRegistry& export_job_registry() {
  static ExportJobRegistry registry;
  return registry;
}

bool is_expired(std::chrono::steady_clock::time_point stored, std::chrono::steady_clock::time_point now) {
  return now > stored && now - stored >= kExportJobLife;
}

}  // namespace

std::string make_export_job_id() {
  thread_local std::mt19937 generator{std::random_device{}()};
  char hex[9];
  unsigned bytes[4];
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
  auto& registry = export_job_registry();
  std::lock_guard lock(registry.mutex);
  std::erase_if(registry.jobs, [&](const auto& entry) { return is_expired(entry.second.stored, now); });
  registry.jobs.insert_or_assign(job_id, StoredExportJob{now, std::move(record)});
  return job_id;
}

std::optional<Json> find_export_job(const std::string& job_id, std::chrono::steady_clock::time_point now) {
  auto& registry = export_job_registry();
  std::lock_guard lock(registry.mutex);
  auto it = registry.jobs.find(job_id);
  if (it == registry.jobs.end() || is_expired(it->second.stored, now)) return std::nullopt;
  return it->second.record;
}

}  // namespace mirel
