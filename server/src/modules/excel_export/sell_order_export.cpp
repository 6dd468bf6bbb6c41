/*
 * Turns a request body into a filled sell-order workbook. The body is read into optional filters,
 * which become one SQL text with its parameters in matching order; that statement is walked a page
 * at a time, and each page gains its JSON fields by id lookups before it goes to the workbook
 * writer. The select's aliases bind these steps together: the lookups and the sheet columns find
 * their values by those names, so an alias cannot change in one place alone.
 */
#include "modules/excel_export/sell_order_export.hpp"

#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/row_pages.hpp"
#include "modules/excel_export/sell_order_workbook.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// Gives one row per order line. The left joins keep an order without lines, whose lineId is then
// null and which the writer shows on the overview sheet alone. The three placeholders take shop,
// start and end, both ends included.
constexpr std::string_view kSellOrderExportSelect =
    "SELECT o.\"orderId\" AS \"orderId\", o.\"orderCode\" AS \"orderCode\", o.\"optionOrderCode\" AS \"optionOrderCode\", "
    "o.\"time\" AS \"time\", o.\"noProduct\" AS \"noProduct\", o.\"noQuantity\" AS \"noQuantity\", "
    "o.\"productAmount\" AS \"productAmount\", o.\"moneyDiscount\" AS \"moneyDiscount\", "
    "o.\"transportFee\" AS \"transportFee\", o.\"otherFee\" AS \"otherFee\", o.\"netAmount\" AS \"netAmount\", "
    "o.\"moneyPay\" AS \"moneyPay\", o.\"statusOfOrder\" AS \"statusOfOrder\", o.\"orderType\" AS \"orderType\", "
    "o.\"kindOfOrder\" AS \"kindOfOrder\", o.\"deskId\" AS \"deskId\", o.\"source\" AS \"source\", "
    "o.\"note\" AS \"note\", o.\"employeeId\" AS \"employeeId\", o.\"deliveringTime\" AS \"deliveringTime\", "
    "o.\"appointmentTime\" AS \"appointmentTime\", l.\"orderLineId\" AS \"lineId\", "
    "l.\"productId\" AS \"lineProductId\", l.\"quantity\" AS \"lineQuantity\", l.\"priceReal\" AS \"linePriceReal\", "
    "l.\"netAmount\" AS \"lineNetAmount\", l.\"note\" AS \"lineNote\", l.\"moneyDiscount\" AS \"lineMoneyDiscount\", "
    "c.\"contactCode\" AS \"contactCode\", c.\"fullName\" AS \"contactFullName\", c.\"phone\" AS \"contactPhone\", "
    "c.\"contactId\" AS \"cId\", p.\"productName\" AS \"productName\", p.\"skuCode\" AS \"productSkuCode\", "
    "p.\"productId\" AS \"pId\" "
    "FROM \"SellOrders\" o "
    // The unary + keeps the planner, which has no statistics, on the keys
    // (orderId, contactId, productId) rather than an index led by shopId.
    "LEFT JOIN \"SellLines\" l ON l.\"orderId\" = o.\"orderId\" AND +l.\"shopId\" = o.\"shopId\" "
    "LEFT JOIN \"Contacts\" c ON c.\"contactId\" = o.\"contactId\" AND +c.\"shopId\" = o.\"shopId\" "
    "LEFT JOIN \"Products\" p ON p.\"productId\" = l.\"productId\" AND +p.\"shopId\" = o.\"shopId\" "
    "WHERE o.\"shopId\" = ? AND o.\"time\" >= ? AND o.\"time\" <= ?";
constexpr std::string_view kByContact = " AND o.\"contactId\" = ?";
constexpr std::string_view kByKind = " AND o.\"kindOfOrder\" = ?";
// orderId breaks ties between equal times. Without it the lines of two orders made at the same
// moment could interleave, and the writer, which compares each row with the one before, would open
// the same order twice.
constexpr std::string_view kSellOrderExportOrder =
    " ORDER BY o.\"time\" DESC, o.\"orderId\" ASC, l.\"orderLineId\" ASC";

constexpr std::int64_t kRentKind = 3;
constexpr std::int64_t kSaleKind = 1;

// True when the shop counts rent by the hour: billSettings.rentByDay is false.
bool rent_by_day_off(const Json& shop) {
  const Json* by_day = member_of(object_field_or_null(shop, "billSettings"), "rentByDay");
  // A missing or non-boolean setting counts as rent by the day.
  return by_day != nullptr && by_day->is_boolean() && !by_day->get<bool>();
}


}  // namespace

