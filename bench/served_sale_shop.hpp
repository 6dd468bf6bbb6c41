#pragma once
// The sale benchmarks' shop (sale_shop.hpp) behind the server program: the
// server's own first run sets the shop up, then, with the server stopped,
// the catalogue, the customers and the past sales are written straight into
// its database, as the benchmarks that sell over HTTP need it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.hpp"
#include "sale_shop.hpp"
#include "shop_server.hpp"
#include "store/open.hpp"

namespace mirel::bench {

// The year of the sale benchmarks' history (2024, at UTC+7), as a route's
// query or body gives it.
inline constexpr const char* kSaleYearStart = "2023-12-31T17:00:00.000Z";
inline constexpr const char* kSaleYearEnd = "2024-12-31T16:59:59.999Z";

// The value at `fraction` (0.99: the 99th percentile, 1: the largest) of
// `v`; 0 when empty.
inline double at_fraction(std::vector<double> v, double fraction) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(fraction * double(v.size())))];
}

// Sets the shop up through `server` (started and stopped here), fills it
// with `shop` and `orders` past sales, runs `more` on the database when set,
// and prints what was built. Gives the owner's session; the server is left
// stopped.
inline Session build_served_sale_shop(ShopServer& server, const SaleShop& shop, int orders,
                                      const std::function<void(DbConn&, const Session&)>& more = {}) {
  std::filesystem::create_directories(server.root / "config");
  server.start();
  ShellClient c("127.0.0.1", server.port);
  const Json made = server.post(c, "/local/setup", {{"shopName", "Bench"}, {"pin", "1234"}});
  if (!made.is_object() || !made["shopId"].is_string()) die("set-up failed");
  const Session session{made["shopId"], made["userId"]};
  server.stop();
  const auto started = Clock::now();
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
  fill_sale_shop(conn, session, shop);
  const int history = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
  if (more) more(conn, session);
  std::printf("shop of %d products, %d customers and %d past sales built in %.0f ms\n", shop.products, shop.customers,
              history, ms_since(started));
  return session;
}

// A session on the running server's shop (its PIN unlocks it): the token.
inline std::string unlock_served_shop(const ShopServer& server) {
  ShellClient c("127.0.0.1", server.port);
  const Json unlocked = server.post(c, "/local/unlock", {{"pin", "1234"}});
  if (!unlocked.is_object() || !unlocked["token"].is_string()) die("unlock failed");
  return unlocked["token"];
}

// Posts a five-line sale (sale_body, round after round from `round` on)
// every `period` while `running`, each answer's time into `times`; a
// refusal is counted in `failures` (the first three printed).
inline void sell_every(const ShopServer& server, const std::string& token, const SaleShop& shop,
                       std::chrono::milliseconds period, const std::atomic<bool>& running, int& round,
                       std::vector<double>& times, std::atomic<long>& failures) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(60));
  auto next = Clock::now();
  while (running) {
    std::this_thread::sleep_until(next);
    next += period;
    ++round;
    const Json body = sale_body(round, shop, sale_customer_id(round % shop.customers), 5, round % 7 == 3);
    const auto at = Clock::now();
    const Json reply = server.post(c, "/sellOrder/create", body, token);
    if (!reply.is_object() || !reply["error"].is_null()) {
      if (failures++ < 3) std::fprintf(stderr, "sale refused: %s\n", reply.dump().substr(0, 300).c_str());
    } else
      times.push_back(ms_since(at));
    next = std::max(next, Clock::now());
  }
}

}  // namespace mirel::bench
