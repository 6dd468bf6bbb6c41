/*
 * Gives handlers the request body from either of two sources, text already in `buffered` or a
 * one-shot pump on the connection, beside case-blind header lookups and small response builders.
 * body() gathers through stream_body() and keeps the result, so it can be asked again; streaming a
 * pumped body keeps nothing. A pumped read that fails is remembered in body_error, which both
 * check first, so later calls repeat that error.
 */
#include "http/request.hpp"

#include <boost/beast/core/string.hpp>

namespace mirel {

namespace {
boost::beast::string_view beast_view(std::string_view text) { return {text.data(), text.size()}; }
}  // namespace

bool same_name(std::string_view a, std::string_view b) { return boost::beast::iequals(beast_view(a), beast_view(b)); }

bool name_before(std::string_view a, std::string_view b) { return boost::beast::iless()(beast_view(a), beast_view(b)); }

std::optional<std::string_view> Request::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return std::string_view(v);
  return std::nullopt;
}

std::expected<void, BodyReadError> Request::stream_body(const std::function<bool(const char*, std::size_t)>& sink) {
  if (body_error) return std::unexpected(*body_error);
  if (buffered) {
    if (buffered->size() > body_limit) return std::unexpected(BodyReadError::TooLarge);
    if (!buffered->empty() && !sink(buffered->data(), buffered->size())) return std::unexpected(BodyReadError::Failed);
    return {};
  }
  // No body came, or an earlier stream used the pump up: either way the body is now empty.
  if (!pump) {
    buffered = std::string();
    return {};
  }
  if (declared_length && *declared_length > body_limit) {
    body_error = BodyReadError::TooLarge;  // the pump stays: nothing was read
    return std::unexpected(*body_error);
  }
  std::uint64_t total = 0;
  bool too_large = false;
  bool sink_failed = false;
  BodyPump p = std::move(pump);
  // A moved-from std::function may still hold a target, so it is cleared by hand; that keeps the
  // pump from running twice.
  pump = nullptr;
  bool ok = p([&](const char* data, std::size_t n) {
    // Counted before the sink sees the chunk: with a limit of 10, chunks of 6 and 6 deliver the
    // first and stop at the second (12), so a sink may hold part of a refused body.
    total += n;
    if (total > body_limit) {
      too_large = true;
      return false;
    }
    if (!sink(data, n)) {
      sink_failed = true;
      return false;
    }
    return true;
  });
  // The limit is tested first, since a pump stopped for it may report failure too.
  if (too_large) body_error = BodyReadError::TooLarge;
  else if (!ok || sink_failed) body_error = BodyReadError::Failed;
  if (body_error) return std::unexpected(*body_error);
  return {};
}

std::expected<std::string_view, BodyReadError> Request::body() {
  if (body_error) return std::unexpected(*body_error);
  if (buffered) {
    if (buffered->size() > body_limit) return std::unexpected(BodyReadError::TooLarge);
    return std::string_view(*buffered);
  }
  std::string data;
  // One block of the announced size instead of doubling copies of it.
  if (declared_length && *declared_length <= body_limit) data.reserve(*declared_length);
  auto r = stream_body([&](const char* p, std::size_t n) {
    data.append(p, n);
    return true;
  });
  if (!r) return std::unexpected(r.error());
  buffered = std::move(data);
  return std::string_view(*buffered);
}

void Response::set_header(std::string name, std::string value) {
  for (auto& [k, v] : headers)
    if (same_name(k, name)) {
      // The first match keeps its place and spelling; only the value changes.
      v = std::move(value);
      return;
    }
  headers.emplace_back(std::move(name), std::move(value));
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (same_name(k, name)) return std::string_view(v);
  return std::nullopt;
}

Response plain_text_response(int status, std::string text) {
  Response r;
  r.status = status;
  r.content_type = "text/plain; charset=utf-8";
  r.body = std::move(text);
  return r;
}

Response empty_response(int status) {
  Response r;
  r.status = status;
  return r;
}

}  // namespace mirel
