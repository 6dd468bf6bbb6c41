/*
 * Lays out sell orders on two sheets, one row per order and one per line. Static column tables tie
 * each title to a cell kind, and the same table drives the header and the data rows, so titles and
 * values stay aligned. For each row the writer compares the order id with the one before, derives
 * the values an order's lines share, and lets a switch pick each cell from these or from the row
 * itself. The writer must be started first; it then carries the sheets, formats, row numbers and
 * last order id from page to page.
 */
#include "modules/excel_export/sell_order_workbook.hpp"

#include <array>
#include <span>

#include "base/json_text.hpp"
#include "modules/excel_export/export_texts.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

// What a column of the four layouts shows.
enum class OrderCell : std::uint8_t {
  // A value added here needs a case in SellOrderSheets::cell; without one its column gets the null
  // returned after the switch.
  OrderNumber, LineNumber, Code, Created, Pickup, Return, RentDays, NoProduct, NoQuantity, ProductAmount,
  Discount, TransportFee, OtherFee, NetAmount, MoneyPay, Unpaid, Status, OrderType, Shipping, CustomerCode,
  CustomerName, CustomerPhone, ShipAddress, Note, NoteImages, Employee, ShippingCode, ProductName, Properties,
  Sku, LineNote, LineQuantity, LinePrice, LineDiscount, LineAmount, TaxCode, TaxLegalName, TaxAddress, TaxBuyer
};

struct OrderColumn {
  ExportColumn column;
  OrderCell cell;
};

using C = OrderCell;
// Array order is column order on the sheet. A column can be moved or dropped here alone, since
// headers and cells both come from walking this array.
constexpr OrderColumn kSellOverview[] = {
    {{"STT", 5}, C::OrderNumber}, {{"Mã đơn", 10}, C::Code}, {{"Thời gian", 15}, C::Created},
    {{"Số sản phẩm", 15}, C::NoProduct}, {{"Số lượng", 10}, C::NoQuantity},
    {{"Tổng tiền sản phẩm", 16, true}, C::ProductAmount}, {{"Chiết khấu", 15, true}, C::Discount},
    {{"Phí giao hàng", 15, true}, C::TransportFee}, {{"Thu khác", 15, true}, C::OtherFee},
    {{"Tổng cộng", 20, true}, C::NetAmount}, {{"Khách đã trả", 20, true}, C::MoneyPay},
    {{"Chưa thanh toán", 15, true}, C::Unpaid}, {{"Trạng thái", 20}, C::Status}, {{"Loại đơn", 20}, C::OrderType},
    {{"Ship hàng", 20}, C::Shipping}, {{"Tên khách hàng", 20}, C::CustomerName},
    {{"SĐT khách hàng", 20}, C::CustomerPhone}, {{"Địa chỉ nhận hàng", 20}, C::ShipAddress},
    {{"Ghi chú đơn hàng", 20}, C::Note}, {{"Ảnh ghi chú", 20}, C::NoteImages}, {{"Nhân viên", 20}, C::Employee},
    {{"Mã vận chuyển", 20}, C::ShippingCode}};
constexpr OrderColumn kSellDetail[] = {
    {{"STT", 5}, C::LineNumber}, {{"Mã đơn", 10}, C::Code}, {{"Thời gian", 15}, C::Created},
    {{"Tên sản phẩm", 30}, C::ProductName}, {{"Thuộc tính", 20}, C::Properties}, {{"Mã sản phẩm", 16}, C::Sku},
    {{"Ghi chú sản phẩm", 15}, C::LineNote}, {{"Số lượng", 15}, C::LineQuantity},
    {{"Giá bán", 15, true}, C::LinePrice}, {{"Số tiền", 20, true}, C::LineAmount}, {{"Trạng thái", 20}, C::Status},
    {{"Ship hàng", 15}, C::Shipping}, {{"Tên khách hàng", 20}, C::CustomerName},
    {{"SĐT khách hàng", 20}, C::CustomerPhone}, {{"Địa chỉ nhận hàng", 20}, C::ShipAddress},
    {{"Nhân viên", 20}, C::Employee}, {{"Mã số thuế", 20}, C::TaxCode}, {{"Đơn vị bên mua", 20}, C::TaxLegalName},
    {{"Địa chỉ", 20}, C::TaxAddress}, {{"Tên người mua hàng", 20}, C::TaxBuyer}};
