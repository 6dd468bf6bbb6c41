#pragma once
// The record one product import fills while it runs, and the two JSON
// views the job state reports (the progress counters and the result with
// its lists). In memory only; the upload handler owns it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.hpp"

namespace mirel {

struct ProductImportProgress {
  std::vector<Json> skipped;  // ImportSkipEntry {row, productName, skuCode, reason}
  std::vector<Json> errors;   // GroupFailure {row, productName, reason}
  std::size_t total = 0;
  std::size_t totalGroups = 0;
  std::size_t created = 0;
  std::size_t processedGroups = 0;
};

// {row, productName, reason}: a refused product group.
Json make_group_failure(std::int64_t row, const Json& product_name, std::string reason);

// {total, totalGroups, processedGroups, created, skipped, errors}: counts only.
Json product_progress_json(const ProductImportProgress& progress);
// {total, totalGroups, created, skipped: [...], errors: [...]}.
Json product_result_json(const ProductImportProgress& progress);

}  // namespace mirel
