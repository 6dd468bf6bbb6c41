#pragma once
// Birthdays of a contact: texts "DD/MM" or "DD/MM/YYYY", checked against the
// calendar and written in one form, each once.
#include "base/api_error.hpp"
#include "base/json.hpp"

namespace mirel {

// Rewrites the body's `birthdays` in place (same key position): each element
// trimmed and read as day/month or day/month/year, written zero-padded
// ("5/7" -> "05/07", "1/2/0990" -> "01/02/990"), repeats dropped. A body
// without the key, or with null, is left alone. Without a year, 29/02 is a
// valid day. Refuses with INVALID_DATA and the birthday message, leaving
// the body as it was, when the value is no list or an element does not read.
Status normalize_birthdays(Json& body);

}  // namespace mirel
