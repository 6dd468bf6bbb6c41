// The one rule of paying a share of a debt entry, and its write.
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

DebtAfterShare debt_after_share(const Json& debt, double share) {
  return DebtAfterShare{.remain = round6(number_field(debt, "remain") - share),
                        .paid = round6(number_field(debt, "paid") + share)};
}

Result<DebtAfterShare> pay_debt_share(DbConn& conn, const Json& pay_book_id, const Json& debt, double share) {
  const DebtAfterShare after = debt_after_share(debt, share);
  auto written =
      update_rows(conn, "PayBooks", Json{{"remain", make_json_number(after.remain)}, {"paid", make_json_number(after.paid)}},
                  {StoreFilter::Eq("payBookId", pay_book_id)});
  if (!written) return fail(written.error());
  return after;
}

}  // namespace mirel
