#pragma once
// What of a rental's goods its completion left out of stock, and the stock
// moves of a return of a completed rental, which gives back money for goods
// that, all but those, are already back on the shelf. Pure over the lines
// and the product map already loaded; nothing here reads the store.
#include <span>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace mirel {

// extraInfo key of a return of a rental whose stock moves are those of
// rental_return_stock_changes (true). A return of a rental stored without
// it moved all its goods in, and its cancel takes all of them out again.
inline constexpr std::string_view kRentalReturnMark = "rentalReturn";

// True for a rented product whose goods the completion leaves out of stock
// with nothing in their place: of reduced value (hasReducedValue truthy) and
// no recall carrier (recallId not truthy; a carrier comes back as its recall
// product). Every other rented good comes back at the completion, plain or
// with recall. The cancel of a returned rental brings these goods back.
bool rental_completion_leaves_out(const Json& product);

// The return order carries kRentalReturnMark.
bool moves_rental_goods_only(const Json& return_order);

// The stock moves of a return of a completed rental (undo false: goods in,
// as build_stock_in_changes) or of its cancel (undo true: goods out again,
// as build_return_reversal_stock_changes), over the lines whose product (in
// `products`, by productId) the completion left out, components included;
// one entry per classify those lines touch, an empty object when none does.
Json rental_return_stock_changes(std::span<const Json> lines, const Json& products, bool undo);

}  // namespace mirel
