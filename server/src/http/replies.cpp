/*
 * Builds the JSON answers for success and failure. A handler's result enters through respond,
 * which sends a value to ok_response and an error to error_response, and both end in
 * json_response. Error texts and help links come from an embedded document that is parsed once and
 * then shared read-only.
 */
#include "http/replies.hpp"

#include <cstdio>
#include <map>
#include <mutex>

#include "base/embedded.hpp"
#include "store/request_waits.hpp"
#include "text/json_writer.hpp"

namespace mirel {

namespace {
constexpr std::string_view kFallbackMessage = "Dữ liệu không hợp lệ";

// The transparent std::less<> lets the maps be searched by string_view without building a string
// for each lookup.
struct ErrorTable {
  std::map<std::string, std::string, std::less<>> messages;
  std::map<std::string, std::string, std::less<>> help_links;
};

std::map<std::string, std::string, std::less<>> string_map(const Json& doc, const char* member) {
  std::map<std::string, std::string, std::less<>> out;
  auto it = doc.find(member);
  if (it == doc.end() || !it->is_object()) return out;
  for (auto& [k, v] : it->items()) {
    // One member that is not a string empties the whole map, not just that entry; a missing or
    // non-object member gives an empty map too.
    if (!v.is_string()) return {};
    out.emplace(k, v.get<std::string>());
  }
  return out;
}

const ErrorTable& error_table() {
  // A function-local static is initialized once, on first use, even when several threads arrive
  // together.
  static const ErrorTable table = [] {
    ErrorTable t;
    auto doc_text = embedded_document("errors.json");
    if (!doc_text) fatal("errors.json is not embedded");
    Json doc = Json::parse(*doc_text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) fatal("errors.json does not parse");
    t.messages = string_map(doc, "MS_ERROR");
    t.help_links = string_map(doc, "HELP_LINK_ERROR");
    return t;
  }();
  return table;
}
}  // namespace

std::optional<std::string> error_table_message(std::string_view code) {
  const auto& m = error_table().messages;
  auto it = m.find(code);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> error_table_help_link(std::string_view code) {
  const auto& m = error_table().help_links;
  auto it = m.find(code);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

// The explicit copy is a temporary and so selects the moving overload; passing payload itself
// would make this function call itself without end.
Json ok_body(const Json& payload) { return ok_body(Json(payload)); }

// The payload's values are moved out, so the caller must not rely on its content afterwards.
// {"a":1,"error":"x"} becomes {"error":"x","a":1}, and a payload that is no object, such as [1,2],
// is dropped and leaves {"error":null}.
Json ok_body(Json&& payload) {
  // Built with its final size and the members moved: a growing object
  // copies every member, and a list's answer would be copied whole.
  Json body = Json::object();
  auto& members = body.get_ref<Json::object_t&>();
  members.reserve(1 + (payload.is_object() ? payload.size() : 0));
  members.emplace_back("error", nullptr);
  if (!payload.is_object()) return body;
  for (auto& [key, value] : payload.get_ref<Json::object_t&>()) {
    // Fills the slot reserved at the front, so "error" stays first and is not written twice.
    if (key == "error")
      members.front().second = std::move(value);
    else
      members.emplace_back(key, std::move(value));
  }
  return body;
}

// An empty message counts as none; the table's text for the code comes next, and the general text
// last. The code itself is not placed in the body, where "error" is the fixed word "ERROR".
Json error_body(std::string_view code, std::optional<std::string_view> message) {
  Json body = Json::object();
  body["error"] = "ERROR";
  if (message && !message->empty())
    body["ms"] = std::string(*message);
  else if (auto m = error_table_message(code))
    body["ms"] = *m;
  else
    body["ms"] = std::string(kFallbackMessage);
  if (auto link = error_table_help_link(code)) body["errorHelpLink"] = *link;
  return body;
}

Json not_auth_body() {
  Json body = Json::object();
  body["error"] = "not auth";
  return body;
}

Response json_response(const Json& body, int status) {
  Response r;
  r.status = status;
  r.content_type = "application/json";
  r.body = json_text(body);
  return r;
}

Response ok_response(const Json& payload) { return json_response(ok_body(payload)); }
// A named rvalue reference is an lvalue, so without std::move the copying ok_body would be chosen.
Response ok_response(Json&& payload) { return json_response(ok_body(std::move(payload))); }

Json error_reply_body(const ApiError& error) {
  switch (error.kind()) {
    case ApiError::Kind::Code: return error_body(error.code());
    case ApiError::Kind::CodeMessage: return error_body(error.code(), error.message());
    case ApiError::Kind::NotAuth: return not_auth_body();
    // The client gets the table's text for "DB_ERROR"; the database's own message goes only to the
    // log line in error_response.
    case ApiError::Kind::Db: return error_body("DB_ERROR");
  }
  return error_body(error.code());
}

Response error_response(const ApiError& error) {
  if (error.kind() == ApiError::Kind::Db) {
    std::string line = "DB_ERROR: " + error.db_error().message + "\n";
    // The whole line, with its line break, goes out in one call rather than in pieces that other
    // output could split.
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
  Response res = json_response(error_reply_body(error));
  // A request that gave up waiting gives its worker back at once
  // (store/request_waits.hpp).
  if (is_store_busy(error)) res.set_header("Connection", "close");
  return res;
}

// Takes the result by rvalue so that the payload can be moved into the answer; it is dereferenced
// only after the error case has returned.
Response respond(Result<Json>&& result) {
  if (!result) return error_response(result.error());
  return ok_response(std::move(*result));
}

}  // namespace mirel
