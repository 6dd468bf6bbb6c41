/*
 * Checks a debt report request and collects what the workbook is written from: pay book rows,
 * title, period text, opening entry and referenced documents. build_debt_report_data chooses a
 * fill function by scope, and the fill functions write into one shared DebtReportData. An "open"
 * attempt that does not reconcile leaves its note there and passes on to the cycle scope, so the
 * note survives the fallback. Documents are loaded last, from the final rows, so orders added
 * along the way are covered too. A failed read ends the build with that read's error.
 */
#include "modules/excel_export/debt_report_data.hpp"

#include <algorithm>
#include <unordered_set>

#include "modules/events/refer_names.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// report_period_text in the workbook code recognises this value by its prefix and words the period
// as "from the beginning", so the two must change together.
constexpr const char* kEpochStart = "1970-01-01T00:00:00.000Z";
// Balances are floating point, so a residue such as 0.0000004 still counts as zero debt, while
// 0.01 does not.
constexpr double kZeroDebtBand = 0.000001;

// The three entry types of a side, in the order debt, payment, clearing.
std::vector<Json> side_types(std::int64_t kind) {
  // Any kind other than 1 gets the second list; check_debt_report_request lets through just 1 and
  // 2.
  return kind == 1 ? std::vector<Json>{2, 22, 44} : std::vector<Json>{1, 11, 33};
}

// Shared base of the cycle and range queries. It keeps the two sides apart, because debtAmount is
// read as the running balance of a single side. Callers append their own time conditions to the
// returned copy.
std::vector<StoreFilter> side_filters(const std::string& shop_id, const std::string& contact_id, std::int64_t kind) {
  std::vector<StoreFilter> filters = live_pay_book_filters(shop_id, contact_id);
  filters.push_back(StoreFilter::In("type", side_types(kind)));
  return filters;
}

// payBookId breaks ties between entries with equal time and createdAt. fill_cycle_scope compares
// the same three keys in the same order to find what follows the zero entry, so a change here
// needs one there.
std::vector<StoreOrder> chain_order(bool desc) {
  return {StoreOrder{"time", desc}, StoreOrder{"createdAt", desc}, StoreOrder{"payBookId", desc}};
}

// The open scope when the open debts add up to the contact's debt; false
// (with the note set) when they do not.
Result<bool> fill_open_scope(DbConn& conn, const std::string& shop_id, const Json& shop, const DebtReportInput& input,
                             double offset, DebtReportData& data) {
  // The last argument is the debt type of the side, 2 for kind 1 and 1 otherwise: the first code
  // in side_types.
  auto open = load_open_pay_books(conn, shop_id, input.contact_id, input.kind == 1 ? 2 : 1);
  if (!open) return fail(open.error());
  const double sum = sum_pay_book_remain(*open);
  // The gap counts in both directions. Rows, title and period text are set on a match only, so
  // after a mismatch the cycle scope starts from untouched rows.
  if (std::abs(sum - data.contact_debt) <= reconciliation_tolerance(shop)) {
    data.rows = std::move(*open);
    data.title = input.kind == 1 ? "Các khoản khách còn phải thanh toán" : "Các khoản cửa hàng còn phải thanh toán";
    // Open debts describe the present state, so the text gives the current time and the requested
    // bounds play no part in this scope.
    data.period_text = "Tình trạng công nợ tại ngày " + format_export_datetime(Json(format_now_iso()), offset);
    return true;
  }
  // Stays in the data after the fallback and is printed in the information block, telling the
  // reader why the report shows another scope than the one asked for.
  data.note = "Lưu ý: Tổng các khoản còn nợ (" + format_grouped_number(sum) + ") chưa khớp tổng công nợ (" +
              format_grouped_number(data.contact_debt) +
              "). Báo cáo được chuyển sang các phát sinh từ lần hết nợ gần nhất để tránh bỏ sót.";
  return false;
}

