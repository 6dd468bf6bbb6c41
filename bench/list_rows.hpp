#pragma once
// The stored orders the list benchmarks build their shops of: sales,
// repairs and customer returns as the sale and return writers leave their
// main fields, and import orders as the import writer does, with the
// customers they name.
#include <string>
#include <vector>

#include "base/json.hpp"
#include "base/session.hpp"
#include "text/search_text.hpp"

namespace mirel::bench {

inline std::string list_contact_id(int i) { return "contact-" + std::to_string(i); }
inline std::string list_contact_name(int i) { return "Khách hàng " + std::to_string(i); }
inline std::string list_contact_phone(int i) { return "09" + std::to_string(10000000 + i); }

// The i-th order of a sell-order list: kind 1 (a sale, code "HD"), 2 (a
// repair, "SC") or -1 (a return, "HT"), of customer (i * 7919) % contacts,
// with its money, times, trackings and the side pieces the list reads; one
// in ten carries a label.
inline Json sell_list_row(const Session& session, int i, int contacts, int kind, int status, int sub_status,
                          const std::string& time) {
  const std::string code = (kind == -1 ? "HT" : kind == 2 ? "SC" : "HD") + std::to_string(100000 + i);
  const double net = 10000.0 * (1 + i % 37);
  const int customer = (i * 7919) % contacts;
  Json order = {{"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"contactId", list_contact_id(customer)},
                {"kindOfOrder", kind},
                {"statusOfOrder", status},
                {"subStatus", sub_status},
                {"orderCode", code},
                {"noProduct", 1 + i % 4},
                {"noQuantity", 1 + i % 9},
                {"productAmount", net},
                {"netAmount", net},
                {"moneyPay", i % 3 == 0 ? net : 0},
                {"time", time},
                {"changeStatusTime", time},
                {"trackingTime", {{std::to_string(status), time}}},
                {"metaInfo", {{"statusActors", {{std::to_string(status), session.ownerId}}}}},
                {"typeOfMoneyIds", {"cash"}},
                {"productIds", {"p-" + std::to_string(i % 500), "p-" + std::to_string(i % 700)}},
                {"textSearch",
                 normalize_search_text({code, list_contact_phone(customer), list_contact_name(customer)})}};
  if (i % 10 == 0) order["labelIds"] = {"label-1"};
  return order;
}

// The i-th import order of a list: code "NH" + (i + 1), statuses 1, 2 and 3
// in the ratio 12:5:3, one in three paid in full, of the given supplier
// (its phone and name in the search text), with the products' ids; one in
// ten carries a label.
inline Json import_list_row(const Session& session, int i, const std::string& time, const std::string& supplier,
                            const std::string& supplier_phone, const std::string& supplier_name,
                            const std::vector<std::string>& product_ids) {
  const int status = i % 20 < 12 ? 1 : i % 20 < 17 ? 2 : 3;
  const std::string code = "NH" + std::to_string(i + 1);
  const double net = 10000.0 * (1 + i % 37);
  Json order = {{"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"contactId", supplier},
                {"typeOfMoneyId", "cash"},
                {"typeOfMoneyIds", {"cash"}},
                {"noProduct", 3},
                {"noQuantity", 3 + i % 5},
                {"productAmount", net},
                {"netAmount", net},
                {"moneyPay", i % 3 == 0 ? net : 0},
                {"warehouseCode", code},
                {"time", time},
                {"changeStatusTime", time},
                {"status", status},
                {"trackingTime", {{"2", time}}},
                {"metaInfo",
                 {{"metaProducts", {{{"quantity", 1}, {"text", "Sản phẩm " + std::to_string(i % 500)}}}},
                  {"statusActors", {{"2", session.ownerId}}}}},
                {"productIds", product_ids},
                {"textSearch", normalize_search_text({code, supplier_phone, supplier_name})}};
  if (i % 10 == 0) order["labelIds"] = {"label-1"};
  return order;
}

}  // namespace mirel::bench
