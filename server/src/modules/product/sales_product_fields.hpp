#pragma once
// The shape of a product object on the sales (counter) screen, shared by its
// cached product sync and its one-read sales list: the product-list columns
// the screen does without, and its single image per list.
#include <array>
#include <string_view>

#include "base/json.hpp"

namespace mirel {

// The product-list columns (kProductDetailColumns) that no sales-screen
// product object carries: descriptions, tax and price-list data, the group's
// own bookkeeping and the stock on its way in or out. "expiryDate" is among
// them only so that each answer appends it at its own place.
// clang-format off
inline constexpr std::array<std::string_view, 25> kSalesLeftOutColumns = {
    "description", "location", "internalNote", "taxGroup", "vatRate", "tncnRate", "videos", "labelId", "slug",
    "crcSlug", "valueWarningInventory", "ingredientIds", "ingredientQuantities", "weight", "expiryDate",
    "hasReducedValue", "noArriving", "noReservation", "noDelivering", "classifies", "priceWholesale",
    "orderInGroup", "publicOnWeb", "priceListIds", "priceListData"};
// clang-format on

// Keeps only the first element of `images` and of `variantImages` when the
// member is a list of two or more; any other value, and shorter lists, stay
// as they are. Changes the object in place; cannot fail.
void keep_first_images(Json& product);

}  // namespace mirel
