#pragma once
// The events the product catalogue raises. Listeners compare names byte for
// byte and ignore names they do not know, so raisers and listeners both name
// an event through these constants.
#include <cstdint>
#include <string_view>

namespace mirel {

// A product group was created; payload {listProducts, productCategories}.
inline constexpr std::string_view kCreateGroupProduct = "Create_Group_Product";
// A product group was updated; payload {rootProduct, listNewProducts,
// arrayProductAndBodyUpdate, productCategories, ...}.
inline constexpr std::string_view kUpdateGroupProduct = "Update_Group_Product";
// A whole group was retired; payload {groupId, productCategories, shopId,
// listProducts, employeeId}.
inline constexpr std::string_view kDeleteGroupProduct = "Delete_Group_Product";
// A classify (variant) was retired; payload {removedListProducts, employeeId,
// shopId, productCategories}.
inline constexpr std::string_view kRemoveClassifyProduct = "Remove_Classify_Product";
// A unit was retired; payload {removedProducts, unitId, shopId,
// productCategories}.
inline constexpr std::string_view kRemoveUnitProduct = "Remove_Unit_Product";
// A product started or stopped keeping stock; payload {product,
// productBeforeUpdate}.
inline constexpr std::string_view kEnableInventoryProduct = "Enable_Inventory_Product";
inline constexpr std::string_view kDisableInventoryProduct = "Disable_Inventory_Product";

// Product kinds (a product's "type"): a plain product, a product made of its
// ingredients in fixed quantities, and a combo sold as one line of its parts.
inline constexpr std::int64_t kProductKindPlain = 1;
inline constexpr std::int64_t kProductKindComplex = 2;
inline constexpr std::int64_t kProductKindCombo = 4;

}  // namespace mirel
