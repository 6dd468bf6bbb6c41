// The pages a shop opens every day, over HTTP against the server program on
// a shop of history (the sale benchmarks' shop: 20,000 products, 100,000
// past sales): the sales screen's product list, its /init walk and first
// batch, the product management list and listProduct page 1, the sale list
// page 1 and its search by a product's name, and the dashboard of the shop's last day. Other builds of the server named on
// the command line run on copies of the same shop at the same time, each
// page asked of each server in turn round after round (the first asked moving
// on by one each round), so that the machine's load weighs on all alike,
// and then the statements this build's operation runs for the page
// (captured once, on a connection to its copy) are replayed bare: HTTP /
// bare is of those, of the same rounds. Then, with the servers stopped, each page's operation is called in process
// on this build's copy and the very statements it ran are replayed bare
// (statement_replay.hpp), and its
// answer's text is made by the library's dump and by the answer writer
// (text/json_writer.hpp), which must give the same bytes (the entry dies
// when they differ). Every other server's answer to each page (each batch of
// the walk) must be the very bytes this build's gave in the same round, so
// that an earlier build named on the command line proves a change left the
// answers as they were (the entry prints where they first differed and
// fails at the end, after every round). Prints the medians
// of each page on each server, in process, bare and of both texts, with a
// digest of the answer's text. Besides the daily pages, the long screens of
// the year, of its last ~9,000 sales (its last 33 days) and of its last day:
// the dashboard, the shop report and its charts (income; totalCustomer), the
// saleProfit actors (customer, employee, product, category, order, customer
// group) and profitSaleAdvance by customer group (these not of the last
// day), the stock movement report and its chart, the debt report by
// contact, and the fourth quarter's revenue books (s2a asked without a
// rate, as its screen asks it, s1a, s2b, both tax amounts, overviewTax and
// statisticConfigRevenue).
//
// Words: `shape=packed` puts the history into the year's last 33 hours
// (sale_shop.hpp's shapes; its ~9k window is then the last 3 hours);
// `folder=PATH` keeps the built shop there for later runs (each server then
// runs on a copy of it, so that no build's schema sync changes the kept
// shop; a folder holds one shape); `only=TEXT` asks only the pages whose
// name holds TEXT (or one of several texts split by '|'); `phases` runs this build's server with its phase log
// (MIREL_PHASE_LOG) and prints, per page, the medians of the phases its
// requests logged (a walk's batches summed) and of the pages its snapshot
// reads read into their readers' caches; any other word names another
// server program.
//
//   daily_pages_bench [products=20000] [orders=100000] [rounds=9] [shape=spread|packed] [folder=PATH] [only=TEXT]
//                     [phases] [other server programs...]
#include <fmt/format.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "text/values.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "http/replies.hpp"
#include "modules/accounting/revenue_books.hpp"
#include "modules/accounting/tax_overview.hpp"
#include "modules/contact/list_routes.hpp"
#include "modules/money/cashbook_reads.hpp"
#include "modules/orders/query_json.hpp"
#include "modules/product/grouped_list.hpp"
#include "modules/product/product_list_page.hpp"
#include "modules/product/sales_list.hpp"
#include "modules/product/sales_sync.hpp"
#include "modules/report/cash_book_report.hpp"
#include "modules/report/debt_reports.hpp"
#include "modules/report/profit_advance.hpp"
#include "modules/report/sale_profit.hpp"
#include "modules/report/shop_overview.hpp"
#include "modules/report/shop_report.hpp"
#include "modules/rent_order/rent_list.hpp"
#include "modules/report/time_filters.hpp"
#include "modules/sell_order/list.hpp"
#include "served_sale_shop.hpp"
#include "statement_replay.hpp"
#include "store/open.hpp"
#include "text/json_writer.hpp"

