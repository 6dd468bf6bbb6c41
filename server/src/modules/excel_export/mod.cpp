/*
 * Binds the export URLs to their work. Most POST routes go through one path: the input is checked,
 * the rows are read and a workbook is filled on a frozen database view, then a publish function
 * takes the workbook and forms the reply. The debt statement answers JSON without a workbook, and
 * the price quote builds its workbook in the finishing step. Exports recorded as jobs are polled
 * by jobId through the status routes, and saved files are fetched by name.
 */
#include "modules/excel_export/mod.hpp"

#include <fstream>
#include <iterator>
#include <utility>

#include "backup/download_links.hpp"
#include "base/json_text.hpp"
#include "http/layers.hpp"
#include "http/handler_road.hpp"
#include "modules/excel_export/cash_book_export.hpp"
#include "modules/excel_export/contact_export.hpp"
#include "modules/excel_export/debt_goods_export.hpp"
#include "modules/excel_export/export_files.hpp"
#include "modules/excel_export/export_jobs.hpp"
#include "modules/excel_export/debt_report_workbook.hpp"
#include "modules/excel_export/open_debts.hpp"
#include "modules/excel_export/pay_book_workbook.hpp"
#include "modules/excel_export/preorder_export.hpp"
#include "modules/excel_export/price_quote.hpp"
#include "modules/excel_export/product_export.hpp"
#include "modules/excel_export/sell_order_export.hpp"

