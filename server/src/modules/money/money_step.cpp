/*
 * Runs the listener's steps one by one, each in its own savepoint, and turns their errors into log
 * lines. run_money_steps_for picks the entries of an event and hands each to run_money_step, which
 * returns nothing, so a failed step does not stop the ones after it.
 */
#include "modules/money/money_step.hpp"
#include "base/log_line.hpp"
#include "text/json_fields.hpp"

#include <fmt/format.h>

#include <cstdio>

namespace mirel {

void write_money_log_line(std::string_view text) { write_log_line(stderr, text); }

void run_money_step(DbConn& conn, std::string_view label, const std::function<Status()>& step) {
  // Through Savepoint, which also forgets the rows the store keeps when the
  // step is rolled back.
  auto savepoint = Savepoint::open(conn, "money_ev");
  if (!savepoint) {
    write_money_log_line(
        fmt::format("Listener money/{} không mở được savepoint money_ev: {}", label, savepoint.error().text()));
    return;
  }
  auto result = step();
  if (result) {
    if (auto released = savepoint->release(); !released)
      write_money_log_line(fmt::format("Listener money/{} không giải phóng được savepoint money_ev: {}", label,
                                       released.error().text()));
    return;
  }
  write_money_log_line(fmt::format("Listener money/{} lỗi: {}", label, result.error().text()));
  savepoint->rollback();
}

void run_money_steps_for(std::span<const MoneyStep> table, DbConn& conn, const Session& session, std::string_view event,
                         const Json& payload, PayBookChanges& changes) {
  // All entries share `changes`, so later steps see what earlier ones added. It is plain memory:
  // rolling back a savepoint does not take out what the failed step had already put in.
  for (const MoneyStep& step : table) {
    if (step.event != event) continue;
    run_money_step(conn, step.label, [&]() { return step.run(conn, session, payload, changes); });
  }
}

bool skips_refund(const Json& payload) {
  return truthy_field(field_or_null(payload, "contextData"), "skipRefundOnCancel");
}

}  // namespace mirel
