/*
 * Writes uploaded past orders one by one and reports what became of each. An order's id is a hash
 * of its content, which is looked up before writing, so an order stored earlier is skipped. A
 * failure inside one order is noted and the run goes on, while a failure to load the customers or
 * to look up an id ends it. The customer book and product cache are shared by all orders of a run,
 * and the counters in the job state survive an early end.
 */
#include "modules/excel_import/sale_import.hpp"

#include <openssl/sha.h>

#include <array>

#include "http/handler_road.hpp"
#include "http/replies.hpp"
#include "modules/excel_import/jobs.hpp"
#include "modules/excel_import/upload_front.hpp"
#include "modules/excel_import/sale_writer.hpp"
#include "modules/excel_import/workbook.hpp"
#include "store/records.hpp"
#include "text/codes.hpp"
#include "text/number_text.hpp"

namespace mirel {

namespace {

constexpr std::string_view kOrderExists = "Đơn hàng đã tồn tại";

// Dumping a JSON string value adds the quotes and the escapes, so a quote inside a name cannot
// break the fingerprint's structure.
void append_sale_json_text(std::string& out, std::string_view text) { out += dump_json(Json(text)); }

Json sale_order_report(std::size_t position, std::string reason) {
  return Json{{"order", "Đơn #" + std::to_string(position)}, {"reason", std::move(reason)}};
}

// The reason an order's error gives in its report.
std::string sale_error_reason(const ApiError& error) {
  switch (error.kind()) {
    // A code without an "ms" text in its body gives an empty reason.
    case ApiError::Kind::Code: {
      Json body = error_body(error.code());
      auto ms = body.find("ms");
      return ms != body.end() && ms->is_string() ? ms->get<std::string>() : std::string();
    }
    case ApiError::Kind::CodeMessage: return error.message();
    case ApiError::Kind::NotAuth: return "not auth";
    case ApiError::Kind::Db: return error.db_error().message;
  }
  return error.text();
}

Json make_sell_order_import_result(const SellOrderImportState& job) {
  return Json{{"total", job.total}, {"created", job.created}, {"skipped", job.skipped}, {"errors", job.errors}};
}

}  // namespace

// Built by hand because the exact bytes decide the order's id: another member order or number
// format would give new ids, and orders already stored would be imported again. The sheet's order
// code is not part of it, so two orders with equal content share one id.
std::string make_imported_order_fingerprint(const ImportedSellOrder& order, std::string_view shop_id) {
  std::string out = "{\"customerPhone\":[";
  for (std::size_t i = 0; i < order.phones.size(); ++i) {
    if (i) out += ',';
    append_sale_json_text(out, order.phones[i]);
  }
  out += ']';
  // An absent name is left out, but an absent time is written as null: an order with no phones,
  // name or time starts {"customerPhone":[],"time":null. Both forms are part of the hashed bytes.
  if (order.customerName) {
    out += ",\"customerName\":";
    append_sale_json_text(out, *order.customerName);
  }
  out += ",\"time\":";
  if (order.time) append_sale_json_text(out, *order.time);
  else out += "null";
  out += ",\"lines\":[";
  for (std::size_t i = 0; i < order.lines.size(); ++i) {
    const ImportedSellLine& line = order.lines[i];
    out += i ? ",{\"sku\":" : "{\"sku\":";
    append_sale_json_text(out, line.sku);
    out += ",\"priceReal\":" + number_text_exact(line.price);
    out += ",\"quantity\":" + number_text_exact(line.quantity);
    if (line.note) {
      out += ",\"note\":";
      append_sale_json_text(out, *line.note);
    }
    out += '}';
  }
  out += "],\"shopId\":";
  append_sale_json_text(out, shop_id);
  out += '}';
  return out;
}

std::string make_imported_order_id(const ImportedSellOrder& order, std::string_view shop_id) {
  const std::string fingerprint = make_imported_order_fingerprint(order, shop_id);
  // SHA-1 gives 20 bytes and a UUID holds 16, so the last 4 are dropped.
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(fingerprint.data()), fingerprint.size(), digest);
  std::array<unsigned char, 16> first{};
  std::copy(digest, digest + first.size(), first.begin());
  return format_uuid(first, 5);
}