namespace daily_pages_bench {

using namespace mirel;
using namespace mirel::bench;
namespace fs = std::filesystem;

namespace {

// The shop's last day of sales, at the shop's offset (UTC+7).
const QueryParams kLastDay = route_query({{"startTime", "2024-12-30T17:00:00.000Z"},
                                         {"endTime", "2024-12-31T16:59:59.999Z"},
                                         {"startTimeOfToday", "2024-12-30T17:00:00.000Z"}});

struct Page {
  std::string name;
  std::string route;
  QueryParams query;
  // The route's operation on the query, as its handler calls it.
  std::function<Json(DbConn&, const Session&, const QueryParams&)> operation;
  bool walk = false;  // /init: every batch, following nextCursor to the end
};

std::string path_of(const std::string& route, const QueryParams& query) {
  const auto& pairs = query.all;
  std::string path = route;
  for (std::size_t i = 0; i < pairs.size(); ++i)
    path += (i == 0 ? "?" : "&") + pairs[i].first + "=" + url_encoded(pairs[i].second);
  return path;
}

// A window of the sale history ending with the year, at the shop's offset.
struct Window {
  const char* name;
  const char* start;
};
// The spread shop's last ~9,000 sales are its last 33 days; the packed
// shop's (some 3,000 an hour) its last 3 hours.
constexpr Window kSpreadWindows[] = {{"the year", kSaleYearStart},
                                     {"the last ~9k sales", "2024-11-28T17:00:00.000Z"},
                                     {"the last day", "2024-12-30T17:00:00.000Z"}};
constexpr Window kPackedWindows[] = {{"the year", kSaleYearStart},
                                     {"the last ~9k sales", "2024-12-31T14:00:00.000Z"},
                                     {"the last day", "2024-12-30T17:00:00.000Z"}};

QueryParams window_query(const Window& w, std::initializer_list<std::pair<std::string, std::string>> more = {}) {
  QueryParams q = route_query({{"startTime", w.start}, {"endTime", kSaleYearEnd}});
  for (const auto& [k, v] : more) {
    q.first.emplace(k, v);
    q.all.emplace_back(k, v);
  }
  return q;
}

// The saleProfit actors the year's screens open most.
constexpr const char* kSaleProfitActors[] = {"customer", "employee", "product", "category", "order", "groupContact"};

// The long screens over each window (the dashboard's last day is a daily
// page already), and s2a of the fourth quarter without a rate.
std::vector<Page> long_screens(const SaleShop& shop) {
  std::vector<Page> pages;
  const auto named = [](const char* what, const Window& w) { return std::string(what) + ", " + w.name; };
  for (const Window& w : packed_shape(shop) ? kPackedWindows : kSpreadWindows) {
    if (std::string_view(w.name) != "the last day")
      pages.push_back({named("dashboard", w), "/notify/shop/overview",
                       window_query(w, {{"startTimeOfToday", "2024-12-30T17:00:00.000Z"}}),
                       [](DbConn& c, const Session& s, const QueryParams& q) {
                         return check(shop_overview(c, s, check(read_shop_overview_query(q), "query")), "overview");
                       }});
    pages.push_back({named("shop report", w), "/notify/report/shop", window_query(w),
                     [](DbConn& c, const Session& s, const QueryParams& q) {
                       return check(shop_report(c, s, check(read_shop_report_query(q), "query")), "shop report");
                     }});
    pages.push_back({named("shop chart (income)", w), "/notify/report/shopDataChartV39",
                     window_query(w, {{"actor", "income"}, {"clientGMTOffset", "-7"}}),
                     [](DbConn& c, const Session& s, const QueryParams& q) {
                       return check(shop_chart(c, s, check(read_shop_chart_query(q), "query")), "shop chart");
                     }});
    if (std::string_view(w.name) != "the last day") {
      pages.push_back({named("shop chart (totalCustomer)", w), "/notify/report/shopDataChartV39",
                       window_query(w, {{"actor", "totalCustomer"}, {"clientGMTOffset", "-7"}}),
                       [](DbConn& c, const Session& s, const QueryParams& q) {
                         return check(shop_chart(c, s, check(read_shop_chart_query(q), "query")), "shop chart");
                       }});
      for (const char* actor : kSaleProfitActors)
        pages.push_back({named(("saleProfit/" + std::string(actor)).c_str(), w),
                         std::string("/notify/report/saleProfit/") + actor, window_query(w),
                         [actor](DbConn& c, const Session& s, const QueryParams& q) {
                           return check(sale_profit_report(c, s, check(read_sale_profit_query(actor, q), "query")),
                                        "saleProfit");
                         }});
      pages.push_back({named("profitSaleAdvance groupContact", w), "/notify/report/profitSaleAdvance",
                       window_query(w, {{"actor", "groupContact"}}),
                       [](DbConn& c, const Session& s, const QueryParams& q) {
                         return check(profit_sale_advance(c, s, check(read_profit_advance_query(q), "query")),
                                      "profitSaleAdvance");
                       }});
    }
    pages.push_back({named("stock movement report", w), "/notify/report/warehouse/importExport", window_query(w),
                     [](DbConn& c, const Session& s, const QueryParams& q) {
                       return check(stock_movement_report(c, s, check(read_time_range(q), "query")), "movements");
                     }});
    pages.push_back({named("stock movement chart", w), "/notify/report/warehouse/importExportDataChartV39",
                     window_query(w, {{"clientGMTOffset", "-7"}}), [](DbConn& c, const Session& s, const QueryParams& q) {
                       return check(stock_movement_chart(c, s, check(read_amount_chart_query(q), "query")), "chart");
                     }});
    pages.push_back({named("debt report by contact, type 2", w), "/notify/report/debt/contact",
                     window_query(w, {{"type", "2"}}), [](DbConn& c, const Session& s, const QueryParams& q) {
                       return check(money_debt_report(c, s, check(read_money_debt_query("contact", q), "query")),
                                    "debt report");
                     }});
  }
  pages.push_back({"s2a of 2024-Q4 without a rate", "/accounting/s2a", route_query({{"taxTimeKey", "2024-Q4"}}),
                   [](DbConn& c, const Session& s, const QueryParams& q) { return check(serve_s2a_book(c, s, q), "s2a"); }});
  using Serve = Result<Json> (*)(DbConn&, const Session&, const QueryParams&);
  const std::pair<const char*, Serve> books[] = {{"s1a", serve_s1a_book<>},
                                                 {"s2b", serve_s2b_book<>},
                                                 {"s2aTaxAmount", serve_s2a_tax_amount<>},
                                                 {"s2bTaxAmount", serve_s2b_tax_amount<>},
                                                 {"overviewTax", serve_overview_tax<>},
                                                 {"statisticConfigRevenue", serve_statistic_config_revenue<>}};
  for (const auto& [book, serve] : books)
    pages.push_back({std::string(book) + " of 2024-Q4", std::string("/accounting/") + book,
                     route_query({{"taxTimeKey", "2024-Q4"}}),
                     [serve](DbConn& c, const Session& s, const QueryParams& q) { return check(serve(c, s, q), "book"); }});
  return pages;
}

std::vector<Page> daily_pages() {
  return {
      {"sales screen product list (listWhenSalesV37)", "/product/listWhenSalesV37", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(serve_sales_product_list(c, s, q), "listWhenSalesV37");
       }},
      {"sales screen /init walk", "/product/listWhenSalesV37/init", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         Json last;
         std::optional<std::string> cursor;
         do {
           last = check(serve_sales_product_sync(c, s.shopId, std::nullopt, cursor), "init");
           cursor = last["nextCursor"].is_string() ? std::optional(last["nextCursor"].get<std::string>()) : std::nullopt;
         } while (cursor);
         (void)q;
         return last;
       },
       true},
      {"sales screen /init first batch", "/product/listWhenSalesV37/init", {},
       [](DbConn& c, const Session& s, const QueryParams&) {
         return check(serve_sales_product_sync(c, s.shopId, std::nullopt, std::nullopt), "init");
       }},
      {"product management list page 1 (listProductV32)", "/product/listProductV32", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(serve_grouped_product_list(c, s, check(read_grouped_list_query(q), "query")), "listProductV32");
       }},
      {"listProduct page 1", "/product/listProduct", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(serve_product_list(c, s, q), "listProduct");
       }},
      {"sale list page 1 (sellOrder/listV34)", "/sellOrder/listV34", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_sell_orders_v34(c, s, convert_query_to_json(q)), "listV34");
       }},
      {"dashboard, the last day (notify/shop/overview)", "/notify/shop/overview", kLastDay,
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(shop_overview(c, s, check(read_shop_overview_query(q), "query")), "overview");
       }},
      // The small pages, whose time is mostly the road's own.
      {"rent list page 1, no rentals (rentOrder/listV34)", "/rentOrder/listV34", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_rent_orders(c, s, convert_query_to_json(q)), "rent list");
       }},
      {"contact list page 1 (contact/listV44)", "/contact/listV44", {},
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(contact_list_v44(c, s, check(read_contact_list_v44_query(q), "query")), "listV44");
       }},
      {"sale list page 100", "/sellOrder/listV34", route_query({{"page", "100"}}),
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_sell_orders_v34(c, s, convert_query_to_json(q)), "listV34");
       }},
      {"sale list, a customer's phone searched", "/sellOrder/listV34", route_query({{"textSearch", "0910000017"}}),
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_sell_orders_v34(c, s, convert_query_to_json(q)), "listV34");
       }},
      {"sale list (sellOrder/list), a product's name searched", "/sellOrder/list",
       route_query({{"textSearch", "Sản phẩm 1234"}}),
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_sell_orders(c, s, convert_query_to_json(q)), "list");
       }},
      {"cash list page 1, the year (cashbook/list)", "/cashbook/list",
       route_query({{"startTime", "2024-01-01T00:00:00+07:00"}, {"endTime", "2024-12-31T23:59:59+07:00"}}),
       [](DbConn& c, const Session& s, const QueryParams& q) {
         return check(list_cash_book_entries(c, s, check(check_cash_book_list_query(q), "query")), "cash list");
       }},
      // The frame alone: no session, no database.
      {"/healthCheck", "/healthCheck", {},
       [](DbConn&, const Session&, const QueryParams&) { return Json{{"status", "ok"}}; }},
  };
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// An answer's body without its "serverTime" (the sync batches' clock), the
// rest as it came.
std::string without_server_time(const std::string& body) {
  if (body.find("\"serverTime\":") == std::string::npos) return body;
  Json reply = Json::parse(body);
  reply.erase("serverTime");
  return json_text(reply);
}

