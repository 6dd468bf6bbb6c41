// The update of a busy working desk, on one connection opened as the server
// opens its store (memory security on): a desk of 200 lines, each with one
// topping line (400 order lines, 200 groups: the line comparison is
// quadratic in the groups), changed back and forth between two orders that
// differ in 40 quantities (toppings scaled with them), 10 line notes and the
// order's note. Each change adds a history entry.
//
// Against it, the same reads and writes by hand on a second desk of the same
// data, one prepared statement each: the row by shop and version, its data
// leaves and history rows; then the changed leaves in place, the history rows
// rewritten and the new version. The hand side knows beforehand which leaves
// change (no line comparison). Prints the medians and their ratio.
//
//   working_desk_bench [rounds=21] [--no-memory-security]
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "modules/shop_settings/desk_lines.hpp"
#include "modules/shop_settings/working_desk.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "store/schema_sync.hpp"
#include "store/side_storage.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace working_desk_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

constexpr int kRoots = 200;
const Session kSession{"bench-shop", "bench-owner"};

Json desk_line(const std::string& id, double quantity, const Json& extra) {
  Json line = {{"productId", id},
               {"quantity", quantity},
               {"price", 25000},
               {"priceReal", 25000},
               {"note", ""},
               {"Product",
                {{"productId", id},
                 {"productName", "Món " + id},
                 {"unit", "ly"},
                 {"unitBase", "ly"},
                 {"ratioToBaseUnit", 1},
                 {"skuCode", "SKU-" + id},
                 {"properties", Json::array({{{"name", "Size"}, {"value", "M"}}})},
                 {"classifyId", "c-" + id},
                 {"price", 25000}}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) line[it.key()] = it.value();
  return line;
}

// The order in one of its two forms: form 1 has 40 roots one more, 10 other
// notes and another order note.
Json desk_order(int form) {
  Json lines = Json::array();
  for (int i = 0; i < kRoots; ++i) {
    const std::string root = "p-" + std::to_string(i);
    const double quantity = form == 1 && i % 5 == 0 ? 3 : 2;
    lines.push_back(desk_line(root, quantity, {{"note", form == 1 && i % 20 == 0 ? "không đá" : "ít đá"}}));
    lines.push_back(desk_line("t-" + std::to_string(i % 7), quantity,
                              {{"toppingRootId", root}, {"toppingValue", 1}}));
  }
  return {{"SellLines", std::move(lines)},
          {"note", form == 1 ? "khách đổi món" : "bàn cửa sổ"},
          {"metaInfo", {{"fnbChannel", "takeaway"}}}};
}

bool same_sql_value(const SqlValue& a, const SqlValue& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<std::int64_t>(&a)) return *x == std::get<std::int64_t>(b);
  if (const auto* x = std::get_if<double>(&a)) return *x == std::get<double>(b);
  if (const auto* x = std::get_if<std::string>(&a)) return *x == std::get<std::string>(b);
  return std::holds_alternative<std::monostate>(a);
}

