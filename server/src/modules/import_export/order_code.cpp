#include "modules/import_export/order_code.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "modules/import_export/events.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "store/records.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

std::string code_of(std::uint64_t n) { return std::string(kImportOrderCodePrefix) + std::to_string(n); }

// The number after the prefix of a code made only of the prefix and digits
// (saturating), or none.
std::optional<std::uint64_t> code_number(const Json& code) {
  if (!code.is_string()) return std::nullopt;
  std::string_view text = code.get_ref<const std::string&>();
  if (!text.starts_with(kImportOrderCodePrefix) || text.size() == kImportOrderCodePrefix.size()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text.substr(kImportOrderCodePrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    n = n > (std::numeric_limits<std::uint64_t>::max() - digit) / 10 ? std::numeric_limits<std::uint64_t>::max()
                                                                     : n * 10 + digit;
  }
  return n;
}

Result<std::uint64_t> highest_code_number(DbConn& conn, const std::string& shop) {
  auto rows = select_rows(
      conn, kImportOrdersTable,
      StoreQuery{.filters = {F::Eq("shopId", shop),
                             F::Raw("\"warehouseCode\" GLOB ?", {std::string(kImportOrderCodePrefix) + "[0-9]*"})},
                 .columns = std::vector<FieldName>{"warehouseCode"}});
  if (!rows) return fail(rows.error());
  std::uint64_t highest = 0;
  for (const Json& row : *rows) {
    if (auto n = code_number(row["warehouseCode"]); n && *n > highest) highest = *n;
  }
  return highest;
}

}  // namespace

Result<std::string> next_import_order_code(DbConn& conn, std::string_view shop_id) {
  const std::string shop(shop_id);
  auto count = count_rows_where(conn, kImportOrdersTable, {F::Eq("shopId", shop)});
  if (!count) return fail(count.error());
  std::string code = code_of(static_cast<std::uint64_t>(*count) + 1);
  auto taken = count_rows_where(conn, kImportOrdersTable, {F::Eq("shopId", shop), F::Eq("warehouseCode", code)});
  if (!taken) return fail(taken.error());
  if (*taken == 0) return code;
  auto highest = highest_code_number(conn, shop);
  if (!highest) return fail(highest.error());
  return code_of(*highest == std::numeric_limits<std::uint64_t>::max() ? *highest : *highest + 1);
}

}  // namespace mirel
