#pragma once
// A shop built once in a folder of its own (a server's data and config, as
// sale_shop.hpp fills one) and reused by later runs, and the wait for the
// start-up backup every start of the server begins.
#include <httplib.h>

#include <filesystem>
#include <fstream>

#include "bench_common.hpp"
#include "sale_shop.hpp"
#include "shop_server.hpp"
#include "store/open.hpp"

namespace mirel::bench {

// Builds the shop in `root` unless a run before left it there; dies when
// the shop left there has another shape (sale_shop.hpp's; "shape.txt" in
// the folder names it, spread when missing).
inline void ensure_shop(ShopServer& server, const SaleShop& shop, int orders) {
  const std::string shape(packed_shape(shop) ? kPackedShape : kSpreadShape);
  const auto shape_file = server.root / "shape.txt";
  if (std::filesystem::exists(server.root / "data" / "mirel.db")) {
    const std::string kept = std::filesystem::exists(shape_file) ? read_file_text(shape_file) : "spread";
    if (kept != shape) die(server.root.string() + " holds a " + kept + " shop: name another folder");
    return;
  }
  std::filesystem::create_directories(server.root / "config");
  server.start();
  ShellClient c("127.0.0.1", server.port);
  const Json made = server.post(c, "/local/setup", {{"shopName", "Bench"}, {"pin", "1234"}});
  if (!made.is_object() || !made["shopId"].is_string()) die("set-up failed");
  server.stop();
  const auto at = Clock::now();
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
  const Session session{made["shopId"], made["userId"]};
  fill_sale_shop(conn, session, shop);
  const int history = grow_sale_history(conn, session, shop, orders, std::min(orders, 2000));
  refresh_bench_statistics(conn);
  std::ofstream(shape_file) << shape;
  std::printf("shop of %d products and %d %s sales built in %.0f s\n", shop.products, history, shape.c_str(),
              ms_since(at) / 1000);
}

// A fresh copy of the kept shop in `to` (what was there removed; the kept
// folder's own output, start-up backups and pristine copy left out), and
// the server to run on it: a run that changes its shop leaves the kept one
// as built.
inline ShopServer copy_of_kept_shop(const ShopServer& kept, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::remove_all(to);
  copy_shop_folder(kept.root, to);
  for (const char* file : {"appkey", "stdout", "stderr", "pristine-mirel.db"}) fs::remove(to / file);
  if (fs::exists(to / "data" / "mirel-backups"))
    for (const auto& e : fs::directory_iterator(to / "data" / "mirel-backups")) fs::remove_all(e.path());
  ShopServer server;
  server.root = to;
  return server;
}

// Waits (up to ten minutes) until the server has logged the end of the
// start-up backup it begins at every start (a copy of the whole database,
// in `stdout` or, failed, in `stderr` of the shop folder), so that no job
// measured here runs beside it; gives the milliseconds waited.
inline double wait_for_startup_backup(const ShopServer& server) {
  const auto at = Clock::now();
  while (ms_since(at) < 600000) {
    if (read_file_text(server.root / "stdout").find("Đã sao lưu tự động") != std::string::npos ||
        read_file_text(server.root / "stderr").find("Sao lưu tự động lỗi") != std::string::npos)
      return ms_since(at);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  die("the start-up backup did not end");
}

}  // namespace mirel::bench
