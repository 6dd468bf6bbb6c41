#pragma once
// Hand-written read statements whose rows come back as JSON objects: the
// reports, the tax books and the workbook exports run their SQL through it.
#include <functional>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// Runs one statement (a second statement in the text, or a number of values
// other than the statement's parameter count, is a database error) and gives
// each row as an object keyed by the result column names (the AS alias when
// there is one), in column order. Cells by their stored type: INTEGER an
// integer, REAL by the make_json_number rule, TEXT a string (ill-formed UTF-8
// replaced by U+FFFD), NULL and BLOB null. Two columns of the same name give
// one key at the first place, holding the later value. Rows in the order the
// database gives them.
Result<std::vector<Json>> query_json_rows(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params);
// The same rows handed one by one to `visit` as they are read, so that a
// caller keeping only a summary of them holds one row at a time.
Status for_each_json_row(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params,
                         const std::function<void(Json&&)>& visit);
// The first row of query_json_rows, or an empty object when there is none.
Result<Json> query_json_first_row(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params);

}  // namespace mirel
