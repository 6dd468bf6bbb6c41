/*
 * Carries a contact merge through the books in two steps, one for goods debts and one for pay-book
 * debts. Both take their parties from merge_parties, stop early when the source contact has no
 * live row, reassign the source's rows and only then recompute for the receiving contact. The
 * recompute reads the moved rows back from the store, so it has to come after the move. The steps
 * share no state, and the table at the end offers them to the money listener.
 */
#include "modules/money/merge_contact_steps.hpp"

#include <set>
#include <string>

#include "modules/money/order_books.hpp"
#include "modules/money/debt_goods.hpp"
#include "modules/events/contact.hpp"
#include "modules/money/book_kinds.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// The shop and the two contacts of a merge.
struct MergeParties {
  Json shop;
  Json from;
  Json to;
};

// Holds copies, not references into the payload, and checks neither contact id. A shopId that is
// not text is replaced by the session's shop.
MergeParties merge_parties(const Session& session, const Json& payload) {
  const Json& shop = field_or_null(payload, "shopId");
  return MergeParties{shop.is_string() ? shop : Json(session.shopId),
                      field_or_null(field_or_null(payload, "fromContact"), "contactId"),
                      field_or_null(field_or_null(payload, "toContact"), "contactId")};
}

Result<bool> has_live_debt_goods(DbConn& conn, const Json& shop, const Json& contact) {
  auto n = count_rows_where(conn, "DebtGoods",
                            {F::Eq("shopId", shop), F::Eq("contactId", contact), F::Eq("aliveStatus", kAlive)});
  if (!n) return fail(n.error());
  return *n > 0;
}

}  // namespace

Status on_merge_contacts_debt_goods(DbConn& conn, const Session& session, const Json& payload) {
  const MergeParties p = merge_parties(session, payload);
  auto source_has = has_live_debt_goods(conn, p.shop, p.from);
  if (!source_has) return fail(source_has.error());
  if (!*source_has) return {};
  // The filter leaves out aliveStatus on purpose of the move: once one live entry exists, retired
  // entries change contact with it.
  if (auto moved = update_rows(conn, "DebtGoods", Json{{"contactId", p.to}},
                               {F::Eq("contactId", p.from), F::Eq("shopId", p.shop)});
      !moved)
    return fail(moved.error());
  // Rebuild each product's chain of the kept contact from its oldest live
  // entry: when both held goods debts their chains are now one, and either
  // way this writes the kept contact's per-product summary.
  auto live = select_rows(
      conn, "DebtGoods",
      StoreQuery{.filters = {F::Eq("shopId", p.shop), F::Eq("contactId", p.to), F::Eq("aliveStatus", kAlive)},
                 .order = {{"time", false}}});
  if (!live) return fail(live.error());
  // Rows come oldest first, so the first row of a product is its chain's start and later ones are
  // skipped: for P1, P2, P1 the recompute runs twice, from rows one and two.
  std::set<std::string> seen;
  for (const Json& row : *live)
    if (seen.insert(text_member(row, "productId")).second) process_debt_goods_amount(conn, row);
  return {};
}

Status on_merge_contacts_pay_books(DbConn& conn, const Session& session, const Json& payload) {
  const MergeParties p = merge_parties(session, payload);
  // Only the presence of a live row matters here; its content is not used.
  auto live = select_first_row(conn, "PayBooks",
                               {F::Eq("shopId", p.shop), F::Eq("contactId", p.from), F::Eq("aliveStatus", kAlive)});
  if (!live) return fail(live.error());
  if (!*live) return {};
  if (auto moved = update_rows(conn, "PayBooks", Json{{"contactId", p.to}},
                               {F::Eq("contactId", p.from), F::Eq("shopId", p.shop)});
      !moved)
    return fail(moved.error());
  // The result is passed on because an error is what makes run_money_step roll back the savepoint,
  // and with it the move above.
  return rebuild_contact_debt(conn, p.shop, p.to);
}

namespace {

// payload_only_step fits the three-argument steps to MoneyStep::Fn by dropping the PayBookChanges
// argument.
constexpr MoneyStep kMergeContactSteps[] = {
    {kMergeContacts, kDebtGoodsStep, payload_only_step<on_merge_contacts_debt_goods>},
    {kMergeContacts, kPayBookStep, payload_only_step<on_merge_contacts_pay_books>},
};

}  // namespace

std::span<const MoneyStep> merge_contact_steps() { return kMergeContactSteps; }

}  // namespace mirel
