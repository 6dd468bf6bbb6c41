#include "modules/money/book_shop.hpp"

#include "store/records.hpp"
#include "text/json_fields.hpp"

namespace mirel {

Result<Json> load_book_shop(DbConn& conn, std::string_view shop_id) {
  // Only what the books read: the whole row carries dozens of settings
  // stored as side data, read on every listener step that writes an entry.
  auto rows = select_rows(conn, "Shops",
                          StoreQuery{.limit = 1,
                                     .filters = {StoreFilter::Eq("shopId", std::string(shop_id))},
                                     .columns = std::vector<FieldName>{"shopId", "incomeClassifies", "feeClassifies"}});
  if (!rows) return fail(rows.error());
  if (rows->empty()) return fail(ApiError::not_auth());
  return std::move(rows->front());
}

Json find_classify_label(const Json& shop, const Json& classify_id) {
  for (const char* list_key : {"incomeClassifies", "feeClassifies"}) {
    const Json& list = field_or_null(shop, list_key);
    if (!list.is_array()) continue;
    for (const Json& item : list)
      if (json_values_loosely_equal(field_or_null(item, "id"), classify_id)) return field_or_null(item, "label");
  }
  return nullptr;
}

}  // namespace mirel
