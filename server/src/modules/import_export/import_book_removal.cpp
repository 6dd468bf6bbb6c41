/*
 * Decides from a debt entry's paid amount whether any payment was made.
 */
#include "modules/import_export/import_book_removal.hpp"

#include "text/json_fields.hpp"

namespace mirel {

bool debt_pay_book_has_no_payment(const Json& debt) {
  if (!debt.is_object()) return true;
  return number_field(debt, "paid") == 0;
}

}  // namespace mirel
