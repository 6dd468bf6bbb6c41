#pragma once
// Request readers. Each gives its value, or the plain-text client-error
// answer the HTTP layer sends in place of the handler's (415/400/422/413).
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http/field_rules.hpp"
#include "http/request.hpp"
#include "base/json.hpp"

namespace mirel {

// The body as JSON: 415 without content type application/json, 400 when it
// does not parse (parse_json_text: nesting deeper than kMaxJsonDepth and
// numbers beyond a double's range included), 413 when it is larger than the
// route's limit (refused before any byte is read when the declared length
// says so).
std::expected<Json, Response> read_json_body(Request& req);
// The body as it came, whatever its content type: 413 beyond the route's
// limit (refused before any byte is read when the declared length says so),
// 400 when it cannot be read.
std::expected<std::string_view, Response> read_raw_body(Request& req);
// The same body given to `sink` chunk by chunk, never held whole (an upload
// spooled to a file); a sink that returns false stops it with 400.
std::expected<void, Response> stream_raw_body(Request& req, const std::function<bool(const char*, std::size_t)>& sink);
// The body as a typed object: as read_json_body, then 422 for a body that is
// no object, a repeated key, or the first row of `fields` it breaks
// (first_broken_rule: a missing required key, a null a row does not take, a
// value of the wrong kind). Undeclared keys are ignored (kept in the value).
std::expected<Json, Response> bind_json_body(Request& req, std::initializer_list<FieldRule> fields);

// Query parameters, percent-decoded ('+' as space). `first` maps each name
// to one value, the later of two equal names counting (`a=1&a=` reads `a` as
// empty); `all` keeps every pair in its order. 400 "Failed to deserialize
// query string: <reason>" when a name or value does not decode to UTF-8 text.
struct QueryParams {
  std::map<std::string, std::string> first;  // one value per name: the later counts
  std::vector<std::pair<std::string, std::string>> all;
  const std::string* get(const std::string& name) const {
    auto it = first.find(name);
    return it == first.end() ? nullptr : &it->second;
  }
};
std::expected<QueryParams, Response> read_query(const Request& req);

// The path parameter, percent-decoded (400 when it cannot be decoded).
std::expected<std::string, Response> read_path_param(const Request& req);

// A multipart/form-data body.
struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string data;
};
struct MultipartForm {
  std::vector<FormPart> parts;
  const FormPart* find(std::string_view name) const;
};
// 400 "Invalid `boundary` for `multipart/form-data` request" when the content
// type has no boundary or the body is not a well-formed form; 413 beyond the
// route's limit.
std::expected<MultipartForm, Response> read_multipart(Request& req);

// `reason` (when given) receives why the text does not decode.
std::string percent_decode(std::string_view text, bool plus_as_space, bool& ok, std::string* reason = nullptr);

}  // namespace mirel