Json make_sell_order_import_progress(const SellOrderImportState& state) {
  return Json{{"total", state.total},
              {"processedOrders", state.processed},
              {"created", state.created},
              {"skipped", state.skipped.size()},
              {"errors", state.errors.size()}};
}

// `job` is filled as the run goes, so after an error return it still tells how many orders were
// handled.
std::expected<void, std::string> import_sell_orders(DbConn& conn, const Session& session,
                                                    const std::vector<ImportedSellOrder>& orders,
                                                    SellOrderImportState& job) {
  DbConn* db = &conn;
  auto customers = SaleCustomerBook::load(*db, session.shopId);
  if (!customers) return std::unexpected(sale_error_reason(customers.error()));
  SaleProductCache products;
  // Counted from 1, because the number appears in the reports: the first order is "Đơn #1".
  for (std::size_t n = 1; n <= orders.size(); ++n) {
    const ImportedSellOrder& order = orders[n - 1];
    const std::string id = make_imported_order_id(order, session.shopId);
    auto existing = count_rows_where(*db, "SellOrders", {StoreFilter::Eq("orderId", id)});
    if (!existing) return std::unexpected(sale_error_reason(existing.error()));
    // This also catches a repeat within the same upload, since an earlier equal order has been
    // committed by now. If that one failed, the repeat gets its own try.
    if (*existing > 0) {
      job.skipped.push_back(sale_order_report(n, std::string(kOrderExists)));
      ++job.processed;
      continue;
    }
    // Each order has its own transaction, so one that fails leaves those committed before it in
    // place. commit is reached only when the writer returned neither an error nor problems.
    auto transaction = Transaction::begin(*db);
    if (!transaction) {
      job.errors.push_back(sale_order_report(n, sale_error_reason(transaction.error())));
      ++job.processed;
      continue;
    }
    auto written = write_imported_sell_order(*db, session, order, id, *customers, products);
    if (!written) {
      job.errors.push_back(sale_order_report(n, sale_error_reason(written.error())));
    } else if (!written->problems.empty()) {
      std::string reason;
      for (std::size_t i = 0; i < written->problems.size(); ++i) reason += (i ? "\n" : "") + written->problems[i];
      job.errors.push_back(sale_order_report(n, std::move(reason)));
    } else if (auto committed = transaction->commit(); !committed) {
      job.errors.push_back(sale_order_report(n, sale_error_reason(committed.error())));
    } else {
      ++job.created;
      // Applied only after the commit, so later orders never build on a customer change that was
      // not stored.
      if (written->customer) customers->apply(written->customer->customer, written->customer->changes);
    }
    ++job.processed;
  }
  return {};
}

Response upload_sell_order_import(const AppStatePtr& state, Request& req) {
  const ImportKind& kind = kSellOrderImport;
  // Keeps the counts next to the outcome, so a run that stops early can still report what it had
  // done.
  struct Run {
    SellOrderImportState job;
    std::expected<void, std::string> outcome;
  };
  // The whole run holds the database lock; its outcome is stored once.
  auto run = [](DbConn& conn, const Session& session, const auto& upload) {
    Run done;
    done.job.total = upload.rows.size();
    done.outcome = import_sell_orders(conn, session, upload.rows, done.job);
    // A stopped run is also returned as a success of the step; its error travels inside Run, so
    // `finish` can store it as a failed job.
    return Result<Run>(std::move(done));
  };
  auto finish = [&](const Session& session, auto& upload, Run done) {
    Json result = make_sell_order_import_result(done.job);
    if (done.outcome) {
      result["error"] = nullptr;
    } else {
      result["error"] = Json::array({"INVALID_DATA", done.outcome.error()});
      result["ms"] = done.outcome.error();
    }
    // The reply is the same for a done and a failed job; the difference is found only in the
    // stored state.
    store_import_job_state(kind.name, session.shopId, upload.job_id,
                           Json{{"status", done.outcome ? "done" : "failed"},
                                {"progress", make_sell_order_import_progress(done.job)},
                                {"result", std::move(result)}});
    return make_import_accepted_reply(upload.job_id, kind.accepted_message);
  };
  return finish_route(state, req, workbook_upload(kind, read_sell_order_rows, [](const Session&, auto&) {}), run,
                      finish);
}

}  // namespace mirel