// Finds the latest entry of the side whose balance is about zero and takes the entries after it.
Status fill_cycle_scope(DbConn& conn, const std::string& shop_id, const DebtReportInput& input, double offset,
                        DebtReportData& data) {
  std::vector<StoreFilter> zero_filters = side_filters(shop_id, input.contact_id, input.kind);
  zero_filters.push_back(StoreFilter::Ge("debtAmount", -kZeroDebtBand));
  zero_filters.push_back(StoreFilter::Le("debtAmount", kZeroDebtBand));
  // Descending order with a limit of 1 yields the latest zero point; ascending order would give
  // the oldest one and bring back cycles already settled.
  auto zero = select_rows(conn, "PayBooks", StoreQuery{.limit = 1, .filters = std::move(zero_filters), .order = chain_order(true)});
  if (!zero) return fail(zero.error());
  std::vector<StoreFilter> filters = side_filters(shop_id, input.contact_id, input.kind);
  if (!zero->empty()) {
    const Json& z = zero->front();
    const Json& time = field_or_null(z, "time");
    const Json& created = field_or_null(z, "createdAt");
    // Strictly after the zero entry in chain order. With a zero entry at (10:00, c1, p5), an entry
    // (10:00, c1, p7) is kept, while (10:00, c1, p3) and p5 itself are left out. Comparing time
    // alone would lose entries made in the same instant.
    filters.push_back(StoreFilter::Or(
        {StoreFilter::Gt("time", time),
         StoreFilter::And({StoreFilter::Eq("time", time), StoreFilter::Gt("createdAt", created)}),
         StoreFilter::And({StoreFilter::Eq("time", time), StoreFilter::Eq("createdAt", created),
                           StoreFilter::Gt("payBookId", field_or_null(z, "payBookId"))})}));
  }
  // Without a zero point no lower bound was added, so this reads the side's whole history.
  // Ascending order lets the first and last rows give the opening and closing balances.
  auto rows = select_rows(conn, "PayBooks", StoreQuery{.filters = std::move(filters), .order = chain_order(false)});
  if (!rows) return fail(rows.error());
  data.rows = std::move(*rows);
  data.title = input.kind == 1 ? "Công nợ phải thu từ lần hết nợ gần nhất" : "Công nợ phải trả từ lần hết nợ gần nhất";
  // Stands when the debt has never been at zero: period_text then stays unset and the workbook
  // words the period from this start.
  data.start = kEpochStart;
  if (!zero->empty()) {
    // The zero entry is moved out here, so the lines below read it through data.opening. It also
    // supplies the opening balance of the report.
    data.opening = std::move(zero->front());
    data.start = json_text_null_as_empty(field_or_null(*data.opening, "time"));
    data.period_text = "Sau lần hết nợ ngày " + format_export_datetime(field_or_null(*data.opening, "time"), offset) +
                       " đến ngày " + format_export_datetime(Json(input.end), offset);
  }
  return {};
}

