/*
 * Turns pay book rows and the documents behind them into the JSON statement of one contact.
 * build_debt_statement has build_statement_item handle each row; that looks the document up by the
 * text of referFromId and, when it is found, statement_detail_lines lays out its product lines,
 * then the fees and discounts, then the up-front payment. The functions share no mutable state and
 * need no order of calls. A missing document or field gives a fallback value instead of stopping
 * the statement.
 */
#include "modules/excel_export/debt_statement.hpp"

#include "modules/events/refer_names.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Whether a debt's document is an import (its lines under "ImportLines").
bool is_import_side_kind(const Json& kind) {
  return kind.is_string() && (kind == kReferImportOrder || kind == kReferReturnImport);
}

// The document kind decides first. The type matters only when the kind is no text or none of the
// five below, as for a debt entered without a document; then 1 gives the first label and any other
// type the second.
const char* statement_source_label(const Json& kind, std::int64_t type) {
  if (kind.is_string()) {
    const std::string& k = kind.get_ref<const std::string&>();
    if (k == kReferSellOrder) return "Bán hàng";
    if (k == kReferRentOrder) return "Cho thuê";
    if (k == kReferReturnOrder) return "Trả hàng";
    if (k == kReferImportOrder) return "Nhập hàng";
    if (k == kReferReturnImport) return "Trả hàng nhập";
  }
  return type == 1 ? "Shop cho nợ" : "Khoản cửa hàng còn nợ";
}

// The member when truthy, else the fallback.
Json truthy_or(const Json& object, std::string_view key, Json fallback) {
  const Json* value = truthy_member_of(object, key);
  // The member is copied because the object stays the caller's; the fallback came in by value and
  // can be moved out.
  return value != nullptr ? *value : std::move(fallback);
}

Json statement_product_line(const Json& line) {
  auto [product, label] = resolve_line_product(line);
  const double quantity = number_field(line, "quantity");
  // With quantity 3, a null priceReal and priceCost 20000, the price is 20000 and netAmount 60000.
  const double price = read_json_f64(line_price_value(line));
  Json code = product.is_object() ? truthy_or(product, "skuCode", "") : Json("");
  Json unit = product.is_object() ? truthy_or(product, "unit", Json()) : Json();
  // Null here means there is no product or it has no truthy unit; only then is the line's own unit
  // tried, and after it the empty text.
  if (unit.is_null()) unit = truthy_or(line, "unit", "");
  return {{"kind", "product"},        {"code", std::move(code)},     {"info", std::move(label)},
          {"quantity", make_json_number(quantity)}, {"unit", std::move(unit)},
          {"price", make_json_number(price)},       {"netAmount", make_json_number(quantity * price)}};
}

// The lines add up to the row's amount when the document's netAmount equals its product lines plus
// its adjustments, so a new kind of fee or discount belongs in document_adjustments to keep that
// sum.
Json statement_detail_lines(const Json& document, const Json& row) {
  Json lines = Json::array();
  for (const Json& line : document_line_array(document)) lines.push_back(statement_product_line(line));
  for (const auto& [label, amount] : document_adjustments(field_or_null(row, "referFromName"), document))
    lines.push_back(make_adjustment_line(label, amount));
  // Whatever the document was worth beyond the debt counts as paid at once: netAmount 500000 with
  // amount 300000 gives a line of -200000.
  const double paid_up_front = number_field(document, "netAmount") - number_field(row, "amount");
  // The small threshold keeps floating-point residue from showing up as a payment; a debt equal to
  // or above netAmount gets no line either.
  if (paid_up_front > 0.000001) lines.push_back(make_adjustment_line("Đã thanh toán khi lập đơn", -paid_up_front));
  return lines;
}

}  // namespace

// The result refers into the document or to the shared empty array, so it must not be used after
// the document is gone.
const Json& document_line_array(const Json& document) {
  static const Json kNoLines = Json::array();
  for (const char* key : {"SellLines", "ImportLines"}) {
    const Json& lines = field_or_null(document, key);
    if (lines.is_array()) return lines;
  }
  return kNoLines;
}

