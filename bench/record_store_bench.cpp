// The record store against hand-written prepared statements that keep the
// same rows and side rows, on one encrypted connection: write, read back,
// update and delete of Products-shaped records (list, rows and tree fields),
// and one list of all of them. Prints the time of each side and the ratio
// store / hand-written.
//
//   record_store_bench [records=10000] [rounds=3] [--server-pragmas] [store|hand]
//
// By default the connection is keyed and given a 64 MiB page cache. With
// --server-pragmas it is opened as the server opens its store
// (open_encrypted: cipher_memory_security ON, temp_store MEMORY), where every
// SQLite allocation costs far more. "store" or "hand" runs one side only (for
// profiling).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/api_error.hpp"
#include "schema/model.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

using namespace mirel;

namespace {

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "record_store_bench: %s\n", what.c_str());
  std::exit(1);
}
template <class T>
T check(Result<T> r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().text());
  return std::move(*r);
}
void check(Status r, const char* what) {
  if (!r) die(std::string(what) + ": " + r.error().text());
}

struct Product {
  std::string id, name, group, barcode, text;
  double price, cost;
  std::vector<std::string> categories, images, toppings;
  struct Property {
    std::string key, value;
    double id;
  };
  std::vector<Property> properties;
  struct Unit {
    double id;
    std::string label;
    double ratio;
  };
  std::vector<Unit> units;
  double wholesale_qty, wholesale_price;
  int rose_type;
  double rose_value;
};

Product make_product(int i) {
  Product p;
  p.id = generate_uuid();
  p.name = "Sản phẩm số " + std::to_string(i);
  p.group = "g" + std::to_string(i / 4);
  p.barcode = "893" + std::to_string(1000000 + i);
  p.text = "san pham so " + std::to_string(i);
  p.price = 1000.0 * (i % 97 + 1);
  p.cost = p.price * 0.7;
  p.categories = {"cat" + std::to_string(i % 7), "cat" + std::to_string(i % 11)};
  p.images = {"img" + std::to_string(i) + "a.jpg", "img" + std::to_string(i) + "b.jpg"};
  p.toppings = {"top" + std::to_string(i % 5)};
  p.properties = {{"Màu", "Đỏ", 1}, {"Cỡ", "L", 2.5}};
  p.units = {{1, "Cái", 1}, {2, "Hộp", 10}};
  p.wholesale_qty = 10;
  p.wholesale_price = p.price * 0.9;
  p.rose_type = i % 3;
  p.rose_value = 1.5;
  return p;
}

Json product_record(const Product& p) {
  Json props = Json::array(), units = Json::array(), cats(p.categories), imgs(p.images), tops(p.toppings);
  for (const auto& x : p.properties) props.push_back({{"key", x.key}, {"value", x.value}, {"id", x.id}});
  for (const auto& u : p.units) units.push_back({{"id", u.id}, {"label", u.label}, {"ratio", u.ratio}});
  return {{"productId", p.id},
          {"groupId", p.group},
          {"shopId", "shop1"},
          {"productName", p.name},
          {"unit", "Cái"},
          {"price", p.price},
          {"priceCost", p.cost},
          {"barCode", p.barcode},
          {"textSearch", p.text},
          {"categories", cats},
          {"images", imgs},
          {"toppingIds", tops},
          {"properties", props},
          {"units", units},
          {"arrayPriceWholesales",
           {{{"quantity", p.wholesale_qty}, {"priceWholesale", p.wholesale_price}, {"adjust", 0}, {"autoAdjust", false}}}},
          {"mapRoses", {{"e1", {{"type", p.rose_type}, {"value", p.rose_value}}}, {"e2", {{"type", 2}, {"value", 3}}}}},
          {"metaInfo", {{"origin", "VN"}, {"tags", {"a", "b"}}}}};
}

// ---- the hand-written side: fixed statements, prepared once ----

