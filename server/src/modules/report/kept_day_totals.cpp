/*
 * Describes two kept day-total tables, one over SellOrders and one over WareHouses, and passes
 * each description to sync_day_totals.
 */
#include "modules/report/kept_day_totals.hpp"

namespace mirel {

// Built on the first call and kept until the program ends, so references to it stay valid.
const DayTotalsTable& sale_day_totals() {
  static const DayTotalsTable table{"LocalSaleDayTotals",
                                    "SellOrders",
                                    {"time", "changeStatusTime"},
                                    "statusOfOrder",
                                    {"productAmount", "netAmount", "moneyPay", "transportFee", "otherFee",
                                     "moneyRedeem", "moneyPromotion", "moneyDiscount", "moneyCost"},
                                    {"orderId"}};
  return table;
}

const DayTotalsTable& voucher_day_totals() {
  static const DayTotalsTable table{"LocalVoucherDayTotals", "WareHouses", {"time"}, "type", {"netAmount"}, {}};
  return table;
}

// The pointers refer to those function-local statics; the caller must not delete them.
std::vector<const DayTotalsTable*> report_day_totals_tables() { return {&sale_day_totals(), &voucher_day_totals()}; }

Status sync_sale_day_totals(DbConn& conn) { return sync_day_totals(conn, sale_day_totals()); }
Status sync_voucher_day_totals(DbConn& conn) { return sync_day_totals(conn, voucher_day_totals()); }

}  // namespace mirel
