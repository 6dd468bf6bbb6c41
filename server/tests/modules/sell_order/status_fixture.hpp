#pragma once
// A shop with one customer for the status-change and clean-cancel routes:
// orders seeded with a status time in the past, products, book entries of
// an order, and the refusals both routes share.
#include <gtest/gtest.h>

#include <string>

#include "sell_order_fixture.hpp"

namespace mirel::test {

inline constexpr const char* kStatusLast = "2024-01-01T00:00:00.000Z";
inline constexpr const char* kStatusLater = "2024-06-01T00:00:00.000Z";

// An offset as its booking leaves it: the order loader completes one that
// lacks its time or employee from its root entry.
inline const Json kBookedOffset = {{"version", 1}, {"rootId", "R"}, {"time", kStatusLast}, {"employeeId", "E"}};

// Codes with a help link answer it beside the message.
inline TJson with_help_link(TJson refused, const char* link) {
  refused["errorHelpLink"] = link;
  return refused;
}
inline const TJson kReturnItemRefusal =
    with_help_link(refusal("Vui lòng hủy các đơn Trả Hàng của giao dịch này trước khi thực hiện Hủy đơn!"),
                   "https://mirel.vn/huong-dan/video/huy-don-da-co-don-tra-hang");
inline const TJson kTreatmentUsedRefusal = refusal("Không thể hủy đơn này vì chứa liệu trình đã được sử dụng");
inline const TJson kPaidDebtRefusal =
    with_help_link(refusal("Đơn này đã có lịch sử trả nợ nên không thể hủy. Vui lòng hủy lịch sử trả nợ của đơn này "
                           "trước khi thực hiện Hủy đơn!"),
                   "https://mirel.vn/huong-dan/video/huy-don-da-co-lich-su-tra-no");

struct StatusShop : SellOrderShop {
  std::string customer = create_contact({{"fullName", "An"}, {"phone", "0912345678"}});

  std::string order(int status, const Json& fields = Json::object()) {
    Json record = {{"statusOfOrder", status}, {"contactId", customer}, {"changeStatusTime", kStatusLast}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return seed_order(record);
  }
  std::string product(const Json& fields) {
    Json record = {{"shopId", session.shopId}, {"productName", "Áo"}, {"priceCost", 1000}, {"classifyId", "C1"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    return insert("Products", record).value("productId", "");
  }
  // A completed order that sold a treatment course already used once.
  std::string order_with_used_course() {
    const std::string id = order(5, {{"metaInfo", {{"hasTreatment", true}}}});
    seed_line(id, {{"localComboId", "L1"}, {"metaInfo", {{"isTreatment", true}}}});
    insert("CustomerTreatments", {{"shopId", session.shopId},
                                  {"customerId", customer},
                                  {"orderId", id},
                                  {"localComboId", "L1"},
                                  {"quantityUsed", 1}});
    return id;
  }
  // A CashBooks or PayBooks row of the order.
  void book(const char* table, const std::string& order, const Json& fields) {
    Json record = {{"shopId", session.shopId}, {"referFromId", order}, {"referFromName", "Sell_Order"}};
    for (auto it = fields.begin(); it != fields.end(); ++it) record[it.key()] = it.value();
    insert(table, record);
  }
  std::size_t books(const char* table, const std::string& order) {
    return rows(table, {StoreFilter::Eq("referFromId", order)}).size();
  }
};

}  // namespace mirel::test