Status enrich_sell_order_rows(DbConn& conn, std::vector<Json>& rows) {
  if (auto ok = map_rows_by_ids(conn, "SellOrders", rows, "orderId",
                                {{"addressToShip", "addressToShip"},
                                 {"noteImages", "noteImages"},
                                 {"shippingData", "shippingData"},
                                 {"extraInfo", "extraInfo"}});
      !ok)
    return ok;
  if (auto ok = map_rows_by_ids(conn, "Contacts", rows, "cId", {{"taxInfo", "contactTaxInfo"}}); !ok) return ok;
  return map_rows_by_ids(conn, "Products", rows, "pId", {{"properties", "productProperties"}});
}

SellOrderExportQuery sell_order_export_query(const Session& session, const SellOrderExportBody& body) {
  // Parameters bind by position, so each clause added below must push its value in the same step.
  SellOrderExportQuery query{std::string(kSellOrderExportSelect), {session.shopId, body.range.start, body.range.end}};
  if (body.contact_id) {
    query.sql += kByContact;
    query.params.emplace_back(*body.contact_id);
  }
  // A given kind wins over include_all: kind 3 filters on 3 either way. Without a kind,
  // include_all adds no clause, and its absence falls back to kind 1.
  if (body.kind_of_order || !body.include_all) {
    query.sql += kByKind;
    query.params.emplace_back(body.kind_of_order.value_or(kSaleKind));
  }
  query.sql += kSellOrderExportOrder;
  return query;
}

Result<SellOrderExportBody> read_sell_order_export_body(const Json& body) {
  auto range = read_export_time_range(body);
  if (!range) return fail(range.error());
  SellOrderExportBody read;
  read.range = std::move(*range);
  const Json& contact = field_or_null(body, "contactId");
  if (contact.is_string()) read.contact_id = contact.get<std::string>();
  read.include_all = truthy_field(body, "includeAll");
  const Json& kind = field_or_null(body, "kindOfOrder");
  // An unsigned value above INT64_MAX, such as 9223372036854775808, does not fit the signed field,
  // so it counts as no kind given, as a text or a fraction does.
  if (kind.is_number_integer() && (kind.is_number_unsigned() ? kind.get<std::uint64_t>() <= INT64_MAX : true))
    read.kind_of_order = kind.get<std::int64_t>();
  return read;
}

Result<PreparedExport> prepare_sell_order_export(DbConn& conn, const Session& session, const SellOrderExportBody& body,
                                                 const std::filesystem::path& folder) {
  auto read = load_export_shop_labels(conn, session.shopId);
  if (!read) return fail(read.error());
  const Json& shop = read->shop;
  const ExportLabelMaps& labels = read->labels;
  // An absent kind does not equal 3, so an export without a kind uses the sales layout even for
  // rent orders in it.
  const bool rent = body.kind_of_order == kRentKind;
  ExportFileName name = shop_export_file_name(rent ? "Don-Cho-Thue-" : "Don-Hang-", shop);
  const SellOrderExportQuery query = sell_order_export_query(session, body);
  auto book = ExportWorkbook::create(folder, WorkbookRows::RowByRow);
  if (!book) return fail(book.error());
  // A named local, because the writer stores its address and reads it again on each page.
  const SellOrderSheetOptions options{.rent = rent,
                                      .rent_by_day_off = rent_by_day_off(shop),
                                      .offset_hours = get_shop_offset_hours(shop),
                                      .shop_id = session.shopId};
  auto writer = SellOrderWorkbookWriter::start(*book, options, labels);
  if (!writer) return fail(map_xlsx_error(XlsxStatus(std::unexpect, writer.error())).error());
  // Each page is enriched and written before the next is read.
  auto written = for_each_json_row_page(conn, query.sql, query.params, kExportPageRows, [&](std::vector<Json>& page) {
    // These lookups run on conn from inside the walk of the main statement, which is still being
    // read at this point.
    if (auto enriched = enrich_sell_order_rows(conn, page); !enriched) return enriched;
    return map_xlsx_error(writer->write(page));
  });
  if (!written) return fail(written.error());
  return PreparedExport{std::move(*book), std::move(name)};
}

}  // namespace mirel
