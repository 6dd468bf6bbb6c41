#pragma once
// The hand-written side of a benchmark whose subject writes across many
// tables (a sale with every listener): the rows a piece of work changed are
// captured once, by temporary triggers on every table, as their net effect
// (rows added, rows removed, and the columns that changed in rows that stood
// before and after); the replay then writes that same effect again with
// fixed prepared statements: an INSERT per added row (under new random keys,
// as the work makes them), an
// UPDATE of just the changed columns per changed row, a DELETE per removed
// row. Rows a work removed and wrote back unchanged (side storage rewritten
// whole) cost the replay nothing: that is the point of comparing against it.
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_common.hpp"
#include "schema/model.hpp"
#include "text/values.hpp"

namespace mirel::bench {

class SaleCapture {
 public:
  // A table's identity of a row: rowid for the model tables, the key columns
  // for the side tables (WITHOUT ROWID), the owner and path for leaves.
  struct Table {
    std::string name;
    std::vector<std::string> columns;   // every column, in order
    std::vector<std::string> identity;  // empty: rowid
    std::vector<std::string> suffixed;  // key columns an added row takes a new value in
    int auto_column = -1;               // the INTEGER PRIMARY KEY column, left to the database
  };
  struct Change {
    std::size_t table;
    enum Kind { Insert, Update, Delete } kind;
    std::vector<SqlValue> values;              // Insert: every column; Update: the changed columns' new values
    std::vector<std::string> changed;          // Update: the changed columns
    std::vector<SqlValue> where;               // Update, Delete: the identity
    std::vector<std::size_t> key_values = {};  // values naming a row the work added
  };

  explicit SaleCapture(DbConn& conn) : conn_(conn) {
    for (const auto& [name, model] : MODELS()) {
      const bool auto_key = model.row_key() && model.key_field_indexes.size() == 1 && model.row_key()->auto_increment;
      add_table(
          model.table, {},
          model.row_key() && !auto_key ? std::vector<std::string>{model.row_key()->name} : std::vector<std::string>{},
          auto_key ? model.row_key()->name : "");
      for (std::size_t index : model.json_field_indexes) {
        const Field& f = model.fields[index];
        if (f.has_side_table()) add_table(f.side_table, {"_id", "_pos"}, {"_id"}, "");
      }
    }
    add_table("Attrs", {"tbl", "id", "col", "path"}, {"id"}, "");
  }

  // Runs `work` with the triggers on and gives its net changes. The
  // triggers are dropped after, so later statements run as before (they are
  // prepared again once, as after any change of the schema).
  template <class Work>
  std::vector<Change> capture(Work&& work) {
    check(conn_.exec("CREATE TEMP TABLE IF NOT EXISTS capture_log (n INTEGER PRIMARY KEY, t INTEGER, ident TEXT, "
                     "op TEXT, old TEXT); DELETE FROM capture_log;"),
          "capture log");
    std::string triggers;
    for (std::size_t i = 0; i < tables_.size(); ++i) triggers += trigger_sql(i);
    check(conn_.exec(triggers), "triggers");
    work();
    std::string drops;
    for (std::size_t i = 0; i < tables_.size(); ++i)
      for (const char* op : {"i", "u", "d"}) drops += "DROP TRIGGER temp.capture_" + std::to_string(i) + op + ";";
    check(conn_.exec(drops), "drop triggers");
    return net_changes();
  }

  // Writes the captured changes again. The rows the work added are added
  // again under new random keys, as the work makes them (so they land at
  // random places of the key indexes, not beside the captured rows), and
  // every value that named one of them names its new key. Statements are
  // prepared once per table and shape.
  void replay(const std::vector<Change>& changes) {
    std::unordered_map<std::string, std::string> fresh;
    for (const Change& c : changes) {
      std::vector<SqlValue> values = c.values;
      for (std::size_t at : c.key_values) {
        std::string& text = std::get<std::string>(values[at]);
        auto [it, made] = fresh.try_emplace(text);
        if (made) it->second = generate_uuid();
        text = it->second;
      }
      Stmt& st = statement_for(c);
      if (c.kind != Change::Insert) values.insert(values.end(), c.where.begin(), c.where.end());
      st.bind_all(values);
      while (check(st.step(), "replay")) {
      }
      sqlite3_reset(st.raw());
    }
  }

  const std::vector<Table>& tables() const { return tables_; }

 private:
  void add_table(const std::string& name, std::vector<std::string> identity, std::vector<std::string> suffixed,
                 const std::string& auto_key) {
    Table t{name, {}, std::move(identity), std::move(suffixed)};
    Stmt info = check(conn_.prepare_uncached("SELECT name FROM pragma_table_info(?)"), "columns");
    info.bind(1, name);
    while (check(info.step(), "column")) {
      if (info.text_view(0) == auto_key) t.auto_column = int(t.columns.size());
      t.columns.push_back(std::string(info.text_view(0)));
    }
    if (t.columns.empty()) return;
    tables_.push_back(std::move(t));
  }