// Has no order type column, unlike the sales overview, so order_values leaves order_type unset for
// rent.
constexpr OrderColumn kRentOverview[] = {
    {{"STT", 5}, C::OrderNumber}, {{"Mã đơn", 12}, C::Code}, {{"Ngày tạo", 18}, C::Created},
    {{"Ngày thuê", 18}, C::Pickup}, {{"Ngày trả", 18}, C::Return}, {{"Số ngày thuê", 12, true}, C::RentDays},
    {{"Số sản phẩm", 15}, C::NoProduct}, {{"Số lượng", 10}, C::NoQuantity},
    {{"Tổng tiền sản phẩm", 16, true}, C::ProductAmount}, {{"Chiết khấu", 15, true}, C::Discount},
    {{"Thu khác", 15, true}, C::OtherFee}, {{"Tổng cộng", 20, true}, C::NetAmount},
    {{"Khách đã trả", 20, true}, C::MoneyPay}, {{"Chưa thanh toán", 15, true}, C::Unpaid},
    {{"Trạng thái", 18}, C::Status}, {{"Mã khách hàng", 16}, C::CustomerCode},
    {{"Tên khách hàng", 20}, C::CustomerName}, {{"SĐT khách hàng", 20}, C::CustomerPhone},
    {{"Ghi chú đơn hàng", 20}, C::Note}, {{"Ảnh ghi chú", 20}, C::NoteImages}, {{"Nhân viên", 20}, C::Employee}};
constexpr OrderColumn kRentDetail[] = {
    {{"STT", 5}, C::LineNumber}, {{"Mã đơn", 12}, C::Code}, {{"Ngày tạo", 18}, C::Created},
    {{"Ngày thuê", 18}, C::Pickup}, {{"Ngày trả", 18}, C::Return}, {{"Số ngày thuê", 12, true}, C::RentDays},
    {{"Tên sản phẩm", 30}, C::ProductName}, {{"Thuộc tính", 20}, C::Properties}, {{"Mã sản phẩm", 16}, C::Sku},
    {{"Số lượng", 15}, C::LineQuantity}, {{"Giá thuê", 15, true}, C::LinePrice},
    {{"Giảm giá", 15, true}, C::LineDiscount}, {{"Số tiền", 20, true}, C::LineAmount},
    {{"Trạng thái", 18}, C::Status}, {{"Mã khách hàng", 16}, C::CustomerCode},
    {{"Tên khách hàng", 20}, C::CustomerName}, {{"SĐT khách hàng", 20}, C::CustomerPhone},
    {{"Nhân viên", 20}, C::Employee}};

// Indexed by statusOfOrder, so entries cannot be reordered. The two tables differ: status 5 reads
// "Đã giao" for a sale but "Đã trả" for rent, and status 7 has a text for sales alone.
constexpr std::string_view kSellStatusTexts[] = {"Tất cả",    "Chờ xác nhận", "Chờ có hàng", "Từ chối",
                                                 "Đang xử lý", "Đã giao",      "Đã hủy",      "Đã trả"};
constexpr std::string_view kRentStatusTexts[] = {"Tất cả",    "Chờ xác nhận", "Đang cọc", "Từ chối",
                                                 "Đang thuê", "Đã trả",       "Đã hủy"};

// Takes a JSON integer that fits int64. A float such as 3.0, a text, null or a larger unsigned
// value gives no value, since reading the last as int64 would change it.
std::optional<std::int64_t> integer_value(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    return std::nullopt;
  return value.get<std::int64_t>();
}

std::string status_text(const Json& status, bool rent) {
  auto n = integer_value(status);
  std::span<const std::string_view> texts = rent ? std::span<const std::string_view>(kRentStatusTexts)
                                                   : std::span<const std::string_view>(kSellStatusTexts);
  // The negative test must come before the cast, which would turn -1 into a huge index. A status
  // without a text gives an empty cell.
  if (!n || *n < 0 || static_cast<std::size_t>(*n) >= texts.size()) return {};
  return std::string(texts[static_cast<std::size_t>(*n)]);
}

// The first match decides, so the order of the tests matters: a desk order reads "Phục vụ tại bàn"
// even when its kind is -1, and source 2 hides the orderType. A row that matches nothing gives an
// empty text.
std::string order_type_text(const Json& row, std::int64_t kind) {
  if (truthy_field(row, "deskId")) return "Phục vụ tại bàn";
  if (kind == -1) return "Trả hàng";
  if (kind == 2) return "Đơn sửa chữa";
  if (kind == 3) return "Đơn cho thuê";
  if (integer_value(field_or_null(row, "source")) == 2) return "Đơn online";
  switch (integer_value(field_or_null(row, "orderType")).value_or(0)) {
    case 1: return "Bán tại quầy";
    case 2: return "Đơn giao sau";
    case 3: return "Đơn Pre Order";
    default: return {};
  }
}

