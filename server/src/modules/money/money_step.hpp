#pragma once
// One step of the money listener: its savepoint, its log line, and the form
// in which the per-event tables of the money books list their steps.
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Writes one line (the text and a line break) to standard error at once.
void write_money_log_line(std::string_view text);

// Runs `step` inside "SAVEPOINT money_ev". Success releases the savepoint;
// an error is written as "Listener money/{label} lỗi: {error}" and the
// savepoint is rolled back, so the step undoes only its own writes and the
// caller (the listener, the raising handler) never sees the failure. A
// savepoint that cannot be opened skips the step and a release that fails
// keeps its writes; both are logged with the label, so no step is lost
// without a trace. The caller holds the database lock and a transaction.
void run_money_step(DbConn& conn, std::string_view label, const std::function<Status()>& step);

// True when the event's contextData asks the cancel to write no refund
// (skipRefundOnCancel truthy): the caller books the money itself.
bool skips_refund(const Json& payload);

// What the pay-book steps of one event wrote, deleted and closed, for the
// event's "Shop" step (shop debt totals) and its cash-book work (cash entries
// of the payments of deleted debts). Empty at the start of every event.
struct PayBookChanges {
  std::vector<Json> created;  // PayBooks rows written
  std::vector<Json> deleted;  // DebtRemoval objects {payBook, listPayInfo, contextData}
  std::vector<Json> closed;   // ClosedDebtSummary objects {type, remain, contactId, shopId}
};

// One entry of a per-event step table: the event it follows, the label it
// runs under, and the step. Steps that do not use the event's PayBookChanges
// ignore it. The listener runs the entries of an event in table order, each
// through run_money_step, with one PayBookChanges shared by the event.
struct MoneyStep {
  using Fn = Status (*)(DbConn& conn, const Session& session, const Json& payload, PayBookChanges& changes);
  std::string_view event;
  std::string_view label;
  Fn run;
};

// The table form of a step that reads only the payload.
template <Status (*Step)(DbConn&, const Session&, const Json&)>
Status payload_only_step(DbConn& conn, const Session& session, const Json& payload, PayBookChanges&) {
  return Step(conn, session, payload);
}

// Runs every entry of `table` that follows `event`, in table order, each as
// its own money step.
void run_money_steps_for(std::span<const MoneyStep> table, DbConn& conn, const Session& session, std::string_view event,
                         const Json& payload, PayBookChanges& changes);

}  // namespace mirel