// The period's completed orders of the contact that no live entry names,
// merged after the entries, sorted stably by time, each with the running
// debt at its place.
Status add_no_debt_orders(DbConn& conn, const std::string& shop_id, const DebtReportInput& input,
                          DebtReportData& data) {
  // No type or time filter here: an entry of either side, inside or outside the period, is enough
  // to rule its order out.
  std::vector<StoreFilter> referenced = live_pay_book_filters(shop_id, input.contact_id);
  referenced.push_back(StoreFilter::IsNotNull("referFromId"));
  // On the contact's index: the (shopId, referFromId) one would walk every
  // referenced entry of the shop.
  auto refs = select_rows(conn, "PayBooks",
                          StoreQuery{.filters = std::move(referenced),
                                     .columns = std::vector<FieldName>{"referFromId"},
                                     .index = {"shopId", "contactId", "time", "createdAt", "payBookId"}});
  if (!refs) return fail(refs.error());
  std::unordered_set<std::string> named;
  // Ids go through the same text conversion here and in the lookup below, so both forms match.
  for (const Json& ref : *refs) named.insert(json_text_null_as_empty(field_or_null(ref, "referFromId")));
  // Orders are placed by changeStatusTime, both bounds included; the same field becomes the row's
  // time below.
  std::vector<StoreFilter> filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", input.contact_id),
                                      StoreFilter::Ge("changeStatusTime", input.start),
                                      StoreFilter::Le("changeStatusTime", input.end)};
  if (input.kind == 1) {
    filters.push_back(StoreFilter::Eq("statusOfOrder", 5));
    filters.push_back(StoreFilter::Eq("kindOfOrder", 1));
  } else {
    filters.push_back(StoreFilter::Eq("status", 1));
  }
  auto orders = select_rows(conn, input.kind == 1 ? "SellOrders" : "ImportOrders",
                            StoreQuery{.filters = std::move(filters), .order = {StoreOrder{"changeStatusTime"}}});
  if (!orders) return fail(orders.error());
  // Must be computed before orders are appended, while the front row is still an entry. If the
  // first entry is a type 2 debt of 300 with balance 500, orders ahead of it show 200. A period
  // without entries takes the balance of the opening entry instead.
  double running = data.rows.empty() ? 0 : pay_book_debt_before(data.rows.front());
  if (data.opening) running = number_field(*data.opening, "debtAmount");
  for (const Json& order : *orders) {
    if (named.contains(json_text_null_as_empty(field_or_null(order, "orderId")))) continue;
    // Shaped like a pay book entry so the same row code can write it. referFromId holds the order
    // id, the key by which its document is looked up; debtAmount is filled in after sorting.
    data.rows.push_back(Json{{"isNoDebtOrder", true},
                             {"type", nullptr},
                             {"paid", nullptr},
                             {"remain", nullptr},
                             {"payBookId", nullptr},
                             {"time", field_or_null(order, "changeStatusTime")},
                             {"employeeId", field_or_null(order, "employeeId")},
                             {"referFromId", field_or_null(order, "orderId")},
                             {"referFromName", input.kind == 1 ? kReferSellOrder : kReferImportOrder},
                             {"amount", field_or_null(order, "moneyPay")},
                             {"note", nullptr}});
  }
  // Normalized times compare as text in time order. A time that cannot be normalized gets an empty
  // key and sorts first.
  std::vector<std::pair<std::string, Json>> keyed;
  keyed.reserve(data.rows.size());
  for (Json& row : data.rows)
    keyed.emplace_back(normalize_time_value(field_or_null(row, "time")).value_or(""), std::move(row));
  // Stability matters for equal times: entries were there before the orders, so an order follows
  // an entry of the same instant and shows the debt after it, and entries keep their createdAt
  // order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  data.rows.clear();
  for (auto& [key, row] : keyed) {
    // An entry updates the running debt and an order merely shows it: after an entry with balance
    // 500, following orders show 500 until the next entry.
    if (is_no_debt_order_row(row))
      row["debtAmount"] = make_json_number(running);
    else
      running = number_field(row, "debtAmount");
    data.rows.push_back(std::move(row));
  }
  return {};
}

// Takes the side's entries with time from start to end, both included. Title and period text are
// left as they are: the default title and a period worded by the workbook code.
Status fill_range_scope(DbConn& conn, const std::string& shop_id, const DebtReportInput& input,
                        DebtReportData& data) {
  std::vector<StoreFilter> filters = side_filters(shop_id, input.contact_id, input.kind);
  filters.push_back(StoreFilter::Ge("time", input.start));
  filters.push_back(StoreFilter::Le("time", input.end));
  auto rows = select_rows(conn, "PayBooks",
                          StoreQuery{.filters = std::move(filters), .order = {StoreOrder{"time"}, StoreOrder{"createdAt"}}});
  if (!rows) return fail(rows.error());
  data.rows = std::move(*rows);
  if (data.rows.empty()) {
    // With no entries in the period there is no first row to work the opening balance back from,
    // so the last entry before the start provides it.
    std::vector<StoreFilter> before = side_filters(shop_id, input.contact_id, input.kind);
    before.push_back(StoreFilter::Lt("time", input.start));
    auto opening = select_rows(conn, "PayBooks",
                               StoreQuery{.limit = 1, .filters = std::move(before),
                                          .order = {StoreOrder{"time", true}, StoreOrder{"createdAt", true}}});
    if (!opening) return fail(opening.error());
    if (!opening->empty()) data.opening = std::move(opening->front());
  }
  // Runs after the opening entry is known, since the running debt may start from it. The other
  // scopes do not read this flag.
  if (input.include_no_debt_orders) return add_no_debt_orders(conn, shop_id, input, data);
  return {};
}

}  // namespace

