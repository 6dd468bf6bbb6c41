/*
 * Turns the rows of one worksheet into JSON product records, or into a message for the first row
 * that is refused. A record starts from a set of defaults, then its filled cells are applied from
 * left to right, each by the rule its column's key selects, and the checks that compare fields run
 * last, on the finished record. The order matters, because those checks read keys the defaults put
 * in place. A refusal carries no row number; the sheet reader adds it when it formats the message.
 */
#include "modules/excel_import/product_sheet.hpp"

#include <limits>

#include "text/json_fields.hpp"
#include "text/number_text.hpp"
#include "text/search_text.hpp"
#include "text/values.hpp"

namespace mirel {

// Header text first, row key second; a line break inside a header text is part of it. The key
// selects the branch in apply_cell_rule, so a key renamed on one side only would fall through to
// plain text.
const std::array<std::pair<std::string_view, std::string_view>, 30> PRODUCT_IMPORT_HEADERS = {{
    {"STT", "stt"},
    {"Tên sản phẩm", "productName"},
    {"Thuộc tính", "properties"},
    {"Giá bán", "price"},
    {"Giá vốn", "priceCost"},
    {"Giá sỉ", "arrayPriceWholesales"},
    {"Giá \nkhuyến mãi", "pricePromotion"},
    {"Quản lý \ntồn", "enableInventory"},
    {"Tồn kho", "noInventory"},
    {"Lưu kho \nkhông bán", "noStoreNotSale"},
    {"Cảnh báo \ntồn", "valueWarningInventory"},
    {"Loại \nsản phẩm", "type"},
    {"Mã SKU", "skuCode"},
    {"Danh mục", "categories"},
    {"Đơn vị", "unit"},
    {"Hệ số \nđơn vị", "ratioToBaseUnit"},
    {"Đơn vị \ncơ bản", "unitBase"},
    {"Mã vạch", "barCode"},
    {"Hiển thị \nở Website", "publicOnWeb"},
    {"Là topping", "isTopping"},
    {"Sản phẩm \nbán kèm", "toppingIds"},
    {"Sản phẩm \nthành phần", "ingredientIds"},
    {"Mô tả \nsản phẩm", "description"},
    {"Ảnh \nsản phẩm", "images"},
    {"Ảnh \nphân loại", "variantImages"},
    {"Khối lượng(gram)", "weight"},
    {"Vị trí", "location"},
    {"Cho thuê", "isForRent"},
    {"Giá thuê", "priceRent"},
    {"Giá thuê theo ngày", "priceTables"},
}};

namespace {

// Both sides of a comparison go through this, so accents and letter case make no difference.
std::string fold_for_compare(std::string_view text) { return lower_case_full(fold_vietnamese_accents(text)); }

// check_product_row indexes a const Json, where [] must not meet an absent key, so a key it reads
// that way has to be set here. weight, location, arrayPriceWholesales and metaInfo have no default
// and exist only when a cell sets them; the check looks for arrayPriceWholesales with find.
Json default_product_row(std::uint32_t row) {
  return Json{{"rowNumber", row},          {"pricePromotion", nullptr},     {"priceWholesale", nullptr},
              {"unit", ""},                {"ratioToBaseUnit", 1},          {"barCode", ""},
              {"skuCode", ""},             {"unitBase", ""},                {"enableInventory", false},
              {"outOfStock", false},       {"price", 0},                    {"productName", nullptr},
              {"type", 1},                 {"priceCost", 0},                {"noStoreNotSale", 0},
              {"noInventory", 0},          {"valueWarningInventory", 0},    {"publicOnWeb", true},
              {"isTopping", false},        {"ingredientQuantities", Json::object()},
              {"ingredientIds", Json::array()}, {"toppingIds", Json::array()}, {"categories", Json::array()},
              {"variantImages", Json::array()}, {"images", Json::array()}, {"properties", Json::array()},
              {"description", ""},         {"isForRent", false},            {"priceRent", 0}};
}

Json text_list(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const std::string& t : texts) list.push_back(t);
  return list;
}

// A text the parser rejects leaves the row untouched and comes back tied to its column, so the
// message can point at the cell.
std::optional<ImportRowError> apply_number_cell(Json& row, const std::string& key, std::string_view text,
                                                std::uint32_t column, bool whole_only) {
  auto value = parse_cell_number(text, whole_only);
  if (!value) return ImportRowError{ImportRowError::CellMessage{column, value.error()}};
  row[key] = json_number_integers_below_2_53(*value);
  return std::nullopt;
}

// The pictures of an "images" or "variantImages" cell: one a line; a
// product's one-line cell may also list them separated by commas.
std::vector<std::string> image_cell_lines(const std::string& key, const std::string& text) {
  std::vector<std::string> lines = split_cell_lines(text);
  // "a.jpg, b.jpg" on one line gives two pictures, while in a cell of several lines a comma stays
  // part of its line. The pieces are views into `text`, so clearing `lines` first does not
  // invalidate them.
  if (key == "images" && lines.size() == 1) {
    lines.clear();
    for (std::string_view piece : split_at_any(trim_unicode_whitespace(text), ","))
      if (auto trimmed = trim_unicode_whitespace(piece); !trimmed.empty()) lines.emplace_back(trimmed);
  }
  return lines;
}

// A "properties" cell: "key = value" a line; a line without exactly one "="
// refuses the row.
std::optional<ImportRowError> apply_properties_cell(Json& row, const std::string& key, const std::string& text,
                                                    std::uint32_t column) {
  Json properties = Json::array();
  for (const std::string& line : split_cell_lines(text)) {
    auto pieces = split_at_any(line, "=");
    // "Màu = Đỏ" splits into two pieces and passes; "Màu" gives one and "a=b=c" three, so both are
    // refused.
    if (pieces.size() != 2) return ImportRowError{ImportRowError::CellFormat{column, key}};
    properties.push_back(Json{{"key", std::string(trim_unicode_whitespace(pieces[0]))},
                              {"value", std::string(trim_unicode_whitespace(pieces[1]))}});
  }
  row[key] = std::move(properties);
  return std::nullopt;
}

// An "ingredientIds" cell: "SKU[quantity]" a line, giving the SKUs and their
// quantities (null where the quantity does not start with digits); a line
// without brackets refuses the row.
std::optional<ImportRowError> apply_ingredients_cell(Json& row, const std::string& key, const std::string& text,
                                                     std::uint32_t column) {
  Json skus = Json::array(), quantities = Json::object();
  for (const std::string& line : split_cell_lines(text)) {
    // "SP01[2]" gives "SP01" and then "2"; pieces after the second are ignored. A SKU written on
    // two lines is listed twice and keeps the later quantity.
    auto pieces = split_at_any(line, "[]");
    if (pieces.size() < 2) return ImportRowError{ImportRowError::CellFormat{column, key}};
    std::string sku(pieces[0]);
    skus.push_back(sku);
    const std::optional<std::int64_t> quantity = read_integer_prefix(pieces[1]);
    quantities[sku] = quantity ? Json(*quantity) : Json();
  }
  row["ingredientIds"] = std::move(skus);
  row["ingredientQuantities"] = std::move(quantities);
  return std::nullopt;
}

// The cell rule of `key` applied to `text`; a refusal ends the row.
std::optional<ImportRowError> apply_cell_rule(Json& row, const std::string& key, const std::string& text,
                                              std::uint32_t column) {
  auto cell_error = [&](std::string message) {
    return ImportRowError{ImportRowError::CellMessage{column, std::move(message)}};
  };
  if (key == "productName") {
    // Counted in code points, not bytes, so the cut cannot split a multi-byte character: a name of
    // 260 keeps its first 250. A long name is shortened, whereas the texts limited in
    // check_product_row refuse the row.
    std::u32string chars = utf8_to_u32(text);
    row[key] = chars.size() > 250 ? u32_to_utf8(std::u32string_view(chars).substr(0, 250)) : text;
  } else if (key == "price" || key == "priceCost" || key == "priceRent" || key == "noInventory" ||
             key == "noStoreNotSale" || key == "valueWarningInventory") {
    return apply_number_cell(row, key, text, column, false);
  } else if (key == "pricePromotion") {
    // Empty cells never get this far, so this catches a cell of white space and reads it as no
    // promotion instead of a bad number.
    if (is_blank_text(text)) row[key] = nullptr;
    else return apply_number_cell(row, key, text, column, false);
  } else if (key == "ratioToBaseUnit" || key == "weight") {
    return apply_number_cell(row, key, text, column, true);
  } else if (key == "arrayPriceWholesales") {
    if (is_blank_text(text)) {
      row["priceWholesale"] = nullptr;
      return std::nullopt;
    }
    auto levels = parse_wholesale_prices(text);
    if (!levels) return cell_error(levels.error());
    row[key] = std::move(*levels);
  } else if (key == "priceTables") {
    auto table = parse_rent_price_table(text);
    if (!table) return cell_error(table.error());
    row["metaInfo"] = Json{{"priceRentTables", std::move(*table)}, {"typeCountRentDays", "offset"}};
  } else if (key == "type") {
    // Folded once, on first use. A name outside this list is no error: the type stays as it was, 1
    // from the defaults.
    static const std::pair<int, std::string> kTypes[] = {{4, fold_for_compare("Combo đóng gói")},
                                                         {2, fold_for_compare("Hàng chứa thành phần")},
                                                         {1, fold_for_compare("Sản phẩm thường")}};
    std::string folded = fold_for_compare(text);
    for (const auto& [type, name] : kTypes)
      if (folded == name) {
        row[key] = type;
        break;
      }
  } else if (key == "enableInventory") {
    // One cell sets both flags, so at most one is true, and a text that matches neither turns both
    // off.
    std::string folded = fold_for_compare(text);
    row["enableInventory"] = folded == fold_for_compare("Bật quản lý");
    row["outOfStock"] = folded == fold_for_compare("Hết hàng");
  } else if (key == "isForRent" || key == "publicOnWeb") {
    // Only "Có", in any case, gives true. An unknown text therefore sets publicOnWeb to false,
    // although its default is true.
    row[key] = fold_for_compare(text) == "co";
  } else if (key == "isTopping") {
    // The reverse test: any filled cell other than "Không" means yes, while an empty cell keeps
    // the default false.
    row[key] = fold_for_compare(text) != "khong";
  } else if (key == "categories" || key == "toppingIds") {
    row[key] = text_list(split_cell_lines(text));
  } else if (key == "images" || key == "variantImages") {
    row["images"] = text_list(image_cell_lines(key, text));
  } else if (key == "properties") {
    return apply_properties_cell(row, key, text, column);
  } else if (key == "ingredientIds") {
    return apply_ingredients_cell(row, key, text, column);
  } else {
    // Plain texts such as skuCode and unit are stored as formatted, without trimming.
    row[key] = text;
  }
  return std::nullopt;
}

// Names the row key instead of a column, since the checks below see the finished row and not the
// cells it came from.
ImportRowError key_rule(const char* key, std::string message) {
  return {ImportRowError::KeyRule{key, std::move(message)}};
}

// The checks across columns, in their order; none when the row passes.
std::optional<ImportRowError> check_product_row(const Json& row) {
  // The order of this list decides which message a row with several negative values gets.
  // pricePromotion may be null, hence the number test in the loop.
  static const std::pair<const char*, const char*> kSigned[] = {{"price", "Giá bán"},
                                                                {"priceCost", "Giá vốn"},
                                                                {"pricePromotion", "Giá khuyến mãi"},
                                                                {"priceRent", "Giá thuê"},
                                                                {"noInventory", "Tồn kho"}};
  for (const auto& [key, label] : kSigned)
    if (row[key].is_number() && row[key].get<double>() < 0) return key_rule(key, std::string(label) + " không được âm");
  if (auto it = row.find("arrayPriceWholesales"); it != row.end() && it->is_array())
    for (const Json& level : *it)
      if (level["priceWholesale"].is_number() && level["priceWholesale"].get<double>() < 0)
        return key_rule("arrayPriceWholesales", "Giá sỉ không được âm");
  const Json& ratio = row["ratioToBaseUnit"];
  // A ratio of 1 needs no units. With a ratio of 12 both must be filled and differ; they are
  // compared exactly, so "Hộp" and "hộp" count as two units.
  if (!(ratio.is_number() && ratio.get<double>() == 1)) {
    if (!nonempty_text_member(row, "unit")) return key_rule("unit", "Chưa nhập đơn vị");
    if (!nonempty_text_member(row, "unitBase")) return key_rule("unitBase", "Chưa nhập đơn cơ bản");
    if (row["unit"] == row["unitBase"]) return key_rule("unit", "Hai đơn vị không được trùng nhau");
  }
  if (row["isTopping"] == true && nonempty_array_member(row, "toppingIds"))
    return key_rule("toppingIds", "Sản phẩm là topping không được chứa topping");
  const Json& type = row["type"];
  // 4 is the combo and 1 the ordinary product, as in kTypes. Since 1 is also the default, a row
  // that lists ingredients has to state another type.
  if (type.is_number_integer() && type.get<std::int64_t>() == 4 && is_value_truthy(row["enableInventory"]))
    return key_rule("enableInventory", "Sản phẩm combo không được bật quản lý tồn");
  if (type.is_number_integer() && type.get<std::int64_t>() == 1 && nonempty_array_member(row, "ingredientIds"))
    return key_rule("ingredientIds", "Sản phẩm thường không được chứa thành phần");
  auto limit = [](const char* key, std::size_t n) {
    return ImportRowError{ImportRowError::KeyLimit{key, "Chỉ được nhập tối đa " + std::to_string(n) + " ký tự."}};
  };
  if (text_member_longer_than(row, "location", 255)) return limit("location", 255);
  for (const char* key : {"unitBase", "unit", "barCode", "skuCode"})
    if (text_member_longer_than(row, key, 250)) return limit(key, 250);
  for (const char* key : {"toppingIds", "ingredientIds"})
    if (row[key].is_array() && row[key].size() > 50)
      return ImportRowError{ImportRowError::KeyLimit{key, "Chỉ được nhập tối đa 50 phần tử."}};
  return std::nullopt;
}

}  // namespace

