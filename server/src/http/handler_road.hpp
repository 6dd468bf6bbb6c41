#pragma once
// The one road every handler that needs a session takes (modules and the
// frame's own features alike):
//   session check -> input -> database lock -> (transaction) -> work -> answer.
// The answer is rendered once the lock is released. For a reader that takes
// no session, the check reads the token first and the session under the lock
// the work then holds (admit).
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
//   Response update_desks_handler(const AppStatePtr& state, Request& req) {
//     return write_route(state, req, whole_json_body, update_desks);
//   }
// and, for a route table, write_handler(whole_json_body, update_desks).
//
// An input reader that needs the caller may take the checked session too:
// `(Request&, const Session&) -> InputResult<Input>` (an upload that answers
// busy while the shop runs a job of its kind).
//
// A write whose failure must still be recorded takes marked_write_route: the
// work's transaction rolls back, then its mark is written alone.
//
// A read whose work grows with the shop's history (a report, a tax book, a
// statement, a list) takes snapshot_read_route: the same road with the work
// on a read snapshot of its own instead of under the database lock.
//
// Long work (a workbook export or import) takes finish_route: the lock for
// its reads, then a finish after the lock is released; long reads that need
// no lock take snapshot_finish_route, their reads on a snapshot of their own. An importer runs a
// route's operation on one record with run_write_operation, for the session
// it already holds and a JSON body, without a Request.
#include <expected>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/phase_clock.hpp"
#include "base/session.hpp"
#include "http/readers.hpp"
#include "http/replies.hpp"
#include "http/request.hpp"
#include "http/router.hpp"
#include "http/session.hpp"
#include "store/app_state.hpp"
#include "store/db.hpp"
#include "store/long_reads.hpp"
#include "store/read_snapshot.hpp"
#include "store/request_waits.hpp"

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

// The check of a route that takes its JSON body as it came, for
// run_write_operation: the body itself.
inline Result<Json> body_as_sent(Json& body) { return std::move(body); }

// The query parameters (400 when undecodable).
inline InputResult<QueryParams> query_input(Request& req) { return read_query(req); }

// The query parameters (400 when undecodable), then `check(const
// QueryParams&) -> Result<Input>`, whose error is answered through
// error_response.
template <class Check>
auto query_params(Check check) {
  return [check = std::move(check)](Request& req) {
    using Input = typename std::invoke_result_t<Check&, const QueryParams&>::value_type;
    auto query = read_query(req);
    if (!query) return InputResult<Input>(std::unexpect, std::move(query.error()));
    auto input = check(*query);
    if (!input) return InputResult<Input>(std::unexpect, error_response(input.error()));
    return InputResult<Input>(std::move(*input));
  };
}

// The path segment {actor} and the query parameters (400 when either does
// not decode), then `check(std::string actor, const QueryParams&) ->
// Result<Input>`, whose error is answered through error_response.
template <class Check>
auto path_and_query_params(Check check) {
  return [check = std::move(check)](Request& req) {
    using Input = typename std::invoke_result_t<Check&, std::string, const QueryParams&>::value_type;
    auto segment = read_path_param(req);
    if (!segment) return InputResult<Input>(std::unexpect, std::move(segment.error()));
    auto query = read_query(req);
    if (!query) return InputResult<Input>(std::unexpect, std::move(query.error()));
    auto input = check(std::move(*segment), *query);
    if (!input) return InputResult<Input>(std::unexpect, error_response(input.error()));
    return InputResult<Input>(std::move(*input));
  };
}

