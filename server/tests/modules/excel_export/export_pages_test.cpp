// The list exports of more rows than one page of their reads: every row in
// the order one whole read of the same query gives (ties of the sort column
// included), numbered on across pages, with what a page looks up (contacts,
// SKU codes, properties) found for rows of any page, and totals over all
// pages.
#include <gtest/gtest.h>

#include "workbook_export_fixture.hpp"

namespace mirel::test {
namespace export_pages {

// The bounds cover all of June 2024. The times made by tied_time fall on the 10th, so every seeded
// row is inside the range.
constexpr const char* kStart = "2024-06-01T00:00:00.000Z";
constexpr const char* kEnd = "2024-06-30T23:59:59.999Z";
// Over two pages of every reader: a cursor's pages take 1,000 rows, keyed
// pages at most 500.
constexpr int kRows = 1203;
// More than one keyed page: 500 and then 103.
constexpr int kProducts = 603;

// A time of June 2024 shared by three rows in a row: ties at page joins.
std::string tied_time(int i) {
  // Rows 0 to 2 share second 0 and rows 999 to 1001 share second 333, so a page ending after 500
  // or 1,000 rows cuts through a group of equal times. A reader that goes on from the time alone
  // would lose or repeat rows there.
  const int second = i / 3;
  char text[32];
  std::snprintf(text, sizeof text, "2024-06-10T%02d:%02d:%02d.000Z", second / 3600, second / 60 % 60, second % 60);
  return text;
}

class ExportPages : public OpenpyxlTest {
 protected:
  // The rows inserted in one transaction.
  void seed(std::string_view table, const std::vector<Json>& rows) {
    DbConn conn = open_server_db(*shop.server);
    auto tx = Transaction::begin_immediate(conn);
    ASSERT_TRUE(tx);
    // A fatal failure inside a helper leaves only the helper; the calling test goes on and fails
    // at its own checks.
    for (const Json& row : rows) ASSERT_TRUE(insert_row(conn, table, row)) << table;
    ASSERT_TRUE(tx->commit());
  }
  // One whole read of the query: the order the sheet must keep.
  std::vector<Json> whole(std::string_view table, StoreQuery query) {
    DbConn conn = open_server_db(*shop.server);
    auto rows = select_rows(conn, table, std::move(query));
    // A function with a return value cannot use a fatal assertion, so a failed read returns no
    // rows and callers have to check the size themselves.
    EXPECT_TRUE(rows) << table;
    return rows ? *rows : std::vector<Json>{};
  }
  // Runs the export job to its end, saves the workbook under a fixed name and returns it parsed. A
  // second call in the same test may reuse the name because the first result is already in memory.
  TJson export_book(const std::string& route, const TJson& body) {
    shop.export_job(route, body, dir.path / "book.xlsx");
    return read_workbook(python, dir.path / "book.xlsx");
  }