// Absent query parameters keep the defaults of DebtReportInput; a parameter that is present but
// not an accepted value is rejected, not replaced by the default.
Result<DebtReportInput> check_debt_report_request(const Json& body, const QueryParams& query) {
  DebtReportInput input;
  auto start = normalize_time_value(field_or_null(body, "startTime"));
  if (!start) return fail_validate();
  auto end = normalize_time_value(field_or_null(body, "endTime"));
  if (!end) return fail_validate();
  const Json& contact_id = field_or_null(body, "contactId");
  // The type test must come first, because get_ref throws on a value that is not a string.
  if (!contact_id.is_string() || contact_id.get_ref<const std::string&>().empty()) return fail_validate();
  if (const std::string* type = query.get("type")) {
    auto kind = parse_signed_integer_text(*type);
    if (!kind || (*kind != 1 && *kind != 2)) return fail_validate();
    input.kind = *kind;
  }
  if (const std::string* include = query.get("includeNoDebtOrders")) {
    if (*include != "1" && *include != "0") return fail_validate();
    input.include_no_debt_orders = *include == "1";
  }
  if (const std::string* scope = query.get("scope")) {
    if (*scope != "open" && *scope != "cycle" && *scope != "range") return fail_validate();
    input.scope = *scope;
  }
  // Both bounds are in canonical form, so comparing text compares time. Equal bounds are accepted.
  if (*start > *end) return fail_invalid_data("Ngày bắt đầu không được lớn hơn ngày kết thúc");
  input.contact_id = contact_id.get<std::string>();
  input.start = std::move(*start);
  input.end = std::move(*end);
  return input;
}

// Undoes the entry's own effect on the balance. A type 2 debt of 300 with balance 500 gives 200; a
// type 11 payment of 200 with balance 300 gives 500.
double pay_book_debt_before(const Json& row) {
  const std::int64_t type = read_json_i64(field_or_null(row, "type"));
  const double debt = number_field(row, "debtAmount");
  const double amount = number_field(row, "amount");
  return type == 1 || type == 2 ? debt - amount : debt + amount;
}

std::string format_grouped_number(double value) {
  const std::string text = number_text_exact(value);
  if (!std::isfinite(value)) return text;
  const bool negative = text.starts_with('-');
  // The sign is set aside so that grouping sees digits only: "-1234.5" becomes "1234.5", is
  // grouped as "1.234", then gets its sign and fraction back as "-1.234,5".
  const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
  const std::size_t point = digits.find('.');
  std::string out = (negative ? "-" : "") + group_digits(digits.substr(0, point), '.');
  if (point != std::string_view::npos) out += "," + std::string(digits.substr(point + 1));
  return out;
}

bool is_no_debt_order_row(const Json& row) { return truthy_field(row, "isNoDebtOrder"); }

std::unordered_map<std::string, std::string> load_employee_names(const std::vector<Json>& employees) {
  std::unordered_map<std::string, std::string> names;
  for (const Json& employee : employees)
    names.insert_or_assign(json_text_null_as_empty(field_or_null(employee, "userId")),
                           json_text_null_as_empty(field_or_null(employee, "nameUserInShop")));
  return names;
}

Result<DebtReportData> build_debt_report_data(DbConn& conn, const std::string& shop_id, const Json& shop,
                                              const Json& contact, const DebtReportInput& input) {
  DebtReportData data;
  data.kind = input.kind;
  data.start = input.start;
  data.end = input.end;
  data.scope = input.scope;
  data.title = input.kind == 1 ? "Báo cáo chi tiết công nợ phải thu" : "Báo cáo chi tiết công nợ phải trả";
  // Must be set before the open scope runs, which reconciles its sum against this value.
  data.contact_debt = number_field(contact, input.kind == 1 ? "debtFromBuyer" : "debtFromSeller");
  const double offset = get_shop_offset_hours(shop);
  bool done = false;
  if (input.scope == "open") {
    auto held = fill_open_scope(conn, shop_id, shop, input, offset, data);
    if (!held) return fail(held.error());
    done = *held;
    // From here on data.scope, not input.scope, tells the scope in effect; the workbook picks its
    // headers and columns by it.
    if (!done) data.scope = "cycle";
  }
  if (!done) {
    auto filled = data.scope == "cycle" ? fill_cycle_scope(conn, shop_id, input, offset, data)
                                        : fill_range_scope(conn, shop_id, input, data);
    if (!filled) return fail(filled.error());
  }
  auto documents = load_statement_documents(conn, shop_id, data.rows);
  if (!documents) return fail(documents.error());
  data.documents = std::move(*documents);
  return data;
}

}  // namespace mirel