double sell_order_discount_total(const Json& document) {
  double total = 0;
  for (const char* key : {"moneyRedeem", "moneyDiscount", "moneyPromotion", "moneyBirthday", "moneyReminder"})
    total += number_field(document, key);
  return total;
}

std::vector<DocumentAdjustment> document_adjustments(const Json& kind, const Json& document) {
  std::vector<DocumentAdjustment> out;
  // The amount is tested before the sign is applied, so discounts are expected as positive
  // numbers: 20000 with sign -1 is listed as -20000, while zero and negative amounts are dropped.
  auto add = [&](const char* label, double amount, int sign) {
    if (amount > 0) out.push_back({label, sign * amount});
  };
  if (!kind.is_string()) return out;
  if (kind == kReferSellOrder) {
    add("Phí khác", number_field(document, "otherFee"), 1);
    add("Phí vận chuyển", number_field(document, "transportFee"), 1);
    add("Chiết khấu", sell_order_discount_total(document), -1);
  } else if (is_import_side_kind(kind)) {
    add("Phí", number_field(document, "fee"), 1);
    add("Giảm giá", number_field(document, "moneyDiscount"), -1);
  } else if (kind == kReferReturnOrder) {
    // The same otherFee that raises a sale lowers a return, hence the opposite sign.
    add("Phí", number_field(document, "otherFee"), -1);
  }
  return out;
}

std::vector<StoreFilter> live_pay_book_filters(const std::string& shop_id, const std::string& contact_id) {
  return {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("contactId", contact_id),
          StoreFilter::Eq("aliveStatus", 1)};
}

double pay_book_paid_amount(const Json& row) {
  const Json& paid = field_or_null(row, "paid");
  // A stored paid of 0 is taken as it stands; only null leads to the subtraction.
  if (!paid.is_null()) return read_json_f64(paid);
  // Amount 100 with remain 30 gives 70; a remain above the amount gives 0, not a negative payment.
  const double rest = number_field(row, "amount") - number_field(row, "remain");
  return rest > 0 ? rest : 0;
}

// The two kinds of absence stay apart: no row gives an empty optional, a row without the id gives
// an optional holding JSON null.
std::optional<Json> optional_pay_book_id(const Json* row) {
  if (row == nullptr) return std::nullopt;
  return field_or_null(*row, "payBookId");
}

std::pair<Json, std::string> resolve_line_product(const Json& line) {
  Json product;
  const Json& attached = field_or_null(line, "Product");
  const Json& product_id = field_or_null(line, "productId");
  // An attached product wins even on a line whose productId is the shop's id. In the repair test,
  // contains must come before line["shopId"], because the const lookup of a missing key has no
  // defined result.
  if (!attached.is_null()) {
    product = attached;
  } else if (!product_id.is_null() && line.is_object() && line.contains("shopId") && product_id == line["shopId"]) {
    product = {{"productName", "DỊCH VỤ SỬA CHỮA"}, {"unit", "lần"}, {"properties", Json::array()}};
  }
  std::string label = "Sản phẩm";
  // The fixed repair service has its own productName, so a repair line never shows the name stored
  // on the line.
  if (const Json* name = product.is_object() ? truthy_member_of(product, "productName") : nullptr)
    label = json_text_null_as_empty(*name);
  else if (const Json* own = truthy_member_of(line, "productName"))
    label = json_text_null_as_empty(*own);
  const Json& properties = field_or_null(product, "properties");
  if (!product.is_null() && properties.is_array() && !properties.empty()) {
    std::string values;
    // An empty value keeps its separator, so positions stay readable: "Đỏ", null and "L" give
    // "(Đỏ--L)".
    for (std::size_t i = 0; i < properties.size(); ++i) {
      if (i > 0) values += "-";
      values += json_text_null_as_empty(field_or_null(properties[i], "value"));
    }
    label += "(" + values + ")";
  }
  return {std::move(product), std::move(label)};
}

