#pragma once
// POST /tool/bank/createQRData: the payment QR text of a bank account.
#include "http/router.hpp"

namespace mirel {

RouteGroup vietqr_routes();

}  // namespace mirel
