#include "modules/money/listener.hpp"

#include "modules/money/listener_table.hpp"
#include "modules/money/money_step.hpp"

namespace mirel {

namespace {

// The lengths of the three lists. Steps only ever append to the changes, so
// cutting the lists back to these lengths restores the set as it was.
struct ChangesMark {
  std::size_t created;
  std::size_t deleted;
  std::size_t closed;

  explicit ChangesMark(const PayBookChanges& c)
      : created(c.created.size()), deleted(c.deleted.size()), closed(c.closed.size()) {}

  void restore(PayBookChanges& c) const {
    c.created.resize(created);
    c.deleted.resize(deleted);
    c.closed.resize(closed);
  }
};

}  // namespace

Status on_money_event(DbConn& conn, const Session& session, std::string_view event, const Json& payload) {
  const std::span<const MoneyStep> steps = money_event_steps(event);
  if (steps.empty()) return {};
  PayBookChanges changes;
  for (const MoneyStep& step : steps) {
    const ChangesMark mark(changes);
    run_money_step(conn, step.label, [&]() -> Status {
      Status done = step.run(conn, session, payload, changes);
      // The step's rows are rolled back: so are the entries it collected.
      if (!done) mark.restore(changes);
      return done;
    });
  }
  return {};
}

}  // namespace mirel
