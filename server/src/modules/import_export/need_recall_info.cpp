/*
 * Adds up, per recall product, the quantities of the order lines whose product names one, and
 * writes the sums with a few product fields into the body. A first pass over the lines gathers the
 * recall ids, one load fetches those products, and a second pass does the summing. The body is
 * changed only after the load has succeeded, so a store error leaves it as it was.
 */
#include "modules/import_export/need_recall_info.hpp"

#include <string>
#include <vector>

#include "modules/import_export/document_lookups.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The non-empty text recallId of the line's product, or the empty text.
std::string text_recall_id_of_line(const Json& line, const Json& products) {
  // Each step that is missing becomes null and is carried on, so a line without a product or a
  // product without a recallId ends as the empty text, not as an error.
  const Json& id = field_or_null(line, "productId");
  const Json& product = field_or_null(products, id.is_string() ? id.get<std::string>() : std::string());
  const Json& recall = field_or_null(product, "recallId");
  return recall.is_string() ? recall.get<std::string>() : std::string();
}

// The sum starts at 0, and a field the recall product lacks is written as null, so an entry has
// the same keys whatever the row holds.
Json recall_entry(const Json& recall_product) {
  Json entry = {{"quantity", 0}};
  for (std::string_view key : {"productName", "unit", "properties", "ratioToBaseUnit", "unitBase"})
    entry[std::string(key)] = field_or_null(recall_product, key);
  return entry;
}

}  // namespace

Status build_import_need_recall_info(DbConn& conn, Json& body, const Json& lines, const Json& products,
                                     std::string_view shop_id) {
  std::vector<std::string> recall_ids;
  for (const Json& line : lines) {
    // Ids are gathered with their duplicates; they fall together later because the result is keyed
    // by id.
    if (std::string id = text_recall_id_of_line(line, products); !id.empty()) recall_ids.push_back(std::move(id));
  }
  Json result = Json::object();
  if (!recall_ids.empty()) {
    auto recall_products = load_line_products_map(conn, shop_id, recall_ids);
    if (!recall_products) return fail(recall_products.error());
    for (const Json& line : lines) {
      const std::string id = text_recall_id_of_line(line, products);
      // A recall id that the load did not return is passed over, so its line adds nothing.
      if (id.empty() || !recall_products->contains(id)) continue;
      if (!result.contains(id)) result[id] = recall_entry((*recall_products)[id]);
      Json& entry = result[id];
      // Two lines with quantities 3 and 2 and the same recall id take the entry from 0 to 3 and
      // then to 5.
      entry["quantity"] =
          make_json_number(read_json_f64(entry["quantity"]) + number_field(line, "quantity"));
    }
  }
  if (!body["extraInfo"].is_object()) body["extraInfo"] = Json::object();
  if (result.empty()) {
    body["extraInfo"].erase("needRecallInfo");
  } else {
    body["extraInfo"]["needRecallInfo"] = std::move(result);
  }
  return {};
}

}  // namespace mirel
