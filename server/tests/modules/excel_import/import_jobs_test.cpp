// The import frame in process: the upload field with its byte limit, the
// running-import slots, the job states with their 1800-second life on an
// injected monotonic clock, and the reason of a refusing answer.
#include <gtest/gtest.h>

#include "http/job_table.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/refusal_text.hpp"

using namespace mirel;

namespace {

// Calls the import building blocks directly, without a server: hand-made requests go to the upload
// reader, and slots and job states are addressed by kind, shop and job id. Slots and job states
// outlive a single call, so the tests release what they reserve and put the job clock back.
// Requests are built with their body already in memory, and a test then alters single fields to
// reach the refusals.
Request form_request(const std::vector<std::tuple<std::string, std::string, std::string>>& parts) {
  Request req;
  req.method = "POST";
  req.headers.emplace_back("content-type", "multipart/form-data; boundary=XyZ");
  std::string body;
  for (const auto& [name, filename, data] : parts) {
    body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    // An empty file name leaves the attribute out altogether, which turns the part into an
    // ordinary form field.
    if (!filename.empty()) body += "; filename=\"" + filename + "\"";
    body += "\r\n\r\n" + data + "\r\n";
  }
  // The closing boundary is written even when there are no parts, so an empty list still gives a
  // complete form.
  body += "--XyZ--\r\n";
  req.buffered = body;
  req.body_limit = kImportUploadBodyLimit;
  return req;
}

// Joins code and message so that one comparison checks both.
std::string ms_of(const ApiError& e) { return e.code() + ": " + e.message(); }

TEST(ImportUploadField, ReadsTheFirstFilePartWithinTheLimit) {
  const std::string limit(kContactImport.file_limit, 'x');
  const std::string too_large = "INVALID_DATA: File vượt quá dung lượng cho phép (tối đa 2MB)";
  {
    // Only the third part qualifies: the first has the right field but no file name, and the
    // second has a file name but the wrong field. The fourth would qualify too, but comes later
    // and is ignored.
    Request req = form_request({{"excelFile", "", "no file name"}, {"other", "a.xlsx", "other field"},
                                {"excelFile", "a.xlsx", limit}, {"excelFile", "b.xlsx", "second"}});
    auto file = read_upload_file_field(req, kContactImport);
    ASSERT_TRUE(file && *file);
    EXPECT_EQ(**file, limit);  // exactly the limit is read
  }
  {
    Request req = form_request({{"excelFile", "a.xlsx", limit + "x"}});
    EXPECT_EQ(ms_of(read_upload_file_field(req, kContactImport).error()), too_large);
  }
  {
    // Neither part has both the field name and a file name. That is a successful read with an
    // empty value, not an error, so a caller must test the two levels separately.
    Request req = form_request({{"file", "a.xlsx", "x"}, {"excelFile", "", "x"}});
    auto file = read_upload_file_field(req, kContactImport);
    ASSERT_TRUE(file);
    EXPECT_FALSE(*file);
  }
  {
    Request req = form_request({{"excelFile", "a.xlsx", "x"}});
    req.buffered = "--XyZ\r\nbroken";  // a malformed form reads as too large
    EXPECT_EQ(ms_of(read_upload_file_field(req, kContactImport).error()), too_large);
    // With the buffer gone, the body could come only from the pump, which fails the test if it is
    // called. One byte over the limit in the declared length must be enough to refuse.
    req.buffered.reset();  // a body over the route's limit is refused unread
    req.declared_length = kImportUploadBodyLimit + 1;
    req.pump = [](const auto&) -> bool { ADD_FAILURE() << "the body was read"; return false; };
    // The size in the message follows the import kind passed in, here 5MB instead of the 2MB for
    // contacts.
    EXPECT_EQ(ms_of(read_upload_file_field(req, kSellOrderImport).error()),
              "INVALID_DATA: File vượt quá dung lượng cho phép (tối đa 5MB)");
  }
  Request no_boundary;
  no_boundary.headers.emplace_back("content-type", "multipart/form-data");
  EXPECT_FALSE(has_form_boundary(no_boundary));
  EXPECT_TRUE(has_form_boundary(form_request({})));
}

TEST(ImportSlots, OneImportPerKindAndShop) {
  // The result holds either a guard that owns the slot or the id of the job already in it. The
  // second attempt therefore gets job-1 back, and its own job-2 is not registered.
  auto first = reserve_import_slot("importContact", "shop-a", "job-1");
  ASSERT_TRUE(std::holds_alternative<ImportSlotGuard>(first));
  EXPECT_EQ(std::get<std::string>(reserve_import_slot("importContact", "shop-a", "job-2")), "job-1");
  EXPECT_EQ(running_import_job("importContact", "shop-a"), "job-1");
  {
    // A different shop or a different kind is a separate slot, so both succeed while job-1 is
    // still running. Their guards end with this block.
    auto other_shop = reserve_import_slot("importContact", "shop-b", "job-3");
    auto other_kind = reserve_import_slot("importSellOrder", "shop-a", "job-4");
    EXPECT_TRUE(std::holds_alternative<ImportSlotGuard>(other_shop));
    EXPECT_TRUE(std::holds_alternative<ImportSlotGuard>(other_kind));
  }
  // Nothing released this slot by hand, so its being free shows that the guard's destruction did
  // it.
  EXPECT_FALSE(running_import_job("importContact", "shop-b"));
  // An explicit release frees the slot while the guard object still exists, and job-5 can then
  // take it.
  std::get<ImportSlotGuard>(first).release_import_slot();
  EXPECT_FALSE(running_import_job("importContact", "shop-a"));
  EXPECT_TRUE(std::holds_alternative<ImportSlotGuard>(reserve_import_slot("importContact", "shop-a", "job-5")));

  const std::string id = make_import_job_id();
  const auto dash = id.find('-');
  // The part after the dash must be 8 characters long, drawn from digits and lower-case letters.
  EXPECT_EQ(id.size() - dash - 1, 8u);
  EXPECT_EQ(id.substr(dash + 1).find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
}

TEST(ImportJobStates, LiveEighteenHundredSecondsFromTheirLastWrite) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1000);
  // The clock reads the local variable by reference, so adding to it moves time for the job table
  // without any waiting.
  set_job_clock([&] { return now; });
  QueryParams query;
  query.first["jobId"] = "j1";
  store_import_job_state("importContact", "s1", "j1", Json{{"status", "processing"}, {"progress", 1}, {"result", nullptr}});
  auto found = lookup_import_job_state("importContact", "s1", query, "gone");
  ASSERT_TRUE(found);
  // The first 26 characters end right after the job id, which keeps the changing updatedAt value
  // out of the comparison.
  EXPECT_EQ(found->dump().substr(0, 26), R"({"error":null,"jobId":"j1")");
  std::vector<std::string> keys;
  for (auto it = found->begin(); it != found->end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"error", "jobId", "updatedAt", "status", "progress", "result"}));

  // The same job id under another kind or another shop is not found, since both belong to the key.
  EXPECT_EQ(ms_of(lookup_import_job_state("importSellOrder", "s1", query, "gone").error()), "JOB_NOT_FOUND: gone");
  EXPECT_EQ(ms_of(lookup_import_job_state("importContact", "s2", query, "gone").error()), "JOB_NOT_FOUND: gone");
  QueryParams empty;
  // An empty jobId counts as a missing one and gives INVALID_DATA, not JOB_NOT_FOUND.
  empty.first["jobId"] = "";
  EXPECT_EQ(ms_of(lookup_import_job_state("importContact", "s1", empty, "gone").error()), "INVALID_DATA: Thiếu jobId");

  // At 1,799.9 seconds the state is still there, and 100 ms later, at exactly 1,800, it is gone.
  // The successful lookup in between must not extend its life, or the last one would still find
  // it.
  now += std::chrono::milliseconds(1799900);
  EXPECT_TRUE(lookup_import_job_state("importContact", "s1", query, "gone"));
  now += std::chrono::milliseconds(100);
  EXPECT_FALSE(lookup_import_job_state("importContact", "s1", query, "gone"));
  // The installed clock refers to a local variable, so it has to be removed before the test
  // returns.
  set_job_clock(nullptr);
}

TEST(ImportRefusals, ReadReplyErrorText) {
  // A non-empty ms comes first. For an error array the second element is used, falling back to the
  // first when the text is absent or empty, and an error string is used as it is. Replies without
  // an error, or that are not objects, get the general text.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"error":"ERROR","ms":"Đã tồn tại"})", "Đã tồn tại"},
      {R"({"error":["INVALID_DATA","text"]})", "text"},
      {R"({"error":["INVALID_DATA"]})", "INVALID_DATA"},
      {R"({"error":["INVALID_DATA",""]})", "INVALID_DATA"},
      {R"({"error":"not auth"})", "not auth"},
      {R"({"error":"ERROR","ms":""})", "ERROR"},
      {R"([1,2])", "Lỗi không xác định"},
      {R"({"other":1})", "Lỗi không xác định"},
  };
  for (const auto& [reply, text] : cases) EXPECT_EQ(read_reply_error_text(Json::parse(reply)), text) << reply;
}

}  // namespace
