/*
 * Writes a stock voucher: one WareHouses row and its WareHouseLines rows, tied by a fresh
 * warehouseId and a shared createdAt stamp. The caller supplies the header and the lines; this
 * code adds the voucher code, the search text and the stamp, and folds lines in larger units into
 * base-unit lines before storing them. It opens no transaction, so a failure midway leaves earlier
 * rows for the caller's savepoint to undo. Two helpers for callers count distinct products and
 * choose the order code to show.
 */
#include "modules/warehouse/movement.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string_view>

#include "modules/warehouse/voucher_code.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Guards g_last_movement_millis, which must be read and advanced as one step or two threads could
// take the same stamp.
std::mutex g_clock_mutex;
std::int64_t g_last_movement_millis = 0;

// A text member of the contact, or none.
std::optional<std::string_view> contact_text(const Json& contact, std::string_view key) {
  // The view points into the contact's own text, so it must not outlive the contact.
  const std::string* text = text_member_of(contact, key);
  return text != nullptr ? std::optional<std::string_view>(*text) : std::nullopt;
}

// A part that is missing, or a note that is not text, stays an empty optional rather than becoming
// a word such as "null" in the search text.
std::string search_text_of(const std::optional<std::string>& code, const Json& note, const Json& contact) {
  std::optional<std::string_view> note_text;
  if (note.is_string()) note_text = note.get_ref<const std::string&>();
  std::optional<std::string_view> code_text;
  if (code) code_text = *code;
  return normalize_search_text(
      {code_text, note_text, contact_text(contact, "phone"), contact_text(contact, "fullName")});
}

// Lines of a classify that has a line above the base unit are brought to the
// base-unit product and merged per product; the others keep their place,
// before the folded ones.
Result<std::vector<StockMovementLine>> fold_to_base_units(DbConn& conn, const std::string& shop,
                                                          std::vector<StockMovementLine> lines) {
  // Copies: the lines are moved out below.
  std::vector<Json> classifies;
  // One line above the base unit is enough to mark its whole classify. A classify may be listed
  // several times, which does no harm as the list is used for membership and as a filter.
  for (const auto& line : lines) {
    if (line.ratioToBaseUnit > 1) classifies.push_back(line.classifyId);
  }
  // The common case: all lines are in base units already, so they go back untouched and without a
  // read.
  if (classifies.empty()) return lines;
  auto folded_classify = [&](const Json& classify) {
    return std::find(classifies.begin(), classifies.end(), classify) != classifies.end();
  };
  // One read for the base units of every folded classify id; a classify
  // with several base-unit rows takes the first the store gives. Any other
  // classify value is looked up on its own, as the store compares it.
  std::vector<Json> classify_ids;
  for (const Json& classify : classifies)
    if (classify.is_string()) classify_ids.push_back(classify);
  auto bases =
      select_rows(conn, "Products",
                  StoreQuery{.filters = {F::Eq("shopId", shop), F::In("classifyId", classify_ids), F::Eq("unitId", 0)},
                             .columns = std::vector<FieldName>{"productId", "classifyId"}});
  if (!bases) return fail(bases.error());
  // Gives the productId of the classify's base unit, or null if the store has no such row. Only a
  // failed read is an error.
  auto base_of = [&](const Json& classify) -> Result<Json> {
    if (classify.is_string()) {
      for (const Json& row : *bases)
        if (field_or_null(row, "classifyId") == classify) return field_or_null(row, "productId");
      return Json(nullptr);
    }
    auto base =
        select_first_row(conn, "Products", {F::Eq("shopId", shop), F::Eq("classifyId", classify), F::Eq("unitId", 0)});
    if (!base) return fail(base.error());
    return *base ? field_or_null(**base, "productId") : Json(nullptr);
  };
  std::vector<StockMovementLine> out;
  std::vector<StockMovementLine> merged;
  for (auto& line : lines) {
    if (!folded_classify(line.classifyId)) {
      out.push_back(std::move(line));
      continue;
    }
    const double r = line.ratioToBaseUnit;
    // Amounts are multiplied and prices divided, so the line's value holds. With r = 12, a
    // quantity of 2 at 12000 becomes 24 at 1000, both worth 24000, which is why netAmount is not
    // touched. A line already at ratio 1 skips this and goes straight to the merge.
    if (r > 1) {
      auto base = base_of(line.classifyId);
      if (!base) return fail(base.error());
      line.productId = std::move(*base);
      line.quantity = quantity_times(line.quantity, r);
      line.noInventory = quantity_times(line.noInventory, r);
      line.priceCost /= r;
      line.averagePriceCost /= r;
      line.ratioToBaseUnit = 1;
    }
    // Must follow the conversion, since only then do a box and a single piece share a productId. A
    // box line turned into 24 pieces and a line of 3 pieces become one line of 27. The first line
    // keeps its prices, noInventory and other members; only quantity and netAmount are added up.
    auto same =
        std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.productId == line.productId; });
    if (same == merged.end()) {
      merged.push_back(std::move(line));
    } else {
      same->quantity = quantity_sum(same->quantity, line.quantity);
      same->netAmount += line.netAmount;
    }
  }
  for (auto& line : merged) out.push_back(std::move(line));
  return out;
}

