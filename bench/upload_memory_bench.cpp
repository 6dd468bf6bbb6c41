// Resident memory of the server program under hostile workbook uploads:
// uploads of random bytes that are no workbook (5 MiB each), workbooks whose
// shared strings declare an entity expansion, and workbooks whose sheet nests
// elements a million deep, all to POST /tool/contact/uploadImport from a few
// clients at once. Each must be refused. Reads the program's peak resident
// memory (VmHWM) once they are answered and its resident memory (VmRSS) a few
// seconds later. Goals: peak under 300 MB, under 200 MB after.
//
//   mirel-bench upload_memory [uploads of each kind=60] [clients=6] [settle seconds=5]
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "backup/zip_writer.hpp"
#include "base/json.hpp"
#include "bench_registry.hpp"
#include "server_process.hpp"
#include "shop_server.hpp"

namespace upload_memory_bench {

using mirel::Json;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "upload_memory: %s\n", what.c_str());
  std::exit(1);
}

struct Server {
  pid_t pid = -1;
  int port = mirel::bench::free_loopback_port();
  fs::path key_file;

  void start(const fs::path& root) {
    key_file = root / "appkey";
    pid = mirel::bench::spawn_server_program(root, port, key_file);
  }
  void stop() const {
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // A line of /proc/<pid>/status ("VmRSS", "VmHWM") in MB.
  double status_mb(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(name + ":", 0) == 0) return std::atof(line.c_str() + name.size() + 1) / 1024.0;
    die("no " + name + " for the server");
  }
};

// A workbook package of the given parts (deflated).
std::string package(const std::map<std::string, std::string>& parts) {
  mirel::SecretBytes out;
  mirel::ZipWriter zip(out);
  for (const auto& [name, text] : parts) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!zip.add(name, mirel::ZipWriter::Method::Deflated, bytes)) die("zip " + name);
  }
  if (!zip.finish()) die("zip finish");
  return std::string(out.begin(), out.end());
}

// A one-sheet workbook whose sheet and shared strings are given.
std::string workbook(const std::string& sheet, const std::string& shared) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  return package({
      {"[Content_Types].xml",
       "<?xml version=\"1.0\"?><Types xmlns=\"" + ns + "package/2006/content-types\"/>"},
      {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns +
                          "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
                          "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
                          "</Relationships>"},
      {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" +
                              ns + "officeDocument/2006/relationships\"><sheets><sheet name=\"S\" sheetId=\"1\" "
                              "r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<?xml version=\"1.0\"?><Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" "
       "Type=\"" + ns + "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
       "<Relationship Id=\"rId2\" Type=\"" + ns + "officeDocument/2006/relationships/sharedStrings\" "
       "Target=\"sharedStrings.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", sheet},
      {"xl/sharedStrings.xml", shared},
  });
}

const char* kSheet =
    "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>";

// Shared strings whose one string is an entity of ten levels, each ten of
// the one below (10^10 copies of "lol" if expanded).
std::string entity_workbook() {
  std::string dtd = "<!DOCTYPE sst [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 10; ++i) {
    dtd += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) dtd += "&l" + std::to_string(i - 1) + ";";
    dtd += "\">";
  }
  dtd += "]>";
  return workbook(kSheet, "<?xml version=\"1.0\"?>" + dtd +
                              "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&l10;"
                              "</t></si></sst>");
}