// The test is for null, not for truthiness: a priceReal of 0 ends the search, so a line given away
// is not priced at its cost.
Json line_price_value(const Json& line) {
  for (const char* key : {"priceReal", "priceCost", "price"}) {
    const Json& value = field_or_null(line, key);
    if (!value.is_null()) return value;
  }
  return 0;
}

Json document_display_code(const Json* document) {
  if (document == nullptr) return nullptr;
  for (const char* key : {"optionOrderCode", "orderCode", "warehouseCode"})
    if (const Json* code = truthy_member_of(*document, key)) return *code;
  return nullptr;
}

// Unlike a product line this one has no code, quantity, unit or price, so readers must check kind
// before they use those.
Json make_adjustment_line(const std::string& label, double amount) {
  return {{"kind", "adjustment"}, {"info", label}, {"netAmount", make_json_number(amount)}};
}

Json build_statement_item(const StatementDocumentMap& documents, std::int64_t type, const Json& row) {
  const Json& refer_id = field_or_null(row, "referFromId");
  // The id goes through the same text conversion as the map's keys; looking it up in another form
  // would miss documents that are there.
  auto found = documents.find(json_text_null_as_empty(refer_id));
  const Json* document = found != documents.end() ? &found->second : nullptr;
  const Json& kind = field_or_null(row, "referFromName");
  const std::string label = statement_source_label(kind, type);
  Json code = document_display_code(document);
  if (code.is_null()) code = "";
  // Separates a row that names a document absent from the map from a row that never named one;
  // both end up with empty detailLines.
  const bool has_refer = is_value_truthy(refer_id);
  // Without a note, info falls back to the source label while note stays empty, so the two fields
  // are not interchangeable.
  return {{"payBookId", field_or_null(row, "payBookId")},
          {"time", field_or_null(row, "time")},
          {"code", std::move(code)},
          {"sourceLabel", label},
          {"info", truthy_or(row, "note", label)},
          {"note", truthy_or(row, "note", "")},
          {"referFromId", truthy_or(row, "referFromId", nullptr)},
          {"referFromName", truthy_or(row, "referFromName", nullptr)},
          {"sourceUnavailable", has_refer && document == nullptr},
          {"amount", make_json_number(number_field(row, "amount"))},
          {"paid", make_json_number(pay_book_paid_amount(row))},
          {"remain", make_json_number(number_field(row, "remain"))},
          {"detailLines", document != nullptr ? statement_detail_lines(*document, row) : Json::array()}};
}

Json build_debt_statement(const std::vector<Json>& open_debts, const StatementDocumentMap& documents,
                          const Json& shop, const Json& contact, std::int64_t type) {
  Json items = Json::array();
  double total = 0;
  for (const Json& row : open_debts) {
    items.push_back(build_statement_item(documents, type, row));
    // Summed from the item just built, so the total agrees with the remain figures listed; no open
    // debts give a total of 0 and an empty list.
    total += number_field(items.back(), "remain");
  }
  // Contact and shop are rebuilt field by field, so other columns of their rows do not reach the
  // statement.
  Json contact_part = {{"contactId", field_or_null(contact, "contactId")},
                       {"fullName", field_or_null(contact, "fullName")},
                       {"phone", truthy_or(contact, "phone", "")}};
  Json shop_part = {{"shopId", field_or_null(shop, "shopId")},
                    {"shopName", field_or_null(shop, "shopName")},
                    {"shopPhone", truthy_or(shop, "shopPhone", "")},
                    {"currency", field_or_null(shop, "currency")},
                    {"offsetGMT", field_or_null(shop, "offsetGMT")}};
  return {{"generatedAt", format_now_iso()},
          {"type", type},
          {"title", type == 1 ? "Các khoản khách còn phải thanh toán" : "Các khoản cửa hàng còn phải thanh toán"},
          {"totalDebt", make_json_number(total)},
          {"contact", std::move(contact_part)},
          {"shop", std::move(shop_part)},
          {"items", std::move(items)}};
}

}  // namespace mirel