  WorkbookShop shop;
  TempDir dir;
};

TEST_F(ExportPages, CashBookKeepsTheWholeReadsOrderContactsAndTotal) {
  const std::string shop_id = shop.session.shopId;
  seed("Contacts", {{{"contactId", "c-0"}, {"shopId", shop_id}, {"fullName", "Lan"}},
                    {{"contactId", "c-1"}, {"shopId", shop_id}, {"fullName", "Minh"}}});
  std::vector<Json> entries;
  for (int i = 0; i < kRows; ++i) {
    // Every fourth entry is a payment (type 2). Contacts are set for i % 5 of 0 and 1 only, so
    // each page mixes both names with rows that have none.
    Json entry = {{"shopId", shop_id}, {"time", tied_time(i)}, {"type", i % 4 == 0 ? 2 : 1},
                  {"amount", 1000 + i}, {"note", "e" + std::to_string(i)}};
    if (i % 5 < 2) entry["contactId"] = "c-" + std::to_string(i % 5);
    entries.push_back(std::move(entry));
  }
  seed("CashBooks", entries);
  // The query sorts by time alone, which leaves the order inside a group of equal times to the
  // database. The expected order is therefore read from it rather than worked out here.
  const std::vector<Json> expected =
      whole("CashBooks", StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Ge("time", kStart),
                                                StoreFilter::Le("time", kEnd)},
                                    .order = {{"time", true}}});
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(kRows));
  TJson book = export_book("/tool/cashbook/exportAsync", {{"startTime", kStart}, {"endTime", kEnd}});
  const TJson& sheet = book[0];
  double sum = 0;
  for (int i = 0; i < kRows; ++i) {
    const Json& entry = expected[static_cast<std::size_t>(i)];
    // Row 1 holds the headings, so entry i stands in row i + 2 with the number i + 1.
    const std::string r = std::to_string(i + 2);
    const bool payment = entry["type"] == 2;
    // Payments are shown as negative amounts: the entry with i = 0 appears as -1000.
    const double amount = entry["amount"].get<double>() * (payment ? -1 : 1);
    sum += amount;
    ASSERT_EQ(cell_value(sheet, "A" + r), i + 1) << r;
    ASSERT_EQ(cell_value(sheet, "E" + r), entry["note"]) << r;
    ASSERT_EQ(cell_value(sheet, "F" + r), amount) << r;
    const std::string contact = entry["contactId"].is_string() ? entry["contactId"].get<std::string>() : "";
    // An entry without a contact must leave the cell empty, not carry over the name of the row
    // before.
    ASSERT_EQ(cell_value(sheet, "I" + r), contact == "c-0" ? TJson("Lan") : contact == "c-1" ? TJson("Minh") : TJson())
        << r;
  }
  // The total follows the last entry directly: entries fill rows 2 to 1204 and the total is row
  // 1205.
  const std::string total = std::to_string(kRows + 2);
  EXPECT_EQ(cell_value(sheet, "E" + total), "Tổng");
  EXPECT_EQ(cell_value(sheet, "F" + total), "=SUM(F2:F" + std::to_string(kRows + 1) + ")");
  // The formula also carries a stored result, for programs that do not recalculate. It must equal
  // the sum over all the pages, not just the last one.
  EXPECT_EQ(sheet["cells"]["F" + total]["cached"], sum);
  EXPECT_EQ(sheet["max_row"], kRows + 2);
}

