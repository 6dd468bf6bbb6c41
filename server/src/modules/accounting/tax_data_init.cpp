#include "modules/accounting/tax_data_init.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/log_line.hpp"
#include "modules/accounting/line_breakdowns.hpp"
#include "modules/accounting/tax_lines.hpp"
#include "modules/events/import_export.hpp"
#include "modules/events/refer_names.hpp"
#include "modules/events/sell_order.hpp"
#include "shop/setting_shop_record.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"

namespace mirel {

namespace {

constexpr std::string_view kProcessing = "processing";
constexpr std::string_view kCompleted = "completed";
constexpr std::string_view kLineTables[] = {"SellLines", "ImportLines", "ExportLines"};

// A product of the shop that is not plain goods (type other than 1, or a
// containId set), with the productType its order lines should carry.
struct NonPlainProduct {
  std::string id;
  std::int64_t line_type;
};

std::int64_t stored_number_as_type(const Stmt& st, int column) {
  switch (st.column_type(column)) {
    case SQLITE_INTEGER: return st.int64(column);
    case SQLITE_FLOAT: return saturating_trunc_to_i64(st.real(column));
    case SQLITE_TEXT: {
      auto number = parse_decimal_number(trim_unicode_whitespace(st.text_view(column)));
      return number ? saturating_trunc_to_i64(*number) : 0;
    }
    default: return 0;
  }
}

bool stored_value_truthy(const Stmt& st, int column) {
  switch (st.column_type(column)) {
    case SQLITE_INTEGER: return st.int64(column) != 0;
    case SQLITE_FLOAT: return st.real(column) != 0 && !std::isnan(st.real(column));
    case SQLITE_TEXT: return !st.text_view(column).empty();
    case SQLITE_NULL: return false;
    default: return true;
  }
}

Result<std::vector<NonPlainProduct>> load_non_plain_products(DbConn& conn, std::string_view shop_id) {
  auto st = conn.prepare(
      R"(SELECT "productId", "type", "containId" FROM "Products")"
      R"( WHERE "shopId" = ? AND ("type" IS NOT ? OR "containId" IS NOT NULL))");
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, std::int64_t{1});
  std::vector<NonPlainProduct> out;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    std::int64_t type = stored_number_as_type(*st, 1);
    if (type == 1 && stored_value_truthy(*st, 2)) type = 5;
    out.push_back({st->text(0), type});
  }
  return out;
}

// A rental's lines keep the plain type the rental stores them with: the
// rental rule books a plain line as the rented product itself, as the
// rental's completion booked it, so the build books it the same way (and a
// return of it, which takes the rental line's type, with it).
Status correct_line_types(DbConn& conn, std::string_view shop_id, const std::vector<NonPlainProduct>& products) {
  for (std::string_view table : kLineTables) {
    const bool sell_lines = table == "SellLines";
    auto st = conn.prepare(fmt::format(R"(UPDATE "{}" SET "productType" = ? WHERE "productId" = ? AND "shopId" = ?{})",
                                       table, sell_lines ? R"( AND "kindOfOrder" IS NOT ?)" : ""));
    if (!st) return fail(st.error());
    for (const NonPlainProduct& product : products) {
      st->bind(1, product.line_type).bind(2, product.id).bind(3, shop_id);
      if (sell_lines) st->bind(4, std::int64_t{kOrderKindRent});
      if (auto ran = st->run(); !ran) return ran;
    }
  }
  return {};
}

// The orders of a lines table that hold a non-plain product: one join, so
// the shop's number of such products sets no limit.
Result<std::unordered_set<std::string>> collect_orders_with_non_plain_products(DbConn& conn, std::string_view shop_id,
                                                                              std::string_view lines_table) {
  auto st = conn.prepare(fmt::format(
      R"(SELECT DISTINCT l."orderId" FROM "{}" l JOIN "Products" p ON p."productId" = l."productId")"
      R"( WHERE l."shopId" = ? AND p."shopId" = ? AND (p."type" IS NOT 1 OR p."containId" IS NOT NULL))",
      lines_table));
  if (!st) return fail(st.error());
  st->bind(1, shop_id).bind(2, shop_id);
  std::unordered_set<std::string> ids;
  for (;;) {
    auto row = st->step();
    if (!row) return fail(row.error());
    if (!*row) break;
    if (!st->is_null(0)) ids.insert(st->text(0));
  }
  return ids;
}