  std::string ident_sql(const Table& t, const char* row) const {
    if (t.identity.empty()) return std::string(row) + ".rowid";
    std::string s = "json_array(";
    for (std::size_t i = 0; i < t.identity.size(); ++i)
      s += (i ? "," : "") + std::string(row) + "." + quote_identifier(t.identity[i]);
    return s + ")";
  }
  // The row's columns as one JSON array; `row` is "NEW", "OLD" or "" (the
  // table's own row).
  std::string row_json_sql(const Table& t, std::string_view row) const {
    const std::string prefix = row.empty() ? "" : std::string(row) + ".";
    std::string s = "json_array(";
    for (std::size_t i = 0; i < t.columns.size(); ++i) s += (i ? "," : "") + prefix + quote_identifier(t.columns[i]);
    return s + ")";
  }
  std::string trigger_sql(std::size_t i) const {
    const Table& t = tables_[i];
    const std::string on =
        " ON main." + quote_identifier(t.name) + " BEGIN INSERT INTO capture_log (t, ident, op, old) ";
    const std::string n = std::to_string(i);
    return "CREATE TEMP TRIGGER capture_" + n + "i AFTER INSERT" + on + "VALUES (" + n + ", " + ident_sql(t, "NEW") +
           ", 'I', NULL); END;" + "CREATE TEMP TRIGGER capture_" + n + "u AFTER UPDATE" + on + "VALUES (" + n + ", " +
           ident_sql(t, "OLD") + ", 'U', " + row_json_sql(t, "OLD") + "); END;" + "CREATE TEMP TRIGGER capture_" + n +
           "d AFTER DELETE" + on + "VALUES (" + n + ", " + ident_sql(t, "OLD") + ", 'D', " + row_json_sql(t, "OLD") +
           "); END;";
  }

  // The current row of an identity: its JSON text and its values; none when
  // it no longer stands.
  std::optional<std::pair<std::string, std::vector<SqlValue>>> current_row(const Table& t, const std::string& ident) {
    std::string where;
    std::vector<SqlValue> params;
    if (t.identity.empty()) {
      where = "rowid = ?";
      params.emplace_back(std::int64_t(std::stoll(ident)));
    } else {
      for (std::size_t i = 0; i < t.identity.size(); ++i) {
        where += (i ? " AND " : "") + quote_identifier(t.identity[i]) + " IS json_extract(?1, '$[" + std::to_string(i) +
                 "]')";
      }
      params.emplace_back(ident);
    }
    std::string columns;
    for (std::size_t i = 0; i < t.columns.size(); ++i) columns += (i ? "," : "") + quote_identifier(t.columns[i]);
    Stmt st = check(conn_.prepare_uncached("SELECT " + row_json_sql(t, "") + ", " + columns + " FROM " +
                                           quote_identifier(t.name) + " WHERE " + where),
                    "current row");
    st.bind_all(params);
    if (!check(st.step(), "current row")) return std::nullopt;
    std::vector<SqlValue> values;
    for (std::size_t i = 0; i < t.columns.size(); ++i) values.push_back(st.value(int(i) + 1));
    return std::make_pair(std::string(st.text_view(0)), std::move(values));
  }

  std::vector<Change> net_changes() {
    // The first entry of each row tells whether it stood before (its old
    // values) or was added.
    std::map<std::pair<std::int64_t, std::string>, std::optional<std::string>> first;
    std::vector<std::pair<std::int64_t, std::string>> order;
    Stmt log = check(conn_.prepare_uncached("SELECT t, ident, op, old FROM capture_log ORDER BY n"), "log");
    while (check(log.step(), "log")) {
      std::pair<std::int64_t, std::string> key{log.int64(0), std::string(log.text_view(1))};
      if (first.contains(key)) continue;
      order.push_back(key);
      first[key] = log.text_view(2) == "I" ? std::nullopt : std::optional<std::string>(std::string(log.text_view(3)));
    }
    std::vector<Change> changes;
    for (const auto& key : order) {
      const Table& t = tables_[std::size_t(key.first)];
      const std::optional<std::string>& old = first[key];
      auto now = current_row(t, key.second);
      if (!old && !now) continue;  // added and removed again
      if (!old) {
        std::vector<SqlValue> values = now->second;
        if (t.auto_column >= 0) values.erase(values.begin() + t.auto_column);
        changes.push_back({std::size_t(key.first), Change::Insert, std::move(values), {}, {}});
        continue;
      }
      const std::vector<SqlValue> where = identity_values(t, key.second);
      if (!now) {
        changes.push_back({std::size_t(key.first), Change::Delete, {}, {}, where});
        continue;
      }
      if (*old == now->first) continue;  // written back as it was
      const Json before = Json::parse(*old), after = Json::parse(now->first);
      Change c{std::size_t(key.first), Change::Update, {}, {}, where};
      for (std::size_t i = 0; i < t.columns.size(); ++i) {
        if (before[i] == after[i]) continue;
        c.changed.push_back(t.columns[i]);
        c.values.push_back(now->second[i]);
      }
      changes.push_back(std::move(c));
    }
    mark_key_values(changes);
    return changes;
  }

