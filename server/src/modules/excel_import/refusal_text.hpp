#pragma once
// The reason an importer records for a refused record: the text of the
// answer the record's route gives for the refusal.
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// The reason of a refusing answer body: a non-empty "ms"; else the second
// (or the first) non-empty text of an "error" list; else a non-empty "error"
// text; else "Lỗi không xác định".
std::string read_reply_error_text(const Json& reply);

// read_reply_error_text of the body the route answers for `error`.
std::string refusal_text(const ApiError& error);

}  // namespace mirel