namespace mirel {

namespace {

constexpr const char* kXlsxContentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// An export body: the raw bytes parsed as JSON; a body that is empty, not
// JSON or not an object counts as {}. Only a body that cannot be read at all
// is refused, as the JSON reader refuses it.
InputResult<Json> export_body(Request& req) {
  // The status tells the two kinds of read failure apart: 413 for a body that is too large, 400
  // for every other one.
  auto body = req.body();
  if (!body) {
    return InputResult<Json>(std::unexpect, plain_text_response(body.error() == BodyReadError::TooLarge ? 413 : 400,
                                                                "Failed to buffer the request body"));
  }
  auto parsed = parse_json_text(*body);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

// Joins export_body to a check function and yields a reader the routes accept. The check sees an
// object in every case, so a missing body reaches it as {} and it alone decides whether absent
// members are an error.
template <class Check>
auto export_input(Check check) {
  return [check = std::move(check)](Request& req) {
    using Input = typename std::invoke_result_t<Check&, const Json&>::value_type;
    auto body = export_body(req);
    if (!body) return InputResult<Input>(std::unexpect, std::move(body.error()));
    auto input = check(*body);
    if (!input) return InputResult<Input>(std::unexpect, error_response(input.error()));
    return InputResult<Input>(std::move(*input));
  };
}

using Publish = Result<Json> (*)(const std::filesystem::path&, const Request&, ExportWorkbook, ExportFileName);

// session -> input -> read and fill on a snapshot of the database (no lock
// held meanwhile, store/read_snapshot.hpp) -> save and answer.
template <class Read, class Prepare>
ReadsDataFiles export_handler(Read read, Prepare prepare, Publish publish) {
  return {[read, prepare, publish](const AppStatePtr& state, Request& req) {
    return snapshot_finish_route(
        state, req, read,
        [&](DbConn& conn, const Session& session, const auto& input) {
          return prepare(conn, session, input, state->exports_dir);
        },
        [&](const Session&, auto&, PreparedExport prepared) {
          // The workbook is handed over here, after the read step, and moved, so nothing may use
          // prepared afterwards.
          return respond(publish(state->exports_dir, req, std::move(prepared.workbook), std::move(prepared.name)));
        },
        ReadPlace::FrozenView);
  }};
}

// An export that reads no body, answered through the job table.
using PrepareUnread = Result<PreparedExport> (*)(DbConn&, const Session&, const std::filesystem::path&);
// Adapts a prepare function without input to the shape export_handler calls: the lambda takes the
// NoInput value and drops it.
ReadsDataFiles unread_body_export(PrepareUnread prepare) {
  return export_handler(
      no_input,
      [prepare](DbConn& conn, const Session& session, const NoInput&, const std::filesystem::path& folder) {
        return prepare(conn, session, folder);
      },
      publish_export_job);
}

// One handler serves the five status URLs. The kind in the path plays no part: the record is found
// by jobId alone.
Response export_status(const AppStatePtr& state, Request& req) {
  return session_route(state, req, query_input, [](const Session&, const QueryParams& query) {
    const std::string* job_id = query.get("jobId");
    if (job_id == nullptr || job_id->empty()) return error_response(make_invalid_data_error("Thiếu jobId"));
    auto record = find_export_job(*job_id);
    if (!record) {
      // An unknown or expired job is answered with json_response and an error code in the body,
      // not through error_response as a missing jobId is.
      return json_response(
          Json{{"error", "JOB_NOT_FOUND"}, {"ms", "Không tìm thấy tiến trình export hoặc kết quả đã hết hạn"}});
    }
    return ok_response(std::move(*record));
  });
}

Response download_file(const AppStatePtr& state, Request& req) {
  auto name = read_path_param(req);
  if (!name) return std::move(name.error());
  // The name is checked before it is joined to the folder: the check admits no slash, backslash or
  // "..", so the path stays a direct entry of exports_dir. A refused name and an absent file both
  // give 404.
  if (!is_downloadable_file_name(*name)) return empty_response(404);
  std::ifstream file(state->exports_dir / *name, std::ios::binary);
  if (!file) return empty_response(404);
  // The whole workbook is held in memory before the answer starts, so a read error can still turn
  // into 404 instead of a cut-off download.
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return empty_response(404);
  // Every character the name check admits is also kept by encode_uri_component, so both forms
  // carry the same text, such as So-No-(5).xlsx.
  std::string disposition =
      "attachment; filename=\"" + *name + "\"; filename*=UTF-8''" + encode_uri_component(*name);
  if (!is_visible_ascii(disposition)) return make_header_error_response();
  Response response;
  response.status = 200;
  response.content_type = kXlsxContentType;
  response.body = std::move(bytes);
  response.set_header("Content-Disposition", std::move(disposition));
  response.set_header("Cache-Control", "no-store");
  return response;
}

// session -> body -> database lock -> statement or mismatch -> unlock ->
// answer: the matched one as the success body, the mismatch one unchanged.
Response debt_statement_handler(const AppStatePtr& state, Request& req) {
  // A mismatch comes back as a successful Result with matched false, so only real failures take
  // the error path.
  return finish_route(state, req, export_input(read_debt_statement_body), debt_statement,
                      [](const Session&, auto&, DebtStatementAnswer answer) {
                        return answer.matched ? ok_response(std::move(answer.body)) : json_response(answer.body);
                      });
}

// session -> body -> shop and products read on a snapshot of the database
// -> workbook with its pictures -> saved and recorded.
Response price_quote_handler(const AppStatePtr& state, Request& req) {
  // Only the rows are read on the frozen view; the workbook is built in the finishing step, where
  // prepare_price_quote gets the whole state, which export_handler does not pass to its prepare
  // functions.
  return snapshot_finish_route(state, req, export_input(read_price_quote_body), read_price_quote_rows,
                      [&](const Session&, auto& input, PriceQuoteRows rows) {
                        auto prepared = prepare_price_quote(*state, rows, input);
                        if (!prepared) return error_response(prepared.error());
                        return respond(publish_export_job(state->exports_dir, req, std::move(prepared->workbook),
                                                          std::move(prepared->name)));
                      },
                      ReadPlace::FrozenView);
}

// The debt report's query and body, checked together.
InputResult<DebtReportInput> read_debt_report_input(Request& req) {
  // The query is read first, so its error wins when both parts are bad. The function has the shape
  // of a reader, which lets the route pass it where others pass export_input(...).
  auto query = read_query(req);
  if (!query) return InputResult<DebtReportInput>(std::unexpect, std::move(query.error()));
  auto body = export_body(req);
  if (!body) return InputResult<DebtReportInput>(std::unexpect, std::move(body.error()));
  auto input = check_debt_report_request(*body, *query);
  if (!input) return InputResult<DebtReportInput>(std::unexpect, error_response(input.error()));
  return InputResult<DebtReportInput>(std::move(*input));
}

}  // namespace

RouteGroup excel_export_routes() {
  RouteGroup g;
  for (const char* kind : {"sellOrder", "cashbook", "contact", "paybook", "product"})
    g.get(std::string("/tool/") + kind + "/exportStatus", export_status);
  g.get("/tool/files/{name}", download_file);
  g.post("/tool/contact/exportAsync", unread_body_export(prepare_contact_export));
  g.post("/tool/cashbook/exportAsync",
         export_handler(export_input(read_export_time_range), prepare_cash_book_export, publish_export_job));
  // The goods debts are the one workbook published with publish_export_file; the other workbook
  // routes use publish_export_job.
  g.post("/tool/debtGoods/export",
         export_handler(export_input(read_export_time_range), prepare_debt_goods_export, publish_export_file));
  g.post("/tool/paybook/debtStatement", debt_statement_handler);
  g.post("/tool/paybook/excelReportAsync",
         export_handler(read_debt_report_input, prepare_debt_report_export, publish_export_job));
  g.post("/tool/paybook/exportAsync",
         export_handler(export_input(read_export_time_range), prepare_pay_book_export, publish_export_job));
  g.post("/tool/sellOrder/exportAsync",
         export_handler(export_input(read_sell_order_export_body), prepare_sell_order_export, publish_export_job));
  g.post("/tool/product/exportAsync",
         unread_body_export(prepare_product_export));
  g.post("/tool/product/exportWithIdsAsync",
         export_handler(export_input(read_product_ids_body), prepare_product_export_with_ids, publish_export_job));
  g.post("/tool/product/preOrderProduct/exportAsync",
         unread_body_export(prepare_preorder_export));
  g.post("/tool/product/excelPriceQuotesAsync", ReadsDataFiles{price_quote_handler});
  return g;
}

}  // namespace mirel
