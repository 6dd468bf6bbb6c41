/*
 * Reads the request's body, query and path parameter, and turns each failure into a ready
 * plain-text answer. The JSON path checks the content type, fetches the body and parses it, and
 * bind_json_body then adds the shape checks on top. read_query splits the raw query before
 * decoding each name and value, so an encoded '&' or '=' cannot act as a separator. read_multipart
 * walks the buffered body from delimiter to delimiter and copies out each part.
 */
#include "http/readers.hpp"

#include <algorithm>
#include <set>

#include "base/json_text.hpp"
#include "http/target_text.hpp"

namespace mirel {

namespace {
constexpr const char* kTooLarge = "Failed to buffer the request body";

// Strips spaces and tabs only; line breaks stay.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_json_content_type(std::optional<std::string_view> header) {
  if (!header) return false;
  // With no ';' the find gives npos and substr takes the whole header, so "application/json" and
  // "application/json; charset=utf-8" give the same type.
  const std::string_view mime = trim(header->substr(0, header->find(';')));
  if (same_name(mime, "application/json")) return true;
  // application/<something>+json
  return mime.size() > 17 && same_name(mime.substr(0, 12), "application/") &&
         same_name(mime.substr(mime.size() - 5), "+json");
}

Response body_read_failure(BodyReadError e) {
  if (e == BodyReadError::TooLarge) return plain_text_response(413, kTooLarge);
  return plain_text_response(400, kTooLarge);
}

// The kind a 422 names as expected.
const char* expected_kind(FieldKind k) {
  switch (k) {
    case FieldKind::Text:
      return "a string";
    case FieldKind::List:
      return "a sequence";
    case FieldKind::Object:
      return "an object";
    default:
      return "a value";
  }
}

// Finds a key repeated inside one object at the top level of the body.
std::optional<std::string> repeated_top_level_key(std::string_view text) {
  // Works on the raw text because the parsed object no longer shows that a key came twice. In
  // {"a":1,"a":2} it reports "a"; in {"a":{"b":1,"b":2}} it reports nothing, as the inner keys are
  // at depth 2. The first repeat found is kept.
  std::optional<std::string> repeated;
  std::set<std::string> seen;
  auto cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::key && depth == 1 && !repeated) {
      std::string k = parsed.get<std::string>();
      if (!seen.insert(k).second) repeated = k;
    }
    // True keeps the parsed element, so the walk goes on through the whole text.
    return true;
  };
  Json walked = Json::parse(text, cb, false);  // read only for the callback
  (void)walked;
  return repeated;
}
}  // namespace

// The view points at body data held elsewhere, so use it while the request lives.
std::expected<std::string_view, Response> read_raw_body(Request& req) {
  auto body = req.body();
  if (!body) return std::unexpected(body_read_failure(body.error()));
  return *body;
}

std::expected<void, Response> stream_raw_body(Request& req, const std::function<bool(const char*, std::size_t)>& sink) {
  auto streamed = req.stream_body(sink);
  if (!streamed) return std::unexpected(body_read_failure(streamed.error()));
  return {};
}

std::expected<Json, Response> read_json_body(Request& req) {
  // Checked before the body is touched, so a wrong content type gets 415 without the body being
  // read here.
  if (!is_json_content_type(req.header("content-type")))
    return std::unexpected(plain_text_response(415, "Expected request with `Content-Type: application/json`"));
  auto body = req.body();
  if (!body) return std::unexpected(body_read_failure(body.error()));
  auto value = parse_json_text(*body);
  if (!value)
    return std::unexpected(plain_text_response(400, "Failed to parse the request body as JSON: " + value.error()));
  return std::move(*value);
}

// The order of checks decides which fault is reported: reading and parsing, then the object test,
// repeated keys, and last the field rules. Only the first fault is named.
std::expected<Json, Response> bind_json_body(Request& req, std::initializer_list<FieldRule> fields) {
  auto value = read_json_body(req);
  if (!value) return value;
  auto reject = [](const std::string& detail) {
    return std::unexpected(
        plain_text_response(422, "Failed to deserialize the JSON body into the target type: " + detail));
  };
  if (!value->is_object()) return reject("invalid type: expected a map");
  // Reads the text that read_json_body has already had buffered, so this must stay after that call
  // succeeded.
  if (auto rep = repeated_top_level_key(*req.buffered)) return reject("duplicate field `" + *rep + "`");
  auto broken = first_broken_rule(*value, std::span<const FieldRule>(fields.begin(), fields.size()));
  if (!broken) return value;
  const std::string name(broken->rule->name);
  if (broken->fault == FieldFault::Missing) return reject("missing field `" + name + "`");
  const char* what =
      broken->fault == FieldFault::Null ? ": invalid type: null, expected " : ": invalid type, expected ";
  // A null in a text field "name" gives "name: invalid type: null, expected a string".
  return reject(name + what + expected_kind(broken->rule->kind));
}

// The decoded bytes are returned even when they are not UTF-8, so the caller must look at ok
// before using them. reason is written only on failure and otherwise keeps its old content.
std::string percent_decode(std::string_view text, bool plus_as_space, bool& ok, std::string* reason) {
  ok = true;
  std::string out = percent_decode_bytes(text, plus_as_space);
  // The decoded text must be UTF-8.
  Json probe = std::string(out);
  // Dumping a JSON string throws type_error on invalid UTF-8, so the library serves as the
  // validator and its message as the reason.
  try {
    (void)probe.dump();
  } catch (const Json::type_error& e) {
    ok = false;
    if (reason) {
      // The library's message without its "[json.exception...] " tag.
      std::string_view what = e.what();
      auto tag_end = what.find("] ");
      *reason = std::string(tag_end == std::string_view::npos ? what : what.substr(tag_end + 2));
    }
  }
  return out;
}

