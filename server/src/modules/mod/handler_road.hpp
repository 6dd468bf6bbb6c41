#pragma once
// The one road every module handler takes:
//   session check -> input -> database lock -> (transaction) -> work -> answer.
//
// The work is the module's operation, `(DbConn&, const Session&, const Input&)
// -> Result<Json>`, which runs under the lock and transaction the road holds
// and never takes either itself; so an importer, the sample data or a
// benchmark can call the same operation inside a transaction of its own.
//
// An input reader turns the request into the operation's input before the
// lock is taken: `(Request&) -> InputResult<Input>`, whose error is the whole
// answer to send (the readers' plain-text 415/400/422/413, or an ApiError
// rendered by error_response). A refusal found there costs no lock.
//
//   Response create_group_handler(const AppStatePtr& state, Request& req) {
//     return write_route(state, req, json_body(checked_group_body), create_product_group);
//   }
#include <expected>
#include <utility>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/request.hpp"
#include "http/session.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"

namespace mirel {

// An operation's input, or the answer that refuses the request as it is.
template <class T>
using InputResult = std::expected<T, Response>;

// The input of an operation that needs nothing from the request.
struct NoInput {};
inline InputResult<NoInput> no_input(Request&) { return NoInput{}; }

// The JSON body (the reader's own 415/400/413 answers), then `check(Json&)
// -> Result<Input>`, whose error is answered through error_response.
template <class Check>
auto json_body(Check check) {
  return [check = std::move(check)](Request& req) {
    using Input = typename std::invoke_result_t<Check&, Json&>::value_type;
    auto body = read_json_body(req);
    if (!body) return InputResult<Input>(std::unexpect, std::move(body.error()));
    auto input = check(*body);
    if (!input) return InputResult<Input>(std::unexpect, error_response(input.error()));
    return InputResult<Input>(std::move(*input));
  };
}

// The JSON body as it came (only the reader's own refusals).
inline InputResult<Json> whole_json_body(Request& req) {
  auto body = read_json_body(req);
  if (!body) return InputResult<Json>(std::unexpect, std::move(body.error()));
  return std::move(*body);
}

// The query parameters (400 when undecodable).
inline InputResult<QueryParams> query_input(Request& req) { return read_query(req); }

namespace road_detail {
template <class Read, class Body>
Response run(const AppStatePtr& state, Request& req, Read& read, Body&& body) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto input = read(req);
  if (!input) return std::move(input.error());
  return body(*session, *input);
}
}  // namespace road_detail

// A route that writes: the work runs in one transaction under the database
// lock; the transaction commits only when the work succeeds, and any error
// (of the work or of the commit) leaves the database as it was.
template <class Read, class Work>
Response write_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  return road_detail::run(state, req, read, [&](const Session& session, const auto& input) {
    auto db = lock_database(*state);
    auto tx = Transaction::begin(*db);
    if (!tx) return error_response(tx.error());
    Result<Json> result = work(*db, session, input);
    if (!result) return error_response(result.error());
    if (auto committed = tx->commit(); !committed) return error_response(committed.error());
    return ok_response(*result);
  });
}

// A route that only reads: the work runs under the database lock, without a
// transaction of the road's own.
template <class Read, class Work>
Response read_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  return road_detail::run(state, req, read, [&](const Session& session, const auto& input) {
    auto db = lock_database(*state);
    return respond(work(*db, session, input));
  });
}

}  // namespace mirel
