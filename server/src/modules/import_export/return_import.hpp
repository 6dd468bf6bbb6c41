#pragma once
// The writer of a return to a supplier (an ImportOrders row of kindOfOrder
// -1, status 7) and the code it carries. Runs under the caller's lock and
// transaction; raises nothing: the caller raises kCreateReturnImport
// with the payload built here.
#include <cstdint>
#include <string>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "base/session.hpp"
#include "store/db.hpp"

namespace mirel {

// Prefix of a return's code: "THN-" and six capital letters.
inline constexpr std::string_view kReturnImportCodePrefix = "THN-";
// The numbered code of one of the first returns of an import order:
// "THN{n}-" and the order's code (THN1-NH7). From the eleventh on a return
// takes kReturnImportCodePrefix and six letters.
inline constexpr std::string_view kReturnImportNumberPrefix = "THN";
inline constexpr std::uint64_t kReturnImportLastNumbered = 10;

struct ReturnImportRecord {
  Json stored;   // the return as stored, with ImportLines (each with Product) and Contact
  Json payload;  // {returnImport, customer, shop, mapProducts, inventoryData, contextData}
};

// Completes the header (kindOfOrder -1, status 7, time, changeStatusTime,
// noProduct, noQuantity, textSearch, trackingTime {"7": time},
// typeOfMoneyIds), inserts the lines then the header, a payment row
// (payType 2, orderStatus 7, "Return_Import") when money is paid and the
// return is not paid by a recall, and marks a parent order's returnLevel (1
// when `remaining` is above 0, else 2). `stored.Contact` is the supplier
// with debtFromBuyer grown by the unpaid rest of the return (netAmount -
// moneyPay, when positive); the payload's customer is the supplier as
// given. Store errors pass on.
Result<ReturnImportRecord> create_return_import_record(DbConn& conn, const Session& session, Json header, Json lines,
                                                       const Json& supplier, const Json& shop, const Json& products,
                                                       const Json& class_stock, double remaining);

}  // namespace mirel
