#pragma once
// A backup of the shop the server program runs and its restore, over HTTP
// with the owner's session, as the benchmarks that time them beside a load
// ask them.
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench_common.hpp"
#include "shop_server.hpp"

namespace mirel::bench {

// A new backup of the running shop (POST /local/backup): its bytes and the
// answer's time (ms).
inline std::pair<std::string, double> served_backup(const ShopServer& server, const std::string& token) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(3600));
  const auto at = Clock::now();
  const Json made = server.post(c, "/local/backup", Json::object(), token);
  const double ms = ms_since(at);
  if (!made.is_object() || !made["fileName"].is_string()) die("backup refused: " + made.dump().substr(0, 200));
  return {read_file_text(server.root / "data" / "mirel-exports" / made["fileName"].get<std::string>()), ms};
}

// The restore of a body of `size` bytes that `read(offset, into, n)` gives
// (at most n bytes at offset), with the PIN: the answer's time (ms).
template <class Read>
double served_restore_from(const ShopServer& server, const std::string& token, std::size_t size, Read&& read) {
  ShellClient c("127.0.0.1", server.port);
  c.set_read_timeout(std::chrono::seconds(3600));
  // The server spools the upload at the disk's pace: right after a backup
  // it may take longer than the client's 5 s to read the next bytes.
  c.set_write_timeout(std::chrono::seconds(3600));
  auto h = server.headers(token);
  h.emplace("pin", "1234");
  const auto at = Clock::now();
  // Streamed a MiB at a time: given the body whole, the library copies its
  // GBs after it has connected, and the server closes a connection that
  // sends nothing for 3 s (a transport "Write" error here).
  std::string block;
  const auto stream = [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    block.resize(std::min<std::size_t>(length, std::size_t{1} << 20));
    const std::size_t n = read(offset, block.data(), block.size());
    return n > 0 && sink.write(block.data(), n);
  };
  const Json reply = ShopServer::reply_of(c.Post("/local/restore", h, size, stream, "application/octet-stream"));
  const double ms = ms_since(at);
  // No answer at all ({"transport": ...}) is no success either.
  if (!reply.is_object() || !reply.contains("error") || !reply["error"].is_null())
    die(fmt::format("restore refused after {:.0f} ms: {}", ms, reply.dump().substr(0, 200)));
  return ms;
}

// The restore of `backup` (its bytes) with the PIN: the answer's time (ms).
inline double served_restore(const ShopServer& server, const std::string& token, const std::string& backup) {
  return served_restore_from(server, token, backup.size(), [&backup](std::size_t offset, char* into, std::size_t n) {
    const std::size_t got = std::min(n, backup.size() - offset);
    std::copy_n(backup.data() + offset, got, into);
    return got;
  });
}

// The same for the backup file at `path`, read as it is sent (a backup of
// GBs is never held whole).
inline double served_restore_file(const ShopServer& server, const std::string& token, const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die("cannot read " + path.string());
  return served_restore_from(server, token, std::filesystem::file_size(path),
                             [&in](std::size_t offset, char* into, std::size_t n) {
                               in.seekg(static_cast<std::streamoff>(offset));
                               in.read(into, static_cast<std::streamsize>(n));
                               return static_cast<std::size_t>(in.gcount());
                             });
}

}  // namespace mirel::bench