// Moves the JSON members out of the line, so the line must not be used afterwards. Figures pass
// through finite_or_null because JSON has no form for NaN or infinity.
Json line_record(const std::string& warehouse_id, const std::string& shop, const std::string& stamp,
                 StockMovementLine& line) {
  return Json{{"warehouseId", warehouse_id},
              {"shopId", shop},
              {"employeeId", std::move(line.employeeId)},
              {"contactId", std::move(line.contactId)},
              {"productId", std::move(line.productId)},
              {"quantity", finite_or_null(line.quantity)},
              {"priceCost", finite_or_null(line.priceCost)},
              {"averagePriceCost", finite_or_null(line.averagePriceCost)},
              {"netAmount", finite_or_null(line.netAmount)},
              {"noInventory", finite_or_null(line.noInventory)},
              {"time", std::move(line.time)},
              {"type", line.type},
              {"action", line.action},
              {"classifyId", std::move(line.classifyId)},
              {"ratioToBaseUnit", finite_or_null(line.ratioToBaseUnit)},
              {"createdAt", stamp}};
}

}  // namespace

std::string next_movement_stamp() {
  std::lock_guard lock(g_clock_mutex);
  // Keeps stamps strictly rising within this process, even when the clock stands still or steps
  // back. After 1000, a clock reading of 1000 or 990 both give 1001, so vouchers written in a
  // burst still sort by createdAt.
  g_last_movement_millis = std::max(get_now_millis(), g_last_movement_millis + 1);
  return millis_to_iso_text(g_last_movement_millis);
}

Result<Json> write_stock_movement(DbConn& conn, StockMovement movement, std::vector<StockMovementLine> lines,
                                  const Json& contact) {
  // A reference into movement: its other members are moved out below, but shopId has to stay in
  // place until the last use of shop.
  const std::string& shop = movement.shopId;
  auto code = voucher_code_for(conn, shop, movement.type);
  if (!code) return fail(code.error());
  const std::string warehouse_id = generate_uuid();
  const std::string stamp = next_movement_stamp();
  // Built before the note is moved into the row further down; afterwards the note would be empty.
  std::string search = search_text_of(*code, movement.note, contact);
  auto written = fold_to_base_units(conn, shop, std::move(lines));
  if (!written) return fail(written.error());
  // Lines go in before their header. Both carry the same id and stamp, so the order does not show
  // in the stored data.
  for (auto& line : *written) {
    if (auto r = insert_row_only(conn, "WareHouseLines", line_record(warehouse_id, shop, stamp, line)); !r)
      return fail(r.error());
  }
  // The totals are the caller's and are not recounted after folding, so noProduct can exceed the
  // number of line rows. A movement type without a voucher code stores null as its warehouseCode.
  Json row{{"warehouseId", warehouse_id},
           {"shopId", shop},
           {"employeeId", std::move(movement.employeeId)},
           {"contactId", std::move(movement.contactId)},
           {"noProduct", finite_or_null(movement.noProduct)},
           {"noQuantity", finite_or_null(movement.noQuantity)},
           {"netAmount", finite_or_null(movement.netAmount)},
           {"warehouseCode", *code ? Json(**code) : Json(nullptr)},
           {"time", std::move(movement.time)},
           {"note", std::move(movement.note)},
           {"type", movement.type},
           {"action", movement.action},
           {"textSearch", std::move(search)},
           {"referFromId", std::move(movement.referFromId)},
           {"referFromName", std::move(movement.referFromName)},
           {"createdAt", stamp}};
  return insert_row(conn, "WareHouses", row, InsertOptions{.new_key = true});
}

// For callers that need only success or the error; the stored row is dropped.
Status write_movement(DbConn& conn, StockMovement movement, std::vector<StockMovementLine> lines, const Json& contact) {
  auto row = write_stock_movement(conn, std::move(movement), std::move(lines), contact);
  if (!row) return fail(row.error());
  return {};
}

double count_movement_products(const std::vector<StockMovementLine>& lines) {
  // Holds pointers into lines, which stay valid as the vector is not changed here. Products A, B
  // and A count as 2, and lines with a null productId count together as one product.
  std::vector<const Json*> seen;
  for (const auto& line : lines) {
    if (std::none_of(seen.begin(), seen.end(), [&](const Json* s) { return *s == line.productId; }))
      seen.push_back(&line.productId);
  }
  return static_cast<double>(seen.size());
}

std::string order_code_for_warehouse(const Json& order) {
  // Gives the word "null" as text, so a caller joining it into a note always has a string.
  if (!order.is_object()) return "null";
  const Json* option = member_of(order, "optionOrderCode");
  // A filled optionOrderCode wins over orderCode; an empty or missing one falls through to it.
  if (is_json_truthy(option)) return json_text_integers_kept(option);
  return json_text_integers_kept_field(order, "orderCode");
}

}  // namespace mirel