// One kind of document the build walks.
struct DocumentKind {
  std::string_view orders_table;
  std::vector<StoreFilter> filters;  // besides the shop
  std::string_view lines_table;
  std::string_view refer_name;
  Status (*write)(DbConn&, std::string_view, std::string_view, const TaxWriteShare&);
  bool skip_referred = false;
};

std::vector<DocumentKind> document_kinds() {
  const Json cut_over = Json(std::string(kTaxDataCutOver));
  auto completed_sells = [&](int kind) {
    return std::vector<StoreFilter>{StoreFilter::Eq("kindOfOrder", kind), StoreFilter::Eq("statusOfOrder", kOrderCompleted),
                                    StoreFilter::Ge("changeStatusTime", cut_over)};
  };
  // Parents before returns: a return takes the rates of its parent's rows.
  // A repair is booked as the listener books it, a sale ("Sell_Order"), so
  // its returns take back what it booked.
  return {
      {"SellOrders", completed_sells(kOrderKindSale), "SellLines", kReferSellOrder, write_sell_order_tax_lines},
      {"SellOrders", completed_sells(kOrderKindRepair), "SellLines", kReferSellOrder, write_sell_order_tax_lines},
      {"SellOrders", completed_sells(kOrderKindRent), "SellLines", kReferRentOrder, write_rent_order_tax_lines},
      // Only live returns: the listener takes a return's rows off at its
      // cancel.
      {"SellOrders",
       {StoreFilter::Eq("kindOfOrder", kOrderKindReturn), StoreFilter::Eq("statusOfOrder", kOrderReturned),
        StoreFilter::Ge("time", cut_over)},
       "SellLines",
       kReferReturnOrder,
       write_return_order_tax_lines,
       true},
      {"ImportOrders",
       {StoreFilter::Eq("kindOfOrder", kImportKind), StoreFilter::Eq("status", kImportStatusCompleted),
        StoreFilter::Ge("changeStatusTime", cut_over)},
       "ImportLines",
       kReferImportOrder,
       write_import_order_tax_lines},
      {"ExportOrders", {StoreFilter::Ge("time", cut_over)}, "ExportLines", kReferExportOrder, write_export_voucher_tax_lines},
  };
}

// The fields of a line that the breakdowns and the tax-line writers read.
constexpr std::string_view kLineFieldsRead[] = {"orderId",   "orderLineId", "lineId",      "shopId",      "productId",
                                                "quantity",  "netAmount",   "productType", "parentLineId"};

// The lines of a batch of documents by orderId, with the fields above: one
// read on the orderId index, so that each document's lines come in the
// order load_order_lines gives them.
Result<std::unordered_map<std::string, std::vector<Json>>> read_document_lines(DbConn& conn, std::string_view shop_id,
                                                                               std::string_view lines_table,
                                                                               std::vector<Json> order_ids) {
  const Model& model = lookup_model(lines_table);
  std::vector<FieldName> columns;
  for (std::string_view name : kLineFieldsRead)
    if (model.find_field(name)) columns.emplace_back(name);
  auto lines = select_rows(conn, model,
                           StoreQuery{.filters = {StoreFilter::Eq("shopId", std::string(shop_id)),
                                                  StoreFilter::In("orderId", std::move(order_ids))},
                                      .columns = std::move(columns),
                                      .index = {"orderId"}});
  if (!lines) return fail(lines.error());
  std::unordered_map<std::string, std::vector<Json>> by_order;
  for (Json& line : *lines) {
    std::string order = scalar_text(member_of(line, "orderId")).value_or("");
    by_order[std::move(order)].push_back(std::move(line));
  }
  return by_order;
}

