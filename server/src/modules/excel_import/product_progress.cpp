/*
 * Builds the JSON for one product import: a failure entry, and two views of the same progress
 * record, one for polling and one for the outcome.
 */
#include "modules/excel_import/product_progress.hpp"

#include <string>

namespace mirel {

Json make_group_failure(std::int64_t row, const Json& product_name, std::string reason) {
  return Json{{"row", row}, {"productName", product_name}, {"reason", std::move(reason)}};
}

Json product_progress_json(const ProductImportProgress& progress) {
  return Json{{"total", progress.total},
              {"totalGroups", progress.totalGroups},
              {"processedGroups", progress.processedGroups},
              {"created", progress.created},
              {"skipped", progress.skipped.size()},
              {"errors", progress.errors.size()}};
}

// Copies the lists themselves where product_progress_json gives only their sizes: three skipped
// rows appear here as three entries, there as 3.
Json product_result_json(const ProductImportProgress& progress) {
  return Json{{"total", progress.total},
              {"totalGroups", progress.totalGroups},
              {"created", progress.created},
              {"skipped", progress.skipped},
              {"errors", progress.errors}};
}

}  // namespace mirel
