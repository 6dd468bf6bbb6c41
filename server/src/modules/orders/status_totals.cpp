/*
 * Declares the kept totals table once and uses that declaration both to sync it and to read it. A
 * request the table cannot answer yields an empty optional, which tells the caller to count for
 * itself; an error comes back only when the read fails.
 */
#include "modules/orders/status_totals.hpp"

#include <algorithm>

#include "store/kept_counts.hpp"

namespace mirel {

namespace {

constexpr std::string_view kStatusKeys[] = {"statusOfOrder", "subStatus"};
// Order matters: the reader takes netAmount, noProduct and noQuantity from sums 0, 3 and 4, and
// status and sub-status from keys 0 and 1.
constexpr std::string_view kSummedAmounts[] = {"netAmount", "moneyPay", "moneyFromCustomer", "noProduct", "noQuantity"};
constexpr KeptTotals kStatusTotals{"LocalOrderStatusTotals", "SellOrders", "kindOfOrder", kStatusKeys, kSummedAmounts};

bool is_equality_on(const StoreFilter& f, std::string_view field) {
  return f.kind == StoreFilter::Kind::Eq && f.field == field;
}

}  // namespace

Status sync_order_status_totals(DbConn& conn) { return sync_kept_totals(conn, kStatusTotals); }

Result<std::optional<std::vector<OrderStatusGroup>>> kept_order_status_groups(
    DbConn& conn, const std::vector<StoreFilter>& conditions, bool by_sub_status, FieldName money_column) {
  using Groups = std::optional<std::vector<OrderStatusGroup>>;
  // The match is positional: the shop must come first and the kind second, with no third
  // condition.
  if (conditions.size() != 2 || !is_equality_on(conditions[0], "shopId") || !conditions[0].value.is_string() ||
      !is_equality_on(conditions[1], "kindOfOrder") || !conditions[1].value.is_number_integer())
    return Groups();
  const auto money = std::ranges::find(kSummedAmounts, money_column.view());
  if (money == std::end(kSummedAmounts)) return Groups();
  const auto money_at = static_cast<std::size_t>(money - std::begin(kSummedAmounts));
  auto kept = read_kept_totals(conn, kStatusTotals, conditions[0].value.get_ref<const std::string&>(),
                               SqlValue(conditions[1].value.get<std::int64_t>()));
  if (!kept) return fail(kept.error());
  if (!*kept) return Groups();
  std::vector<OrderStatusGroup> out;
  for (const KeptTotalsGroup& g : **kept) {
    const OrderStatusGroup group{
        g.keys[0], by_sub_status ? g.keys[1] : 0, static_cast<double>(g.rows), g.sums[0], g.sums[money_at], g.sums[3],
        g.sums[4]};
    // Without sub-statuses every row carries 0 there, so rows of one status merge: counts of 3 and
    // 4 under two sub-statuses become one group of 7. Only the last group is compared, so this
    // relies on equal statuses arriving next to each other.
    if (!out.empty() && out.back().status == group.status && out.back().sub_status == group.sub_status) {
      OrderStatusGroup& o = out.back();
      o.count += group.count;
      o.net_amount += group.net_amount;
      o.money += group.money;
      o.no_product += group.no_product;
      o.no_quantity += group.no_quantity;
    } else {
      out.push_back(group);
    }
  }
  return Groups(std::move(out));
}

}  // namespace mirel
