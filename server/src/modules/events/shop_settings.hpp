#pragma once
// The events the shop-settings routes raise (the name of each is compared
// byte for byte by the listeners, so raisers and listeners both name it
// through these constants).
#include <string_view>

namespace mirel {

// A classify entry was removed; payload {"id": the entry id as sent, "shopId"}.
inline constexpr std::string_view kRemoveCategoryProduct = "Remove_Category_Product";
inline constexpr std::string_view kRemoveLabelProduct = "Remove_Label_Product";
inline constexpr std::string_view kRemoveLabelContact = "Remove_Label_Contact";
inline constexpr std::string_view kRemoveGroupContact = "Remove_Group_Contact";

}  // namespace mirel
