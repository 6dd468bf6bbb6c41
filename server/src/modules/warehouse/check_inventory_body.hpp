#pragma once
// The request forms of the stock-check routes, checked before the database
// lock. Every refusal is "validate".
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "http/readers.hpp"

namespace mirel {

inline constexpr std::size_t kMaxCheckLines = 100;

// POST /checkInventory/create.
struct CheckInventoryBody {
  std::int64_t status = 0;             // 1 complete, 2 save
  Json lines;                          // the lines as sent, values unchanged
  std::optional<std::string> checkId;  // none: a new check
  std::optional<Json> note;            // text or null, when the body has it
  std::optional<Json> noteImages;      // list of texts, when the body has it
};

// An object with `status` 1 or 2 (a number, or a numeric text once trimmed),
// `lines` a list of at most 100 objects holding only productId (text),
// quantity and appInventory (numbers or texts of finite numbers), each key
// optional; `checkId` absent, null or a non-empty text; `note` absent, null
// or a text; `noteImages` absent or a list of texts.
Result<CheckInventoryBody> read_check_inventory_body(Json& body);

// The non-empty text `checkId` of an object body (cancel and delete).
Result<std::string> read_check_id_body(Json& body);

// The query parameter `checkId`, present and not empty (detail).
Result<std::string> read_check_id_query(const QueryParams& query);

}  // namespace mirel