std::string joined_lines(const Json& list) {
  if (!list.is_array()) return {};
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text.push_back('\n');
    // A null entry keeps its place: "a", null, "b" becomes three lines, the middle one blank.
    text += json_text_null_as_empty(list[i]);
  }
  return text;
}

// The values of one order, the same on every line of it.
struct OrderValues {
  std::int64_t kind = 0;
  bool is_return = false;
  Json code, created, pickup, returned, rent_days, status, shipping, customer_code, customer_name, customer_phone,
      ship_address, note_images, employee, shipping_code, order_type;
};

// Turns rows into cell values under one set of options. It holds references alone, so it is cheap
// to build for each write call but must not outlive the options and labels.
class SellOrderSheets {
 public:
  SellOrderSheets(const SellOrderSheetOptions& options, const ExportLabelMaps& labels)
      : options_(options), labels_(labels) {}

  // Computes what the lines of an order share, so that times, addresses and labels are not
  // formatted again for each line. A missing or non-integer kindOfOrder counts as 0, which is
  // neither return, repair nor rent.
  OrderValues order_values(const Json& row) const {
    OrderValues v;
    v.kind = integer_value(field_or_null(row, "kindOfOrder")).value_or(0);
    v.is_return = v.kind == -1;
    const Json* option_code = truthy_member_of(row, "optionOrderCode");
    v.code = option_code != nullptr ? *option_code : field_or_null(row, "orderCode");
    v.created = time_text(field_or_null(row, "time"));
    // Without a delivery time the pickup falls back to the creation time, while a missing return
    // time stays null.
    v.pickup = truthy_field(row, "deliveringTime") ? time_text(field_or_null(row, "deliveringTime")) : v.created;
    v.returned = truthy_field(row, "appointmentTime") ? time_text(field_or_null(row, "appointmentTime")) : Json();
    const Json* days = member_of(object_field_or_null(row, "extraInfo"), "rentDays");
    // The test is for null, so 0 days is shown as 0, while a missing or null count gives an empty
    // text.
    v.rent_days = days != nullptr && !days->is_null() ? *days : Json("");
    v.status = status_text(field_or_null(row, "statusOfOrder"), options_.rent);
    const Json& address = field_or_null(row, "addressToShip");
    // Any address that is not null counts as shipping, an empty object included.
    v.shipping = address.is_null() ? "Không" : "Có";
    v.ship_address = format_display_address(address);
    v.customer_code = json_text_null_as_empty(member_of(row, "contactCode"));
    v.customer_name = json_text_null_as_empty(member_of(row, "contactFullName"));
    v.customer_phone = strip_whitespace_value(field_or_null(row, "contactPhone"));
    v.employee = lookup_label(labels_, field_or_null(row, "employeeId"));
    v.note_images = joined_lines(field_or_null(row, "noteImages"));
    const Json& shipping_order = object_field_or_null(object_field_or_null(row, "shippingData"), "shippingOrder");
    v.shipping_code = json_text_null_as_empty(member_of(shipping_order, "order_code"));
    if (!options_.rent) v.order_type = order_type_text(row, v.kind);
    return v;
  }