namespace road_detail {
// An operation that needs nothing from the request may leave the input out:
// `(DbConn&, const Session&) -> Result<Json>`.
template <class Work, class Input>
decltype(auto) call(Work& work, DbConn& conn, const Session& session, const Input& input) {
  if constexpr (std::is_same_v<Input, NoInput> && std::is_invocable_v<Work&, DbConn&, const Session&>)
    return work(conn, session);
  else
    return work(conn, session, input);
}

// The reader's input, given the session when the reader takes it.
template <class Read>
auto read_input(Read& read, Request& req, const Session& session) {
  if constexpr (std::is_invocable_v<Read&, Request&, const Session&>)
    return read(req, session);
  else
    return read(req);
}

template <class Read, class Body>
Response run(const AppStatePtr& state, Request& req, Read& read, Body&& body) {
  auto session = [&] {
    PhaseSpan span(RequestPhase::Session);
    return session_check(req, *state);
  }();
  if (!session) return error_response(session.error());
  auto input = [&] {
    PhaseSpan span(RequestPhase::Input);
    return read_input(read, req, *session);
  }();
  if (!input) return std::move(input.error());
  return body(*session, *input);
}

// The database lock, waited for in its line by the request's deadline
// (lock_database_for_request: store_busy_error() when it gives up).
inline Result<DbLock> wait_for_database(AppState& state) {
  PhaseSpan span(RequestPhase::Lock);
  return lock_database_for_request(state);
}

// The lock the road already holds (taken out of `held`), else the lock
// waited for now.
inline Result<DbLock> held_or_wait(AppState& state, std::optional<DbLock>& held) {
  if (!held) return wait_for_database(state);
  DbLock db = std::move(*held);
  held.reset();
  return db;
}

// A request let through to its work: the session, the input, and the
// database lock when the road already holds it.
template <class Input>
struct Admitted {
  Session session;
  Input input;
  std::optional<DbLock> lock;
};

// For a reader that takes no session: the token's check, then the reader.
// A reader's refusal is answered only after the session is checked, so
// that a caller without a session is refused as such first. The session
// itself is the caller's to read (under the lock, or in the snapshot, the
// work then reads).
template <class Read>
auto admit_before_session(AppState& state, Request& req, Read& read) {
  using Input = typename std::invoke_result_t<Read&, Request&>::value_type;
  using Out = std::expected<Input, Response>;
  {
    PhaseSpan span(RequestPhase::Session);
    if (auto token = check_session_token(req, state); !token) return Out(std::unexpect, error_response(token.error()));
  }
  auto input = [&] {
    PhaseSpan span(RequestPhase::Input);
    return read(req);
  }();
  if (!input) {
    if (auto session = session_check(req, state); !session) return Out(std::unexpect, error_response(session.error()));
    return Out(std::unexpect, std::move(input.error()));
  }
  return Out(std::move(*input));
}

// The session check, then the reader, with session_check's and the
// reader's refusals in that order. A reader that takes no session runs
// between the token check and the session's read, which is made under the
// lock the work then holds: a request waits for the lock once, not twice.
// Only when that reader refuses is the session read under a lock of its own,
// so that a caller without a session is still refused as such first.
template <class Read>
auto admit(AppState& state, Request& req, Read& read) {
  using Input = typename decltype(read_input(read, req, std::declval<const Session&>()))::value_type;
  using Out = std::expected<Admitted<Input>, Response>;
  auto session_span = std::optional<PhaseSpan>(std::in_place, RequestPhase::Session);
  if constexpr (std::is_invocable_v<Read&, Request&, const Session&>) {
    auto session = session_check(req, state);
    if (!session) return Out(std::unexpect, error_response(session.error()));
    session_span.reset();
    PhaseSpan span(RequestPhase::Input);
    auto input = read(req, *session);
    if (!input) return Out(std::unexpect, std::move(input.error()));
    return Out(Admitted<Input>{std::move(*session), std::move(*input), std::nullopt});
  } else {
    session_span.reset();
    auto input = admit_before_session(state, req, read);
    if (!input) return Out(std::unexpect, std::move(input.error()));
    auto db = wait_for_database(state);
    if (!db) return Out(std::unexpect, error_response(db.error()));
    PhaseSpan span(RequestPhase::Session);
    auto session = read_session(**db);
    if (!session) return Out(std::unexpect, error_response(session.error()));
    return Out(Admitted<Input>{std::move(*session), std::move(*input), std::move(*db)});
  }
}

// `work(DbConn&) -> Result<T>` in one transaction under the database lock
// (`held`, else taken here), committed when it succeeds and `commits(const
// T&)` says so, else rolled back. The lock is released before this returns,
// so the caller renders the answer and frees the result without holding it
// (the lock is held only for the database's own work). A failed begin or
// commit is the result's error.
template <class Work, class Commits>
auto in_transaction(AppState& state, std::optional<DbLock> held, Work&& work, Commits&& commits)
    -> std::invoke_result_t<Work&, DbConn&> {
  auto waited = held_or_wait(state, held);
  if (!waited) return fail(waited.error());
  DbLock& db = *waited;
  auto tx = [&] {
    PhaseSpan span(RequestPhase::Begin);
    return Transaction::begin(*db);
  }();
  if (!tx) return fail(tx.error());
  auto result = [&] {
    PhaseSpan span(RequestPhase::Work);
    return work(*db);
  }();
  if (!result || !commits(*result)) return result;
  PhaseSpan span(RequestPhase::Commit);
  if (auto committed = tx->commit(); !committed) return fail(committed.error());
  return result;
}

inline bool always_commits(const Json&) { return true; }

// The success answer of a payload, timed as the answer's rendering.
inline Response rendered_ok(Json&& payload) {
  PhaseSpan span(RequestPhase::Answer);
  return ok_response(std::move(payload));
}
}  // namespace road_detail