TEST_F(ExportPages, ProductsKeepTheirOrderAndSkuCodesOfOtherPages) {
  const std::string shop_id = shop.session.shopId;
  std::vector<Json> products;
  for (int i = 0; i < kProducts; ++i) {
    const std::string sku = "S" + std::to_string(i);
    // The first product's topping is the last product, read on the last page.
    TJson extra = {{"createdAt", tied_time(i)}};
    if (i == 0) extra["toppingIds"] = TJson::array({"p-" + std::to_string(kProducts - 1)});
    products.push_back(shop.product_row("p-" + std::to_string(i), sku, extra));
  }
  // An inactive product: it must be absent from the export of the whole shop, yet present when it
  // is asked for by id.
  products.push_back(shop.product_row("p-off", "OFF", {{"active", false}}));
  seed("Products", products);
  // The row id settles equal createdAt values, so this order is fully determined, unlike that of
  // the export by ids further down.
  const std::vector<Json> expected =
      whole("Products", StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true)},
                                   .order = {{"createdAt"}, row_id_order(false)}});
  TJson book = export_book("/tool/product/exportAsync", TJson::object());
  const TJson& sheet = book[0];
  EXPECT_EQ(sheet["max_row"], kProducts + 1);
  for (int i = 0; i < kProducts; ++i) {
    const std::string r = std::to_string(i + 2);
    ASSERT_EQ(cell_value(sheet, "A" + r), i + 1) << r;
    ASSERT_EQ(cell_value(sheet, "M" + r), expected[static_cast<std::size_t>(i)]["skuCode"]) << r;
  }
  // The first product's topping is p-602, which is read with a later page, so its SKU code has to
  // be found beyond the page being written.
  EXPECT_EQ(cell_value(sheet, "U2"), "S" + std::to_string(kProducts - 1));
  // By ids (the inactive one too): the order of one read of those ids. The
  // server refreshes the planner's statistics beside the requests, and a
  // read's order may follow them, so the read is taken before and after the
  // export and the export must be in the order of one of them.
  std::vector<Json> ids = {"p-off"};
  // The ids are sent from last to first. The sheet is not expected to follow the request's order
  // but that of a single read.
  for (int i = kProducts - 1; i >= 0; --i) ids.push_back("p-" + std::to_string(i));
  const auto read_named = [&] {
    return whole("Products",
                 StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::In("productId", ids)}});
  };
  const std::vector<Json> before = read_named();
  TJson by_ids = export_book("/tool/product/exportWithIdsAsync", {{"productIds", ids}});
  const std::vector<Json> after = read_named();
  // Compares the SKU column alone, from row 2 on, which is enough to tell which of the two reads
  // the sheet follows.
  const auto in_order_of = [&](const std::vector<Json>& read) {
    for (std::size_t i = 0; i < read.size(); ++i)
      if (cell_value(by_ids[0], "M" + std::to_string(i + 2)) != read[i]["skuCode"]) return false;
    return true;
  };
  // If neither read matches, the later one is used and the loop below reports the first row that
  // differs.
  const std::vector<Json>& named = in_order_of(before) ? before : after;
  // An empty read would match any sheet in the comparison above, so the size has to be checked as
  // well: 603 products and the inactive one.
  ASSERT_EQ(named.size(), static_cast<std::size_t>(kProducts + 1));
  EXPECT_EQ(by_ids[0]["max_row"], kProducts + 2);
  for (std::size_t i = 0; i < named.size(); ++i) {
    const std::string r = std::to_string(i + 2);
    ASSERT_EQ(cell_value(by_ids[0], "A" + r), i + 1) << r;
    ASSERT_EQ(cell_value(by_ids[0], "M" + r), named[i]["skuCode"]) << r;
    // The place of p-0 depends on the read, so its row is searched for before its topping is
    // checked.
    if (named[i]["productId"] == "p-0") {
      EXPECT_EQ(cell_value(by_ids[0], "U" + r), "S" + std::to_string(kProducts - 1));
    }
  }
}

TEST_F(ExportPages, ContactsAndPreordersKeepTheWholeReadsOrderOnEverySheet) {
  const std::string shop_id = shop.session.shopId;
  std::vector<Json> contacts;
  for (int i = 0; i < kRows; ++i) {
    // Every third without updatedAt: one long run of ties.
    Json contact = {{"contactId", "c-" + std::to_string(i)}, {"shopId", shop_id}, {"active", true},
                    {"fullName", "K" + std::to_string(i)}, {"numberOfVisit", 1}, {"noSupply", i % 2}};
    if (i % 3 != 0) contact["updatedAt"] = tied_time(i);
    contacts.push_back(std::move(contact));
  }
  seed("Contacts", contacts);
  std::vector<Json> products;
  for (int i = 0; i < 600; ++i)
    products.push_back(shop.product_row("r-" + std::to_string(i), "R" + std::to_string(i), {{"noReservation", i % 7 + 1}}));
  seed("Products", products);
  // Both sheets share the shop, the active flag and the sort; only the last filter differs. The
  // sort has no second key, so the order of ties comes from the read.
  auto contact_query = [&](StoreFilter extra) {
    return StoreQuery{.filters = {StoreFilter::Eq("shopId", shop_id), StoreFilter::Eq("active", true), std::move(extra)},
                      .order = {{"updatedAt", true}}};
  };
  const std::vector<std::vector<Json>> expected = {
      whole("Contacts", contact_query(StoreFilter::Or({StoreFilter::Gt("numberOfVisit", 0),
                                                       StoreFilter::Eq("noSupply", 0)}))),
      whole("Contacts", contact_query(StoreFilter::Gt("noSupply", 0)))};
  TJson book = export_book("/tool/contact/exportAsync", TJson::object());
  ASSERT_EQ(book.size(), 2u);
  // Each sheet is numbered from 1 again, and each has its own pages to join.
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(book[s]["max_row"], expected[s].size() + 1);
    for (std::size_t i = 0; i < expected[s].size(); ++i) {
      const std::string r = std::to_string(i + 2);
      ASSERT_EQ(cell_value(book[s], "A" + r), i + 1) << s << " " << r;
      ASSERT_EQ(cell_value(book[s], "C" + r), expected[s][i]["fullName"]) << s << " " << r;
    }
  }
  // The shop filter and the positive reservation pick the 600 seeded products; the heading makes
  // the sheet's last row 601.
  const std::vector<Json> reserved = whole(
      "Products", StoreQuery{.filters = {StoreFilter::Eq("active", true), StoreFilter::Eq("shopId", shop_id),
                                         StoreFilter::Gt("noReservation", 0)},
                             .order = {{"noReservation", true}, row_id_order(false)}});
  TJson preorders = export_book("/tool/product/preOrderProduct/exportAsync", TJson::object());
  EXPECT_EQ(preorders[0]["max_row"], 601);
  for (std::size_t i = 0; i < reserved.size(); ++i) {
    const std::string r = std::to_string(i + 2);
    ASSERT_EQ(cell_value(preorders[0], "A" + r), i + 1) << r;
    ASSERT_EQ(cell_value(preorders[0], "D" + r), reserved[i]["skuCode"]) << r;
  }
}

