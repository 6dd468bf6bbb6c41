/*
 * Binds the warehouse and stock-check paths to their handlers. Each route pairs a reader, which
 * turns the body or query into a typed request, with the function that serves it, and the wrapper
 * around them sets how the database is used. Changes go through write_handler or locked_handler,
 * reads through read_handler or snapshot_read_handler.
 */
#include "modules/warehouse/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/warehouse/check_inventory_body.hpp"
#include "modules/warehouse/check_inventory_create.hpp"
#include "modules/warehouse/check_inventory_detail.hpp"
#include "modules/warehouse/check_inventory_edits.hpp"
#include "modules/warehouse/check_inventory_list.hpp"
#include "modules/warehouse/movement_edits.hpp"
#include "modules/warehouse/movement_reads.hpp"

namespace mirel {

RouteGroup warehouse_routes() {
  RouteGroup g;
  // write_handler is the road with a transaction; a handler that needs several statements to
  // succeed or fail together belongs on it, not on locked_handler.
  g.del("/warehouse/delete", write_handler(json_body(read_movement_delete_body), delete_movement));
  // One UPDATE: it stands alone, without a transaction of the road's.
  g.put("/warehouse/changeValidTax", locked_handler(json_body(read_tax_flag_body), change_movement_tax_flag));
  g.get("/warehouse/detailWareHouseOrder", read_handler(query_params(read_movement_detail_query), movement_detail));
  // Both list routes use the snapshot road, whereas the two detail routes use the plain read road.
  g.get("/warehouse/listRecord", snapshot_read_handler(query_params(read_movement_list_query), list_movements));
  g.post("/checkInventory/create",
         write_handler(json_body(read_check_inventory_body), to_every_listener<create_check_inventory>));
  // One UPDATE: it stands alone, without a transaction of the road's.
  g.post("/checkInventory/cancel", locked_handler(json_body(read_check_id_body), cancel_check_inventory));
  g.del("/checkInventory/delete", write_handler(json_body(read_check_id_body), delete_check_inventory));
  g.get("/checkInventory/detailOrder", read_handler(query_params(read_check_id_query), check_inventory_detail));
  g.get("/checkInventory/list", snapshot_read_handler(query_params(read_check_list_query), list_check_inventories));
  return g;
}

}  // namespace mirel
