/*
 * Builds a cash-book row from a draft and inserts it for the shop and employee. It writes the row
 * only; moving the source's money is a separate step.
 */
#include "modules/money/cashbook.hpp"

#include "modules/money/book_shop.hpp"
#include "modules/money/display_text.hpp"
#include "text/json_fields.hpp"
#include "store/records.hpp"
#include "text/values.hpp"

namespace mirel {

Result<Json> write_cash_book(DbConn& conn, const Json& shop, const CashBookDraft& entry, std::string_view employee_id) {
  Json row = Json::object();
  row["contactId"] = entry.contactId;
  row["time"] = entry.time;
  row["amount"] = make_json_number(entry.amount);
  row["type"] = entry.type;
  row["note"] = entry.note;
  row["classifyId"] = entry.classifyId;
  row["typeOfMoneyId"] = entry.typeOfMoneyId;
  // Must follow the amount assignment, since the search text reads the amount back from the row.
  row["textSearch"] =
      search_text_of_values({find_classify_label(shop, Json(entry.classifyId)), row["amount"], Json(entry.note)});
  // The document's name is stored only together with its id.
  if (entry.referFromId) {
    row["referFromId"] = *entry.referFromId;
    row["referFromName"] = entry.referFromName;
  }
  return insert_cash_book_row(conn, std::move(row), text_member(shop, "shopId"), employee_id);
}

Result<Json> insert_cash_book_row(DbConn& conn, Json row, std::string_view shop_id, std::string_view employee_id) {
  // The shop and employee arguments replace whatever values the row already carries under these
  // keys.
  row["shopId"] = std::string(shop_id);
  row["employeeId"] = std::string(employee_id);
  return insert_row(conn, "CashBooks", row);
}

}  // namespace mirel
