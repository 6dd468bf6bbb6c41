#pragma once
// The money listener's event table: the 27 events it follows and, for each,
// its steps in the order they run. The steps themselves live in the per-file
// tables of the money books (one entry per event and label); this table
// only fixes which labels an event runs and in what order.
#include <span>
#include <string_view>

#include "modules/money/money_step.hpp"

namespace mirel {

// The steps of the event, in running order; empty for a name the listener
// does not follow (names compare byte for byte, case included).
std::span<const MoneyStep> money_event_steps(std::string_view event);

// The names of the followed events, in table order.
std::span<const std::string_view> money_event_names();

}  // namespace mirel
