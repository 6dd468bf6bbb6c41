#pragma once
// A backup of the shop the server program runs and its restore, over HTTP
// with the owner's session, as the benchmarks that time them beside a load
// ask them.
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <string>
#include <utility>

#include "bench_common.hpp"
#include "shop_server.hpp"

namespace mirel::bench {

// A new backup of the running shop (POST /local/backup): its bytes and the
// answer's time (ms).
inline std::pair<std::string, double> served_backup(const ShopServer& server, const std::string& token) {
  httplib::Client c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(3600));
  const auto at = Clock::now();
  const Json made = server.post(c, "/local/backup", Json::object(), token);
  const double ms = ms_since(at);
  if (!made.is_object() || !made["fileName"].is_string()) die("backup refused: " + made.dump().substr(0, 200));
  return {read_file_text(server.root / "data" / "mirel-exports" / made["fileName"].get<std::string>()), ms};
}

// The restore of `backup` (its bytes) with the PIN: the answer's time (ms).
inline double served_restore(const ShopServer& server, const std::string& token, const std::string& backup) {
  httplib::Client c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(3600));
  // The server spools the upload at the disk's pace: right after a backup
  // it may take longer than the client's 5 s to read the next bytes.
  c.set_write_timeout(std::chrono::seconds(3600));
  auto h = server.headers(token);
  h.emplace("pin", "1234");
  const auto at = Clock::now();
  // Streamed from `backup` itself: given the body whole, the library copies
  // its GBs after it has connected, and the server closes a connection that
  // sends nothing for 3 s (a transport "Write" error here).
  const auto stream = [&backup](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    return sink.write(backup.data() + offset, std::min<std::size_t>(length, std::size_t{1} << 20));
  };
  const Json reply =
      ShopServer::reply_of(c.Post("/local/restore", h, backup.size(), stream, "application/octet-stream"));
  const double ms = ms_since(at);
  // No answer at all ({"transport": ...}) is no success either.
  if (!reply.is_object() || !reply.contains("error") || !reply["error"].is_null())
    die(fmt::format("restore refused after {:.0f} ms: {}", ms, reply.dump().substr(0, 200)));
  return ms;
}

}  // namespace mirel::bench
