#pragma once
// A shop with a live session whose records the export tests write straight
// into the database, and the road from an export to its workbook on disk:
// the reply, the job's status, the download through the job's link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shop_fixture.hpp"
#include "store/records.hpp"
#include "workbook_reader.hpp"

namespace mirel::test {

struct WorkbookShop : ShopFixture {
  // Inserts the rows into the table in one go.
  void seed(std::string_view table, const std::vector<Json>& rows) {
    DbConn conn = open_server_db(*server);
    for (const Json& row : rows) {
      auto inserted = insert_row(conn, table, row);
      ASSERT_TRUE(inserted) << table << ": " << inserted.error().text();
    }
  }
  void update_shop(const Json& changes) {
    DbConn conn = open_server_db(*server);
    auto updated = update_rows(conn, "Shops", changes, {StoreFilter::Eq("shopId", session.shopId)});
    ASSERT_TRUE(updated) << updated.error().text();
  }
  std::filesystem::path exports_dir() const {
    for (const auto& entry : std::filesystem::directory_iterator(server->data_dir())) {
      if (entry.is_directory() && entry.path().filename().string().ends_with("exports")) return entry.path();
    }
    return server->data_dir() / "mirel-exports";
  }

  // GET of the link's path and query (the host of the link is not dialled).
  httplib::Result fetch_link(const std::string& link, const httplib::Headers& headers = {}) {
    auto start = link.find("/tool/files/");
    return server->client().Get(link.substr(start), headers);
  }

  // Runs an asynchronous export, polls its status (on `status_path`) and
  // downloads the workbook into `into`; gives the status record.
  TJson export_job(const std::string& route, const TJson& body, const std::filesystem::path& into,
                   const std::string& status_path = "/tool/sellOrder/exportStatus") {
    TJson accepted = post(route, body);
    EXPECT_EQ(accepted, (TJson{{"error", nullptr},
                               {"processing", true},
                               {"jobId", accepted.value("jobId", "")},
                               {"ms", "Hệ thống đang chuẩn bị file. Vui lòng chờ kết quả."}}));
    TJson status = get(status_path + "?jobId=" + accepted.value("jobId", "?"));
    EXPECT_EQ(status.value("status", ""), "done") << status.dump();
    download(status.value("link", ""), into);
    return status;
  }
  // export_job into `into`, then the openpyxl dump of the workbook's only
  // sheet; the saved file's name goes to `file_name`.
  TJson export_only_sheet(const std::string& python, const std::string& route, const TJson& body,
                          const std::filesystem::path& into, std::string& file_name) {
    TJson status = export_job(route, body, into, "/tool/product/exportStatus");
    file_name = status.value("fileName", "");
    TJson book = read_workbook(python, into);
    EXPECT_EQ(book.size(), 1u);
    return book.empty() ? TJson() : book[0];
  }
  // An active Products row of the shop named "P {sku}", with the extra
  // columns over it.
  TJson product_row(const std::string& id, const std::string& sku, const TJson& extra) const {
    TJson row = {{"productId", id}, {"shopId", session.shopId}, {"skuCode", sku}, {"productName", "P " + sku},
                 {"active", true}};
    row.update(extra);
    return row;
  }
  void download(const std::string& link, const std::filesystem::path& into) {
    auto got = fetch_link(link);
    ASSERT_TRUE(got) << link;
    ASSERT_EQ(got->status, 200) << link;
    std::ofstream(into, std::ios::binary) << got->body;
  }
};

// The value of a dumped cell, or null.
inline TJson cell_value(const TJson& sheet, const std::string& ref) {
  const TJson& cells = sheet["cells"];
  return cells.contains(ref) ? cells[ref]["v"] : TJson();
}

}  // namespace mirel::test