// One page asked over HTTP (the walk: batch after batch); the milliseconds
// of the requests, and the answers' bodies (without serverTime) appended to
// `bodies`.
double ask(const ShopServer& server, httplib::Client& c, const std::string& token, const Page& page,
           std::string& bodies) {
  double ms = 0;
  std::string path = path_of(page.route, page.query);
  for (;;) {
    const auto at = Clock::now();
    auto r = c.Get(path, server.headers(token));
    ms += ms_since(at);
    const bool health = std::string_view(page.route) == "/healthCheck";  // its answer has no "error"
    if (!r || r->status != 200 || !r->body.starts_with(health ? "{\"status\":\"ok\"" : "{\"error\":null"))
      die("page failed on " + server.program + ": " + path + ": " +
          (r ? std::to_string(r->status) + " " + r->body.substr(0, 300) : std::string("no answer")));
    bodies += without_server_time(r->body);
    if (!page.walk) return ms;
    Json reply = Json::parse(r->body);
    if (!reply["nextCursor"].is_string()) return ms;
    path = std::string(page.route) + "?cursor=" + url_encoded(reply["nextCursor"].get<std::string>());
  }
}

struct Running {
  ShopServer server;
  std::string token;
  std::unique_ptr<httplib::Client> client;
};

// Starts the server on its folder, unlocks the shop and waits for the
// start-up backup every start begins, so that no page runs beside it.
void start_and_settle(Running& r) {
  r.server.start();
  r.client = std::make_unique<ShellClient>("127.0.0.1", r.server.port);
  r.client->set_read_timeout(std::chrono::seconds(600));  // a cold first round on a loaded machine
  const Json unlocked = r.server.post(*r.client, "/local/unlock", {{"pin", "1234"}});
  if (!unlocked.is_object() || !unlocked["token"].is_string())
    die("unlock failed on " + r.server.program + ": " + unlocked.dump());
  r.token = unlocked["token"];
  const auto at = Clock::now();
  while (read_file_text(r.server.root / "stdout").find("Đã sao lưu tự động") == std::string::npos &&
         read_file_text(r.server.root / "stderr").find("Sao lưu tự động lỗi") == std::string::npos) {
    if (ms_since(at) > 600000) die("the start-up backup did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// The medians of one page in process: the operation, its statements bare,
// and its answer's text by the library's dump and by the answer writer.
struct InProcess {
  double operation = 0, bare = 0, dump = 0, writer = 0;
  std::string digest;  // of the answer's text (the last batch of a walk)
};

// Each page in process on this build's copy, its statements bare and its
// answer's text both ways; dies when the two texts differ.
std::vector<InProcess> in_process(const ShopServer& server, const Session& session, const std::vector<Page>& pages,
                                  int rounds) {
  DbConn conn = check(open_encrypted(server.root / "data" / "mirel.db", server.db_key()), "open");
  std::vector<InProcess> out;
  for (const Page& page : pages) {
    const QueryParams& q = page.query;
    const std::vector<std::string> sql = capture_statements(conn, [&] { (void)page.operation(conn, session, q); }, true);
    ReplayedStatements replay(conn, sql);
    std::vector<double> op_ms, bare_ms, dump_ms, writer_ms;
    InProcess& figures = out.emplace_back();
    for (int r = 0; r < rounds; ++r) {
      auto at = Clock::now();
      const Json answer = ok_body(page.operation(conn, session, q));
      op_ms.push_back(ms_since(at));
      at = Clock::now();
      (void)replay.run();
      bare_ms.push_back(ms_since(at));
      at = Clock::now();
      const std::string dumped = dump_json(answer);
      dump_ms.push_back(ms_since(at));
      at = Clock::now();
      const std::string written = json_text(answer);
      writer_ms.push_back(ms_since(at));
      if (written != dumped) die(std::string("the answer writer's text differs from the dump: ") + page.name);
      figures.digest = sha256_hex(written).substr(0, 16);
    }
    figures.operation = median_of(op_ms);
    figures.bare = median_of(bare_ms);
    figures.dump = median_of(dump_ms);
    figures.writer = median_of(writer_ms);
  }
  return out;
}

// The shop the pages run on, in a fresh folder of `dir` for `server`: built
// there, or, with a kept `folder`, copied from it (built there first when a
// run before left none).
Session built_or_kept_shop(const std::string& folder, BenchDir& dir, ShopServer& server, const SaleShop& shop,
                           int orders) {
  server.root = dir.fresh_file();
  const auto refresh = [](DbConn& conn, const Session&) { refresh_bench_statistics(conn); };
  if (folder.empty()) {
    fs::create_directories(server.root / "config");
    return build_served_sale_shop(server, shop, orders, refresh);
  }
  const fs::path kept = folder, facts = kept / "session.txt";
  const std::string_view shape = packed_shape(shop) ? kPackedShape : kSpreadShape;
  Session session;
  std::string kept_shape;
  if (std::ifstream in(facts); in >> session.shopId >> session.ownerId) {
    if (!(in >> kept_shape)) kept_shape = kSpreadShape;
    if (kept_shape != shape) die(folder + " holds a " + kept_shape + " shop: name another folder");
  } else {
    fs::remove_all(kept);
    ShopServer builder;
    builder.root = kept;
    session = build_served_sale_shop(builder, shop, orders, refresh);
    builder.start();  // the structures built from the written rows, once
    builder.stop();
    std::ofstream(facts) << session.shopId << ' ' << session.ownerId << ' ' << shape << '\n';
  }
  copy_shop_folder(kept, server.root);
  fs::remove(server.root / "session.txt");
  return session;
}

// The phase log's lines from byte `from` on, each phase (and "pages")
// summed over them, in ms (pages as a count); `from` moves past them.
std::map<std::string, double> logged_phases(const fs::path& log, std::streamoff& from) {
  std::map<std::string, double> sums;
  std::ifstream in(log);
  in.seekg(from);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      const auto eq = word.find('=');
      if (eq == std::string::npos || word.starts_with("route=")) continue;
      const std::string name = word.substr(0, eq);
      const double value = std::atof(word.c_str() + eq + 1);
      sums[name] += name == "pages" ? value : value / 1e6;
    }
    from = in.tellg();
    if (from < 0) break;
  }
  std::error_code ec;
  if (const auto size = fs::file_size(log, ec); !ec && from < 0) from = static_cast<std::streamoff>(size);
  return sums;
}

// The medians of each phase over the rounds ("pages": a phase no request of
// the round logged counts as 0).
std::string phase_medians(const std::vector<std::map<std::string, double>>& rounds) {
  static constexpr const char* kOrder[] = {"total", "session", "gate", "lease", "begin", "lock",
                                           "work",  "answer",  "write", "pages"};
  std::string out;
  for (const char* name : kOrder) {
    std::vector<double> v;
    bool any = false;
    for (const auto& r : rounds) {
      const auto it = r.find(name);
      any = any || it != r.end();
      v.push_back(it == r.end() ? 0 : it->second);
    }
    if (!any) continue;
    out += std::string_view(name) == "pages" ? fmt::format(" pages={:.0f}", median_of(v))
                                               : fmt::format(" {}={:.3f}", name, median_of(v));
  }
  return out;
}

}  // namespace

