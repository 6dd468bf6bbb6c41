/*
 * Makes sample products and writes, reads, changes and deletes them with prepared statements over
 * one main table, its side tables and the shared Attrs table. The constructor walks the model once
 * and fixes a column order that the INSERT, both SELECTs and the per-column vectors share. A write
 * stores list sizes or a marker in the main row, list elements as side rows, and nested objects as
 * one Attrs row per leaf. Reading goes the same way: the main row sets up empty members, then side
 * rows and leaves fill them. No transaction is begun here, so a call's statements are atomic only
 * inside one the caller opened.
 */
#pragma once
// Products-shaped records for the record-store benchmark, and the
// hand-written side it is measured against: fixed statements, prepared once
// on the connection, that keep the same rows and side rows as the store.
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_common.hpp"
#include "schema/model.hpp"
#include "store/records.hpp"
#include "text/time.hpp"
#include "text/values.hpp"

namespace mirel::bench {

struct Product {
  std::string id, name, group, barcode, text;
  double price, cost;
  std::vector<std::string> categories, images, toppings;
  struct Property {
    std::string key, value;
    // Can be fractional (make_product gives 2.5), so it is bound as a double.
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

// Everything but the id follows from i, so two runs differ only in their ids. For i = 100: group
// g25, barcode 8931000100, price 1000 * (3 + 1) = 4000, cost 2800, wholesale price 3600, rose_type
// 1.
inline Product make_product(int i) {
  Product p;
  p.id = generate_uuid();
  p.name = "Sản phẩm số " + std::to_string(i);
  p.group = "g" + std::to_string(i / 4);
  // Adding 1000000 keeps the part after the prefix at seven digits for i from 0 up to 8999999.
  p.barcode = "893" + std::to_string(1000000 + i);
  p.text = "san pham so " + std::to_string(i);
  p.price = 1000.0 * (i % 97 + 1);
  p.cost = p.price * 0.7;
  // The two can be equal: i = 3 gives cat3 twice, while i = 7 gives cat0 and cat7. Their side rows
  // then differ only in "_pos".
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

inline Json product_record(const Product& p) {
  Json props = Json::array(), units = Json::array(), cats(p.categories), imgs(p.images), tops(p.toppings);
  for (const auto& x : p.properties) props.push_back({{"key", x.key}, {"value", x.value}, {"id", x.id}});
  for (const auto& u : p.units) units.push_back({{"id", u.id}, {"label", u.label}, {"ratio", u.ratio}});
  // The literals here (shop1, the unit, adjust, autoAdjust, e2 and metaInfo) are repeated in
  // Hand::insert() and roses(). Change both places together, or the two sides no longer keep the
  // same data.
  return {
      {"productId", p.id},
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
  // The tables must exist already, since SQLite resolves table and column names when it prepares.
  // The model must outlive this object and its fields must stay in place, because side_select_
  // keeps pointers into them.
  Hand(DbConn& conn, const Model& m) : conn_(conn), m_(m) {
    // Main row: every column, defaults bound once, the record's own ones set.
    std::string cols, marks;
    for (const Field& f : m.fields)
      for (const ColumnSpec& c : f.columns) {
        // 0: plain column; 1: "_n" of a list or rows field; 2: "_n" of a
        // tree field; 3: a "cols" key column (not used by Products).
        out_kind_.push_back(!f.is_json_like()              ? 0
                            : &c != &f.columns.front()     ? 3
                            : f.storage() == StoreAs::Tree ? 2
                                                           : 1);
        // The field's name, not the column's: the value read from "categories_n" goes out under
        // "categories".
        out_name_.push_back(f.name);
        // One-based, as SQLite numbers its parameters. The size is taken before the push below, so
        // the first column gets 0 + 1 = 1; code that indexes a row vector subtracts 1.
        col_index_[c.name] = static_cast<int>(types_.size()) + 1;
        types_.push_back(c.type);
        names_.push_back(c.name);
        cols += (cols.empty() ? "" : ",") + quote_identifier(c.name);
        marks += marks.empty() ? "?" : ",?";
      }
    // The same column list serves this INSERT and the two SELECTs after it, so result column c is
    // always described by types_[c] and out_kind_[c].
    insert_ = check(conn.prepare_uncached("INSERT INTO \"Products\" (" + cols + ") VALUES (" + marks + ")"), "prep");
    select_ = check(conn.prepare_uncached("SELECT " + cols + " FROM \"Products\" WHERE \"productId\" = ?"), "prep");
    list_ = check(conn.prepare_uncached("SELECT " + cols + " FROM \"Products\" WHERE \"shopId\" = ?"), "prep");
    defaults_.resize(types_.size());
    // Read once, so the rows this object inserts share one creation time, and their updatedAt
    // changes only through update().
    const std::string now = format_now_iso();
    for (const Field& f : m.fields) {
      const int at = col_index_[f.columns[0].name] - 1;
      if (f.is_json_like()) {
        // A missing default counts as null. The difference shows on reading: a NULL count comes
        // back as null, a count of 0 as an empty array.
        const Json d = f.default_value ? f.default_value->value : Json();
        if (d.is_null())
          defaults_[at] = std::monostate{};
        else if (f.storage() == StoreAs::Tree)
          defaults_[at] = std::int64_t{-1};  // {} or [] as one leaf
        else
          defaults_[at] = std::int64_t{0};
      } else if (f.name == "createdAt" || f.name == "updatedAt" ||
                 (f.default_value && f.default_value->kind == DefaultValue::Kind::Fn)) {
        // Any function default is taken to mean the current time.
        defaults_[at] = now;
      } else if (f.default_value) {
        defaults_[at] = json_to_column_value(f.type, f.default_value->value);
      }
    }
    // The keys of side_insert_ are field names, and the loop over json_field_indexes looks them up
    // to choose which side tables get a reader. All of them must be in the map before that loop.
    for (const char* t : {"categories", "images", "toppingIds"})
      side_insert_[t] = check(conn.prepare_uncached("INSERT INTO \"Products_" + std::string(t) +
                                                    "\" (\"_id\",\"_pos\",\"value\") VALUES (?,?,?)"),
                              "prep");
    side_insert_["properties"] =
        check(conn.prepare_uncached(
                  "INSERT INTO \"Products_properties\" (\"_id\",\"_pos\",\"key\",\"value\",\"id\") VALUES (?,?,?,?,?)"),
              "prep");
    side_insert_["units"] =
        check(conn.prepare_uncached(
                  "INSERT INTO \"Products_units\" (\"_id\",\"_pos\",\"id\",\"label\",\"ratio\") VALUES (?,?,?,?,?)"),
              "prep");
    side_insert_["arrayPriceWholesales"] =
        check(conn.prepare_uncached(
                  "INSERT INTO \"Products_arrayPriceWholesales\" "
                  "(\"_id\",\"_pos\",\"quantity\",\"priceWholesale\",\"adjust\",\"autoAdjust\") VALUES (?,?,?,?,?,?)"),
              "prep");
    // The table name is fixed in the text, so the parameters start at the id: 1 id, 2 col, 3 path,
    // 4 kind, 5 value, the order leaf() binds.
    attr_insert_ =
        check(conn.prepare_uncached("INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") "
                                    "VALUES ('Products',?,?,?,?,?)"),
              "prep");
    for (std::size_t i : m.json_field_indexes) {
      const Field& f = m.fields[i];
      if (!f.has_side_table()) continue;
      // Prepared for each side table of the model, also those insert() does not write, so remove()
      // covers them all.
      side_delete_.push_back(
          check(conn.prepare_uncached("DELETE FROM " + quote_identifier(f.side_table) + " WHERE \"_id\" = ?"), "prep"));
      if (side_insert_.count(f.name)) {
        std::string cols2 = f.storage() == StoreAs::List ? "\"value\"" : "";
        // Key columns follow the order of f.keys, because element() finds them by position and not
        // by name.
        if (f.storage() == StoreAs::Rows)
          for (const Key& k : f.keys) cols2 += (cols2.empty() ? "" : ",") + quote_identifier(k.name);
        // The first statement reads one record's elements. The second reads the whole table with
        // "_id" in front, which moves the values one column to the right. Sorting by "_pos" lets
        // the readers simply append.
        side_select_.push_back(
            {f.name, f.storage() == StoreAs::Rows ? &f : nullptr,
             check(conn.prepare_uncached("SELECT " + cols2 + " FROM " + quote_identifier(f.side_table) +
                                         " WHERE \"_id\" = ? ORDER BY \"_pos\""),
                   "prep"),
             check(conn.prepare_uncached("SELECT \"_id\"," + cols2 + " FROM " + quote_identifier(f.side_table) +
                                         " ORDER BY \"_id\",\"_pos\""),
                   "prep")});
      }
    }
    // side_delete_ holds its statements without names, so update() needs its own for images.
    images_delete_ = check(conn.prepare_uncached("DELETE FROM \"Products_images\" WHERE \"_id\" = ?"), "prep");
    attrs_delete_row_ =
        check(conn.prepare_uncached("DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ?"), "prep");
    attrs_delete_col_ =
        check(conn.prepare_uncached("DELETE FROM \"Attrs\" WHERE \"tbl\" = 'Products' AND \"id\" = ? AND \"col\" = ?"),
              "prep");
    // Rowid order hands the leaves back as they were written, tags[0] before tags[1].
    attrs_select_ = check(conn.prepare_uncached("SELECT \"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE "
                                                "\"tbl\" = 'Products' AND \"id\" = ? ORDER BY rowid"),
                          "prep");
    attrs_list_ = check(conn.prepare_uncached("SELECT \"id\",\"col\",\"path\",\"kind\",\"value\" FROM \"Attrs\" WHERE "
                                              "\"tbl\" = 'Products' ORDER BY rowid"),
                        "prep");
    update_ =
        check(conn.prepare_uncached("UPDATE \"Products\" SET \"productName\" = ?, \"price\" = ?, \"images_n\" = ?, "
                                    "\"mapRoses_n\" = ?, \"updatedAt\" = ? WHERE \"productId\" = ?"),
              "prep");
    delete_ = check(conn.prepare_uncached("DELETE FROM \"Products\" WHERE \"productId\" = ?"), "prep");
  }

  // For a product from make_product this runs 21 statements: 1 main row, 10 side rows (2
  // categories, 2 images, 1 topping, 2 properties, 2 units, 1 wholesale price) and 10 leaves.
  void insert(const Product& p) {
    std::vector<SqlValue> row = defaults_;
    // at() throws for a column the model does not have, so a renamed column stops the run instead
    // of being left at its default.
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
    insert_.bind_all_static(row);
    run(insert_);
    list_rows("categories", p.id, p.categories);
    list_rows("images", p.id, p.images);
    list_rows("toppingIds", p.id, p.toppings);
    Stmt& props = side_insert_.at("properties");
    for (std::size_t i = 0; i < p.properties.size(); ++i) {
      props.bind_static(1, p.id)
          .bind(2, std::int64_t(i))
          .bind_static(3, p.properties[i].key)
          .bind_static(4, p.properties[i].value)
          .bind(5, p.properties[i].id);
      run(props);
    }
    Stmt& units = side_insert_.at("units");
    for (std::size_t i = 0; i < p.units.size(); ++i) {
      units.bind_static(1, p.id)
          .bind(2, std::int64_t(i))
          .bind(3, p.units[i].id)
          .bind_static(4, p.units[i].label)
          .bind(5, p.units[i].ratio);
      run(units);
    }
    // Exactly one row, to match the arrayPriceWholesales_n of 1 set above. The record's autoAdjust
    // of false is bound as 0.
    Stmt& whole = side_insert_.at("arrayPriceWholesales");
    whole.bind_static(1, p.id)
        .bind(2, std::int64_t{0})
        .bind(3, p.wholesale_qty)
        .bind(4, p.wholesale_price)
        .bind(5, std::int64_t{0})
        .bind(6, std::int64_t{0});
    run(whole);
    // product_record() does not carry these three fields, yet each gets one Attrs row with a null
    // value.
    leaf(p.id, "arrayInfoClassifies", "", 5, std::monostate{});
    leaf(p.id, "ingredientQuantities", "", 4, std::monostate{});
    leaf(p.id, "priceListData", "", 4, std::monostate{});
    roses(p.id, p.rose_type, p.rose_value);
    // The nested object is flattened by path: {"origin": "VN", "tags": ["a", "b"]} becomes the
    // three rows origin, tags[0] and tags[1].
    leaf(p.id, "metaInfo", "origin", 3, std::string("VN"));
    leaf(p.id, "metaInfo", "tags[0]", 3, std::string("a"));
    leaf(p.id, "metaInfo", "tags[1]", 3, std::string("b"));
  }

  // The id must be in the table: the later steps add members to row without asking whether a main
  // row was found.
  Json read(const std::string& id) {
    select_.bind_static(1, id);
    Json row;
    if (*select_.step()) row = main_row(select_);
    // A SELECT that has returned a row stays open until it is reset, and SQLite refuses new
    // bindings on it until then.
    sqlite3_reset(select_.raw());
    for (auto& s : side_select_) {
      s.one.bind_static(1, id);
      // The reference holds only while no member is added to row, so it is taken anew for each
      // field.
      Json& arr = row[s.field];
      while (*s.one.step()) arr.push_back(element(s, s.one, 0));
      sqlite3_reset(s.one.raw());
    }
    attrs_select_.bind_static(1, id);
    while (*attrs_select_.step())
      place_leaf(row[attrs_select_.text(0)], attrs_select_.text_view(1),
                 leaf_value(attrs_select_.int64(2), attrs_select_.value(3)));
    sqlite3_reset(attrs_select_.raw());
    return row;
  }

  // Reads each table once and sorts its rows to their products in memory. With all six side tables
  // that is 1 + 6 + 1 = 8 statements for any number of products, where read() needs 8 for each
  // one.
  std::vector<Json> list() {
    std::vector<Json> rows;
    std::unordered_map<std::string, std::size_t> at;
    list_.bind_static(1, "shop1");
    while (*list_.step()) {
      // Stored before the push, so rows.size() is the index the new row is about to get. Indexes
      // stay right when the vector grows and moves its elements.
      at.emplace(list_.text(0), rows.size());
      rows.push_back(main_row(list_));
    }
    sqlite3_reset(list_.raw());
    for (auto& s : side_select_) {
      while (*s.all.step()) {
        // The side tables are read whole, without the shop filter of list_, so elements whose
        // product is not in the list are passed over.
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

  // Works from p as it was inserted and does not change p, so a second call writes the same price
  // again: 4000 becomes 4001 both times. p needs at least two images.
  void update(const Product& p, const std::string& name, const std::string& now) {
    update_.bind_static(1, name)
        .bind(2, p.price + 1)
        .bind(3, std::int64_t{2})
        .bind(4, std::int64_t{-1})
        .bind_static(5, now)
        .bind_static(6, p.id);
    run(update_);
    // The old images go first, since the new ones take positions 0 and 1 again.
    images_delete_.bind_static(1, p.id);
    run(images_delete_);
    list_rows("images", p.id, {"new-" + p.images[0], "new-" + p.images[1]});
    // Limited to one field, so the metaInfo leaves stay. All four mapRoses leaves are written
    // again although only e1.type changes.
    attrs_delete_col_.bind_static(1, p.id).bind_static(2, "mapRoses");
    run(attrs_delete_col_);
    roses(p.id, p.rose_type + 1, p.rose_value);
  }

  // Uses only p.id. The main row goes last, after its side rows and leaves.
  void remove(const Product& p) {
    for (auto& d : side_delete_) {
      d.bind_static(1, p.id);
      run(d);
    }
    attrs_delete_row_.bind_static(1, p.id);
    run(attrs_delete_row_);
    delete_.bind_static(1, p.id);
    run(delete_);
  }

 private:
  struct SideSelect {
    std::string field;
    const Field* rows;  // the rows field, or none for a list
    Stmt one, all;
  };
  // Resetting makes the statement ready for the next bind but keeps the old bindings, so callers
  // bind every parameter each time.
  static void run(Stmt& st) {
    check(st.run(), "run");
    sqlite3_reset(st.raw());
  }
  // Only adds rows: positions count from 0, and replacing a list means deleting its rows first. An
  // empty list writes nothing, and its count of 0 in the main row still reads back as an empty
  // array.
  void list_rows(const char* table, const std::string& id, const std::vector<std::string>& values) {
    Stmt& st = side_insert_.at(table);
    for (std::size_t i = 0; i < values.size(); ++i) {
      st.bind_static(1, id).bind(2, std::int64_t(i)).bind_static(3, values[i]);
      run(st);
    }
  }
  void leaf(const std::string& id, const char* col, const char* path, int kind, SqlValue v) {
    attr_insert_.bind_static(1, id).bind_static(2, col).bind_static(3, path).bind(4, kind).bind_static(5, v);
    run(attr_insert_);
  }
  void roses(const std::string& id, int type, double value) {
    leaf(id, "mapRoses", "e1.type", 2, std::int64_t{type});
    leaf(id, "mapRoses", "e1.value", 2, value);
    leaf(id, "mapRoses", "e2.type", 2, std::int64_t{2});
    leaf(id, "mapRoses", "e2.value", 2, std::int64_t{3});
  }
  // Fits only statements that select the constructor's full column list, since it reads columns by
  // their place in types_.
  Json main_row(Stmt& st) {
    Json row = Json::object();
    // Members are appended without a search for an existing key, so the names must be distinct.
    // Skipping the columns of kind 3 keeps a field with several columns from appearing twice.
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
  // first is the column where the values begin: 0 for the one-record statement, 1 for the
  // whole-table one.
  static Json element(const SideSelect& s, Stmt& st, int first) {
    if (!s.rows) return list_element_value(st.value(first));
    Json e = Json::object();
    for (std::size_t k = 0; k < s.rows->keys.size(); ++k) {
      const int c = first + static_cast<int>(k);
      // A NULL column leaves its key out of the object instead of adding a null member.
      if (!st.is_null(c)) e[s.rows->keys[k].name] = column_value_to_json(s.rows->keys[k].type, st.value(c));
    }
    return e;
  }

  DbConn& conn_;
  const Model& m_;
  // out_kind_, out_name_ and defaults_ share this vector's zero-based index, one entry per
  // main-table column.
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

}  // namespace mirel::bench
