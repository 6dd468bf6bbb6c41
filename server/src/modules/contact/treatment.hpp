#pragma once
// Customer treatments: prepaid service courses bought on sell orders
// (CustomerTreatments, one row per course, and TreatmentItems, one row per
// service of a course) and their writers, which the contact listener calls
// as orders are created and cancelled.
//
// The writers run under the raising handler's lock and transaction, inside
// the bus's savepoint; an error they give makes the bus undo everything the
// listener wrote for the event. They raise no events.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/api_error.hpp"
#include "base/json.hpp"
#include "store/db.hpp"

namespace mirel {

inline constexpr std::string_view kTreatmentsTable = "CustomerTreatments";
inline constexpr std::string_view kTreatmentItemsTable = "TreatmentItems";

// The sale of one course by one order line.
struct TreatmentSale {
  std::string customerId;
  Json time;         // the order's time, or null
  double price = 0;  // the line's real unit price: the price of one package
  std::string orderId;
  Json orderCode;  // the order's display code (text)
  std::string shopId;
  Json localComboId;    // the selling line's, or null
  double packages = 1;  // packages bought by the line (its quantity when above 1)
};

// The order's stored lines (SellLines, all fields) by createdAt; none
// without a query when the order has no non-empty orderId text.
Result<std::vector<Json>> select_sell_lines_of_order_in_contacts(DbConn& conn, const Json& order);
// The order's own SellLines when a list, else its stored lines.
Result<std::vector<Json>> order_lines_in_contacts(DbConn& conn, const Json& order);
// The product of `map_products` when it holds an object under the id, else
// the Products row; a failed read counts as no product.
std::optional<Json> find_order_product_in_contacts(DbConn& conn, const Json* map_products, const std::string& id);

// For a new order of a contact: one course per line selling a treatment
// product (its metaInfo.isTreatment truthy), then the booking of the lines
// that use a course (metaInfo.useFromTreatment: by metaInfo.ctId, or a
// course sold on this same order by its localLineIdOfTreatment and
// treatmentId). Products come from `map_products` when it holds them, else
// from the table. An order without a contactId text does nothing.
Status create_treatments_from_order(DbConn& conn, std::string_view shop_id, const Json& order,
                                    const Json* map_products);

// The course of one treatment product and its items: the ingredients'
// counts times the packages, each item priced so that the items of one
// package add up to the package's price. Gives the stored course.
Result<Json> create_treatment_with_items(DbConn& conn, const Json& product, const Json* map_products,
                                         const TreatmentSale& sale);

// Gives back what one order line used of a course: `quantity` uses of the
// product from used to left, and the line's id out of usedLineIds. A course
// that no longer exists changes nothing.
Status release_treatment_usage(DbConn& conn, std::string_view product_id, std::string_view course_id, double quantity,
                               std::string_view line_id);

// For an order cancelled after completion: the uses of its lines are given
// back, then each course it sold that nobody has used yet is deleted with
// its items.
Status cancel_treatments_of_order(DbConn& conn, std::string_view shop_id, const Json& order);

// The course of the shop and customer sold on the order by the line of this
// localComboId (null: the column is null), or none.
Result<std::optional<Json>> find_customer_treatment(DbConn& conn, std::string_view customer_id,
                                                    std::string_view shop_id, std::string_view order_id,
                                                    const Json& local_combo_id);
// The course of this id, shop and customer (all fields), or none.
Result<std::optional<Json>> find_treatment_of_customer(DbConn& conn, std::string_view course_id,
                                                       std::string_view shop_id, std::string_view customer_id);

}  // namespace mirel
