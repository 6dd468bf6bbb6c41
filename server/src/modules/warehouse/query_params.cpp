#include "modules/warehouse/query_params.hpp"

#include "base/json.hpp"
#include "schema/model.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

Result<std::optional<std::string>> read_optional_time_param(const QueryParams& query, const std::string& name) {
  const std::string* text = query.get(name);
  if (text == nullptr || text->empty()) return std::optional<std::string>{};
  auto time = normalize_time_value(Json(*text));
  if (!time) return fail_code("validate");
  return time;
}

std::vector<FieldName> filter_model_columns(std::string_view table, const std::vector<std::string_view>& columns) {
  const Model& model = lookup_model(table);
  std::vector<FieldName> kept;
  for (std::string_view column : columns) {
    for (const auto& field : model.fields) {
      if (field.name == column) {
        kept.push_back(FieldName(field.name));
        break;
      }
    }
  }
  return kept;
}

}  // namespace mirel