TEST_F(ExportPages, PayBookSheetsAndTotalsOverEveryPage) {
  const std::string shop_id = shop.session.shopId;
  std::vector<Json> contacts;
  for (int i = 0; i < 700; ++i) {
    // Even contacts owe i + 1, that is 1, 3, 5 up to 699: 350 contacts and 350 x 350 = 122500 in
    // all. Every third one is owed 2, which gives 234 contacts and 468.
    contacts.push_back({{"contactId", "c-" + std::to_string(i)}, {"shopId", shop_id}, {"active", true},
                        {"fullName", "K" + std::to_string(i)}, {"updatedAt", tied_time(i)},
                        {"debtFromBuyer", i % 2 == 0 ? i + 1 : 0}, {"debtFromSeller", i % 3 == 0 ? 2 : 0}});
  }
  seed("Contacts", contacts);
  std::vector<Json> entries;
  // Newest first with equal times by payBookId: the id counts down with the
  // time, so the sheet shows e0 first.
  for (int i = 0; i < kRows; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "pb-%05d", i);
    // Even entries are type 2 and odd ones type 22, and every fourth entry is settled with remain
    // 0. The contact numbers start again after 700, so the entries of a later page need contacts
    // first met on an earlier one.
    entries.push_back({{"payBookId", id}, {"shopId", shop_id}, {"contactId", "c-" + std::to_string(i % 700)},
                       {"type", i % 2 == 0 ? 2 : 22}, {"amount", 10}, {"paid", 0}, {"remain", i % 4 == 0 ? 0 : 10},
                       {"note", "e" + std::to_string(i)}, {"time", tied_time(kRows - 1 - i)}});
  }
  seed("PayBooks", entries);
  TJson book = export_book("/tool/paybook/exportAsync", {{"startTime", kStart}, {"endTime", kEnd}});
  ASSERT_EQ(book.size(), 7u);
  // Lent entries are the even ones, 1204 / 2 = 602. Half of them, those with i % 4 equal to 2, are
  // still open: 301.
  const int owing = 350, owed = 234, lent = (kRows + 1) / 2, open = lent / 2;
  // One pair for each sheet in order: its number of rows and its total. The sheet of all lent
  // entries has the same total as that of the open ones, 3010, because settled rows add 0.
  const std::vector<std::pair<int, double>> shapes = {{owing, 350.0 * 350}, {owed, 2.0 * owed}, {-1, 0},
                                                      {open, 10.0 * open}, {0, 0}, {lent, 10.0 * open}, {0, 0}};
  for (std::size_t s = 0; s < shapes.size(); ++s) {
    const auto [rows, sum] = shapes[s];
    if (rows < 0) continue;  // the history, below
    const std::string total = std::to_string(rows + 2);
    // The two contact sheets keep their total in column D, the entry sheets in G.
    const char col = s < 2 ? 'D' : 'G';
    EXPECT_EQ(book[s]["max_row"], rows + 2) << s;
    // The row above the total carries the last number. On a sheet without entries that row is the
    // heading, so its text is expected instead.
    EXPECT_EQ(cell_value(book[s], "A" + std::to_string(rows + 1)), rows == 0 ? TJson("STT") : TJson(rows)) << s;
    // Takes the stored result where the cell has one and the plain value otherwise, so it holds
    // for a formula and for a number alike.
    EXPECT_EQ(book[s]["cells"][col + total].value("cached", TJson(cell_value(book[s], col + total))), sum) << s;
  }
  const TJson& history = book[2];
  // The history has no total row: the headings and 1,203 entries, nothing more.
  EXPECT_EQ(history["max_row"], kRows + 1);
  for (int i = 0; i < kRows; ++i) {
    const std::string r = std::to_string(i + 2);
    ASSERT_EQ(cell_value(history, "A" + r), i + 1) << r;
    ASSERT_EQ(cell_value(history, "G" + r), "e" + std::to_string(i)) << r;
  }
  // The open debts skip the settled lent entries (every other one).
  EXPECT_EQ(cell_value(book[3], "H2"), "e2");
  EXPECT_EQ(cell_value(book[3], "H" + std::to_string(open + 1)), "e1202");
  EXPECT_EQ(cell_value(book[5], "H" + std::to_string(lent + 1)), "e1202");
}