// A route that writes: the work runs in one transaction under the database
// lock; the transaction commits only when the work succeeds, and any error
// (of the work or of the commit) leaves the database as it was.
template <class Read, class Work>
Response write_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  auto admitted = road_detail::admit(*state, req, read);
  if (!admitted) return std::move(admitted.error());
  const Session& session = admitted->session;
  Result<Json> result = road_detail::in_transaction(
      *state, std::move(admitted->lock),
      [&](DbConn& conn) -> Result<Json> { return road_detail::call(work, conn, session, admitted->input); },
      road_detail::always_commits);
  if (!result) return error_response(result.error());
  return road_detail::rendered_ok(std::move(*result));
}

// A write route whose work may also end in a refusal of the module's own
// form: the work gives `Result<std::variant<Json, Refusal>>`. Only a payload
// commits and is answered as the success body; an ApiError rolls back and is
// answered by error_response; a Refusal rolls back and is answered by
// `render(const Refusal&) -> Response` (a stock shortage as
// PRODUCT_OUT_OF_STOCK with its inventoryData):
//   g.put("/sellOrder/update", write_handler(json_body(read_sell_order_update),
//                                            update_sell_order, stock_shortage_response));
template <class Read, class Work, class Render>
Response write_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work, Render&& render) {
  auto admitted = road_detail::admit(*state, req, read);
  if (!admitted) return std::move(admitted.error());
  const Session& session = admitted->session;
  auto result = road_detail::in_transaction(
      *state, std::move(admitted->lock),
      [&](DbConn& conn) { return road_detail::call(work, conn, session, admitted->input); },
      [](const auto& outcome) { return std::holds_alternative<Json>(outcome); });
  if (!result) return error_response(result.error());
  using Outcome = std::decay_t<decltype(*result)>;
  static_assert(std::variant_size_v<Outcome> == 2 && std::is_same_v<std::variant_alternative_t<0, Outcome>, Json>,
                "the work gives std::variant<Json, Refusal>");
  if (Json* payload = std::get_if<Json>(&*result)) return road_detail::rendered_ok(std::move(*payload));
  return render(std::get<1>(*result));
}

// A write route whose failed work leaves a mark that outlives the rollback
// (a build's "error" state): as write_route, but when the work fails its
// transaction is rolled back first, then `mark(DbConn&, const Session&,
// const Input&) -> Status` runs under the same hold of the lock, in no
// transaction of the road's own (its statements commit by themselves). The
// answer is the work's error, or the mark's when the mark fails. A
// transaction that cannot begin or commit is answered as in write_route,
// without the mark.
template <class Read, class Work, class Mark>
Response marked_write_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work, Mark&& mark) {
  auto admitted = road_detail::admit(*state, req, read);
  if (!admitted) return std::move(admitted.error());
  const Session& session = admitted->session;
  const auto& input = admitted->input;
  Result<Json> result = [&]() -> Result<Json> {
    auto waited = road_detail::held_or_wait(*state, admitted->lock);
    if (!waited) return fail(waited.error());
    DbLock& db = *waited;
    Result<Json> worked;
    {
      auto tx = Transaction::begin(*db);
      if (!tx) return fail(tx.error());
      worked = road_detail::call(work, *db, session, input);
      if (worked) {
        if (auto committed = tx->commit(); !committed) return fail(committed.error());
        return worked;
      }
    }
    if (Status marked = mark(*db, session, input); !marked) return fail(marked.error());
    return worked;
  }();
  if (!result) return error_response(result.error());
  return road_detail::rendered_ok(std::move(*result));
}

