/*
 * Binds the HTTP paths of the pay book, the cash book and the goods debts to their checks and
 * operations. A write passes its JSON body through a check and then runs its operation under
 * write_handler. List and record reads check their query parameters and run under
 * snapshot_read_handler, while detail reads take one id from the path and run under read_handler.
 * No state is kept here: the caller gets a filled route group.
 */
#include "modules/money/mod.hpp"

#include "http/handler_road.hpp"
#include "modules/mod/event_bus.hpp"
#include "modules/money/cashbook_entry.hpp"
#include "modules/money/cashbook_reads.hpp"
#include "modules/money/debt_goods_entries.hpp"
#include "modules/money/debt_goods_removal.hpp"
#include "modules/money/multi_recall.hpp"
#include "modules/money/debt_goods_queries.hpp"
#include "modules/money/paybook_cancel_payment.hpp"
#include "modules/money/paybook_clearing.hpp"
#include "modules/money/paybook_debt_entry.hpp"
#include "modules/money/paybook_payment.hpp"
#include "modules/money/paybook_reads.hpp"

namespace mirel {

namespace {

// The call names no parameter, so this one reader serves {payBookId}, {cashBookId} and
// {debtGoodsId} alike.
InputResult<std::string> id_in_path(Request& req) { return read_path_param(req); }

// Each write: its body check before the lock, its operation in one
// transaction with the listeners' work. The operations take the bus's
// listener table last (tests pass their own); the routes raise through all.
template <auto Check, auto Op>
Handler write_money() {
  // Check and Op are template arguments, so the lambda captures nothing. Check gets the body by
  // non-const reference, and its signature must allow that.
  return write_handler(json_body([](Json& body) { return Check(body); }), to_every_listener<Op>);
}

}  // namespace

// Builds a new group on each call. The delete routes read their id from the JSON body, not from
// the path, because they go through write_money like the creates.
RouteGroup money_routes() {
  RouteGroup g;
  g.post("/paybook/create", write_money<check_create_pay_book_body, create_pay_book_entry>());
  g.put("/paybook/update", write_money<check_update_pay_book_body, update_pay_book_entry>());
  g.del("/paybook/delete", write_money<check_pay_book_id_body, delete_pay_book_entry>());
  // Shares check_pay_book_id_body with /paybook/delete and /paybook/cancelClearingDebt, so a
  // change to that check reaches all three routes.
  g.del("/paybook/cancelPayData", write_money<check_pay_book_id_body, cancel_pay_data>());
  g.post("/paybook/payV2", write_money<check_pay_v2_body, pay_pay_book_v2>());
  g.post("/paybook/clearingDebt", write_money<check_clearing_body, clear_contact_debts>());
  g.del("/paybook/cancelClearingDebt", write_money<check_pay_book_id_body, cancel_clearing_debt>());
  g.get("/paybook/list", snapshot_read_handler(query_params(check_pay_book_list_query), list_pay_books));
  g.get("/paybook/listOfCustomer",
        snapshot_read_handler(query_params(check_customer_pay_books_query), list_customer_pay_books));
  g.get("/paybook/remain", snapshot_read_handler(query_params(check_remain_query), list_remaining_pay_books));
  g.get("/paybook/detail/{payBookId}", read_handler(id_in_path, pay_book_detail));
  g.get("/paybook/record", snapshot_read_handler(query_params(check_pay_book_record_query), pay_book_record));

  g.post("/cashbook/create", write_money<check_create_cash_book_body, create_cash_book_entry>());
  g.put("/cashbook/update", write_money<check_update_cash_book_body, update_cash_book_entry>());
  g.del("/cashbook/delete", write_money<check_cash_book_id_body, delete_cash_book_entry>());
  g.get("/cashbook/list", snapshot_read_handler(query_params(check_cash_book_list_query), list_cash_book_entries));
  // The path /cashbook/list fits this pattern too, with "list" as the id, so the list route has to
  // be matched ahead of it; it is registered first. The other two detail routes avoid the overlap
  // through their extra "detail" segment.
  g.get("/cashbook/{cashBookId}", read_handler(id_in_path, cash_book_detail));

  g.post("/debtGoods/create", write_money<check_create_debt_goods_body, create_debt_goods_entry>());
  // The one write that does not use write_money: its operation is handed over as it is, without
  // to_every_listener, while the body check still runs through json_body.
  g.put("/debtGoods/update",
        write_handler(json_body([](Json& body) { return check_update_debt_goods_body(body); }), update_debt_goods_entry));
  g.del("/debtGoods/delete", write_money<check_debt_goods_id_body, delete_debt_goods_entry>());
  g.del("/debtGoods/cancelPayData", write_money<check_debt_goods_id_body, cancel_debt_goods_hand_back>());
  g.post("/debtGoods/processMultiRecall", write_money<check_multi_recall_body, process_multi_recall>());
  g.get("/debtGoods/infoToRecall",
        snapshot_read_handler(query_params(check_goods_info_to_recall_query), goods_debt_info_to_recall));
  g.get("/debtGoods/listOfCustomer",
        snapshot_read_handler(query_params(check_customer_debt_goods_query), list_customer_debt_goods));
  g.get("/debtGoods/remainByProduct",
        snapshot_read_handler(query_params(check_goods_remain_by_product_query), list_goods_remain_by_product));
  g.get("/debtGoods/record", snapshot_read_handler(query_params(check_debt_goods_record_query), debt_goods_record));
  g.get("/debtGoods/detail/{debtGoodsId}", read_handler(id_in_path, debt_goods_detail));
  return g;
}

}  // namespace mirel