TEST_F(ExportPages, DebtGoodsTakeThePropertiesOfEveryPage) {
  const std::string shop_id = shop.session.shopId;
  // All entries share this one product, so a lookup kept for the first page only would leave
  // column G empty on the later ones.
  seed("Products", {{{"productId", "p-1"}, {"shopId", shop_id}, {"productName", "Gạo"},
                     {"properties", TJson::array({{{"key", "Loại"}, {"value", "Dẻo"}}})}}});
  std::vector<Json> entries;
  for (int i = 0; i < kRows; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "d-%05d", i);
    // Times fall while the ids rise, so both newest first and equal times by id put e0 at the top
    // and the expected order is simply that of i.
    entries.push_back({{"debtGoodsId", id}, {"shopId", shop_id}, {"time", tied_time(kRows - 1 - i)}, {"type", 2},
                       {"amount", i}, {"productId", "p-1"}, {"note", "e" + std::to_string(i)}});
  }
  seed("DebtGoods", entries);
  // This route answers with the link itself instead of a job id, so nothing has to be waited for
  // before the download.
  TJson reply = shop.post("/tool/debtGoods/export", {{"startTime", kStart}, {"endTime", kEnd}});
  ASSERT_TRUE(reply.contains("link")) << reply.dump();
  shop.download(reply["link"], dir.path / "debts.xlsx");
  const TJson sheet = read_workbook(python, dir.path / "debts.xlsx")[0];
  // Headings and entries only, with no total row below them.
  EXPECT_EQ(sheet["max_row"], kRows + 1);
  for (int i = 0; i < kRows; ++i) {
    const std::string r = std::to_string(i + 2);
    ASSERT_EQ(cell_value(sheet, "A" + r), i + 1) << r;
    // A property is written as key=value, and the same text is expected in every row.
    ASSERT_EQ(cell_value(sheet, "G" + r), "Loại=Dẻo") << r;
    ASSERT_EQ(cell_value(sheet, "K" + r), "e" + std::to_string(i)) << r;
  }
}

}  // namespace export_pages
}  // namespace mirel::test
