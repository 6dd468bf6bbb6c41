/*
 * Checks that a contact's open pay-book entries add up to the debt total on the contact row, and
 * builds a statement only when they do. The body check yields a contact and a side; the shop row
 * then sets the tolerance, the open entries are summed and tested one by one, and a mismatch ends
 * the work with both figures. On a match the orders behind the entries are loaded with their lines
 * and products and handed to the statement builder.
 */
#include "modules/excel_export/open_debts.hpp"

#include <cmath>
#include <limits>

#include "modules/events/refer_names.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr double kOpenRemainFloor = 0.000001;
constexpr const char* kReconciliationMessage =
    "Tổng các khoản nợ chưa khớp tổng công nợ. Vui lòng thử lại; nếu vẫn còn, cần đối soát trước khi gửi khách.";

bool names_import_document(const Json& row) {
  const Json& kind = field_or_null(row, "referFromName");
  return kind.is_string() && (kind == kReferImportOrder || kind == kReferReturnImport);
}

// The documents of one side with their lines and the lines' products.
Status load_side_documents(DbConn& conn, const std::string& shop_id, std::vector<Json> ids, const char* table,
                           const char* line_table, StatementDocumentMap& documents) {
  // Built twice, once for the orders and once for their lines, so ids must stay intact until the
  // second query has been made.
  auto filters = [&] { return std::vector<StoreFilter>{StoreFilter::In("orderId", ids), StoreFilter::Eq("shopId", shop_id)}; };
  auto orders = select_rows(conn, table, StoreQuery{.filters = filters()});
  if (!orders) return fail(orders.error());
  // On the orderId index: the order by row id would lead SQLite to walk
  // every line of the shop.
  auto lines = select_rows(conn, line_table,
                           StoreQuery{.filters = filters(), .order = {row_id_order(false)}, .index = {"orderId"}});
  if (!lines) return fail(lines.error());
  std::vector<Json> product_ids;
  product_ids.reserve(lines->size());
  for (const Json& line : *lines) product_ids.push_back(field_or_null(line, "productId"));
  auto products = select_rows(
      conn, "Products",
      StoreQuery{.filters = {StoreFilter::In("productId", std::move(product_ids))},
                 .columns = std::vector<FieldName>{"productId", "productName", "unit", "unitBase", "skuCode",
                                                   "ratioToBaseUnit", "unitId", "units", "properties", "classifyId"}});
  if (!products) return fail(products.error());
  std::unordered_map<std::string, Json> product_by_id;
  for (Json& product : *products) {
    // Products, lines and orders are all keyed by the same text form of their ids, so the lookups
    // below match only while every side uses this conversion.
    std::string key = json_text_null_as_empty(field_or_null(product, "productId"));
    product_by_id.insert_or_assign(std::move(key), std::move(product));
  }
  std::unordered_map<std::string, Json> lines_by_order;
  for (Json& line : *lines) {
    auto found = product_by_id.find(json_text_null_as_empty(field_or_null(line, "productId")));
    // Copied and not moved, since several lines may name one product; a line whose product is not
    // found gets null.
    line["Product"] = found != product_by_id.end() ? found->second : Json();
    Json& group = lines_by_order[json_text_null_as_empty(field_or_null(line, "orderId"))];
    if (group.is_null()) group = Json::array();
    group.push_back(std::move(line));
  }
  for (Json& order : *orders) {
    std::string key = json_text_null_as_empty(field_or_null(order, "orderId"));
    auto group = lines_by_order.find(key);
    // A document without lines still gets an empty list. The lookup has to come before the key is
    // moved into the documents map.
    order[line_table] = group != lines_by_order.end() ? std::move(group->second) : Json::array();
    documents.insert_or_assign(std::move(key), std::move(order));
  }
  return {};
}

// difference is total minus expected: open entries of 480 against a contact debt of 500 give -20,
// so a negative value means the entries fall short.
Json reconciliation_object(bool matched, double expected, double total, double tolerance) {
  return {{"status", matched ? "matched" : "mismatch"},
          {"expectedDebt", make_json_number(expected)},
          {"openDebtTotal", make_json_number(total)},
          {"difference", make_json_number(total - expected)},
          {"tolerance", Json(static_cast<double>(tolerance))}};
}

}  // namespace

std::int64_t read_json_i64(const Json& value) {
  // Unsigned comes first because is_number_integer is true for unsigned values too, and reading a
  // huge one as signed would bypass the cap.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    return n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) return saturating_trunc_to_i64(value.get<double>());
  if (value.is_string()) return parse_signed_integer_text(value.get_ref<const std::string&>()).value_or(0);
  return 0;
}

// An unknown or missing currency gets the tighter 0.005, so a total that is off by 0.4 passes for
// VND and fails there.
double reconciliation_tolerance(const Json& shop) {
  const Json& currency = field_or_null(shop, "currency");
  const bool whole_units = currency.is_string() && (currency == "VND" || currency == "JPY" || currency == "KRW");
  return whole_units ? 0.5 : 0.005;
}

Result<std::optional<Json>> find_shop_contact_in_paybook_export(DbConn& conn, const std::string& shop_id,
                                                                const std::string& contact_id) {
  return select_first_row(conn, "Contacts",
                          {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id)});
}

