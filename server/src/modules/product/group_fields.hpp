#pragma once
#include <string>
// A checked group body brought into the shapes its rows store: normalised
// properties, the fields every row of the group shares, and each classify's
// units list. Pure functions over JSON; none touches the database.
#include <cstddef>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// Rewrites every classify's `properties` entries to {key, value[, id]}.
void normalize_classify_properties(Json& body);
// Distinct sets of (key, value) pairs over the classifies; the caller
// refuses the group with DUPLICATE_PROPERTIES when two classifies share one.
std::size_t count_distinct_property_sets(const Json& classifies);
// The body's categories (their own values, in body order) whose text is the
// id of one of the shop's categories.
Json filter_known_categories(const Json* shop_categories, const Json* body_categories);
// productName, slug, crcSlug, images, description, location, internalNote,
// taxGroup, vatRate, tncnRate, videos, vat, publicOnWeb, enableTax, labelId,
// categories, categoryId, in this order.
Json build_group_common_fields(const Json& body, std::string_view name, const Json& categories,
                               const Json& enable_tax);
// Removes the optional shared keys that the body does not hold, so that a
// new row takes the column default and a stored row keeps its value.
void drop_absent_optional_fields(Json& fields, const Json& body);
// {id, label, ratio} per unit (a repeated unit id counts once), by id.
Json build_classify_units(const Json& classify);

// The body's name trimmed of white space, or the empty text.
std::string trimmed_product_name(const Json& body);

// The refusals of a stock flag on a product that is not of the single kind,
// shared by the group's create and update.
inline const std::string kOnlySingleKindTracksStock = "Chỉ sản phẩm loại đơn mới được bật quản lý tồn kho";
inline const std::string kOnlySingleKindOutOfStock =
    "Sản phẩm không phải loại đơn thì không hỗ trợ đánh dấu hết hàng khi đã tắt quản lý tồn kho";

}  // namespace mirel