// Puts into the cache the products the lines name, and the products those
// hold or are made of, three levels down (as far as the breakdowns and the
// tax shares read).
Status fetch_line_products(DbConn& conn, const std::unordered_map<std::string, std::vector<Json>>& lines,
                           ProductRowCache& cache) {
  std::vector<std::string> ids;
  for (const auto& [order, rows] : lines)
    for (const Json& line : rows)
      if (auto id = scalar_text(member_of(line, "productId"))) ids.push_back(std::move(*id));
  for (int level = 0; level < 4 && !ids.empty(); ++level) {
    if (auto fetched = cache.fetch(conn, ids); !fetched) return fetched;
    std::vector<std::string> parts;
    for (const std::string& id : ids) {
      const Json* product = cache.find(id);
      if (!product) continue;
      for (std::string& part : string_elements_of(member_of(*product, "ingredientIds"))) parts.push_back(std::move(part));
      if (auto held = scalar_text(member_of(*product, "containId")); held && !held->empty()) parts.push_back(*held);
    }
    ids = std::move(parts);
  }
  return {};
}

// A breakdown row's place: its document and its lineId.
std::string breakdown_key(std::string_view order_id, std::string_view line_id) {
  std::string key(order_id);
  key += '\x1f';
  key += line_id;
  return key;
}

// The breakdown_key of every breakdown row the documents keep already: the
// listener writes a document's rows as it is booked, whatever the gate,
// with the make-up of that moment. No document costs no query.
Result<std::unordered_set<std::string>> read_broken_down_lines(DbConn& conn, std::vector<Json> order_ids) {
  if (order_ids.empty()) return std::unordered_set<std::string>{};
  auto rows = select_rows(conn, "LineBreakdowns",
                          StoreQuery{.filters = {StoreFilter::In("referFromId", std::move(order_ids))},
                                     .columns = std::vector<FieldName>{"referFromId", "lineId"},
                                     .index = {"referFromId"}});
  if (!rows) return fail(rows.error());
  std::unordered_set<std::string> keys;
  for (const Json& row : *rows)
    keys.insert(breakdown_key(scalar_text_field(row, "referFromId"), scalar_text_field(row, "lineId")));
  return keys;
}

// Writes the breakdowns of the document's lines that have none: a line keeps
// the rows it was booked with, so a recipe changed since is not booked in
// their place.
Status write_missing_breakdowns(DbConn& conn, const BreakdownOrder& order, const std::vector<Json>& lines,
                                const std::unordered_set<std::string>& broken_down, ProductRowCache& products) {
  std::vector<Json> missing;
  for (const Json& line : lines)
    if (!broken_down.contains(breakdown_key(order.refer_id, breakdown_line_id(line)))) missing.push_back(line);
  if (missing.empty()) return {};
  return write_line_breakdowns(conn, order, missing, &products);
}