int run(int argc, char** argv) {
  const BenchArgs args = parse_bench_args(argc, argv);
  const SaleShop shop = sale_shop_of_shape(args.number(0, 20000), 2000, args.words);
  const int orders = args.number(1, 100000);
  const int rounds = args.number(2, 9);
  std::string folder, only;
  bool phases = false;
  std::vector<std::string> programs;
  for (const std::string& w : args.words) {
    if (w.starts_with("shape=")) continue;
    if (w == "phases") phases = true;
    else
    if (w.starts_with("folder=")) folder = w.substr(7);
    else if (w.starts_with("only=")) only = w.substr(5);
    else programs.push_back(w);
  }
  BenchDir dir("daily-pages-bench");
  std::vector<Running> servers(1 + programs.size());
  const Session session = built_or_kept_shop(folder, dir, servers[0].server, shop, orders);
  for (std::size_t i = 1; i < servers.size(); ++i) {
    servers[i].server.program = programs[i - 1];
    servers[i].server.root = dir.fresh_file();
    copy_shop_folder(servers[0].server.root, servers[i].server.root);
  }
  const fs::path phase_log = dir.fresh_file();
  if (phases) ::setenv("MIREL_PHASE_LOG", phase_log.c_str(), 1);
  start_and_settle(servers[0]);
  ::unsetenv("MIREL_PHASE_LOG");
  for (std::size_t i = 1; i < servers.size(); ++i) start_and_settle(servers[i]);
  std::streamoff logged = 0;
  if (phases) (void)logged_phases(phase_log, logged);  // the unlock's line

  std::vector<Page> pages;
  for (std::vector<Page> all = daily_pages(); Page& page : all) pages.push_back(std::move(page));
  for (std::vector<Page> all = long_screens(shop); Page& page : all) pages.push_back(std::move(page));
  // `only=` holds one text or several split by '|' (no page's name has one).
  const std::vector<std::string_view> wanted = split_at_any(only, "|");
  std::erase_if(pages, [&](const Page& page) {
    return std::ranges::none_of(wanted, [&](std::string_view text) { return page.name.find(text) != std::string::npos; });
  });
  std::vector<std::vector<std::vector<double>>> times(pages.size(), std::vector<std::vector<double>>(servers.size()));
  // Each page's statements, captured from its operation on a connection to
  // this build's copy opened as the server opens its store, are replayed
  // bare in every round right after the servers were asked the page, so
  // that HTTP / bare is a ratio of one moment's load (measured in the
  // in-process phase after the rounds, at another moment, it drifted with
  // the machine's load).
  DbConn replay_conn =
      check(open_encrypted(servers[0].server.root / "data" / "mirel.db", servers[0].server.db_key()), "open");
  std::vector<std::unique_ptr<ReplayedStatements>> replays;
  for (const Page& page : pages)
    replays.push_back(std::make_unique<ReplayedStatements>(
        replay_conn,
        capture_statements(replay_conn, [&] { (void)page.operation(replay_conn, session, page.query); }, true)));
  std::vector<std::vector<double>> bare_in_turns(pages.size());
  // Per page and server, where another server's answer first differed
  // from this build's in a round (the rounds go on; the entry fails at the
  // end).
  std::vector<std::vector<std::string>> differs(pages.size(), std::vector<std::string>(servers.size()));
  // This build's phases per page and round: its lines are read once the
  // other servers were asked the page (or, alone, at the next page), so
  // that the line written after the answer is there.
  std::vector<std::vector<std::map<std::string, double>>> phase_rounds(pages.size());
  std::size_t unread = pages.size();  // the page whose lines are still to read, and its round
  int unread_round = 0;
  const auto read_phases = [&] {
    if (!phases || unread == pages.size()) return;
    auto sums = logged_phases(phase_log, logged);
    if (unread_round > 0) phase_rounds[unread].push_back(std::move(sums));
    unread = pages.size();
  };
  // The server asked first moves on by one each round: the first asked of
  // a page comes to it after another server's longer page (the second right
  // after the same page), and pays for that (a quarter of a millisecond on
  // /healthCheck, whichever build it is), so no build is always first.
  for (int round = 0; round <= rounds; ++round)  // round 0 warms each server's page cache
    for (std::size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::string> bodies(servers.size());
      for (std::size_t turn = 0; turn < servers.size(); ++turn) {
        const std::size_t s = (turn + static_cast<std::size_t>(round)) % servers.size();
        if (s == 0) read_phases();
        const double ms = ask(servers[s].server, *servers[s].client, servers[s].token, pages[p], bodies[s]);
        if (s == 0) unread = p, unread_round = round;
        // Read once another server was asked after this build (its line,
        // written after its answer, is there by then); else at its next ask.
        if (turn + 1 == servers.size() && s != 0) read_phases();
        if (round > 0) times[p][s].push_back(ms);
      }
      const auto at = Clock::now();
      (void)replays[p]->run();
      if (round > 0) bare_in_turns[p].push_back(ms_since(at));
      const std::string& first = bodies[0];  // this build's answer
      for (std::size_t s = 1; s < servers.size(); ++s)
        if (bodies[s] != first && differs[p][s].empty()) {
          const auto at = std::ranges::mismatch(bodies[s], first).in1 - bodies[s].begin();
          differs[p][s] = fmt::format("byte {} of {} (this build: {}): ...{}... against ...{}...", at,
                                      bodies[s].size(), first.size(), bodies[s].substr(at > 60 ? at - 60 : 0, 140),
                                      first.substr(at > 60 ? at - 60 : 0, 140));
        }
    }
  read_phases();
  replays.clear();
  replay_conn.close();
  for (Running& r : servers) r.server.stop();

  const std::vector<InProcess> local = in_process(servers[0].server, session, pages, rounds);
  std::printf("medians of %d rounds, ms (server programs: this build", rounds);
  for (const std::string& other : programs) std::printf(", %s", other.c_str());
  std::printf(")\n");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    std::printf("  %-52s HTTP", pages[p].name.c_str());
    for (std::size_t s = 0; s < servers.size(); ++s) std::printf(" %8.1f", median_of(times[p][s]));
    const InProcess& f = local[p];
    const double bare = median_of(bare_in_turns[p]);
    std::printf(" | bare in turns %8.1f | HTTP / bare %.2f | in process %8.1f, bare %8.1f | text: dump %.1f, "
                "writer %.1f | %s\n",
                bare, bare > 0 ? median_of(times[p][0]) / bare : 0.0, f.operation, f.bare, f.dump, f.writer,
                f.digest.c_str());
    if (phases) std::printf("    phases of this build, ms:%s\n", phase_medians(phase_rounds[p]).c_str());
  }
  bool same = true;
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (std::size_t s = 1; s < servers.size(); ++s)
      if (!differs[p][s].empty()) {
        same = false;
        std::printf("the answers of %s and this build differ: %s: %s\n", servers[s].server.program.c_str(),
                    pages[p].name.c_str(), differs[p][s].c_str());
      }
  return same ? 0 : 1;
}

}  // namespace daily_pages_bench

MIREL_BENCH(daily_pages,
            "[products] [orders] [rounds] [shape=spread|packed] [folder=PATH] [only=TEXT] [other server programs...]: "
            "the daily pages "
            "(sales-screen product list, its /init walk and first batch, product lists page 1, sale list page 1 "
            "and a product name searched, the day's "
            "dashboard) and the long screens of the year, its last ~9k sales and its last day over HTTP against "
            "the server program on a shop of history (spread over the year or packed into its last 33 hours), other builds of the server on copies of the same shop in "
            "the same rounds, then each page in process, its statements replayed bare and its answer's text by "
            "the dump and by the answer writer (exits 1 when they differ).",
            daily_pages_bench::run)
