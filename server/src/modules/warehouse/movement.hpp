#pragma once
// The stock voucher: one WareHouses row ("NK"/"XK" code, goods in or out)
// with one WareHouseLines row per product moved. write_stock_movement is its
// only writer; every builder of the warehouse hands it a ready voucher.
#include <cstdint>
#include <string>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

// The voucher as a builder hands it over.
struct StockMovement {
  std::string shopId;
  Json employeeId = nullptr;
  Json contactId = nullptr;
  Json time = nullptr;
  Json note = nullptr;  // only a text enters the search text
  Json referFromId = nullptr;
  Json referFromName = nullptr;
  std::int64_t type = 0;  // kGoodsIn, kGoodsOut; any other value gets no code
  std::int64_t action = 0;
  double noProduct = 0;
  double netAmount = 0;
  double noQuantity = 0;
};

// One product line, in the unit of its own product.
struct StockMovementLine {
  Json productId = nullptr;
  Json classifyId = nullptr;
  Json contactId = nullptr;
  Json employeeId = nullptr;
  Json time = nullptr;
  double quantity = 0;
  double priceCost = 0;
  double averagePriceCost = 0;
  double netAmount = 0;
  double noInventory = 0;
  double ratioToBaseUnit = 1;
  std::int64_t type = 0;
  std::int64_t action = 0;
};

// Writes the voucher and its lines under the caller's lock and transaction
// (for the listener: inside the bus's savepoint) and gives the inserted
// WareHouses row. The code is the voucher's running number per shop and type
// (voucher_code_for); createdAt comes from a process clock that never gives
// the same millisecond twice; the search text is made of the code, a text
// note and the contact's phone and fullName (when the contact is an object
// holding texts there). Lines whose classify has a line of ratio above 1 are
// folded into the classify's base-unit product (unitId 0; null when the shop
// has none) and merged per product; other lines are written unchanged, first.
// Numbers that are not finite are written as null. Nothing is checked; the
// first store error is returned, lines written before it stay for the
// caller's savepoint to undo.
Result<Json> write_stock_movement(DbConn& conn, StockMovement movement, std::vector<StockMovementLine> lines,
                                  const Json& contact);
// write_stock_movement for builders that do not use the row.
Status write_movement(DbConn& conn, StockMovement movement, std::vector<StockMovementLine> lines, const Json& contact);

// The number of distinct productId values among the lines (JSON equality:
// the text "7" and the number 7 differ; null equals null).
double count_movement_products(const std::vector<StockMovementLine>& lines);

// The code by which a note names an order: its optionOrderCode when truthy,
// else its orderCode, as json_text_integers_kept ("null" when the
// order is no object or has neither).
std::string order_code_for_warehouse(const Json& order);

// The next createdAt stamp of the movement clock: the larger of now and the
// last stamp + 1 ms, as a time text.
std::string next_movement_stamp();

}  // namespace mirel
