#pragma once
// SKU codes of products: a typed code must not be held by a live product of
// the shop nor typed twice in one request; a unit saved without a code gets
// the next code of a decimal counter that continues the shop's highest code
// ("SP0001" in a new shop), skipping any code already in use.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"
#include "store/derived_structures.hpp"

namespace mirel {

// The non-empty SKU codes of the shop's live products, looked up as the
// request asks (one indexed point lookup per code; the highest candidate
// through an index on the codes' length and text), never read all at once.
// The callers ask every question before the request writes anything, and an
// answer is kept for the whole request, so the checks and the generated codes
// all see the store as it was before the request's writes.
class ShopSkuCodes {
 public:
  ShopSkuCodes(DbConn& conn, std::string shop_id) : conn_(conn), shop_id_(std::move(shop_id)) {}

  Result<bool> contains(const std::string& code);
  // The highest stored code made only of S, P and digits (longest, then
  // greatest by bytes), or none.
  Result<std::optional<std::string>> highest_candidate();

 private:
  DbConn& conn_;
  std::string shop_id_;
  std::unordered_map<std::string, bool> answers_;
  std::optional<std::optional<std::string>> highest_;
};

// SAME_SKU_CODE when the value is a non-empty text that a live product of
// the shop holds.
Status check_sku_code_free(ShopSkuCodes& codes, const Json* sku_code);
// SAME_SKU_CODE when a non-empty code repeats among the rows; then every row
// without a code gets the next free generated one (in place).
Status assign_sku_codes(ShopSkuCodes& codes, std::span<Json* const> rows);

// The two lookups of ShopSkuCodes (?1 the shop id), exposed for the test of
// their query plans.
// Whether a live product of the shop holds the code: a point lookup through
// the index on ("shopId", "active", "skuCode").
inline constexpr std::string_view kSkuCodeTakenSql =
    "SELECT 1 FROM \"Products\" WHERE \"shopId\" = ?1 AND \"active\" = 1 AND \"skuCode\" = ?2 LIMIT 1";
// The shop's live codes without a character other than S, P and digits,
// longest first, then greatest by bytes: a walk down the index on
// ("shopId", "active", length("skuCode"), "skuCode") whose first row is the
// highest candidate.
inline constexpr std::string_view kHighestSkuCodeSql =
    "SELECT \"skuCode\" FROM \"Products\" WHERE \"shopId\" = ?1 AND \"active\" = 1 AND "
    "NOT \"skuCode\" GLOB '*[^0-9PS]*' ORDER BY length(\"skuCode\") DESC, \"skuCode\" DESC";

// That index: on an expression, which the schema document (fields only)
// cannot declare. Created when missing by the schema sync.
inline constexpr std::string_view kSkuLengthIndexSql =
    "CREATE INDEX IF NOT EXISTS \"Products_shopId_active_skuLength\"\n"
    "  ON \"Products\" (\"shopId\", \"active\", length(\"skuCode\"), \"skuCode\")";
Status sync_sku_length_index(DbConn& conn);

inline constexpr std::string_view kSkuLengthObjects[] = {"Products_shopId_active_skuLength"};

// The derived structure of the schema sync (lib/derived_structures.cpp).
inline constexpr DerivedStructure kSkuLengthIndex{"SKU length index", DerivedStage::AfterTables,
                                                  sync_sku_length_index, kSkuLengthObjects, kSkuLengthObjects};

// Helpers of the generator, exposed for their tests.
// True when `a` ranks above `b`: longer, or as long and greater by bytes.
bool sku_code_ranks_higher(const std::string& a, const std::string& b);
// One added to a decimal counter of any length ("9999" -> "10000").
std::string increment_decimal_text(const std::string& digits);

}  // namespace mirel