  Json cell(OrderCell which, const Json& row, const OrderValues& v, std::int64_t number) const {
    switch (which) {
      case C::OrderNumber: case C::LineNumber: return number;
      case C::Code: return v.code;
      case C::Created: return v.created;
      case C::Pickup: return v.pickup;
      case C::Return: return v.returned;
      case C::RentDays: return v.rent_days;
      case C::NoProduct: return field_or_null(row, "noProduct");
      // On a return, quantities, net totals, payments and line amounts change sign; product
      // amount, discounts, fees and unit price are shown as stored.
      case C::NoQuantity: return signed_amount_value(field_or_null(row, "noQuantity"), v.is_return);
      case C::ProductAmount: return field_or_null(row, "productAmount");
      case C::Discount: return field_or_null(row, "moneyDiscount");
      case C::TransportFee: return field_or_null(row, "transportFee");
      case C::OtherFee: return field_or_null(row, "otherFee");
      case C::NetAmount: return signed_amount_value(field_or_null(row, "netAmount"), v.is_return);
      case C::MoneyPay: return signed_amount_value(field_or_null(row, "moneyPay"), v.is_return);
      case C::Unpaid: {
        // Subtracts before turning the sign: a net amount of 500000 with 200000 paid gives 300000,
        // and -300000 on a return.
        const double unpaid = number_field(row, "netAmount") - number_field(row, "moneyPay");
        return make_json_number(v.is_return ? -unpaid : unpaid);
      }
      case C::Status: return v.status;
      case C::OrderType: return v.order_type;
      case C::Shipping: return v.shipping;
      case C::CustomerCode: return v.customer_code;
      case C::CustomerName: return v.customer_name;
      case C::CustomerPhone: return v.customer_phone;
      case C::ShipAddress: return v.ship_address;
      case C::Note: return field_or_null(row, "note");
      case C::NoteImages: return v.note_images;
      case C::Employee: return v.employee;
      case C::ShippingCode: return v.shipping_code;
      case C::ProductName: return field_or_null(row, "productName");
      case C::Properties: return format_key_value_lines(field_or_null(row, "productProperties"));
      case C::Sku: return field_or_null(row, "productSkuCode");
      case C::LineNote: return line_note(row, v.kind);
      case C::LineQuantity: return signed_amount_value(field_or_null(row, "lineQuantity"), v.is_return);
      case C::LinePrice: return field_or_null(row, "linePriceReal");
      case C::LineDiscount: return field_or_null(row, "lineMoneyDiscount");
      case C::LineAmount: return signed_amount_value(field_or_null(row, "lineNetAmount"), v.is_return);
      case C::TaxCode: return tax_field(row, "buyerTaxCode");
      case C::TaxLegalName: return tax_field(row, "buyerLegalName");
      case C::TaxAddress: return tax_field(row, "buyerAddressLine");
      case C::TaxBuyer: return tax_field(row, "buyerName");
    }
    return nullptr;
  }

 private:
  Json time_text(const Json& time) const {
    // Dates stand alone just when rent is counted by the day; sales and hourly rent also show the
    // time of day.
    if (options_.rent && !options_.rent_by_day_off) return format_export_date(time, options_.offset_hours);
    return format_export_datetime(time, options_.offset_hours);
  }

  // The repair-service line (kind 2, product id = shop id) shows the device
  // name of its JSON note; any other note is shown as it is.
  Json line_note(const Json& row, std::int64_t kind) const {
    const Json& note = field_or_null(row, "lineNote");
    // The ids are compared as text. Both conditions are needed: an ordinary product on a repair
    // order keeps its note as written.
    if (kind != 2 || json_text_null_as_empty(member_of(row, "lineProductId")) != options_.shop_id) return note;
    auto parsed = parse_json_text(json_text_null_as_empty(note));
    if (!parsed) return note;
    // Valid JSON without a deviceName gives null; the raw note is kept for text that does not
    // parse.
    return field_or_null(*parsed, "deviceName");
  }

  static Json tax_field(const Json& row, std::string_view key) {
    return field_or_null(object_field_or_null(row, "contactTaxInfo"), key);
  }

  const SellOrderSheetOptions& options_;
  const ExportLabelMaps& labels_;
};

SellOrderFormats make_order_formats(const ExportWorkbook& book) {
  SellOrderFormats f{book.add_format(), book.add_format(), book.add_format()};
  // Settings shared by the three formats; the header and number ones are refined after the loop.
  // Horizontal and vertical alignment are separate properties, so the later align calls keep the
  // vertical centring set here.
  for (lxw_format* format : {f.header, f.plain, f.number}) {
    format_set_font_name(format, "Arial");
    format_set_font_size(format, 11);
    format_set_border(format, LXW_BORDER_THIN);
    format_set_border_color(format, 0xBFBFBF);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
  }
  format_set_bold(f.header);
  format_set_font_color(f.header, 0xFFFFFF);
  format_set_pattern(f.header, LXW_PATTERN_SOLID);
  format_set_bg_color(f.header, 0x00AB55);
  format_set_align(f.header, LXW_ALIGN_CENTER);
  format_set_text_wrap(f.header);
  // Groups thousands and hides decimals: 1234567 shows as 1,234,567, while the cell keeps its full
  // number.
  format_set_num_format(f.number, "#,##0");
  format_set_align(f.number, LXW_ALIGN_RIGHT);
  return f;
}

template <std::size_t N>
std::array<ExportColumn, N> export_columns(const OrderColumn (&columns)[N]) {
  std::array<ExportColumn, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = columns[i].column;
  return out;
}

