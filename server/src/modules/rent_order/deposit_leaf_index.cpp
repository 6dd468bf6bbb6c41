#include "modules/rent_order/deposit_leaf_index.hpp"

#include <string>
#include <utility>

namespace mirel {

namespace {

// On (id, path, kind, value): an order's leaves by its id, read from the
// index alone (tbl and col come last only so that the statement's terms on
// them read the index too). The WHERE repeats kRentDepositLeafTerms without
// the alias.
constexpr std::string_view kRentDepositIndex =
    "CREATE INDEX IF NOT EXISTS \"Attrs_rent_deposits\" ON \"Attrs\" (\"id\", \"path\", \"kind\", \"value\", \"tbl\", "
    "\"col\") "
    "WHERE \"tbl\" = 'SellOrders' AND \"col\" = 'extraInfo' AND \"path\" IN ('depositHoldDate', 'depositWarrant', "
    "'needReturnMoney', 'cashback')";

constexpr std::string_view kRentalDepositRowIndexSql =
    "CREATE INDEX IF NOT EXISTS \"SellOrders_rent_deposits\" ON \"SellOrders\" (\"shopId\", \"statusOfOrder\", "
    "\"returnLevel\", \"extraInfo_n\", \"orderId\", \"kindOfOrder\") WHERE \"kindOfOrder\" = 3";

constexpr std::string_view kRentalTimeIndexSql =
    "CREATE INDEX IF NOT EXISTS \"SellOrders_rent_time\" ON \"SellOrders\" (\"shopId\", \"time\") WHERE "
    "\"kindOfOrder\" = 3";

}  // namespace

Status sync_deposit_leaf_index(DbConn& conn) { return conn.exec(kRentDepositIndex); }

Status sync_rental_deposit_row_index(DbConn& conn) { return conn.exec(kRentalDepositRowIndexSql); }

void write_rental_term_literally(std::vector<StoreFilter>& conditions) {
  StoreFilter literal = StoreFilter::Raw(std::string(kRentalRowTerm));
  for (StoreFilter& f : conditions) {
    if (f.kind == StoreFilter::Kind::Eq && f.field == "kindOfOrder" && f.value == 3) {
      f = std::move(literal);
      return;
    }
  }
  conditions.push_back(std::move(literal));
}

Status sync_rental_time_index(DbConn& conn) { return conn.exec(kRentalTimeIndexSql); }

}  // namespace mirel