// A route whose work runs under the database lock without a transaction of
// the road's own: reads, and work whose writes stand alone (one statement, or
// steps that keep their own savepoints, as the notification refresh does).
template <class Read, class Work>
Response locked_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  auto admitted = road_detail::admit(*state, req, read);
  if (!admitted) return std::move(admitted.error());
  Result<Json> result = [&]() -> Result<Json> {
    auto waited = road_detail::held_or_wait(*state, admitted->lock);
    if (!waited) return fail(waited.error());
    DbLock& db = *waited;
    PhaseSpan span(RequestPhase::Work);
    PagesReadCount counted(*db);
    return road_detail::call(work, *db, admitted->session, admitted->input);
  }();
  PhaseSpan span(RequestPhase::Answer);
  return respond(std::move(result));
}

// A route that only reads (locked_route under the name that says so).
template <class Read, class Work>
Response read_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work) {
  return locked_route(state, req, std::forward<Read>(read), std::forward<Work>(work));
}

// A route that only reads and whose work grows with the shop's history (a
// report, a tax book, a statement, a list past its first page): the work
// runs on a read snapshot of its own (read_on_snapshot), never under the
// database lock, so sales go on and commit meanwhile; its answer is the
// shop at one committed moment, the same answer read_route gives at that
// moment. The session check and the refusals keep read_route's order: the
// token, then the reader (a reader that refuses is answered after the
// session is checked), then the session itself, read in the snapshot the
// work then reads, then the work's. When no side reader can be had the work
// runs under the lock on the live connection, as read_route runs it. The
// work must only read (a write on a side reader fails). With the route's
// `habit` the read takes the reader it asks for (read_on_snapshot).
template <class Read, class Work>
Response snapshot_read_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work,
                             ReadHabit* habit = nullptr) {
  static_assert(!std::is_invocable_v<Read&, Request&, const Session&>,
                "a reader that takes the session reads it before the snapshot: use read_route");
  auto input = road_detail::admit_before_session(*state, req, read);
  if (!input) return std::move(input.error());
  Result<Json> result = read_on_snapshot(*state, [&](DbConn& conn) -> Result<Json> {
    auto session = [&] {
      PhaseSpan span(RequestPhase::Session);
      return read_session(conn);
    }();
    if (!session) return fail(session.error());
    PhaseSpan span(RequestPhase::Work);
    return road_detail::call(work, conn, *session, *input);
  }, ReadHold::Brief, habit);
  PhaseSpan span(RequestPhase::Answer);
  return respond(std::move(result));
}

// A route that needs the session and no database (a job-table lookup):
// session check -> input -> `answer(const Session&, Input&) -> Response`.
template <class Read, class Answer>
Response session_route(const AppStatePtr& state, Request& req, Read&& read, Answer&& answer) {
  return road_detail::run(state, req, read, [&](const Session& session, auto& input) { return answer(session, input); });
}

// Long work in two steps: the work `(DbConn&, const Session&, const Input&)
// -> Result<T>` runs under the database lock without a transaction of the
// road's own (the reads of a workbook, or work that keeps its own
// transactions); its error is answered by error_response. The lock is then
// released and `finish(const Session&, Input&, T&&) -> Response` gives the
// answer (a workbook saved to disk, an import's rows written one operation
// at a time through run_write_operation).
template <class Read, class Work, class Finish>
Response finish_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work, Finish&& finish) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto input = road_detail::read_input(read, req, *session);
  if (!input) return std::move(input.error());
  auto done = [&]() -> decltype(road_detail::call(work, std::declval<DbConn&>(), *session, *input)) {
    auto db = lock_database_for_request(*state);
    if (!db) return fail(db.error());
    return road_detail::call(work, **db, *session, *input);
  }();
  if (!done) return error_response(done.error());
  return finish(*session, *input, std::move(*done));
}