  // The keys of the rows added (the row key of each added model row), and
  // where a change's values name one of them.
  void mark_key_values(std::vector<Change>& changes) const {
    std::unordered_set<std::string> added;
    for (const Change& c : changes) {
      const Table& t = tables_[c.table];
      if (c.kind != Change::Insert || !t.identity.empty() || t.suffixed.empty()) continue;
      std::size_t at = 0;
      for (std::size_t k = 0; k < t.columns.size(); ++k) {
        if (int(k) == t.auto_column) continue;
        if (t.columns[k] == t.suffixed.front())
          if (auto* text = std::get_if<std::string>(&c.values[at])) added.insert(*text);
        ++at;
      }
    }
    for (Change& c : changes) {
      const Table& t = tables_[c.table];
      for (std::size_t i = 0; i < c.values.size(); ++i) {
        auto* text = std::get_if<std::string>(&c.values[i]);
        if (text == nullptr) continue;
        // The owner of an added side row or leaf takes a new key even when
        // the owner stood before (a customer's new leaves), so replays never
        // pile rows onto the captured ones.
        const bool owner = c.kind == Change::Insert && !t.identity.empty() && !t.suffixed.empty() &&
                           i < t.columns.size() && t.columns[i] == t.suffixed.front();
        if (owner || added.contains(*text)) c.key_values.push_back(i);
      }
    }
  }

  std::vector<SqlValue> identity_values(const Table& t, const std::string& ident) const {
    if (t.identity.empty()) return {std::int64_t(std::stoll(ident))};
    std::vector<SqlValue> out;
    for (const Json& v : Json::parse(ident)) {
      if (v.is_string())
        out.emplace_back(v.get<std::string>());
      else if (v.is_number_integer())
        out.emplace_back(v.get<std::int64_t>());
      else if (v.is_number())
        out.emplace_back(v.get<double>());
      else
        out.emplace_back(std::monostate{});
    }
    return out;
  }

  Stmt& statement_for(const Change& c) {
    const Table& t = tables_[c.table];
    std::string shape = std::to_string(c.table) + "/" + std::to_string(int(c.kind));
    for (const std::string& col : c.changed) shape += "/" + col;
    auto it = statements_.find(shape);
    if (it != statements_.end()) return it->second;
    std::string sql;
    auto identity_where = [&] {
      if (t.identity.empty()) return std::string(" WHERE rowid = ?");
      std::string w = " WHERE ";
      for (std::size_t i = 0; i < t.identity.size(); ++i)
        w += (i ? " AND " : "") + quote_identifier(t.identity[i]) + " = ?";
      return w;
    };
    if (c.kind == Change::Insert) {
      std::string names, marks;
      for (std::size_t k = 0; k < t.columns.size(); ++k) {
        if (int(k) == t.auto_column) continue;
        names += (names.empty() ? "" : ",") + quote_identifier(t.columns[k]);
        marks += marks.empty() ? "?" : ",?";
      }
      sql = "INSERT INTO " + quote_identifier(t.name) + " (" + names + ") VALUES (" + marks + ")";
    } else if (c.kind == Change::Update) {
      sql = "UPDATE " + quote_identifier(t.name) + " SET ";
      for (std::size_t i = 0; i < c.changed.size(); ++i)
        sql += (i ? ", " : "") + quote_identifier(c.changed[i]) + " = ?";
      sql += identity_where();
    } else {
      sql = "DELETE FROM " + quote_identifier(t.name) + identity_where();
    }
    return statements_.emplace(shape, check(conn_.prepare_uncached(sql), "prepare replay")).first->second;
  }

  DbConn& conn_;
  std::vector<Table> tables_;
  std::map<std::string, Stmt> statements_;
};

// The net changes of `work` run inside a transaction that is rolled back
// after, so the database stays as it was.
template <class Work>
std::vector<SaleCapture::Change> capture_rolled_back(DbConn& conn, SaleCapture& capture, Work&& work) {
  auto tx = check(Transaction::begin(conn), "begin capture");
  return capture.capture(std::forward<Work>(work));
}

// Counts of a change list by kind and table, for the report.
inline std::string describe_changes(const SaleCapture& capture, const std::vector<SaleCapture::Change>& changes) {
  std::map<std::string, std::array<int, 3>> by_table;
  for (const auto& c : changes) {
    std::string name = capture.tables()[c.table].name;
    // Leaves by owner table and field.
    if (name == "Attrs" && c.kind == SaleCapture::Change::Insert && c.values.size() > 2)
      if (auto* t = std::get_if<std::string>(&c.values[0]))
        if (auto* col = std::get_if<std::string>(&c.values[2])) name += " " + *t + "." + *col;
    ++by_table[name][c.kind];
  }
  std::string out;
  int total[3] = {0, 0, 0};
  for (const auto& [name, n] : by_table) {
    out += "  " + name + ": " + std::to_string(n[0]) + " added, " + std::to_string(n[1]) + " changed, " +
           std::to_string(n[2]) + " removed\n";
    for (int k = 0; k < 3; ++k) total[k] += n[k];
  }
  return out + "  in all " + std::to_string(total[0]) + " added, " + std::to_string(total[1]) + " changed, " +
         std::to_string(total[2]) + " removed\n";
}

}  // namespace mirel::bench
