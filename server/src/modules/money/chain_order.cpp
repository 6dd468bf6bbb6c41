/*
 * Builds the conditions and the sort with which a debt chain is walked. Both filters go through
 * one helper and differ only in the operator. They and chain_order must keep the same three keys
 * in the same sequence, or a walk would skip or repeat entries.
 */
#include "modules/money/chain_order.hpp"

#include <string>

#include "store/db.hpp"
#include "text/time.hpp"

namespace mirel {

namespace {

Json time_param(const Json& value) {
  auto text = normalize_time_value(value);
  return text ? Json(std::move(*text)) : Json();
}

StoreFilter chain_compare(std::string_view id_column, std::string_view op, const Json& time, const Json& created_at,
                          const Json& id) {
  // For payBookId and "<" this gives ("time", "createdAt", "payBookId") < (?, ?, ?). The operator
  // goes into the SQL as it is, so it has to be a literal.
  std::string sql = "(\"time\", \"createdAt\", " + quote_identifier(id_column) + ") " + std::string(op) + " (?, ?, ?)";
  return StoreFilter::Raw(std::move(sql), {time_param(time), time_param(created_at), id});
}

}  // namespace

StoreFilter chain_before(std::string_view id_column, const Json& time, const Json& created_at, const Json& id) {
  return chain_compare(id_column, "<", time, created_at, id);
}

StoreFilter chain_after(std::string_view id_column, const Json& time, const Json& created_at, const Json& id) {
  return chain_compare(id_column, ">", time, created_at, id);
}

std::vector<StoreOrder> chain_order(FieldName id_column, bool descending) {
  return {{"time", descending}, {"createdAt", descending}, {id_column, descending}};
}

}  // namespace mirel