// Adds a sheet and finishes row 0 before returning it. In a row-by-row workbook a row cannot be
// reopened once a later one is written, so header text and height must both be set here.
template <std::size_t N>
std::expected<lxw_worksheet*, lxw_error> start_order_sheet(const ExportWorkbook& book, const char* name,
                                                           const OrderColumn (&columns)[N], const SellOrderFormats& f) {
  auto sheet = book.add_sheet(name);
  if (!sheet) return sheet;
  auto headers = export_columns(columns);
  if (auto ok = write_header_row(*sheet, headers, f.header); !ok) return std::unexpected(ok.error());
  if (auto ok = xlsx_ok(worksheet_set_row(*sheet, 0, 28, nullptr)); !ok) return std::unexpected(ok.error());
  return sheet;
}

// r is both the sheet row and the number shown in the first column: row 0 holds the header, so the
// first data row is 1 and shows 1. A failing cell ends the row, with the cells before it already
// written.
XlsxStatus write_order_row(lxw_worksheet* sheet, std::uint32_t r, std::span<const OrderColumn> columns,
                           const SellOrderSheets& sheets, const Json& row, const OrderValues& v,
                           const SellOrderFormats& f) {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const Json value = sheets.cell(columns[c].cell, row, v, r);
    if (auto ok = write_json_cell(sheet, r, static_cast<std::uint16_t>(c), value,
                                  columns[c].column.numeric ? f.number : f.plain);
        !ok)
      return ok;
  }
  return {};
}

}  // namespace

Json signed_amount_value(const Json& value, bool is_return) {
  // On a normal order null or text passes through as it is; on a return the result is a number, so
  // 3 becomes -3.
  if (!is_return) return value;
  return make_json_number(-read_json_f64(value));
}

std::expected<SellOrderWorkbookWriter, lxw_error> SellOrderWorkbookWriter::start(const ExportWorkbook& book,
                                                                                const SellOrderSheetOptions& options,
                                                                                const ExportLabelMaps& labels) {
  SellOrderWorkbookWriter writer(options, labels);
  writer.formats_ = make_order_formats(book);
  const SellOrderFormats& f = writer.formats_;
  const bool rent = options.rent;
  // Adding the overview first puts its tab first. write picks its columns by the same
  // options.rent, so that flag must not change after the headers are written.
  auto overview = rent ? start_order_sheet(book, "Tổng quan đơn thuê", kRentOverview, f)
                       : start_order_sheet(book, "Tổng quan đơn hàng", kSellOverview, f);
  if (!overview) return std::unexpected(overview.error());
  auto detail = rent ? start_order_sheet(book, "Chi tiết đơn thuê", kRentDetail, f)
                     : start_order_sheet(book, "Chi tiết đơn hàng", kSellDetail, f);
  if (!detail) return std::unexpected(detail.error());
  writer.overview_ = *overview;
  writer.detail_ = *detail;
  return writer;
}

// A page may break anywhere, even within an order. Say one page ends with an order's second line
// and the next opens with its third: the id equals previous_order_, so no overview row is added,
// the values are derived anew and the line number goes on.
XlsxStatus SellOrderWorkbookWriter::write(std::span<const Json> rows) {
  using Columns = std::span<const OrderColumn>;
  const bool rent = options_->rent;
  const Columns overview_columns = rent ? Columns(kRentOverview) : Columns(kSellOverview);
  const Columns detail_columns = rent ? Columns(kRentDetail) : Columns(kSellDetail);
  const SellOrderSheets sheets(*options_, *labels_);
  // An order's values come from its columns, the same on each of its rows:
  // an order continued from the previous page takes them from its first row
  // here.
  std::optional<OrderValues> values;
  for (const Json& row : rows) {
    std::string order_id = json_text_null_as_empty(member_of(row, "orderId"));
    // previous_order_ starts without a value, which differs from any text, so the first row opens
    // an order even if its id reads as empty.
    if (previous_order_ != order_id) {
      values = sheets.order_values(row);
      if (auto ok = write_order_row(overview_, order_number_, overview_columns, sheets, row, *values, formats_); !ok)
        return ok;
      // Number and id move on after the row is written, so an error leaves them as they were
      // before the order that failed.
      ++order_number_;
      previous_order_ = std::move(order_id);
    } else if (!values) {
      values = sheets.order_values(row);
    }
    // An order without lines comes as one row with a null lineId; it has its overview row but
    // takes no detail row or line number.
    if (!field_or_null(row, "lineId").is_null()) {
      if (auto ok = write_order_row(detail_, line_number_, detail_columns, sheets, row, *values, formats_); !ok)
        return ok;
      ++line_number_;
    }
  }
  return {};
}

}  // namespace mirel