// The hand-written update of one desk: the statements the update needs, with
// the changed leaves known beforehand.
class HandDesk {
 public:
  HandDesk(DbConn& conn, std::string version) : conn_(conn), version_(std::move(version)) {
    const Model& model = lookup_model("WorkingDesks");
    for (const Field& f : model.fields) {
      if (f.name == "histories") histories_ = &f;
    }
    if (!histories_ || !histories_->has_side_table()) die("no history rows table");
    std::vector<AttrLeaf> a, b;
    flatten_to_attrs(desk_order(0), "", a);
    flatten_to_attrs(desk_order(1), "", b);
    if (a.size() != b.size()) die("the two orders differ in shape");
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i].kind != b[i].kind || !same_sql_value(a[i].value, b[i].value)) changed_.push_back(i);
    }
    forms_[0] = std::move(a);
    forms_[1] = std::move(b);
  }

  std::size_t changed_leaves() const { return changed_.size(); }

  // Changes the desk to `form`, recording one entry.
  void update_to(int form) {
    auto row = check(conn_.prepare("SELECT * FROM WorkingDesks WHERE shopId = ? AND version = ?"), "hand row");
    row.bind(1, kSession.shopId).bind(2, version_);
    if (!check(row.step(), "hand row step")) die("hand desk not found");
    const std::string id(row.text_view(0));
    auto leaves = check(conn_.prepare("SELECT rowid, path, kind, value FROM Attrs WHERE tbl = 'WorkingDesks' AND "
                                      "id = ? AND col = 'data' ORDER BY rowid"),
                        "hand leaves");
    leaves.bind(1, id);
    std::vector<std::int64_t> rowids;
    while (check(leaves.step(), "hand leaves step")) rowids.push_back(leaves.int64(0));
    auto old_rows = check(conn_.prepare("SELECT * FROM \"" + histories_->side_table + "\" WHERE _id = ? ORDER BY _pos"),
                          "hand histories");
    old_rows.bind(1, id);
    while (check(old_rows.step(), "hand histories step")) {
    }
    if (rowids.size() != forms_[form].size()) die("hand leaves differ from the order");

    auto set_leaf = check(conn_.prepare("UPDATE Attrs SET kind = ?, value = ? WHERE rowid = ?"), "hand leaf");
    for (std::size_t i : changed_) {
      const AttrLeaf& leaf = forms_[form][i];
      set_leaf.bind(1, std::int64_t{leaf.kind}).bind(2, leaf.value).bind(3, rowids[i]);
      check(set_leaf.run(), "hand leaf step");
    }
    const std::string now = format_now_iso();
    entries_.insert(entries_.begin(), {now, form == 1 ? "bàn cửa sổ" : "khách đổi món", form == 1 ? "khách đổi món" : "bàn cửa sổ"});
    auto clear = check(conn_.prepare("DELETE FROM \"" + histories_->side_table + "\" WHERE _id = ?"), "hand clear");
    clear.bind(1, id);
    check(clear.step(), "hand clear step");
    auto add = check(conn_.prepare("INSERT INTO \"" + histories_->side_table +
                                   "\" (_id, _pos, time, oldNote, newNote) VALUES (?, ?, ?, ?, ?)"),
                     "hand entry");
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      add.bind(1, id).bind(2, static_cast<std::int64_t>(i)).bind(3, entries_[i][0]).bind(4, entries_[i][1]).bind(
          5, entries_[i][2]);
      check(add.run(), "hand entry step");
    }
    version_ = generate_uuid();
    auto main = check(conn_.prepare("UPDATE WorkingDesks SET version = ?, updatedAt = ?, \"" +
                                    histories_->columns.front().name + "\" = ? WHERE id = ?"),
                      "hand version");
    main.bind(1, version_).bind(2, now).bind(3, static_cast<std::int64_t>(entries_.size())).bind(4, id);
    check(main.step(), "hand version step");
  }

 private:
  DbConn& conn_;
  std::string version_;
  const Field* histories_ = nullptr;
  std::vector<AttrLeaf> forms_[2];
  std::vector<std::size_t> changed_;
  std::vector<std::array<std::string, 3>> entries_;
};

std::string open_desk(DbConn& conn, int code) {
  Json body = {{"deskId", -code}, {"data", desk_order(0)}};
  Json answer;
  timed(conn, [&] { answer = check(create_working_desk(conn, kSession, body), "create"); });
  return answer["version"].get<std::string>();
}

}  // namespace

int run(int argc, char** argv) {
  BenchArgs args = parse_bench_args(argc, argv);
  const int rounds = args.number(0, 21);
  BenchDir dir("working-desk-bench");
  const std::string key = random_hex_key();
  DbConn conn = open_like_server(dir.fresh_file(), key, args);
  check(sync_schema(conn, key), "schema");
  // Other desks of the shop, as a busy evening has them.
  for (int code = 10; code < 40; ++code) (void)open_desk(conn, code);
  std::string version = open_desk(conn, 1);
  HandDesk hand(conn, open_desk(conn, 2));
  std::printf("a desk of %d lines with a topping each; %zu data leaves change per update; %s\n", kRoots,
              hand.changed_leaves(), args.settings_label());

  std::vector<double> route_times, hand_times;
  std::size_t added = 0, removed = 0;
  for (int r = 0; r < rounds; ++r) {
    const int form = (r + 1) % 2;
    DeskUpdate update{.version = version, .data = desk_order(form)};
    route_times.push_back(timed(conn, [&] {
      Json answer = check(update_working_desk(conn, kSession, update), "update");
      version = answer["version"].get<std::string>();
      added = answer["histories"][0]["fullInfoAddLines"].size();
      removed = answer["histories"][0]["fullInfoRemoveLines"].size();
    }));
    hand_times.push_back(timed(conn, [&] { hand.update_to(form); }));
  }
  const double route = median_of(route_times), by_hand = median_of(hand_times);
  std::printf("PUT /workingDesk/update: %zu lines added, %zu removed per change\n", added, removed);
  std::printf("  route %.2f ms, by hand %.2f ms (median of %d), ratio %.2f\n", route, by_hand, rounds,
              by_hand > 0 ? route / by_hand : 0.0);
  // The line comparison alone, in memory: the part the hand side skips.
  const Json before = desk_order(0), after = desk_order(1);
  std::vector<double> diff_times;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    auto old_lines = check(collect_desk_lines(before), "old lines");
    auto new_lines = check(collect_desk_lines(after), "new lines");
    (void)check(diff_desk_lines(old_lines, new_lines), "diff");
    diff_times.push_back(ms_since(start));
  }
  std::printf("  of which the line comparison %.2f ms\n", median_of(diff_times));
  return 0;
}

}  // namespace working_desk_bench

MIREL_BENCH(working_desk,
            "[rounds]: the update of a desk of 200 lines with a topping each, changed back and forth, against the "
            "same reads and writes by hand (medians and their ratio).",
            working_desk_bench::run)
