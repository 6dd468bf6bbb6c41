#include "modules/warehouse/mod.hpp"

#include "modules/mod/handler_road.hpp"
#include "modules/warehouse/movement_edits.hpp"
#include "modules/warehouse/movement_reads.hpp"

namespace mirel {

RouteGroup warehouse_routes() {
  RouteGroup g;
  g.del("/warehouse/delete", write_handler(json_body(read_movement_delete_body), delete_movement));
  // One UPDATE: it stands alone, without a transaction of the road's.
  g.put("/warehouse/changeValidTax", locked_handler(json_body(read_tax_flag_body), change_movement_tax_flag));
  g.get("/warehouse/detailWareHouseOrder", read_handler(query_params(read_movement_detail_query), movement_detail));
  g.get("/warehouse/listRecord", read_handler(query_params(read_movement_list_query), list_movements));
  return g;
}

}  // namespace mirel
