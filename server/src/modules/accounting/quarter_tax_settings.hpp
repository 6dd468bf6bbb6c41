#pragma once
// The tax settings of one quarter (TaxSettings, one row per shop and
// quarter key): the revenue group and the switch "tax by revenue" that the
// tax overview reads, and free shop details kept for the screens. The
// caller holds the database lock; the writes are single statements.
#include <optional>
#include <string_view>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The row of the shop and key (every field), or none.
Result<std::optional<Json>> find_tax_setting(DbConn& conn, std::string_view shop_id, std::string_view key);

// A request carrying a query and a body read later as an object.
struct QueryAndBody {
  QueryParams query;
  std::string body;
};

// PUT taxSetting: the body's fields (read as an object; its id, shopId and
// taxTimeKey are replaced) stored under the quarter key, which must pass
// parse_tax_time_key (else INVALID_DATA with its format message, nothing
// written): a new row with the schema's defaults for what the body leaves
// out, or an update of the quarter's row. Answers nothing more.
Result<Json> save_tax_setting(DbConn& conn, const Session& session, const QueryAndBody& input);

// GET taxSetting: {taxSetting: the quarter's row or null}. The key is read
// trimmed and not checked: a key of another form finds nothing.
Result<Json> serve_tax_setting(DbConn& conn, const Session& session, const QueryParams& query);

}  // namespace mirel
