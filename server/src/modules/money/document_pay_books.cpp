// The pay-book entries document routes write: an order's debt, a counter
// offset's entries, a contact's opening debt, and the liveness and growth of
// such entries.
#include <optional>
#include <string>

#include "modules/money/book_kinds.hpp"
#include "modules/money/order_books.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// The returned view points into the caller's string, so the optional must outlive it; callers here
// pass named locals, and an empty optional stays an empty part.
std::optional<std::string_view> text_part(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

// The shop and employee ids overwrite whatever the caller put in fields. The contact's name and
// phone are copied into the row as they are now, and textSearch joins them with the entry's own
// note and amount.
Result<Json> insert_pay_book(DbConn& conn, Json fields, const Json& contact, std::string_view shop_id,
                             std::string_view employee_id) {
  fields["shopId"] = std::string(shop_id);
  fields["employeeId"] = std::string(employee_id);
  auto name = read_opt_string_field(contact, "fullName");
  auto phone = read_opt_string_field(contact, "phone");
  auto note = read_opt_string_field(fields, "note");
  auto amount = read_opt_string_field(fields, "amount");
  fields["textSearch"] = normalize_search_text({text_part(name), text_part(phone), text_part(note), text_part(amount)});
  fields["contactName"] = clone_field_value(contact, "fullName");
  fields["contactPhone"] = clone_field_value(contact, "phone");
  return insert_row(conn, "PayBooks", fields);
}

Result<Json> insert_pay_book_row(DbConn& conn, const Json& row) { return insert_row(conn, "PayBooks", row); }

// The insert must come first, because the update finds its row by the payBookId of the inserted
// one. The returned row is the insert's result, so debt_amount is not merged into it.
Result<Json> insert_opening_pay_book(DbConn& conn, const Json& entry, const Json& debt_amount) {
  auto inserted = insert_row(conn, "PayBooks", entry);
  if (!inserted) return fail(inserted.error());
  auto booked = update_rows(conn, "PayBooks", Json{{"debtAmount", debt_amount}},
                            {StoreFilter::Eq("payBookId", inserted->at("payBookId"))});
  if (!booked) return fail(booked.error());
  return inserted;
}

// Ids that belong to another shop are left untouched by the shopId filter. Success means the
// update did not fail, not that a row matched.
Status set_pay_books_alive(DbConn& conn, std::string_view shop_id, std::vector<Json> pay_book_ids, bool alive) {
  auto written = update_rows(conn, "PayBooks", Json{{"aliveStatus", alive ? kAlive : kClosed}},
                             {StoreFilter::Eq("shopId", std::string(shop_id)),
                              StoreFilter::In("payBookId", std::move(pay_book_ids))});
  if (!written) return fail(written.error());
  return {};
}

// Both sums start from the debt object passed in, not from a fresh read, so it must hold the
// current row. With amount 100, remain 40 and a growth of 50, the row becomes 150 and 90: the
// settled 60 stays the same.
Result<Json> grow_document_debt(DbConn& conn, Json debt, const Json& contact, double amount) {
  const double total = amount + number_field(debt, "amount");
  const std::string total_text = number_text_saturating(total);
  const auto name = read_opt_string_field(contact, "fullName");
  const auto phone = read_opt_string_field(contact, "phone");
  const auto note = read_opt_string_field(debt, "note");
  const Json changes = {
      {"amount", make_json_number(total)},
      {"remain", make_json_number(amount + number_field(debt, "remain"))},
      {"textSearch", normalize_search_text({text_part(name), text_part(phone), text_part(note), total_text})}};
  auto written =
      update_rows(conn, "PayBooks", changes, {StoreFilter::Eq("payBookId", read_string_field(debt, "payBookId"))});
  if (!written) return fail(written.error());
  // Copies the written values back, so the caller gets the debt as it now stands without another
  // read.
  for (auto it = changes.begin(); it != changes.end(); ++it) debt[it.key()] = it.value();
  return debt;
}

}  // namespace mirel