Result<std::vector<Json>> load_open_pay_books(DbConn& conn, const std::string& shop_id,
                                              const std::string& contact_id, std::int64_t pay_book_type) {
  std::vector<StoreFilter> filters = live_pay_book_filters(shop_id, contact_id);
  filters.push_back(StoreFilter::Eq("type", pay_book_type));
  // The floor leaves out settled entries and those with only a rounding residue, such as
  // 0.0000001, which would otherwise be listed as open.
  filters.push_back(StoreFilter::Gt("remain", kOpenRemainFloor));
  return select_rows(conn, "PayBooks",
                     StoreQuery{.filters = std::move(filters),
                                .order = {StoreOrder{"time"}, StoreOrder{"createdAt"}, StoreOrder{"payBookId"}}});
}

double sum_pay_book_remain(const std::vector<Json>& rows) {
  // -0.0 is the neutral start of a floating-point sum; an empty list returns it, and it compares
  // equal to 0.
  double total = -0.0;
  for (const Json& row : rows) total += number_field(row, "remain");
  return total;
}

const Json* find_invalid_open_debt(const std::vector<Json>& rows, double tolerance) {
  for (const Json& row : rows) {
    const double amount = number_field(row, "amount");
    const double remain = number_field(row, "remain");
    const double paid = pay_book_paid_amount(row);
    // This test must come first: comparisons with NaN are false, so a NaN would slip through both
    // tests below.
    if (!std::isfinite(amount) || !std::isfinite(remain) || !std::isfinite(paid)) return &row;
    // An entry can balance and still be refused: amount 100, paid -20 and remain 120 satisfy
    // amount - paid = remain, yet remain exceeds amount by 20.
    if (remain - amount > tolerance || amount < -tolerance || remain < -tolerance) return &row;
    if (std::abs((amount - paid) - remain) > tolerance) return &row;
  }
  return nullptr;
}

Result<StatementDocumentMap> load_statement_documents(DbConn& conn, const std::string& shop_id,
                                                      const std::vector<Json>& rows) {
  std::vector<Json> sell_ids;
  std::vector<Json> import_ids;
  for (const Json& row : rows) {
    const Json& id = field_or_null(row, "referFromId");
    // Entries without a document are skipped here, not reported; a side left without ids runs no
    // query.
    if (id.is_null()) continue;
    (names_import_document(row) ? import_ids : sell_ids).push_back(id);
  }
  StatementDocumentMap documents;
  if (!sell_ids.empty()) {
    if (auto done = load_side_documents(conn, shop_id, std::move(sell_ids), "SellOrders", "SellLines", documents); !done)
      return fail(done.error());
  }
  if (!import_ids.empty()) {
    if (auto done = load_side_documents(conn, shop_id, std::move(import_ids), "ImportOrders", "ImportLines", documents);
        !done)
      return fail(done.error());
  }
  return documents;
}

Result<DebtStatementInput> read_debt_statement_body(const Json& body) {
  const Json& contact_id = field_or_null(body, "contactId");
  if (!contact_id.is_string() || contact_id.get_ref<const std::string&>().empty()) return fail_validate();
  // The value is read leniently: 2, 2.7 and "2" all pass as 2, while a missing type reads as 0 and
  // is refused.
  const std::int64_t type = read_json_i64(field_or_null(body, "type"));
  if (type != 1 && type != 2) return fail_validate();
  return DebtStatementInput{contact_id.get<std::string>(), type};
}

Result<DebtStatementAnswer> debt_statement(DbConn& conn, const Session& session, const DebtStatementInput& input) {
  auto shop = load_export_shop(conn, session.shopId);
  if (!shop) return fail(shop.error());
  const double tolerance = reconciliation_tolerance(*shop);
  auto contact = find_shop_contact_in_paybook_export(conn, session.shopId, input.contact_id);
  if (!contact) return fail(contact.error());
  if (!*contact) return fail_invalid_data("Không tìm thấy khách hàng");
  // The request's side and the pay-book type are crossed: type 1, what the contact owes the shop,
  // is found in entries of type 2 and checked against debtFromBuyer. Both choices must change
  // together.
  auto open = load_open_pay_books(conn, session.shopId, input.contact_id, input.type == 1 ? 2 : 1);
  if (!open) return fail(open.error());
  const double expected = number_field(**contact, input.type == 1 ? "debtFromBuyer" : "debtFromSeller");
  const double total = sum_pay_book_remain(*open);
  // Both tests are needed: two wrong entries can cancel out in the total, and entries that each
  // balance can still miss the contact's figure. When only the total is off, invalid is nullptr.
  const Json* invalid = find_invalid_open_debt(*open, tolerance);
  if (invalid != nullptr || std::abs(total - expected) > tolerance) {
    Json reconciliation = reconciliation_object(false, expected, total, tolerance);
    reconciliation["invalidPayBookId"] = optional_pay_book_id(invalid).value_or(Json());
    return DebtStatementAnswer{false, {{"error", "DEBT_RECONCILIATION_REQUIRED"},
                                       {"ms", kReconciliationMessage},
                                       {"reconciliation", std::move(reconciliation)}}};
  }
  auto documents = load_statement_documents(conn, session.shopId, *open);
  if (!documents) return fail(documents.error());
  Json statement = build_debt_statement(*open, *documents, *shop, **contact, input.type);
  return DebtStatementAnswer{true, {{"statement", std::move(statement)},
                                    {"reconciliation", reconciliation_object(true, expected, total, tolerance)}}};
}

}  // namespace mirel