// A sheet whose data nests `depth` elements.
std::string deep_workbook(int depth) {
  std::string sheet =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<sheetData>";
  sheet.reserve(sheet.size() + static_cast<std::size_t>(depth) * 7 + 64);
  for (int i = 0; i < depth; ++i) sheet += "<a>";
  for (int i = 0; i < depth; ++i) sheet += "</a>";
  sheet += "</sheetData></worksheet>";
  return workbook(sheet, "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                         "main\"><si><t>x</t></si></sst>");
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::string out(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const std::uint64_t v = gen();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// The session token of a freshly set-up shop.
std::string set_up_shop(const Server& server, std::string& key) {
  const auto give_up = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < give_up) {
    key = mirel::bench::read_file_text(server.key_file);
    if (!key.empty()) {
      mirel::bench::ShellClient c("127.0.0.1", server.port);
      auto r = c.Post("/local/setup", {{"x-app-key", key}}, R"({"shopName":"Bench","pin":"1234"})",
                      "application/json");
      if (r && r->status == 200) {
        Json reply = Json::parse(r->body, nullptr, false);
        if (reply.is_object() && reply.contains("token")) return reply["token"].get<std::string>();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  die("the server did not set up a shop within a minute");
}

// Sends every upload from `clients` threads; counts the answers by status
// and by error code.
std::map<std::string, int> send_all(const Server& server, const std::string& key, const std::string& token,
                                    const std::vector<const std::string*>& uploads, int clients) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::map<std::string, int> answers;
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    threads.emplace_back([&] {
      mirel::bench::ShellClient c("127.0.0.1", server.port);
      c.set_read_timeout(std::chrono::seconds(120));
      c.set_write_timeout(std::chrono::seconds(120));
      for (std::size_t i = next++; i < uploads.size(); i = next++) {
        httplib::MultipartFormDataItems items = {{"excelFile", *uploads[i], "contacts.xlsx", "application/octet-stream"}};
        auto r = c.Post("/tool/contact/uploadImport", {{"x-app-key", key}, {"token", token}}, items);
        std::string what = r ? std::to_string(r->status) : "no answer";
        if (r) {
          Json body = Json::parse(r->body, nullptr, false);
          if (body.is_object() && body.contains("ms")) what.append(": ").append(body["ms"].dump());
        }
        std::lock_guard guard(lock);
        ++answers[what];
      }
    });
  }
  for (auto& t : threads) t.join();
  return answers;
}

int run(int argc, char** argv) {
  const int each = argc > 1 ? std::atoi(argv[1]) : 60;
  const int clients = argc > 2 ? std::atoi(argv[2]) : 6;
  const int settle = argc > 3 ? std::atoi(argv[3]) : 5;
  const fs::path root = fs::temp_directory_path() / ("upload-memory-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "config");

  // A few distinct bodies of each kind, so no answer can be a cached one.
  std::vector<std::string> junk, entities, deep;
  for (unsigned i = 0; i < 4; ++i) junk.push_back(random_bytes(5u * 1024 * 1024, i + 1));
  entities.push_back(entity_workbook());
  deep.push_back(deep_workbook(1'000'000));
  std::printf("bodies: %.1f MiB of random bytes, %.1f KiB entity workbook, %.1f KiB deep workbook\n",
              junk[0].size() / 1048576.0, entities[0].size() / 1024.0, deep[0].size() / 1024.0);

  Server server;
  server.start(root);
  std::string key;
  const std::string token = set_up_shop(server, key);
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the start-up backup and clean-up
  const double rest = server.status_mb("VmRSS");

  std::vector<const std::string*> uploads;
  for (int i = 0; i < each; ++i) uploads.push_back(&junk[i % junk.size()]);
  for (int i = 0; i < each; ++i) uploads.push_back(&entities[0]);
  for (int i = 0; i < each; ++i) uploads.push_back(&deep[0]);
  const auto start = Clock::now();
  const auto answers = send_all(server, key, token, uploads, clients);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double peak = server.status_mb("VmHWM");
  const double right_after = server.status_mb("VmRSS");
  std::this_thread::sleep_for(std::chrono::seconds(settle));
  const double after = server.status_mb("VmRSS");
  server.stop();
  std::error_code ec;
  fs::remove_all(root, ec);

  std::printf("%zu uploads from %d clients in %.1f s; answers:\n", uploads.size(), clients, seconds);
  for (const auto& [what, count] : answers) std::printf("  %-40s %d\n", what.c_str(), count);
  std::printf("resident at rest %.0f MB; peak (VmHWM) %.0f MB (goal < 300); right after %.0f MB; "
              "%d s after %.0f MB (goal < 200)\n",
              rest, peak, right_after, settle, after);
  return peak < 300 && after < 200 ? 0 : 1;
}

}  // namespace upload_memory_bench

MIREL_BENCH(upload_memory, "[uploads of each kind=60] [clients=6] [settle seconds=5]: resident memory under hostile uploads",
            upload_memory_bench::run)