std::expected<QueryParams, Response> read_query(const Request& req) {
  QueryParams q;
  if (!req.has_query || req.query.empty()) return q;
  std::string reason;
  const bool whole = for_each_query_piece(req.query, [&](std::string_view piece) {
    // Empty pieces, as in "a=1&&b=2", are skipped and do not become nameless parameters.
    if (piece.empty()) return true;
    auto eq = piece.find('=');
    bool ok1 = true, ok2 = true;
    // Without '=' the position is npos and substr takes the whole piece, so "flag" is a name with
    // an empty value.
    std::string name = percent_decode(piece.substr(0, eq), true, ok1, &reason);
    std::string value =
        eq == std::string_view::npos ? std::string() : percent_decode(piece.substr(eq + 1), true, ok2, &reason);
    // Stops the walk, so one bad piece fails the whole query and reason tells why.
    if (!ok1 || !ok2) return false;
    // The map takes copies here, before the next line moves both strings away; swapping the two
    // lines would store emptied strings.
    q.first.insert_or_assign(name, value);
    q.all.emplace_back(std::move(name), std::move(value));
    return true;
  });
  if (!whole) return std::unexpected(plain_text_response(400, "Failed to deserialize query string: " + reason));
  return q;
}

std::expected<std::string, Response> read_path_param(const Request& req) {
  // The front door hands the path over already percent-decoded (decode_path).
  return req.path_param;
}

// With repeated names the first part wins. The pointer leads into parts and is invalid once that
// vector changes.
const FormPart* MultipartForm::find(std::string_view name) const {
  for (const auto& p : parts)
    if (p.name == name) return &p;
  return nullptr;
}

namespace {
// From "form-data; name=\"f\"", the name "name" gives "f": the first item has no '=' and is passed
// over, and the quotes are removed. The first match is returned.
std::optional<std::string> header_param(std::string_view header, std::string_view name) {
  // name=value or name="value" among ';'-separated parameters.
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t semi = header.find(';', pos);
    std::string_view item =
        trim(header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos));
    auto eq = item.find('=');
    if (eq != std::string_view::npos && same_name(trim(item.substr(0, eq)), name)) {
      std::string_view v = trim(item.substr(eq + 1));
      // The length test keeps a lone quote from being taken as both the opening and the closing
      // one.
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      return std::string(v);
    }
    if (semi == std::string_view::npos) break;
    pos = semi + 1;
  }
  return std::nullopt;
}
}  // namespace

std::expected<MultipartForm, Response> read_multipart(Request& req) {
  auto invalid = [] {
    return std::unexpected(plain_text_response(400, "Invalid `boundary` for `multipart/form-data` request"));
  };
  auto ct = req.header("content-type");
  if (!ct || !same_name(trim(ct->substr(0, ct->find(';'))), "multipart/form-data")) return invalid();
  auto boundary = header_param(*ct, "boundary");
  if (!boundary || boundary->empty()) return invalid();
  auto body = req.body();
  if (!body) return std::unexpected(body_read_failure(body.error()));
  std::string_view data = *body;
  const std::string delim = "--" + *boundary;
  MultipartForm form;
  // Whatever precedes the first delimiter is skipped.
  std::size_t pos = data.find(delim);
  if (pos == std::string_view::npos) return invalid();
  for (;;) {
    // Each round starts with pos on the first byte of a delimiter. After it, "--" ends the form
    // and a line break starts another part; anything else, including a body cut short, is invalid.
    pos += delim.size();
    if (data.substr(pos, 2) == "--") break;  // closing delimiter
    if (data.substr(pos, 2) != "\r\n") return invalid();
    pos += 2;
    std::size_t head_end = data.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return invalid();
    FormPart part;
    std::string_view heads = data.substr(pos, head_end - pos);
    std::size_t hpos = 0;
    while (hpos <= heads.size()) {
      // The last header line has no line break inside heads, since head_end stops before it; npos
      // then takes the rest of the text and ends the loop.
      std::size_t eol = heads.find("\r\n", hpos);
      std::string_view line = heads.substr(hpos, eol == std::string_view::npos ? std::string_view::npos : eol - hpos);
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        const std::string_view hname = trim(line.substr(0, colon));
        std::string_view hval = trim(line.substr(colon + 1));
        if (same_name(hname, "content-disposition")) {
          part.name = header_param(hval, "name").value_or("");
          part.filename = header_param(hval, "filename").value_or("");
        } else if (same_name(hname, "content-type")) {
          part.content_type = std::string(hval);
        }
      }
      if (eol == std::string_view::npos) break;
      hpos = eol + 2;
    }
    // Skips the four bytes of the blank line that closes the part's headers.
    std::size_t content_start = head_end + 4;
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and left out of the data. A part with no delimiter after it makes the form invalid.
    std::size_t next = data.find("\r\n" + delim, content_start);
    if (next == std::string_view::npos) return invalid();
    part.data = std::string(data.substr(content_start, next - content_start));
    form.parts.push_back(std::move(part));
    // Steps over that line break only, which puts pos back on the delimiter as the top of the loop
    // expects.
    pos = next + 2;
  }
  return form;
}

}  // namespace mirel
