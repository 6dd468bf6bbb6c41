/*
 * Cuts a large read into pages and hands each to a visitor that may change the rows. One walk
 * gathers rows from a statement's callback into a single reused buffer; the other reads the
 * matching row keys first, then fetches the rows slice by slice and puts them back in key order.
 * Both call the visitor synchronously, and the page is cleared or destroyed once it returns, so a
 * visitor must take what it needs before then.
 */
#include "modules/excel_export/row_pages.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "store/json_rows.hpp"
#include "text/json_fields.hpp"

namespace mirel {

namespace {

// The rows of one page of keys in the keys' order. `columns` holds the key
// when the caller's query did not ask for it (`drop_key`); it is taken out
// again so that the rows have the members select_rows would give.
Result<std::vector<Json>> read_key_page(DbConn& conn, const Model& model, std::string_view key,
                                        std::vector<Json> keys, const std::optional<std::vector<FieldName>>& columns,
                                        bool drop_key) {
  std::unordered_map<std::string, std::size_t> position;
  position.reserve(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) position.emplace(json_value_to_string(keys[i]), i);
  // Taken before the keys are moved into the filter on the next line, after which their vector is
  // not to be read.
  const std::size_t count = keys.size();
  auto rows = select_rows(conn, model, StoreQuery{.filters = {StoreFilter::In(key, std::move(keys))}, .columns = columns});
  if (!rows) return fail(rows.error());
  // The query names no order, so each row goes to its key's slot: for keys 7, 3, 9 and rows 3, 7
  // the slots 1 and 0 fill, 9 stays unfound and the result is 7, 3.
  std::vector<Json> ordered(count);
  std::vector<bool> found(count, false);
  for (Json& row : *rows) {
    auto it = position.find(json_value_to_string(field_or_null(row, key)));
    if (it == position.end()) continue;
    if (drop_key) row.erase(std::string(key));
    ordered[it->second] = std::move(row);
    found[it->second] = true;
  }
  std::vector<Json> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (found[i]) out.push_back(std::move(ordered[i]));
  return out;
}

}  // namespace

Status for_each_json_row_page(DbConn& conn, std::string_view sql, const std::vector<SqlValue>& params,
                              std::size_t page_rows, const ExportPageVisit& visit) {
  std::vector<Json> page;
  page.reserve(page_rows);
  auto flush = [&]() -> Status {
    Status visited = visit(page);
    page.clear();
    return visited;
  };
  Status failed;
  auto read = for_each_json_row(conn, sql, params, [&](Json&& row) {
    if (!failed) return;  // the rest of the rows are read and dropped
    page.push_back(std::move(row));
    if (page.size() == page_rows) failed = flush();
  });
  if (!read) return read;
  if (!failed) return failed;
  // With 1000 rows a page, 2500 rows end in a visit of 500, while 2000 rows leave nothing here and
  // cause no empty visit.
  if (page.empty()) return {};
  return flush();
}

Status for_each_store_page(DbConn& conn, std::string_view table, const StoreQuery& query, std::size_t page_rows,
                           const ExportPageVisit& visit) {
  const Model& model = lookup_model(table);
  const Field* key_field = model.row_key();
  if (key_field == nullptr) fatal(model.table + " không có khóa chính");
  const FieldName key = key_field->name;
  auto key_rows = select_rows(conn, model,
                              StoreQuery{.filters = query.filters,
                                         .order = query.order,
                                         .columns = std::vector<FieldName>{key},
                                         .index = query.index});
  if (!key_rows) return std::unexpected(key_rows.error());
  std::vector<Json> keys;
  keys.reserve(key_rows->size());
  for (Json& row : *key_rows) keys.push_back(std::move(row[std::string(key.view())]));
  // Swapping with an empty vector gives the storage back before the pages are read; clear would
  // keep it.
  std::vector<Json>().swap(*key_rows);
  std::optional<std::vector<FieldName>> columns = query.columns;
  const bool drop_key = columns && std::find(columns->begin(), columns->end(), key) == columns->end();
  if (drop_key) columns->push_back(key);
  // A step of 0 would never advance the loop, so page_rows 0 becomes 1; the upper bound caps how
  // many keys one In filter gets.
  const std::size_t step = std::clamp<std::size_t>(page_rows, 1, kStoreBatchSize);
  for (std::size_t from = 0; from < keys.size(); from += step) {
    const auto first = keys.begin() + static_cast<std::ptrdiff_t>(from);
    // Moves the keys out but leaves the vector's size as it was, so the loop bound still holds.
    std::vector<Json> slice(std::make_move_iterator(first),
                            std::make_move_iterator(first + static_cast<std::ptrdiff_t>(std::min(step, keys.size() - from))));
    auto page = read_key_page(conn, model, key, std::move(slice), columns, drop_key);
    if (!page) return std::unexpected(page.error());
    if (auto visited = visit(*page); !visited) return visited;
  }
  return {};
}

}  // namespace mirel