// Cell rules run before the name is looked at, so a bad cell refuses even a nameless row, provided
// column 2 is filled. The checks across columns come after the name test and never see a nameless
// row.
RowOutcome parse_product_row(const HeaderColumns& map, std::uint32_t row) {
  const CellGrid& grid = map.sheet->cells;
  if (count_row_cells(grid, row) == 0) return RowEmpty{};
  Json parsed = default_product_row(row);
  const auto columns = static_cast<std::uint32_t>(map.table.size());
  // Column 1 is not read. An empty column 2 leaves the loop before any rule has run, so
  // productName is still null and the row comes out as RowNoName.
  for (std::uint32_t column = 2; column <= columns; ++column) {
    std::string text = format_cell_text(cell_at(grid, row, column));
    if (text.empty()) {
      if (column == 2) break;
      continue;
    }
    auto key = map.key_by_column.find(column);
    if (key == map.key_by_column.end()) continue;
    if (auto refused = apply_cell_rule(parsed, key->second, text, column)) return std::move(*refused);
  }
  const Json& name = parsed["productName"];
  if (name.is_null() || (name.is_string() && name.get_ref<const std::string&>().empty())) return RowNoName{};
  if (auto refused = check_product_row(parsed)) return std::move(*refused);
  return parsed;
}