class Hand {
 public:
  Hand(DbConn& conn, const Model& m) : conn_(conn), m_(m) {
    // Main row: every column, defaults bound once, the record's own ones set.
    std::string cols, marks;
    for (const Field& f : m.fields)
      for (const ColumnSpec& c : f.columns) {
        // 0: plain column; 1: "_n" of a list or rows field; 2: "_n" of a
        // tree field; 3: a "cols" key column (not used by Products).
        out_kind_.push_back(!f.is_json_like() ? 0 : &c != &f.columns.front() ? 3 : f.storage() == StoreAs::Tree ? 2 : 1);
        out_name_.push_back(f.name);
        col_index_[c.name] = static_cast<int>(types_.size()) + 1;
        types_.push_back(c.type);
        names_.push_back(c.name);
        cols += (cols.empty() ? "" : ",") + quote_identifier(c.name);
        marks += marks.empty() ? "?" : ",?";
      }
    insert_ = check(conn.prepare_uncached("INSERT INTO \"Products\" (" + cols + ") VALUES (" + marks + ")"), "prep");
    select_ = check(conn.prepare_uncached("SELECT " + cols + " FROM \"Products\" WHERE \"productId\" = ?"), "prep");
    list_ = check(conn.prepare_uncached("SELECT " + cols + " FROM \"Products\" WHERE \"shopId\" = ?"), "prep");
    defaults_.resize(types_.size());
    const std::string now = format_now_iso();
    for (const Field& f : m.fields) {
      const int at = col_index_[f.columns[0].name] - 1;
      if (f.is_json_like()) {
        const Json d = f.default_value ? f.default_value->value : Json();
        if (d.is_null())
          defaults_[at] = std::monostate{};
        else if (f.storage() == StoreAs::Tree)
          defaults_[at] = std::int64_t{-1};  // {} or [] as one leaf
        else
          defaults_[at] = std::int64_t{0};
      } else if (f.name == "createdAt" || f.name == "updatedAt" || (f.default_value && f.default_value->kind == DefaultValue::Kind::Fn)) {
        defaults_[at] = now;
      } else if (f.default_value) {
        defaults_[at] = json_to_column_value(f.type, f.default_value->value);
      }
    }
    for (const char* t : {"categories", "images", "toppingIds"})
      side_insert_[t] = check(conn.prepare_uncached("INSERT INTO \"Products_" + std::string(t) +
                                                    "\" (\"_id\",\"_pos\",\"value\") VALUES (?,?,?)"),
                              "prep");
    side_insert_["properties"] = check(
        conn.prepare_uncached("INSERT INTO \"Products_properties\" (\"_id\",\"_pos\",\"key\",\"value\",\"id\") VALUES (?,?,?,?,?)"),
        "prep");
    side_insert_["units"] = check(
        conn.prepare_uncached("INSERT INTO \"Products_units\" (\"_id\",\"_pos\",\"id\",\"label\",\"ratio\") VALUES (?,?,?,?,?)"),
        "prep");
    side_insert_["arrayPriceWholesales"] = check(
        conn.prepare_uncached("INSERT INTO \"Products_arrayPriceWholesales\" "
                              "(\"_id\",\"_pos\",\"quantity\",\"priceWholesale\",\"adjust\",\"autoAdjust\") VALUES (?,?,?,?,?,?)"),
        "prep");
    attr_insert_ = check(conn.prepare_uncached("INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") "
                                               "VALUES ('Products',?,?,?,?,?)"),
                         "prep");
    for (std::size_t i : m.json_field_indexes) {
      const Field& f = m.fields[i];
      if (!f.has_side_table()) continue;
      side_delete_.push_back(check(conn.prepare_uncached("DELETE FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" = ?"), "prep"));
      if (side_insert_.count(f.name)) {
        std::string cols2 = f.storage() == StoreAs::List ? "\"value\"" : "";
        if (f.storage() == StoreAs::Rows)
          for (const Key& k : f.keys) cols2 += (cols2.empty() ? "" : ",") + quote_identifier(k.name);
        side_select_.push_back({f.name, f.storage() == StoreAs::Rows ? &f : nullptr,
                                check(conn.prepare_uncached("SELECT " + cols2 + " FROM " + quote_identifier(f.side_table) +
                                                            " WHERE \"_id\" = ? ORDER BY \"_pos\""),
                                      "prep"),
                                check(conn.prepare_uncached("SELECT \"_id\"," + cols2 + " FROM " + quote_identifier(f.side_table) +
                                                            " ORDER BY \"_id\",\"_pos\""),
                                      "prep")});
      }
    }
    images_delete_ = check(conn.prepare_uncached("DELETE FROM \"Products_images\" WHERE \"_id\" = ?"), "prep");
    attrs_delete_row_ = check(conn.prepare_uncached("DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ?"), "prep");
    attrs_delete_col_ = check(
        conn.prepare_uncached("DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ? AND \"col\" = ?"), "prep");
    attrs_select_ = check(conn.prepare_uncached("SELECT \"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE "
                                                "\"tbl\" = 'Products' AND \"id\" = ? ORDER BY rowid"),
                          "prep");
    attrs_list_ = check(conn.prepare_uncached("SELECT \"id\",\"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE "
                                              "\"tbl\" = 'Products' ORDER BY rowid"),
                        "prep");
    update_ = check(conn.prepare_uncached("UPDATE \"Products\" SET \"productName\" = ?, \"price\" = ?, \"images_n\" = ?, "
                                          "\"mapRoses_n\" = ?, \"updatedAt\" = ? WHERE \"productId\" = ?"),
                    "prep");
    delete_ = check(conn.prepare_uncached("DELETE FROM \"Products\" WHERE \"productId\" = ?"), "prep");
  }

  void insert(const Product& p) {
    std::vector<SqlValue> row = defaults_;
    auto set = [&](const char* c, SqlValue v) { row[col_index_.at(c) - 1] = std::move(v); };
    set("productId", p.id);
    set("groupId", p.group);
    set("shopId", std::string("shop1"));
    set("productName", p.name);
    set("unit", std::string("Cái"));
    set("price", p.price);
    set("priceCost", p.cost);
    set("barCode", p.barcode);
    set("textSearch", p.text);
    set("categories_n", std::int64_t(p.categories.size()));
    set("images_n", std::int64_t(p.images.size()));
    set("toppingIds_n", std::int64_t(p.toppings.size()));
    set("properties_n", std::int64_t(p.properties.size()));
    set("units_n", std::int64_t(p.units.size()));
    set("arrayPriceWholesales_n", std::int64_t{1});
    set("mapRoses_n", std::int64_t{-1});
    set("metaInfo_n", std::int64_t{-1});
    insert_.bind_all(row);
    run(insert_);
    list_rows("categories", p.id, p.categories);
    list_rows("images", p.id, p.images);
    list_rows("toppingIds", p.id, p.toppings);
    Stmt& props = side_insert_.at("properties");
    for (std::size_t i = 0; i < p.properties.size(); ++i) {
      props.bind(1, p.id).bind(2, std::int64_t(i)).bind(3, p.properties[i].key).bind(4, p.properties[i].value).bind(5, p.properties[i].id);
      run(props);
    }
    Stmt& units = side_insert_.at("units");
    for (std::size_t i = 0; i < p.units.size(); ++i) {
      units.bind(1, p.id).bind(2, std::int64_t(i)).bind(3, p.units[i].id).bind(4, p.units[i].label).bind(5, p.units[i].ratio);
      run(units);
    }
    Stmt& whole = side_insert_.at("arrayPriceWholesales");
    whole.bind(1, p.id).bind(2, std::int64_t{0}).bind(3, p.wholesale_qty).bind(4, p.wholesale_price).bind(5, std::int64_t{0}).bind(6, std::int64_t{0});
    run(whole);
    leaf(p.id, "arrayInfoClassifies", "", 5, std::monostate{});
    leaf(p.id, "ingredientQuantities", "", 4, std::monostate{});
    leaf(p.id, "priceListData", "", 4, std::monostate{});
    roses(p.id, p.rose_type, p.rose_value);
    leaf(p.id, "metaInfo", "origin", 3, std::string("VN"));
    leaf(p.id, "metaInfo", "tags[0]", 3, std::string("a"));
    leaf(p.id, "metaInfo", "tags[1]", 3, std::string("b"));
  }

  Json read(const std::string& id) {
    select_.bind(1, id);
    Json row;
    if (*select_.step()) row = main_row(select_);
    sqlite3_reset(select_.raw());
    for (auto& s : side_select_) {
      s.one.bind(1, id);
      Json& arr = row[s.field];
      while (*s.one.step()) arr.push_back(element(s, s.one, 0));
      sqlite3_reset(s.one.raw());
    }
    attrs_select_.bind(1, id);
    while (*attrs_select_.step())
      place_leaf(row[attrs_select_.text(0)], attrs_select_.text_view(1), leaf_value(attrs_select_.int64(2), attrs_select_.value(3)));
    sqlite3_reset(attrs_select_.raw());
    return row;
  }

  std::vector<Json> list() {
    std::vector<Json> rows;
    std::unordered_map<std::string, std::size_t> at;
    list_.bind(1, "shop1");
    while (*list_.step()) {
      at.emplace(list_.text(0), rows.size());
      rows.push_back(main_row(list_));
    }
    sqlite3_reset(list_.raw());
    for (auto& s : side_select_) {
      while (*s.all.step()) {
        auto it = at.find(s.all.text(0));
        if (it != at.end()) rows[it->second][s.field].push_back(element(s, s.all, 1));
      }
      sqlite3_reset(s.all.raw());
    }
    while (*attrs_list_.step()) {
      auto it = at.find(attrs_list_.text(0));
      if (it != at.end())
        place_leaf(rows[it->second][attrs_list_.text(1)], attrs_list_.text_view(2),
                   leaf_value(attrs_list_.int64(3), attrs_list_.value(4)));
    }
    sqlite3_reset(attrs_list_.raw());
    return rows;
  }

  void update(const Product& p, const std::string& name, const std::string& now) {
    update_.bind(1, name).bind(2, p.price + 1).bind(3, std::int64_t{2}).bind(4, std::int64_t{-1}).bind(5, now).bind(6, p.id);
    run(update_);
    images_delete_.bind(1, p.id);
    run(images_delete_);
    list_rows("images", p.id, {"new-" + p.images[0], "new-" + p.images[1]});
    attrs_delete_col_.bind(1, p.id).bind(2, "mapRoses");
    run(attrs_delete_col_);
    roses(p.id, p.rose_type + 1, p.rose_value);
  }

  void remove(const Product& p) {
    for (auto& d : side_delete_) {
      d.bind(1, p.id);
      run(d);
    }
    attrs_delete_row_.bind(1, p.id);
    run(attrs_delete_row_);
    delete_.bind(1, p.id);
    run(delete_);
  }

 private:
  struct SideSelect {
    std::string field;
    const Field* rows;  // the rows field, or none for a list
    Stmt one, all;
  };
  static void run(Stmt& st) {
    check(st.run(), "run");
    sqlite3_reset(st.raw());
  }
  void list_rows(const char* table, const std::string& id, const std::vector<std::string>& values) {
    Stmt& st = side_insert_.at(table);
    for (std::size_t i = 0; i < values.size(); ++i) {
      st.bind(1, id).bind(2, std::int64_t(i)).bind(3, values[i]);
      run(st);
    }
  }
  void leaf(const std::string& id, const char* col, const char* path, int kind, SqlValue v) {
    attr_insert_.bind(1, id).bind(2, col).bind(3, path).bind(4, kind).bind(5, v);
    run(attr_insert_);
  }
  void roses(const std::string& id, int type, double value) {
    leaf(id, "mapRoses", "e1.type", 2, std::int64_t{type});
    leaf(id, "mapRoses", "e1.value", 2, value);
    leaf(id, "mapRoses", "e2.type", 2, std::int64_t{2});
    leaf(id, "mapRoses", "e2.value", 2, std::int64_t{3});
  }
  Json main_row(Stmt& st) {
    Json row = Json::object();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(types_.size());
    for (std::size_t i = 0; i < types_.size(); ++i) {
      const int c = static_cast<int>(i);
      if (out_kind_[i] == 3) continue;
      if (out_kind_[i] == 0)
        members.emplace_back(out_name_[i], column_value_to_json(types_[i], st.value(c)));
      else
        members.emplace_back(out_name_[i], st.is_null(c) || out_kind_[i] == 2 ? Json() : Json::array());
    }
    return row;
  }
  static Json element(const SideSelect& s, Stmt& st, int first) {
    if (!s.rows) return list_element_value(st.value(first));
    Json e = Json::object();
    for (std::size_t k = 0; k < s.rows->keys.size(); ++k) {
      const int c = first + static_cast<int>(k);
      if (!st.is_null(c)) e[s.rows->keys[k].name] = column_value_to_json(s.rows->keys[k].type, st.value(c));
    }
    return e;
  }

  DbConn& conn_;
  const Model& m_;
  std::vector<FieldType> types_;
  std::vector<std::string> names_;
  std::vector<int> out_kind_;
  std::vector<std::string> out_name_;
  std::unordered_map<std::string, int> col_index_;
  std::vector<SqlValue> defaults_;
  Stmt insert_, select_, list_, attr_insert_, images_delete_, attrs_delete_row_, attrs_delete_col_, attrs_select_,
      attrs_list_, update_, delete_;
  std::unordered_map<std::string, Stmt> side_insert_;
  std::vector<Stmt> side_delete_;
  std::vector<SideSelect> side_select_;
};

// With MIREL_BENCH_TRACE set: the time SQLite spent per statement text.
struct StatementProfile {
  std::unordered_map<std::string, std::pair<long, double>> by_sql;  // runs, ms
  static int callback(unsigned type, void* self, void* stmt, void* ns) {
    if (type != SQLITE_TRACE_PROFILE) return 0;
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
    auto& e = static_cast<StatementProfile*>(self)->by_sql[std::string(sql ? sql : "?").substr(0, 90)];
    ++e.first;
    e.second += static_cast<double>(*static_cast<std::int64_t*>(ns)) / 1e6;
    return 0;
  }
  void print() const {
    std::vector<std::pair<std::string, std::pair<long, double>>> rows(by_sql.begin(), by_sql.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.second.second > b.second.second; });
    double total = 0;
    for (const auto& r : rows) total += r.second.second;
    std::printf("statement time %.1f ms\n", total);
    for (std::size_t i = 0; i < rows.size() && i < 40; ++i)
      std::printf("%9ld %9.1f ms  %s\n", rows[i].second.first, rows[i].second.second, rows[i].first.c_str());
  }
};

double seconds(const std::function<void()>& work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  int n = 10000, rounds = 3, numbers = 0;
  bool server_pragmas = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--server-pragmas")
      server_pragmas = true;
    else if (a == "store" || a == "hand")
      only = a;
    else if (numbers++ == 0)
      n = std::atoi(a.c_str());
    else
      rounds = std::atoi(a.c_str());
  }
  const auto dir = std::filesystem::temp_directory_path() / ("mirel-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);

  const std::string key(64, '7');
  DbConn conn = server_pragmas ? check(open_encrypted(dir / "bench.db", key), "open")
                               : check(DbConn::open(dir / "bench.db"), "open");
  if (!server_pragmas) check(conn.exec("PRAGMA key = \"x'" + key + "'\""), "key");
  check(conn.exec("PRAGMA cache_size=-65536; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"), "pragmas");
  const Model& products = lookup_model("Products");
  for (const auto& sql : attrs_table_ddl()) check(conn.exec(sql), "ddl");
  for (const auto& sql : model_table_ddl(products)) check(conn.exec(sql), "ddl");

  std::vector<Product> data;
  std::vector<Json> records;
  for (int i = 0; i < n; ++i) {
    data.push_back(make_product(i));
    records.push_back(product_record(data.back()));
  }
  Hand hand(conn, products);
  StatementProfile profile;
  if (std::getenv("MIREL_BENCH_TRACE"))
    sqlite3_trace_v2(conn.raw(), SQLITE_TRACE_PROFILE, &StatementProfile::callback, &profile);

  const char* ops[] = {"write", "read", "update", "delete", "list"};
  double best_store[5], best_hand[5];
  std::fill(std::begin(best_store), std::end(best_store), 1e30);
  std::fill(std::begin(best_hand), std::end(best_hand), 1e30);
  std::size_t sink = 0;

  auto in_tx = [&](const std::function<void()>& work) {
    return seconds([&] {
      check(conn.exec("BEGIN"), "begin");
      work();
      check(conn.exec("COMMIT"), "commit");
    });
  };

  for (int round = 0; round < rounds; ++round) {
    double t[5] = {0, 0, 0, 0, 0};
    // The record store.
    if (only != "hand") {
    t[0] = in_tx([&] {
      for (const Json& r : records) sink += check(insert_row(conn, products, r), "insert").size();
    });
    t[1] = in_tx([&] {
      for (const Product& p : data) sink += check(select_row_by_pk(conn, products, p.id), "select")->size();
    });
    t[4] = in_tx([&] {
      StoreQuery q;
      q.filters.push_back(StoreFilter::Eq("shopId", "shop1"));
      sink += check(select_rows(conn, products, std::move(q)), "list").size();
    });
    t[2] = in_tx([&] {
      const std::string name = "Đổi tên " + std::to_string(round);
      for (const Product& p : data) {
        Json images = {"new-" + p.images[0], "new-" + p.images[1]};
        Json roses = {{"e1", {{"type", p.rose_type + 1}, {"value", p.rose_value}}}, {"e2", {{"type", 2}, {"value", 3}}}};
        sink += check(update_rows(conn, products,
                                  {{"productName", name}, {"price", p.price + 1}, {"images", images}, {"mapRoses", roses}},
                                  {StoreFilter::Eq("productId", p.id)}),
                      "update");
      }
    });
    t[3] = in_tx([&] {
      for (const Product& p : data) sink += check(delete_rows(conn, products, {StoreFilter::Eq("productId", p.id)}), "delete");
    });
    }
    for (int k = 0; k < 5; ++k) best_store[k] = std::min(best_store[k], t[k]);

    // Hand-written.
    if (only != "store") {
    t[0] = in_tx([&] {
      for (const Product& p : data) hand.insert(p);
    });
    t[1] = in_tx([&] {
      for (const Product& p : data) sink += hand.read(p.id).size();
    });
    t[4] = in_tx([&] { sink += hand.list().size(); });
    t[2] = in_tx([&] {
      const std::string name = "Đổi tên " + std::to_string(round);
      const std::string now = format_now_iso();
      for (const Product& p : data) hand.update(p, name, now);
    });
    t[3] = in_tx([&] {
      for (const Product& p : data) hand.remove(p);
    });
    }
    for (int k = 0; k < 5; ++k) best_hand[k] = std::min(best_hand[k], t[k]);
  }

  // The two sides stored the same thing: check one record both ways.
  {
    check(conn.exec("BEGIN"), "begin");
    hand.insert(data[0]);
    Json by_hand = hand.read(data[0].id);
    hand.remove(data[0]);
    check(insert_row(conn, products, records[0]), "insert");
    Json by_store = *check(select_row_by_pk(conn, products, data[0].id), "select");
    check(conn.exec("ROLLBACK"), "rollback");
    for (const char* f : {"categories", "images", "toppingIds", "properties", "units", "arrayPriceWholesales",
                          "mapRoses", "metaInfo", "ingredientQuantities", "price", "productName"})
      if (by_hand[f] != by_store[f])
        std::fprintf(stderr, "mismatch in %s: %s vs %s\n", f, by_hand[f].dump().c_str(), by_store[f].dump().c_str());
  }

  std::printf("%d Products records, best of %d rounds, one transaction per operation%s\n", n, rounds,
              server_pragmas ? ", server pragmas (memory security on)" : "");
  std::printf("%-8s %12s %12s %8s\n", "op", "store ms", "hand ms", "ratio");
  for (int k = 0; k < 5; ++k)
    std::printf("%-8s %12.1f %12.1f %8.2f\n", ops[k], best_store[k] * 1e3, best_hand[k] * 1e3, best_store[k] / best_hand[k]);
  std::fprintf(stderr, "(%zu)\n", sink);
  if (std::getenv("MIREL_BENCH_TRACE")) profile.print();
  conn.close();
  std::filesystem::remove_all(dir);
  return 0;
}
