/*
 * Prepares and links the two documents of a completion with recall. The recalled goods are looked
 * up and the stock left in each class is worked out, then the return is drafted in memory from
 * those rows. Receiving the import goes through the ordinary receive_import_order, with the recall
 * value and the enlarged extraInfo passed as extras. The link runs both ways: the import's
 * extraInfo holds returnImportId, the return's holds referId.
 */
#include "modules/import_export/import_recall_steps.hpp"

#include <algorithm>
#include <vector>

#include "modules/events/import_export.hpp"
#include "modules/import_export/import_order_record.hpp"
#include "text/number_text.hpp"
#include "modules/import_export/meta_products.hpp"
#include "modules/import_export/return_import.hpp"
#include "modules/orders/order_letters.hpp"
#include "store/records.hpp"
#include "text/json_fields.hpp"
#include "text/values.hpp"
#include "modules/events/refer_names.hpp"

namespace mirel {

using F = StoreFilter;

namespace {

// Products without a classifyId are left out, so two classless products never count as the same
// class.
std::vector<std::string> truthy_classify_keys(const Json& products) {
  std::vector<std::string> keys;
  for (const auto& [id, product] : products.items()) {
    if (truthy_field(product, "classifyId")) keys.push_back(json_text_numbers_exact(member_of(product, "classifyId")));
  }
  return keys;
}

// Names the first recalled product of the class with the stock in its row, which is the amount
// before the recall in that product's own unit. The bare code is the fallback when no product has
// the key.
ApiError recall_out_of_stock(const Json& products, const std::string& key) {
  for (const auto& [id, product] : products.items()) {
    if (json_text_numbers_exact(member_of(product, "classifyId")) != key) continue;
    return ApiError::code_message("PRODUCT_OUT_OF_STOCK", json_text_numbers_exact(member_of(product, "productName")) +
                                                              " chỉ còn " +
                                                              number_text_exact(number_field(product, "noInventory")) +
                                                              " sản phẩm, không đủ số lượng hoàn trả!");
  }
  return ApiError::code("PRODUCT_OUT_OF_STOCK");
}

}  // namespace

Result<RecalledGoods> collect_recalled_goods(DbConn& conn, const Json& recalls, const Json& order_products) {
  const std::vector<std::string> order_classes = truthy_classify_keys(order_products);
  RecalledGoods goods{Json::object(), Json::object()};
  std::vector<std::string> new_classes;
  for (const Json& recall : recalls) {
    const std::string id = text_member(recall, "productId");
    auto product = select_first_row(conn, "Products", {F::Eq("active", true), F::Eq("productId", id)});
    if (!product) return fail(product.error());
    if (!*product) return fail_code("NOT_EXIST_PRODUCT");
    const Json& row = **product;
    const std::string key = json_text_numbers_exact(member_of(row, "classifyId"));
    // Both documents work from product rows read before any write, so a class in both would get
    // two stock results from the same start. The class test also catches another unit of the same
    // goods: if the order receives a box of class 7, a single piece of class 7 is refused though
    // its productId differs.
    const bool in_order = member_of(order_products, id) != nullptr ||
                          (truthy_field(row, "classifyId") && std::ranges::count(order_classes, key) > 0);
    if (in_order) {
      return fail(make_invalid_data_error(json_text_numbers_exact(member_of(row, "productName")) +
                                          " có trong đơn nhập nên không thể trả cùng lúc. Vui lòng nhập kho xong rồi "
                                          "thực hiện trả hàng riêng."));
    }
    if (truthy_field(row, "enableInventory")) {
      const double ratio = number_field(row, "ratioToBaseUnit");
      const double quantity = number_field(recall, "itemQuantity");
      // For a class seen before, subtract from the running stock and not from the row, so that its
      // recalls add up.
      if (Json* entry = goods.class_stock.contains(key) ? &goods.class_stock[key] : nullptr) {
        (*entry)["noInventory"] =
            make_json_number(quantity_left(read_json_f64((*entry)["noInventory"]), quantity_times(ratio, quantity)));
      } else {
        new_classes.push_back(key);
        // Cost and stock become per base unit. A box of 12 costing 240 with 10 in stock and 2
        // recalled gives cost 20 and stock 12 x (10 - 2) = 96; recalling 5 single pieces of that
        // class then leaves 91.
        const double cost = number_field(row, "priceCost") / ratio;
        goods.class_stock[key] =
            Json{{"priceCost", make_json_number(cost)},
                 {"noInventory", make_json_number(quantity_times(ratio, quantity_left(number_field(row, "noInventory"), quantity)))},
                 {"previousPriceCost", make_json_number(cost)}};
      }
    }
    goods.products[id] = row;
  }
  for (const std::string& key : new_classes) {
    // Tested once all recalls are subtracted, so two that fit singly but not together are refused.
    // Exactly 0 left is allowed.
    if (read_json_f64(goods.class_stock[key]["noInventory"]) < 0) return fail(recall_out_of_stock(goods.products, key));
  }
  return goods;
}

// Expects goods collected from the same body.recalls, since each productId is read from
// goods.products without a check.
RecallReturnDraft build_recall_return(const Session& session, const Json& order, const ImportRecallBody& body,
                                      const RecalledGoods& goods, const std::string& time, double recall_value) {
  // The id is made before anything is stored, so that lines and header can both carry it.
  RecallReturnDraft draft{generate_uuid(), nullptr, Json::array()};
  const Json& contact = field_or_null(order, "contactId");
  for (const Json& recall : body.recalls) {
    const std::string id = text_member(recall, "productId");
    const Json& product = goods.products[id];
    const double amount = number_field(recall, "itemQuantity") * number_field(recall, "price");
    draft.lines.push_back(Json{{"parentLineId", nullptr},
                               {"status", kReturnImportStatus},
                               {"productId", id},
                               {"productAmount", make_json_number(amount)},
                               {"priceCost", make_json_number(number_field(recall, "price"))},
                               {"quantity", make_json_number(number_field(recall, "itemQuantity"))},
                               {"kindOfOrder", std::int64_t{kReturnImportKind}},
                               {"classifyId", field_or_null(product, "classifyId")},
                               {"ratioToBaseUnit", field_or_null(product, "ratioToBaseUnit")},
                               {"netAmount", make_json_number(amount)},
                               {"orderId", draft.return_id},
                               {"shopId", session.shopId},
                               {"contactId", contact},
                               {"employeeId", session.ownerId},
                               {"time", time}});
  }
  // One sum is both total and payment, so the return leaves nothing unpaid: a single recall of 3 x
  // 200 gives productAmount, netAmount and moneyPay 600.
  const Json m = make_json_number(recall_value);
  draft.header = Json{{"productAmount", m},
                      {"netAmount", m},
                      {"moneyPay", m},
                      {"typeOfMoneyId", body.type_of_money_id},
                      {"employeeId", session.ownerId},
                      {"shopId", session.shopId},
                      {"contactId", contact},
                      {"note", "Trả lại hàng thừa cho nhà cung cấp"},
                      {"noteImages", Json::array()},
                      {"fee", 0},
                      {"time", time},
                      {"warehouseCode", std::string(kReturnImportCodePrefix) + random_order_letters()},
                      {"orderId", draft.return_id},
                      {"extraInfo", Json{{"moneyFromRecall", m}}}};
  build_import_meta_products(draft.header, draft.lines, goods.products);
  return draft;
}

Result<ImportStatusChange> receive_import_order_with_recall(DbConn& conn, const Session& session, Json& order,
                                                            const ImportStatusRequest& request, const Json& products,
                                                            const Json& shop, const RecallReceipt& receipt) {
  // Read before the receipt, which overwrites the order's status; the payload needs the old value.
  const std::int64_t old_status = integer_field(order, "status");
  const Json& current = field_or_null(order, "extraInfo");
  // Starts from a copy of the current object, because the result takes the place of the order's
  // extraInfo and its other keys must survive.
  Json ext = current.is_object() ? current : Json::object();
  ext["recalls"] = receipt.recalls;
  ext["moneyFromRecall"] = make_json_number(receipt.recall_value);
  ext["returnImportId"] = receipt.return_id;
  ImportStatusChange change{Json::object(), nullptr, nullptr};
  if (auto ok = receive_import_order(conn, session, order, request, products, change, {receipt.recall_value, &ext});
      !ok) {
    return fail(ok.error());
  }
  // Built last, so that the order in it already has the new status, trackingTime and extraInfo.
  change.payload = build_import_status_payload(session, shop, order, request, products, old_status, receipt.supplier,
                                               change.map_data_classifies);
  return change;
}

// The return is updated through the same function as an import order, under its own orderId. Keys
// already in its extraInfo are kept.
Result<Json> mark_return_of_import(DbConn& conn, const Json& stored_return, const std::string& order_id) {
  const Json& current = field_or_null(stored_return, "extraInfo");
  Json ext = current.is_object() ? current : Json::object();
  ext["referId"] = order_id;
  ext["referName"] = kReferImportOrder;
  if (auto ok = update_import_order(conn, text_member(stored_return, "orderId"), Json{{"extraInfo", ext}}); !ok) {
    return fail(ok.error());
  }
  return ext;
}

}  // namespace mirel