std::expected<std::vector<Json>, std::string> read_product_rows(const std::vector<ImportSheet>& sheets) {
  const ImportSheet* sheet = nullptr;
  for (const ImportSheet& s : sheets)
    if (s.name == kProductSheetName) {
      sheet = &s;
      break;
    }
  if (!sheet)
    return std::unexpected(std::string("Vui lòng kiểm tra lại file. Hiện tại không có sheet Sản phẩm trong file"));
  HeaderColumns map = map_header_columns(PRODUCT_IMPORT_HEADERS, *sheet);
  // The + 1 turns last_row() into row numbers that start at 1. Row 1 holds the headers, so an
  // empty sheet, with 0 here, never enters the loop.
  const std::uint32_t last = sheet->cells.empty() ? 0 : sheet->cells.last_row() + 1;
  std::vector<Json> rows;
  for (std::uint32_t r = 2; r <= last; ++r) {
    RowOutcome outcome = parse_product_row(map, r);
    // With rows 2 and 3 filled, 4 nameless, 5 empty and 6 filled, reading skips 4, stops at 5 and
    // never reaches 6.
    if (std::holds_alternative<RowNoName>(outcome)) continue;
    if (std::holds_alternative<RowEmpty>(outcome)) break;
    if (auto* refused = std::get_if<ImportRowError>(&outcome)) return std::unexpected(format_row_error(map, r, *refused));
    rows.push_back(std::move(std::get<Json>(outcome)));
    // Tested after the push, so exactly 5,000 rows pass; nameless rows do not count.
    if (rows.size() == 5001) return std::unexpected(format_row_error(map, r, make_import_limit_error()));
  }
  return rows;
}

}  // namespace mirel
