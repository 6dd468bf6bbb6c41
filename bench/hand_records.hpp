#pragma once
// The hand-written side of benchmarks that write whole records: fixed
// INSERT statements, prepared once on the connection, that lay a record out
// as the record store does (the main row with its per-field counts and "cols"
// key columns, the rows of "list" and "rows" side tables, and Attrs leaves
// for tree fields), so that a route's writes can be timed against the same
// rows written by hand.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "bench_common.hpp"
#include "schema/model.hpp"
#include "store/side_storage.hpp"

namespace mirel::bench {

class HandRecords {
 public:
  HandRecords(DbConn& conn, std::string_view table) : model_(lookup_model(table)) {
    std::string marks;
    for (std::size_t i = 0; i < model_.column_count; ++i) marks += i ? ",?" : "?";
    main_ = check(conn.prepare_uncached("INSERT INTO " + quote_identifier(model_.table) + " (" +
                                        model_.all_columns_sql + ") VALUES (" + marks + ")"),
                  "prepare main");
    leaf_ = check(conn.prepare_uncached("INSERT INTO \"Attrs\" (\"tbl\",\"id\",\"col\",\"path\",\"kind\",\"value\") "
                                        "VALUES (?,?,?,?,?,?)"),
                  "prepare leaf");
    for (std::size_t index : model_.json_field_indexes) {
      const Field& f = model_.fields[index];
      if (!f.has_side_table()) continue;
      std::string cols = "\"_id\",\"_pos\"";
      std::string side_marks = "?,?";
      if (f.storage() == StoreAs::List) {
        cols += ",\"value\"";
        side_marks += ",?";
      } else {
        for (const Key& k : f.keys) {
          cols += "," + quote_identifier(k.name);
          side_marks += ",?";
        }
      }
      side_.emplace(f.name, check(conn.prepare_uncached("INSERT INTO " + quote_identifier(f.side_table) + " (" + cols +
                                                        ") VALUES (" + side_marks + ")"),
                                  "prepare side"));
    }
  }

  // Writes the record under the key (members that name no field are left
  // out; members of "rows" items and "cols" objects beyond the declared keys
  // are not written).
  void insert(const Json& record, const std::string& key) {
    std::vector<SqlValue> row;
    row.reserve(model_.column_count);
    for (const Field& f : model_.fields) {
      const Json* found = record.is_object() && record.contains(f.name) ? &record[f.name] : nullptr;
      const Json value = f.pk ? Json(key) : found ? *found : Json();
      if (!f.is_json_like()) {
        row.push_back(json_to_column_value(f.type, value));
      } else {
        add_json_field(f, key, value, row);
      }
    }
    main_.bind_all(row);
    step(main_);
  }

  // Runs a prepared statement that returns no row and resets it for reuse.
  static void step(Stmt& stmt) {
    check(stmt.step(), "hand statement");
    sqlite3_reset(stmt.raw());
  }

 private:
  void add_json_field(const Field& f, const std::string& key, const Json& value, std::vector<SqlValue>& row) {
    const StoreAs mode = f.storage();
    const std::size_t at = row.size();
    row.emplace_back(std::monostate{});
    if (mode == StoreAs::Cols) row.resize(row.size() + f.keys.size());
    if (value.is_null()) return;
    if ((mode == StoreAs::List || mode == StoreAs::Rows) && value.is_array()) {
      row[at] = std::int64_t(value.size());
      write_side_rows(f, key, value);
    } else if (mode == StoreAs::Cols && value.is_object()) {
      row[at] = std::int64_t{0};
      for (std::size_t k = 0; k < f.keys.size(); ++k)
        row[at + 1 + k] = json_to_column_value(f.keys[k].type, value.value(f.keys[k].name, Json()));
    } else {
      row[at] = std::int64_t{-1};
      write_leaves(f, key, value);
    }
  }

  void write_side_rows(const Field& f, const std::string& key, const Json& list) {
    Stmt& stmt = side_.at(f.name);
    std::int64_t pos = 0;
    for (const Json& item : list) {
      stmt.bind(1, key).bind(2, pos++);
      if (f.storage() == StoreAs::List) {
        stmt.bind(3, side_value_of(item));
      } else {
        int at = 3;
        for (const Key& k : f.keys) stmt.bind(at++, json_to_column_value(k.type, item.value(k.name, Json())));
      }
      step(stmt);
    }
  }

  void write_leaves(const Field& f, const std::string& key, const Json& value) {
    std::vector<AttrLeaf> leaves;
    flatten_to_attrs(value, "", leaves);
    for (const AttrLeaf& leaf : leaves) {
      leaf_.bind(1, model_.table).bind(2, key).bind(3, f.name).bind(4, leaf.path).bind(5, std::int64_t(leaf.kind));
      leaf_.bind(6, leaf.value);
      step(leaf_);
    }
  }

  const Model& model_;
  Stmt main_, leaf_;
  std::unordered_map<std::string, Stmt> side_;
};

}  // namespace mirel::bench