// Long reads in two steps, as finish_route, but the work runs on a read
// snapshot of its own connection (read_on_snapshot) instead of under the
// database lock, so sales go on meanwhile: the rows of a workbook export.
// The snapshot is let go before the finish (the workbook written). A stop
// ends the work (its statements are interrupted, store/long_reads.hpp) and
// skips the finish: the answer is the stop's error. The work must only read.
// It passes the readers' gate as a row read (store/reader_gate.hpp), so the
// brief reads never wait at the gate for it; with ReadPlace::FrozenView it
// reads off the log when a frozen view comes in time (store/read_snapshot.hpp).
template <class Read, class Work, class Finish>
Response snapshot_finish_route(const AppStatePtr& state, Request& req, Read&& read, Work&& work, Finish&& finish,
                               ReadPlace place = ReadPlace::Log) {
  auto session = session_check(req, *state);
  if (!session) return error_response(session.error());
  auto input = road_detail::read_input(read, req, *session);
  if (!input) return std::move(input.error());
  auto done = read_on_snapshot(*state, [&](DbConn& conn) -> decltype(road_detail::call(work, conn, *session, *input)) {
    LongRead reading(state->long_reads, conn);
    if (state->long_reads.stop_begun()) return std::unexpected(stop_interrupted_error());
    return road_detail::call(work, conn, *session, *input);
  }, ReadHold::Rows, nullptr, place);
  if (!done) return error_response(done.error());
  if (state->long_reads.stop_begun()) return error_response(stop_interrupted_error());
  return finish(*session, *input, std::move(*done));
}

// A route's operation without a Request, for a session the caller has
// already checked (an importer's record): `check(Json&) -> Result<Input>` on
// the body, then the work in one transaction under the database lock, as
// write_route runs it. Gives the work's payload once committed; any error
// (of the check, the work or the commit) leaves the database as it was. The
// caller must not hold the lock. error_reply_body renders an error as the
// route would answer it.
template <class Check, class Work>
Result<Json> run_write_operation(AppState& state, const Session& session, Json body, Check&& check, Work&& work) {
  // Each record a unit of its own: its wait for the lock has its own bound.
  RequestDeadline::Scope deadline(RequestDeadline::kFresh);
  auto input = check(body);
  if (!input) return fail(input.error());
  return road_detail::in_transaction(
      state, std::nullopt,
      [&](DbConn& conn) -> Result<Json> { return road_detail::call(work, conn, session, *input); },
      road_detail::always_commits);
}

// The roads as handlers of a route table, for routes whose handler is only
// the road:
//   g.put("/shop/desks", write_handler(whole_json_body, update_desks));
template <class Read, class Work>
Handler write_handler(Read read, Work work) {
  return [read, work](const AppStatePtr& state, Request& req) { return write_route(state, req, read, work); };
}
template <class Read, class Work, class Render>
Handler write_handler(Read read, Work work, Render render) {
  return [read, work, render](const AppStatePtr& state, Request& req) {
    return write_route(state, req, read, work, render);
  };
}
template <class Read, class Work, class Mark>
Handler marked_write_handler(Read read, Work work, Mark mark) {
  return [read, work, mark](const AppStatePtr& state, Request& req) {
    return marked_write_route(state, req, read, work, mark);
  };
}
template <class Read, class Work>
Handler locked_handler(Read read, Work work) {
  return [read, work](const AppStatePtr& state, Request& req) { return locked_route(state, req, read, work); };
}
template <class Read, class Work>
Handler read_handler(Read read, Work work) {
  return [read, work](const AppStatePtr& state, Request& req) { return read_route(state, req, read, work); };
}
// Each route of snapshot_read_handler keeps its reads' habit (ReadHabit,
// store/read_snapshot.hpp): once a read of it visited thousands of pages,
// its reads take the side readers' wide reader. Its reads are of the data
// files (ReadsDataFiles), as those of every snapshot road.
template <class Read, class Work>
ReadsDataFiles snapshot_read_handler(Read read, Work work) {
  auto habit = std::make_shared<ReadHabit>();
  return {[read, work, habit](const AppStatePtr& state, Request& req) {
    return snapshot_read_route(state, req, read, work, habit.get());
  }};
}
template <class Read, class Answer>
Handler session_handler(Read read, Answer answer) {
  return [read, answer](const AppStatePtr& state, Request& req) { return session_route(state, req, read, answer); };
}
template <class Read, class Work, class Finish>
Handler finish_handler(Read read, Work work, Finish finish) {
  return [read, work, finish](const AppStatePtr& state, Request& req) {
    return finish_route(state, req, read, work, finish);
  };
}

}  // namespace mirel
