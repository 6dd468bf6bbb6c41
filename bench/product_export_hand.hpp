/*
 * Gathers the labels, list rows and tree leaves of one shop into maps first, then steps through
 * the main statement twice: once to map product ids to SKUs, once to write a sheet row per
 * product, looking up the maps by product id. The helpers in hand_export fill those maps and turn
 * their entries into cell text. The maps must be complete before the row loop starts, since rows
 * are written in one go. The returned time spans everything from the label read to closing the
 * workbook.
 */
#pragma once
// The hand-written side of the product export benchmark: the active
// products of a shop read by hand-written statements (the main table, the
// side tables of its lists and the leaves of its two tree fields), their 30
// cells made by plain string work, and written with bare libxlsxwriter
// calls into the same sheet, with the same formats and widths, as the
// export writes them. The shop's label table is loaded as the export loads
// it (one small read, the same on both sides).
#include <xlsxwriter.h>

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_common.hpp"
#include "text/number_text.hpp"
#include "modules/excel_export/export_reads.hpp"
#include "modules/excel_export/product_export.hpp"
#include "modules/excel_import/workbook.hpp"

namespace mirel::bench {

namespace hand_export {

// The main-table columns read, in statement order.
constexpr const char* kProducts =
    "SELECT productId, productName, price, priceCost, pricePromotion, enableInventory, outOfStock, noInventory, "
    "noStoreNotSale, valueWarningInventory, type, skuCode, unit, ratioToBaseUnit, unitBase, barCode, publicOnWeb, "
    "isTopping, description, weight, location, isForRent, priceRent FROM Products "
    "WHERE shopId = ?1 AND active = 1 ORDER BY createdAt, rowid";
// Appended to a select that has no WHERE of its own; ?1 is the shop id, and the filter matches the
// one in kProducts so that both cover the same products.
constexpr const char* kShopIds = " WHERE _id IN (SELECT productId FROM Products WHERE shopId = ?1 AND active = 1)";

// Positions in the kProducts select list, not sheet columns: kPrice is 2 here but lands in sheet
// column 3. A column added to the statement needs its entry at the same place, or the later reads
// shift.
enum Col : int {
  kId, kName, kPrice, kCost, kPromotion, kEnable, kOutOfStock, kStock, kNotSale, kWarning, kType, kSku, kUnit,
  kRatio, kUnitBase, kBarCode, kPublic, kTopping, kDescription, kWeight, kLocation, kForRent, kRent
};

// A number as the export prints it inside a text.
inline std::string number_text(Stmt& st, int i) {
  // The null test comes first because SQLite reads a NULL as 0.0, which would print as a real
  // zero.
  return st.column_type(i) == SQLITE_NULL ? "null" : number_text_exact(st.real(i));
}

using Lines = std::unordered_map<std::string, std::vector<std::string>>;

// One text per side-table row, by product id, in list order.
template <class Make>
Lines side_lines(DbConn& conn, const std::string& shop_id, const std::string& select, Make make) {
  // The select must give the product id as column 0; make reads the columns after it. Ordering by
  // _pos within _id is what lets push_back keep the list order.
  Lines out;
  auto st = check(conn.prepare_uncached(select + kShopIds + " ORDER BY _id, _pos"), "side rows");
  st.bind_all({shop_id});
  while (check(st.step(), "side row")) out[st.text(0)].push_back(make(st));
  return out;
}

// A product without side rows has no entry and gives an empty text; the separator goes between
// items only, so one item stands alone.
inline std::string joined(const Lines& lines, const std::string& id, const char* separator) {
  auto it = lines.find(id);
  std::string out;
  if (it == lines.end()) return out;
  for (std::size_t i = 0; i < it->second.size(); ++i) {
    if (i > 0) out += separator;
    out += it->second[i];
  }
  return out;
}

// The leaves of metaInfo and ingredientQuantities: the rent-table texts by
// product ("{days}-{price}" by element) and the quantity texts by product
// and ingredient id.
struct TreeTexts {
  // The vector position is the element index from the leaf's path; the pair holds days, then
  // price.
  std::unordered_map<std::string, std::vector<std::pair<std::string, std::string>>> rent;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> quantities;
};

inline TreeTexts read_tree_texts(DbConn& conn, const std::string& shop_id) {
  TreeTexts out;
  auto st = check(conn.prepare_uncached("SELECT id, col, path, kind, value FROM Attrs WHERE tbl = 'Products' AND "
                                        "col IN ('metaInfo', 'ingredientQuantities') AND id IN (SELECT productId "
                                        "FROM Products WHERE shopId = ?1 AND active = 1)"),
                  "leaves");
  st.bind_all({shop_id});
  const std::string rent_prefix = "priceRentTables[";
  while (check(st.step(), "leaf")) {
    const std::string id = st.text(0), path = st.text(2);
    // Only leaves whose kind is the integer 2 are formatted as numbers; the rest are taken as
    // text.
    const std::string value = st.column_type(3) == SQLITE_INTEGER && st.int64(3) == 2 ? number_text(st, 4) : st.text(4);
    if (st.text(1) == "ingredientQuantities") {
      // The whole path is the key here, and the row loop finds it again by ingredient id.
      out.quantities[id][path] = value;
    } else if (path.starts_with(rent_prefix)) {
      const std::size_t close = path.find(']');
      // For "priceRentTables[2].days" the prefix is 16 characters and the bracket closes at 17, so
      // the one character between gives index 2.
      const std::size_t index = std::stoul(path.substr(rent_prefix.size(), close - rent_prefix.size()));
      auto& items = out.rent[id];
      // The statement sets no order, so a later element may come first: index 2 on an empty list
      // makes three pairs, and parts that get no leaf stay "undefined".
      if (items.size() <= index) items.resize(index + 1, {"undefined", "undefined"});
      (path.ends_with(".days") ? items[index].first : items[index].second) = value;
    }
  }
  return out;
}

// Keeps the stored type: text stays text, other non-null values become numbers. For a NULL,
// libxlsxwriter stores a blank cell only when a format is given, so money columns keep a styled
// blank and unformatted ones get no cell.
inline void write_copied(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, Stmt& st, int i, lxw_format* format) {
  switch (st.column_type(i)) {
    case SQLITE_NULL: worksheet_write_blank(sheet, row, col, format); break;
    case SQLITE_TEXT: worksheet_write_string(sheet, row, col, st.text(i).c_str(), format); break;
    default: worksheet_write_number(sheet, row, col, st.real(i), format); break;
  }
}

}  // namespace hand_export

// Writes the shop's product sheet by hand into `file`; the milliseconds.
inline double hand_product_export(DbConn& conn, const std::string& shop_id, const std::filesystem::path& file) {
  using namespace hand_export;
  const auto start = Clock::now();
  const ExportLabelMaps labels = check(load_export_shop_labels(conn, shop_id), "labels").labels;
  const Lines properties = side_lines(conn, shop_id, "SELECT _id, key, value FROM Products_properties",
                                      [](Stmt& st) { return st.text(1) + "=" + st.text(2); });
  const Lines wholesale =
      side_lines(conn, shop_id, "SELECT _id, priceWholesale, quantity FROM Products_arrayPriceWholesales",
                 [](Stmt& st) { return number_text(st, 1) + "(" + number_text(st, 2) + ")"; });
  // An id without a label still adds an empty line, so a list of an unknown and a known category
  // starts with a line break.
  const Lines categories = side_lines(conn, shop_id, "SELECT _id, value FROM Products_categories", [&](Stmt& st) {
    auto it = labels.find(st.text(1));
    return it == labels.end() ? std::string() : it->second;
  });
  const Lines toppings = side_lines(conn, shop_id, "SELECT _id, value FROM Products_toppingIds",
                                    [](Stmt& st) { return st.text(1); });
  const Lines ingredients = side_lines(conn, shop_id, "SELECT _id, value FROM Products_ingredientIds",
                                       [](Stmt& st) { return st.text(1); });
  const TreeTexts trees = read_tree_texts(conn, shop_id);

  lxw_workbook* book = workbook_new(file.string().c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sản phẩm");
  lxw_format* bold = workbook_add_format(book);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(book);
  format_set_num_format(money, "#,##0");
  const auto columns = product_export_columns();
  // Headings and widths follow product_export_columns, while the row loop uses literal column
  // numbers; a change of order there must be repeated below.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto col = static_cast<lxw_col_t>(c);
    worksheet_set_column(sheet, col, col, columns[c].width, nullptr);
    worksheet_write_string(sheet, 0, col, std::string(columns[c].header).c_str(), bold);
  }
  auto st = check(conn.prepare_uncached(kProducts), "products");
  st.bind_all({shop_id});
  std::unordered_map<std::string, std::string> skus;
  // Two passes over the statement: the first fills the SKU map that the
  // toppings and ingredients print.
  while (check(st.step(), "product")) skus[st.text(kId)] = st.column_type(kSku) == SQLITE_NULL ? "" : st.text(kSku);
  // Resetting rewinds the statement but keeps its bindings, so the shop id need not be bound
  // again.
  sqlite3_reset(st.raw());
  lxw_row_t row = 0;
  // Captures row by reference and so writes to the current row. An empty value without a format
  // leaves no cell.
  auto text = [&](lxw_col_t col, const std::string& value, lxw_format* format = nullptr) {
    worksheet_write_string(sheet, row, col, value.c_str(), format);
  };
  auto flag = [&](int i) { return st.column_type(i) != SQLITE_NULL && st.int64(i) != 0; };
  while (check(st.step(), "product")) {
    // Row 0 holds the headings, so the first product goes to row 1 and its row index doubles as
    // its running number.
    ++row;
    const std::string id = st.text(kId);
    worksheet_write_number(sheet, row, 0, row, nullptr);
    write_copied(sheet, row, 1, st, kName, nullptr);
    text(2, joined(properties, id, "\n"));
    write_copied(sheet, row, 3, st, kPrice, money);
    write_copied(sheet, row, 4, st, kCost, money);
    text(5, joined(wholesale, id, " "), money);
    write_copied(sheet, row, 6, st, kPromotion, money);
    // Managed stock wins over the out-of-stock flag; a NULL flag counts as false.
    text(7, flag(kEnable) ? "Bật quản lý" : flag(kOutOfStock) ? "Hết hàng" : "Còn hàng");
    write_copied(sheet, row, 8, st, kStock, money);
    write_copied(sheet, row, 9, st, kNotSale, nullptr);
    write_copied(sheet, row, 10, st, kWarning, nullptr);
    // A type that is not stored as an integer becomes 0, which leaves column 11 without a cell.
    const std::int64_t type = st.column_type(kType) == SQLITE_INTEGER ? st.int64(kType) : 0;
    if (type == 1 || type == 2 || type == 4)
      text(11, type == 1 ? "Sản phẩm thường" : type == 2 ? "Hàng chứa thành phần" : "Combo đóng gói");
    write_copied(sheet, row, 12, st, kSku, nullptr);
    text(13, joined(categories, id, "\n"));
    write_copied(sheet, row, 14, st, kUnit, nullptr);
    write_copied(sheet, row, 15, st, kRatio, nullptr);
    write_copied(sheet, row, 16, st, kUnitBase, nullptr);
    write_copied(sheet, row, 17, st, kBarCode, nullptr);
    text(18, flag(kPublic) ? "Có" : "Không");
    text(19, flag(kTopping) ? "Là topping" : "Không");
    std::string lines;
    // The SKU map holds only this shop's active products; another id yields an empty SKU but keeps
    // its line.
    if (auto it = toppings.find(id); it != toppings.end())
      for (std::size_t i = 0; i < it->second.size(); ++i) lines += (i ? "\n" : "") + skus[it->second[i]];
    text(20, lines);
    lines.clear();
    if (auto it = ingredients.find(id); it != ingredients.end()) {
      auto quantities = trees.quantities.find(id);
      for (std::size_t i = 0; i < it->second.size(); ++i) {
        const std::string& part = it->second[i];
        // Stays "undefined" when the product has no quantities or none for this ingredient: SKUs A
        // and B with only A's quantity, 3, give "A[3] " and "B[undefined] " on two lines, each
        // with its trailing space.
        std::string quantity = "undefined";
        if (quantities != trees.quantities.end())
          if (auto q = quantities->second.find(part); q != quantities->second.end()) quantity = q->second;
        lines += (i ? "\n" : "") + skus[part] + "[" + quantity + "] ";
      }
    }
    text(21, lines);
    write_copied(sheet, row, 22, st, kDescription, nullptr);
    text(23, "");
    text(24, "");
    write_copied(sheet, row, 25, st, kWeight, nullptr);
    write_copied(sheet, row, 26, st, kLocation, nullptr);
    text(27, flag(kForRent) ? "Có" : "Không");
    write_copied(sheet, row, 28, st, kRent, money);
    lines.clear();
    if (auto it = trees.rent.find(id); it != trees.rent.end())
      for (std::size_t i = 0; i < it->second.size(); ++i)
        lines += (i ? "," : "") + it->second[i].first + "-" + it->second[i].second;
    text(29, lines);
  }
  // Closing is what assembles and writes the file, so it must precede the time reading; it also
  // frees the workbook with its sheet and formats.
  if (workbook_close(book) != LXW_NO_ERROR) die("hand workbook");
  return ms_since(start);
}

}  // namespace mirel::bench
