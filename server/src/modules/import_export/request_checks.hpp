#pragma once
// Checks of the import/export module's request bodies and query values,
// shared by the import order, export order and return-to-supplier handlers.
// None touches the database; every refusal is the code "validate" (answered
// "Dữ liệu không hợp lệ").
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/field_rules.hpp"
#include "http/readers.hpp"

namespace mirel {

// The refusal of every check here (fail_validate in base/api_error.hpp).
inline constexpr std::string_view kValidateCode = "validate";

// A new object with copies of the body's members whose names are listed,
// in the body's own member order (not the list's). A body that is not an
// object is refused.
Result<Json> pick_import_body_fields(const Json& body, std::initializer_list<std::string_view> keys);

// The rows of a route's plain keys are FieldRule tables checked with
// check_fields (http/field_rules.hpp); missing and null are alike to these
// routes, so a row is either required and not nullable, or neither.

// `moneyPay` present, a number or a numeric text, finite and not below 0:
// money paid or given back is never negative, NaN or infinite (it would be
// booked with no payment row, or as a null amount).
inline constexpr FieldRule kPayableMoneyPayRule{"moneyPay", FieldKind::NonNegativeNumber, true, false};
// check_fields with kPayableMoneyPayRule alone.
Status require_payable_money_pay(const Json& object);

// None when `time` is missing or null; otherwise its canonical time text,
// which must sort strictly before the canonical text of now + 600 seconds
// (a time that does not read is refused too). Past times of any age pass.
Result<std::optional<std::string>> validate_body_time(const Json& body);
// validate_body_time, refusing a missing or null `time` as well.
Result<std::string> require_body_time(const Json& body);

// A copy of the lines list under `lines_key` ("ImportLines" or
// "ExportLines"): a list of at most 100 objects, each with a non-empty text
// `productId` and with `priceCost`, `quantity`, `netAmount`, `productAmount`
// and `priceAfter` each missing, null, a number or a numeric text.
Result<Json> validate_order_lines_shape(const Json& body, std::string_view lines_key);

// The lines' productId texts in line order, duplicates kept; a line without
// a text productId (or not an object) gives the empty text.
std::vector<std::string> line_product_ids_in_order(const Json& lines);

// The object without its null members, in member order; anything else gives
// an empty object.
Json strip_null_fields(const Json& value);

// None when the parameter is missing or empty; its canonical time text when
// it reads as a time; otherwise the text as given.
std::optional<std::string> read_time_query_param(const QueryParams& query, const std::string& name);

// The `contextData` of the module's event payloads: {shopId, employeeId}
// of the session, plus skipRefundOnCancel: true when asked.
Json build_context_data(const Session& session, bool skip_refund_on_cancel);

// The productType of an import or export line for its product row: 5 for a
// product of type 1 packed in another (containId truthy), else the row's
// type as stored, 1 when it is missing or null.
Json line_product_type(const Json& product);

}  // namespace mirel
