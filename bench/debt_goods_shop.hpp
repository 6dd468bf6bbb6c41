#pragma once
// A shop with a long goods-debt book, for the goods-debt benchmarks: its
// contacts, its products (returnable containers, stock-tracked) and the
// DebtGoods entries as the goods-debt writers leave them, each with its
// running balance per contact and product and the isLatest mark on the last
// live entry of each chain. A tenth of the entries go to one busy contact.
//
//   GoodsDebtShop shop = build_goods_debt_shop(conn, session, {.entries = 50000});
#include <fmt/format.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/session.hpp"
#include "bench_common.hpp"
#include "store/records.hpp"
#include "text/search_text.hpp"
#include "text/time.hpp"

namespace mirel::bench {

struct GoodsDebtShopSize {
  int contacts = 200;
  int products = 100;
  int entries = 50000;
};

struct GoodsDebtShop {
  std::string busy_contact;            // the contact of a tenth of the entries
  std::vector<std::string> contacts;   // busy_contact first
  std::vector<std::string> products;
  std::int64_t first_ms = 0;           // the time of the first entry
  std::int64_t step_ms = 0;            // between two entries
};

inline constexpr std::int64_t kGoodsDebtYearStart = 1704042000000;  // 2024-01-01T00:00:00+07:00

// The type of entry i: mostly goods lent to the contact (2) and handed back
// (22), some borrowed from them (1) and given back (11).
inline int goods_debt_type_of(int i) {
  static constexpr int kTypes[] = {2, 2, 2, 22, 2, 22, 1, 2, 11, 22};
  return kTypes[i % 10];
}

// Writes the shop, its contacts and products and the entries, one a step
// over a year, in one transaction.
inline GoodsDebtShop build_goods_debt_shop(DbConn& conn, const Session& s, GoodsDebtShopSize size = {}) {
  GoodsDebtShop shop;
  for (int i = 0; i < size.contacts; ++i) shop.contacts.push_back(fmt::format("contact-{}", i));
  for (int i = 0; i < size.products; ++i) shop.products.push_back(fmt::format("product-{}", i));
  shop.busy_contact = shop.contacts.front();
  shop.first_ms = kGoodsDebtYearStart;
  shop.step_ms = 365LL * 86400000 / size.entries;

  auto tx = check(Transaction::begin(conn), "begin");
  check(insert_row(conn, "Shops", {{"shopId", s.shopId}, {"shopName", "Bench"}}), "shop");
  for (int i = 0; i < size.contacts; ++i)
    check(insert_row_only(conn, "Contacts",
                          {{"contactId", shop.contacts[i]},
                           {"shopId", s.shopId},
                           {"fullName", fmt::format("Khách {}", i)},
                           {"phone", fmt::format("09{:08}", i)},
                           {"active", true}}),
          "contact");
  for (int i = 0; i < size.products; ++i)
    check(insert_row_only(conn, "Products",
                          {{"productId", shop.products[i]},
                           {"shopId", s.shopId},
                           {"productName", fmt::format("Vỏ bình {}", i)},
                           {"skuCode", fmt::format("VB{:03}", i)},
                           {"unit", "Cái"},
                           {"unitBase", "Cái"},
                           {"ratioToBaseUnit", 1},
                           {"active", true},
                           {"enableInventory", true},
                           {"noInventory", 1000},
                           {"properties", {{{"key", "Loại"}, {"value", "12kg"}}}}}),
          "product");

  // The entries in time order, so each chain's balance runs forward; the
  // last live entry of each chain is marked once all are known.
  std::vector<Json> entries;
  entries.reserve(size.entries);
  constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);
  std::map<std::pair<int, int>, std::pair<double, std::size_t>> chains;  // balance, last live entry
  for (int i = 0; i < size.entries; ++i) {
    const int c = i % 10 == 0 ? 0 : 1 + i % (size.contacts - 1);
    const int p = (i / 7 + c) % size.products;
    const int type = goods_debt_type_of(i);
    const double amount = 1 + i % 5;
    const bool live = i % 40 != 0;
    auto& [balance, last] = chains.try_emplace({c, p}, 0.0, kNoEntry).first->second;
    if (live) {
      balance += (type == 2 || type == 11) ? amount : -amount;
      last = entries.size();
    }
    const std::string time = *format_time_millis(shop.first_ms + i * shop.step_ms);
    entries.push_back({{"shopId", s.shopId},
                       {"employeeId", s.ownerId},
                       {"contactId", shop.contacts[c]},
                       {"productId", shop.products[p]},
                       {"amount", amount},
                       {"note", fmt::format("Phiếu {}", i)},
                       {"time", time},
                       {"type", type},
                       {"textSearch", normalize_search_text({fmt::format("Khách {}", c), fmt::format("09{:08}", c),
                                                             fmt::format("Phiếu {}", i)})},
                       {"contactName", fmt::format("Khách {}", c)},
                       {"contactPhone", fmt::format("09{:08}", c)},
                       {"aliveStatus", live ? 1 : 0},
                       {"isLatest", false},
                       {"debtAmount", balance},
                       {"createdAt", time}});
  }
  for (const auto& [key, chain] : chains)
    if (chain.second != kNoEntry) entries[chain.second]["isLatest"] = true;
  for (const Json& e : entries) check(insert_row_only(conn, "DebtGoods", e), "entry");
  check(tx.commit(), "commit");
  return shop;
}

}  // namespace mirel::bench