// Books the documents in batches: their lines, their breakdown rows and the
// products those name are read once for the batch, then each document in
// turn gets the breakdowns its lines lack (when it holds a non-plain
// product) and its tax lines.
Status book_documents(DbConn& conn, std::string_view shop_id, DocumentKind& kind,
                      const std::unordered_set<std::string>& with_non_plain, ProductRowCache& products) {
  kind.filters.insert(kind.filters.begin(), StoreFilter::Eq("shopId", std::string(shop_id)));
  StoreQuery query{.filters = std::move(kind.filters)};
  query.columns = kind.skip_referred ? std::vector<FieldName>{"orderId", "extraInfo"} : std::vector<FieldName>{"orderId"};
  auto documents = select_rows(conn, kind.orders_table, std::move(query));
  if (!documents) return fail(documents.error());
  static const std::vector<Json> kNoLines;
  for (std::size_t start = 0; start < documents->size(); start += kStoreBatchSize) {
    const std::size_t end = std::min(documents->size(), start + kStoreBatchSize);
    std::vector<Json> ids, non_plain;
    for (std::size_t i = start; i < end; ++i) {
      ids.push_back(field_or_null((*documents)[i], "orderId"));
      if (with_non_plain.contains(scalar_text(&ids.back()).value_or(""))) non_plain.push_back(ids.back());
    }
    auto broken_down = read_broken_down_lines(conn, std::move(non_plain));
    if (!broken_down) return fail(broken_down.error());
    auto lines = read_document_lines(conn, shop_id, kind.lines_table, std::move(ids));
    if (!lines) return fail(lines.error());
    if (auto fetched = fetch_line_products(conn, *lines, products); !fetched) return fetched;
    for (std::size_t i = start; i < end; ++i) {
      const Json& document = (*documents)[i];
      const Json* extra = get_object_field(document, "extraInfo");
      if (kind.skip_referred && extra && truthy_field(*extra, "referId")) continue;
      const std::string id = scalar_text(member_of(document, "orderId")).value_or("");
      auto found = lines->find(id);
      const std::vector<Json>& own = found == lines->end() ? kNoLines : found->second;
      if (with_non_plain.contains(id)) {
        BreakdownOrder order{std::string(shop_id), std::string(kind.refer_name), id};
        if (auto written = write_missing_breakdowns(conn, order, own, *broken_down, products); !written)
          return written;
      }
      if (auto written = kind.write(conn, shop_id, id, TaxWriteShare{.products = &products, .lines = &own}); !written)
        return written;
    }
  }
  return {};
}

Status build_tax_data(DbConn& conn, std::string_view shop_id) {
  auto given = conn.prepare(R"(UPDATE "Products" SET "pTaxId" = "productId" WHERE "shopId" = ? AND "pTaxId" IS NULL)");
  if (!given) return fail(given.error());
  given->bind(1, shop_id);
  if (auto ran = given->run(); !ran) return ran;
  auto non_plain = load_non_plain_products(conn, shop_id);
  if (!non_plain) return fail(non_plain.error());
  if (auto corrected = correct_line_types(conn, shop_id, *non_plain); !corrected) return corrected;
  std::unordered_set<std::string> with_non_plain[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto ids = collect_orders_with_non_plain_products(conn, shop_id, kLineTables[i]);
    if (!ids) return fail(ids.error());
    with_non_plain[i] = std::move(*ids);
  }
  // No product changes from here on: each is read once for the whole build.
  ProductRowCache products;
  for (DocumentKind& kind : document_kinds()) {
    const std::size_t table = kind.lines_table == "SellLines" ? 0 : kind.lines_table == "ImportLines" ? 1 : 2;
    if (auto booked = book_documents(conn, shop_id, kind, with_non_plain[table], products); !booked) return booked;
  }
  return {};
}

}  // namespace

Status init_shop_tax_data(DbConn& conn, std::string_view shop_id) {
  if (auto marked = write_setting_shop_field(conn, shop_id, "taxDataStatus", std::string(kProcessing)); !marked)
    return marked;
  if (auto built = build_tax_data(conn, shop_id); !built) {
    write_log_line(stderr, "initShopTaxData error: " + built.error().text());
    return built;
  }
  return write_setting_shop_field(conn, shop_id, "taxDataStatus", std::string(kCompleted));
}

Result<Json> run_tax_data_init(DbConn& conn, const Session& session) {
  auto status = read_setting_shop_field(conn, session.shopId, "taxDataStatus");
  if (!status) return fail(status.error());
  if (status->is_string()) {
    const std::string& stored = status->get_ref<const std::string&>();
    if (stored == kProcessing || stored == kCompleted) return Json{{"taxDataStatus", stored}};
  }
  if (auto built = init_shop_tax_data(conn, session.shopId); !built) return fail(built.error());
  return Json{{"taxDataStatus", std::string(kCompleted)}};
}

}  // namespace mirel
