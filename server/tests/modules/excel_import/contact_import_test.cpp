// POST /tool/contact/uploadImport over HTTP: the refusals and their
// messages, and an import with known, repeated and extra phones, existing
// and new groups and a refused row, read back from the status route.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "contact_fixture.hpp"
#include "workbook_fixtures.hpp"

using namespace mirel;
using namespace mirel::test;

namespace {

// Drives the contact upload route through a live test server and checks both the JSON answers and
// the records left behind. Each test creates its own ContactShop, posts workbook bytes as a
// multipart form, and passes the returned jobId to the status route, where the import's counts and
// row reports are read. The refusal test also opens a raw socket, since the HTTP client would send
// the body it declares. Status is requested once, with no polling loop, so the tests rely on the
// import being finished by the first status request.
const std::string kUpload = "/tool/contact/uploadImport";
const std::string kStatus = "/tool/contact/uploadImport/status";

// Returns the raw HTTP result, so a caller chooses the form parts freely, including malformed
// ones. The shop's token is sent with each call, so refusals seen through here concern the form
// and not the login.
httplib::Result upload(ShopFixture& shop, const httplib::MultipartFormDataItems& items) {
  return shop.server->client().Post(kUpload.c_str(), shop.server->headers(shop.token()), items);
}
// The file name and content type stay the same whatever the bytes are. A zip that is no workbook
// therefore arrives as contacts.xlsx, and only its content can get it refused. Passing another
// field name tests a form without the expected part.
TJson upload_file(ShopFixture& shop, const std::string& bytes, const std::string& field = "excelFile") {
  auto r = upload(shop, {{field, bytes, "contacts.xlsx", "application/octet-stream"}});
  return TestServer::parse(r);
}

// The answer to a head that declares `length` bytes, the body never sent.
std::string answer_to_declared_body(TestServer& server, const std::string& token, std::size_t length) {
  // A failed connection is returned as text, so the caller's check on the status line fails and
  // prints the cause.
  const int fd = connect_loopback(server.port(), 5);
  if (fd < 0) return "connect failed";
  // The blank line ends the head, and nothing follows it. A server that waited for the declared
  // bytes would not answer, so getting a reply at all shows that the decision was made from
  // Content-Length.
  std::string head = "POST " + kUpload + " HTTP/1.1\r\nHost: x\r\nx-app-key: " + server.key() + "\r\ntoken: " + token +
                     "\r\nContent-Type: multipart/form-data; boundary=B\r\nContent-Length: " + std::to_string(length) +
                     "\r\n\r\n";
  (void)send_all(fd, head);
  std::string received;
  char buffer[4096];
  // Reads until the peer closes or recv fails, because the reply may come in several pieces. This
  // depends on the server closing the connection after it answers.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return received;
}

TEST(ContactImportUpload, RefusalsAndTheirMessages) {
  REQUIRE_OPENPYXL();
  ContactShop shop;
  // Counted before the first upload and compared at the end, so one check covers all the refusals:
  // none of them may leave a contact behind.
  const std::int64_t contacts = shop.count("Contacts");
  const TJson too_large = refusal("File vượt quá dung lượng cho phép (tối đa 2MB)");
  const TJson unreadable = refusal("Không thể đọc file Excel. Kiểm tra file có đúng định dạng .xlsx và không bị hỏng.");

  // These headers carry no token, and the form is empty too. The expected answer is the login
  // error, so authentication is checked ahead of the missing file.
  EXPECT_EQ(TestServer::parse(shop.server->client().Post(kUpload.c_str(), shop.server->headers(),
                                                         httplib::MultipartFormDataItems{})),
            (TJson{{"error", "not auth"}}));
  // A multipart content type without a boundary is the one refusal here with HTTP status 400 and a
  // plain text body. The others are JSON, so this one is compared without parsing.
  auto no_boundary = shop.server->client().Post(kUpload.c_str(), shop.server->headers(shop.token()),
                                                std::string("x"), std::string("multipart/form-data"));
  ASSERT_TRUE(no_boundary);
  EXPECT_EQ(no_boundary->status, 400);
  EXPECT_EQ(no_boundary->body, "Invalid `boundary` for `multipart/form-data` request");

  // The uploads run while this array is being built, in the order written, and the loop below only
  // compares. The two zero-filled bodies pin the limit: 2,097,152 bytes pass the size check and
  // then fail as a workbook, while 2,097,153 bytes get the size message. An excelFile part with an
  // empty file name counts as no file.
  const std::pair<TJson, TJson> cases[] = {
      {upload_file(shop, WORKBOOK_FIXTURE("contacts.xlsx"), "file"), refusal("Không tìm thấy file upload")},
      {TestServer::parse(upload(shop, {{"excelFile", "x", "", ""}})), refusal("Không tìm thấy file upload")},
      {upload_file(shop, "not a workbook"), unreadable},
      {upload_file(shop, WORKBOOK_FIXTURE("not_workbook.zip")), unreadable},
      {upload_file(shop, std::string(2 * 1024 * 1024, '\0')), unreadable},  // exactly the limit is read
      {upload_file(shop, std::string(2 * 1024 * 1024 + 1, '\0')), too_large},
      {upload_file(shop, WORKBOOK_FIXTURE("no_contact_sheet.xlsx")),
       refusal("Vui lòng kiểm tra lại file. Hiện tại không có sheet Liên hệ, Khách hàng hoặc Nhà cung cấp trong file")},
  };
  for (const auto& [answer, expected] : cases) EXPECT_EQ(answer, expected);

  // A body over 6 MiB is answered with the file message, unread.
  const std::string raw = answer_to_declared_body(*shop.server, shop.token(), 6 * 1024 * 1024 + 1);
  // The refusal travels with status 200. The raw text still contains the response head, so the
  // JSON is searched for instead of parsed.
  EXPECT_TRUE(raw.starts_with("HTTP/1.1 200")) << raw;
  EXPECT_NE(raw.find(too_large.dump()), std::string::npos) << raw;
  EXPECT_NE(raw.find("Connection: close"), std::string::npos) << raw;

  EXPECT_EQ(shop.count("Contacts"), contacts);
  EXPECT_EQ(shop.get(kStatus), refusal("Thiếu jobId"));
}

TEST(ContactImportUpload, ImportsAndReportsOnTheStatusRoute) {
  REQUIRE_OPENPYXL();
  ContactShop shop;
  // Stored with spaces on purpose. Row 2 of the workbook reports this number as 0912345678 and
  // must still be recognised as a duplicate, so phones have to be compared by their digits.
  Json known = shop.insert("Contacts", Json{{"shopId", shop.session.shopId}, {"fullName", "Cũ"},
                                             {"phone", "0912 345 678"}, {"active", true}});
  TJson vip = shop.post("/shop/classifies/create", {{"label", "Khách VIP"}, {"name", "groupContacts"}});
  ASSERT_EQ(vip["error"], nullptr) << vip.dump();
  const TJson vip_id = vip["classifies"].back()["id"];
  // Taken after the VIP group was added, so it is also the index at which the first group created
  // by the import will appear.
  const std::size_t groups_before = vip["classifies"].size();
  const std::int64_t before = shop.count("Contacts");

  TJson accepted = upload_file(shop, WORKBOOK_FIXTURE("contacts.xlsx"));
  EXPECT_EQ(keys_of(accepted), (std::vector<std::string>{"error", "processing", "jobId", "ms"}));
  EXPECT_EQ(accepted["ms"], "Đã nhận file, hệ thống đang import liên hệ. Vui lòng chờ kết quả.");
  const std::string job = accepted["jobId"];

  TJson status = shop.get(kStatus + "?jobId=" + job);
  EXPECT_EQ(keys_of(status), (std::vector<std::string>{"error", "jobId", "updatedAt", "status", "progress", "result"}));
  EXPECT_EQ(status["status"], "done");
  // Every row ends in exactly one outcome: 4 created, 2 skipped and 1 error make the 7 processed.
  EXPECT_EQ(status["progress"], (TJson{{"total", 7}, {"processed", 7}, {"created", 4}, {"skipped", 2}, {"errors", 1}}));
  const TJson skipped = TJson::parse(R"([
    {"type":"skipped","row":2,"phone":"0912345678","reason":"Trùng số điện thoại đã có"},
    {"type":"skipped","row":5,"phone":"0911111111","reason":"Trùng số điện thoại đã có"}])");
  const TJson errors = TJson::parse(R"([
    {"type":"error","row":6,"phone":"0922222222","reason":"Đã tồn tại khách hàng trùng số điện thoại"}])");
  EXPECT_EQ(status["result"],
            (TJson{{"total", 7}, {"created", 4}, {"skipped", skipped}, {"errors", errors}, {"error", nullptr}}));
  EXPECT_EQ(shop.count("Contacts"), before + 4);

  // New groups once each, by the first spelling; rows carry the ids.
  TJson groups = to_tjson(shop.shop()["groupContacts"]);
  ASSERT_EQ(groups.size(), groups_before + 2) << groups.dump();
  const TJson si = groups[groups_before], partner = groups[groups_before + 1];
  EXPECT_EQ(si["label"], "Sỉ");
  EXPECT_EQ(partner["label"], "Đối tác");
  // Expects exactly one contact of that name, which also catches a row imported twice. With no
  // match it returns null instead of indexing an empty list, so the test reports the failure and
  // goes on.
  auto by_name = [&](const char* name) {
    auto rows = shop.rows("Contacts", {StoreFilter::Eq("fullName", name)});
    EXPECT_EQ(rows.size(), 1u) << name;
    return rows.empty() ? TJson() : to_tjson(rows[0]);
  };
  TJson binh = by_name("Bình");
  // The existing group is reused by its label: the contact carries the id from before the import,
  // and no second VIP group was counted above.
  EXPECT_EQ(binh["groupId"], vip_id);
  EXPECT_EQ(binh["phone"], "0987654321");
  EXPECT_EQ(binh["extraPhones"], (TJson{"0901234567"}));
  EXPECT_EQ(binh["isCustomer"], true);
  EXPECT_EQ(by_name("Cường")["groupId"], si["id"]);
  TJson supplier = by_name("NCC Một");
  EXPECT_EQ(supplier["groupId"], partner["id"]);
  EXPECT_EQ(supplier["isSupplier"], true);
  // A row without a phone is still imported, with null in the phone column.
  EXPECT_EQ(by_name("Không số")["phone"], nullptr);
  // This row stands after the blank row that ends the sheet. It is neither stored nor part of the
  // total of 7.
  EXPECT_TRUE(shop.rows("Contacts", {StoreFilter::Eq("fullName", "Sau dòng trống")}).empty());

  // Another shop's kind or route does not see the job.
  const TJson gone = refusal("Không tìm thấy tiến trình import hoặc kết quả đã hết hạn");
  EXPECT_EQ(shop.get("/tool/sellOrder/uploadImport/status?jobId=" + job), gone);
  EXPECT_EQ(shop.get("/tool/product/uploadImport/status?jobId=" + job), gone);
  // The price update route has its own wording for an unknown job, so it can't share the text used
  // for the import routes.
  EXPECT_EQ(shop.get("/tool/product/uploadUpdatePrice/status?jobId=" + job),
            refusal("Không tìm thấy tiến trình cập nhật giá hoặc kết quả đã hết hạn"));
  EXPECT_EQ(shop.get(kStatus + "?jobId=" + job + "x"), gone);
}

// Runs the same contacts after LibreOffice has saved the workbook anew, so the reader must cope
// with a second program's way of writing the file. The shop starts without the known phone, which
// moves row 2 from skipped to created: 4 and 2 become 5 and 1.
TEST(ContactImportUpload, ALibreOfficeCopyImportsTheSame) {
  REQUIRE_OPENPYXL();
  auto saved = libreoffice_copy("contacts.xlsx");
  if (!saved) GTEST_SKIP() << "no soffice (Debian: libreoffice-calc-nogui) to save the workbook";
  ContactShop shop;
  TJson accepted = upload_file(shop, *saved);
  // Stops here on a refusal, because the next line needs a jobId in the answer.
  ASSERT_EQ(accepted["error"], nullptr) << accepted.dump();
  TJson status = shop.get(kStatus + "?jobId=" + accepted["jobId"].get<std::string>());
  // Without the known contact and the existing group: only row 5 repeats
  // a phone of this run, and row 6 is refused.
  EXPECT_EQ(status["progress"], (TJson{{"total", 7}, {"processed", 7}, {"created", 5}, {"skipped", 1}, {"errors", 1}}));
}

}  // namespace
