#pragma once
// The screens of returns to suppliers: one return, the returnable lines of
// an import order for a new return, and the list of returns. Reads only,
// under the caller's lock, so a page and its count see one state.
#include <cstdint>
#include <optional>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::int64_t kReturnImportPageSize = 20;

struct ReturnImportListQuery {
  std::int64_t page = 1;                  // as read_export_page_number reads it
  std::optional<std::string> contact_id = {};  // when given and not empty
  std::string text = {};                       // textSearch as given
  std::optional<std::string> start_time = {};  // read_time_query_param
  std::optional<std::string> end_time = {};
  bool count = true;  // false only for requireCount=no
};

// The list's parameters; none is refused.
ReturnImportListQuery read_return_import_list_query(const QueryParams& query);

// {returnOrder}: the shop's ImportOrders row of that id with its supplier
// (every column), lines (each with kReturnLineProductColumns of its
// product) and payments. Any kind of order is shown. "NOT_EXIST_ORDER" for
// no such row of the shop.
Result<Json> serve_return_import_detail(DbConn& conn, const Session& session, const std::string& return_id);

// {resultLines, Contact}: the returnable lines of the shop's import order
// `parent_id` (load_returnable_import_lines) and its supplier's
// kImportContactColumns, or null. Its refusals pass on.
Result<Json> serve_returnable_import_lines(DbConn& conn, const Session& session, const std::string& parent_id);

// {orders, countTotal}: a page of 20 of the shop's returns (kindOfOrder
// -1, any status), newest time first, offset (page - 1) x 20 (a page below
// 1 is the first, a huge one an empty page); filtered by time (only when
// both ends are given, both included), supplier and textSearch (contains
// the text as sent, when it has at least 2 characters once trimmed). Each
// row carries its Contact {contactId, phone, fullName} unless a supplier
// was asked for. countTotal: the matching returns, null when not asked. The
// page reads through the ImportOrders (shopId, time) index.
Result<Json> serve_return_import_list(DbConn& conn, const Session& session, const ReturnImportListQuery& query);

}  // namespace mirel
