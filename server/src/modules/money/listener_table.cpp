/*
 * Answers which steps run for an event, and in what order. The order is written down as labels per
 * event, while the step functions come from the tables of the other money modules; the two are
 * joined once, on the first call of either public function. After that the table does not change,
 * and callers get spans into it. A new step therefore needs both an entry in its module's table
 * and a label in the list here.
 */
#include "modules/money/listener_table.hpp"

#include <fmt/format.h>

#include <array>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "modules/money/debt_goods_steps.hpp"
#include "modules/money/document_debt_steps.hpp"
#include "modules/events/contact.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/money.hpp"
#include "modules/events/rent_order.hpp"
#include "modules/events/sell_order.hpp"
#include "modules/money/book_kinds.hpp"
#include "modules/money/listener_cash_steps.hpp"
#include "modules/money/merge_contact_steps.hpp"
#include "modules/money/order_cash_steps.hpp"
#include "modules/money/order_debt_payment.hpp"
#include "modules/money/paybook_cash.hpp"
#include "modules/money/rent_cash.hpp"
#include "modules/money/shop_debt.hpp"
#include "modules/money/order_books.hpp"

namespace mirel {

namespace {

constexpr std::string_view P = kPayBookStep;
constexpr std::string_view C = kCashBookStep;
constexpr std::string_view S = kShopStep;
constexpr std::string_view G = kDebtGoodsStep;

// The initializer_list does not own its labels. They live as long as kEventLabels because they are
// written directly in its initializer; a list kept from a temporary would dangle.
struct EventLabels {
  std::string_view event;
  std::initializer_list<std::string_view> labels;
};

// Event -> labels in running order. Within an event the order matters: a
// "Shop" step applies what the "PayBook" steps before it collected, and a
// "CashBook" step after a "PayBook" step removes the cash entries of the
// debts that step deleted.
const EventLabels kEventLabels[] = {
    {kPayOrder, {P, C, S}},          {kCreateSellOrder, {G, C, P, S}},
    {kUpdateSellOrder, {P, C, S}},   {kChangeStatusSellOrder, {G, P, C, S}},
    {kMergeContacts, {G, P}},        {kCreateRentOrder, {C}},
    {kProcessPickupRentOrder, {C}},         {kProcessCancelRentOrder, {P, C, S}},
    {kProcessCompleteRentOrder, {P, C, S}}, {kCreateReturnOrder, {P, C, S}},
    {kCancelReturnOrder, {P, C, S}}, {kCashbackCreate, {P, C, S}},
    {kMergePreOrder, {C}},           {kSplitPreOrder, {C}},
    {kCreateImportOrder, {C}},       {kUpdateImportOrder, {P, C, S}},
    {kChangePriceImport, {P, C, S}}, {kChangeStatusImportOrder, {G, P, C, S}},
    {kCreateReturnImport, {P, S}},   {kCancelReturnImport, {P, S}},
    {kPayPayBookV2, {C, S}},         {kCreatePayBook, {C, S}},
    {kUpdatePayBook, {C, S}},        {kDeletePayBook, {C, S}},
    {kCancelPayData, {C, S}},        {kClearingDebt, {S}},
    {kCancelClearingDebt, {S}},
};

constexpr std::size_t kEventCount = std::size(kEventLabels);

// The one entry of the step tables for (event, label); a missing or doubled
// entry is a fault of the tables.
MoneyStep find_step(std::string_view event, std::string_view label) {
  // A new step table has to be added to this list, or its steps are reported as having no body.
  const std::span<const MoneyStep> sources[] = {
      document_debt_steps(), order_debt_payment_steps(), pay_book_cash_steps(), order_cash_steps(),
      rent_cash_steps(),     split_cash_steps(),         shop_debt_steps(),     debt_goods_steps(),
      listener_cash_steps(), merge_contact_steps()};
  const MoneyStep* found = nullptr;
  for (std::span<const MoneyStep> table : sources)
    for (const MoneyStep& step : table) {
      // The scan goes on after a match so that a second entry for the same pair is noticed. A step
      // whose pair has no label in kEventLabels is never asked for, so it is neither run nor
      // reported.
      if (step.event != event || step.label != label) continue;
      if (found) fatal(fmt::format("money step {}/{} listed twice", event, label));
      found = &step;
    }
  if (!found) fatal(fmt::format("money step {}/{} has no body", event, label));
  return *found;
}

// names keeps the events in the order of kEventLabels, which the unordered map cannot do.
struct EventTable {
  std::unordered_map<std::string_view, std::vector<MoneyStep>> steps;
  std::array<std::string_view, kEventCount> names{};
};

const EventTable& event_table() {
  // The static local is built once, on first use, so a gap in the tables stops the program at the
  // first lookup, whichever event that is for.
  static const EventTable table = [] {
    EventTable t;
    for (std::size_t i = 0; i < kEventCount; ++i) {
      const EventLabels& e = kEventLabels[i];
      t.names[i] = e.event;
      // A second row for the same event would append its steps to those of the first, and repeat
      // the name in names.
      std::vector<MoneyStep>& steps = t.steps[e.event];
      for (std::string_view label : e.labels) steps.push_back(find_step(e.event, label));
    }
    return t;
  }();
  return table;
}

}  // namespace

std::span<const MoneyStep> money_event_steps(std::string_view event) {
  const EventTable& table = event_table();
  auto it = table.steps.find(event);
  // An unknown event gives an empty span, which on_money_event takes as nothing to do.
  if (it == table.steps.end()) return {};
  return it->second;
}

std::span<const std::string_view> money_event_names() { return event_table().names; }

}  // namespace mirel
