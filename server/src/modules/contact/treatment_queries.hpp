#pragma once
// The treatment routes: a course's detail, a customer's history of courses,
// the courses still usable, and the hand change of the uses left.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "store/db.hpp"

namespace mirel {

// The values of the query parameters, in the order named; "validate" when
// one is missing or no UUID text.
Result<std::vector<std::string>> read_uuid_query_params(const QueryParams& query,
                                                        std::span<const std::string_view> names);

// The course of the customer in the shop with treatmentName, its items (with
// productName; items whose product is gone left out) and recordsHistory
// (the order lines that used it, newest order first). INVALID_DATA
// "Phiếu điều trị không tồn tại" when the course or its product is missing.
Result<Json> build_treatment_detail(DbConn& conn, std::string_view customer_id, std::string_view course_id,
                                    std::string_view shop_id);

// {treatment}: query contactId and ctId.
Result<Json> treatment_detail(DbConn& conn, const Session& session, const std::vector<std::string>& ids);
// {treatments}: every course of the customer, newest first, merged with its
// treatment product (the product's values win on shared keys).
Result<Json> treatment_history(DbConn& conn, const Session& session, const std::vector<std::string>& ids);
// {treatments}: the active courses with uses left and at least one item,
// oldest first, each merged with its first item and its product, with its
// items and their products.
Result<Json> available_treatments(DbConn& conn, const Session& session, const std::vector<std::string>& ids);

// The body check of PUT /contact/treatments/changeRemain: customerId and
// ctId (UUIDs), mapRemains (an object, optional).
Result<Json> check_change_remain_body(Json& body);
// Sets the uses left of the named services (mapRemains: itemProductId ->
// new itemRemain, kept between 0 and the item's count, else skipped),
// keeping used counts and the course's totals in step. INVALID_DATA for a
// key naming no item of the course. Gives {}. Runs under the caller's lock
// and transaction.
Result<Json> change_treatment_remain(DbConn& conn, const Session& session, const Json& body);

// A new object with every key of each object in order; a later value
// replaces an earlier one in the earlier key's place.
Json merge_json_objects(std::initializer_list<const Json*> objects);

}  // namespace mirel
