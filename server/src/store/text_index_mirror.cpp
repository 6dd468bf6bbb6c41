#include "store/text_index_mirror.hpp"

#include <fmt/format.h>

#include "text/search_text.hpp"
#include "text/sql_identifier.hpp"

namespace mirel {

namespace {

std::string fill_sql(const TextIndexMirror& m) {
  const std::string column = quote_identifier(m.column);
  return fmt::format("INSERT INTO {} (rowid, {}) SELECT rowid, {} FROM {} WHERE {} IS NOT NULL",
                     quote_identifier(m.table), column, column, quote_identifier(m.source), column);
}

// FTS5 merges its segments itself after a write (automerge), in quanta:
// every 64 leaf pages written, up to 64 pages for each level of the index
// are merged inside the commit that passes the mark. For the orders' index
// that is one sale in about 64, which then reads and writes many more pages
// than the others. The mirror turns that off and
// has each write of a row's entry merge at most kMergePagesPerWrite pages
// instead (FTS5's 'merge' with a positive count merges only where a level
// holds enough segments): the same work, spread over the writes. More than
// the index's levels, so the merges keep up and a level never fills to
// FTS5's crisis merge.
constexpr int kMergePagesPerWrite = 32;

// A row's entry follows its text; a row without text has none. The insert
// replaces a stale entry of a reused rowid instead of failing.
std::string triggers_sql(const TextIndexMirror& m) {
  const std::string base(m.triggers);
  const std::string insert = quote_identifier(base + "_insert");
  const std::string update = quote_identifier(base + "_update");
  const std::string remove = quote_identifier(base + "_delete");
  const std::string table = quote_identifier(m.table);
  const std::string source = quote_identifier(m.source);
  const std::string column = quote_identifier(m.column);
  return fmt::format(
      "\nDROP TRIGGER IF EXISTS {0};\nDROP TRIGGER IF EXISTS {1};\nDROP TRIGGER IF EXISTS {2};\n"
      "CREATE TRIGGER {0} AFTER INSERT ON {3}\nFOR EACH ROW WHEN NEW.{5} IS NOT NULL\nBEGIN\n"
      "  INSERT OR REPLACE INTO {4} (rowid, {5}) VALUES (NEW.rowid, NEW.{5});\n"
      "  INSERT INTO {4} ({4}, rank) VALUES ('merge', {6});\nEND;\n"
      "CREATE TRIGGER {1} AFTER UPDATE OF {5} ON {3}\nFOR EACH ROW\nBEGIN\n"
      "  DELETE FROM {4} WHERE rowid = OLD.rowid;\n  INSERT INTO {4} (rowid, {5})\n"
      "    SELECT NEW.rowid, NEW.{5} WHERE NEW.{5} IS NOT NULL;\n"
      "  INSERT INTO {4} ({4}, rank) VALUES ('merge', {6});\nEND;\n"
      "CREATE TRIGGER {2} AFTER DELETE ON {3}\nFOR EACH ROW\nBEGIN\n"
      "  DELETE FROM {4} WHERE rowid = OLD.rowid;\nEND;\n",
      insert, update, remove, source, table, column, kMergePagesPerWrite);
}

}  // namespace

std::string text_index_declaration(const TextIndexMirror& m) {
  return fmt::format(
      "CREATE VIRTUAL TABLE {} USING fts5({}, tokenize = 'trigram', content = '', contentless_delete = 1)",
      quote_identifier(m.table), quote_identifier(m.column));
}

Status sync_text_index_mirror(DbConn& conn, const TextIndexMirror& m) {
  const std::string declaration = text_index_declaration(m);
  auto declared = conn.query_text("SELECT sql FROM sqlite_master WHERE name = ?", {SqlValue(std::string(m.table))});
  if (!declared) return fail(declared.error());
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (!*declared || **declared != declaration) {
    if (*declared)
      if (auto r = conn.exec("DROP TABLE " + quote_identifier(m.table)); !r) return r;
    if (auto r = conn.exec(declaration); !r) return r;
    if (auto r = conn.exec(fill_sql(m)); !r) return r;
  }
  // The index's own merges off (kept in its config table): the triggers merge.
  const std::string table = quote_identifier(m.table);
  if (auto r = conn.exec("INSERT INTO " + table + " (" + table + ", rank) VALUES ('automerge', 0)"); !r) return r;
  if (auto r = conn.exec(triggers_sql(m)); !r) return r;
  return tx->commit();
}

bool text_index_can_match(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  const std::u32string chars = utf8_to_u32(text);
  return chars.size() >= 3 && u32_to_utf8(chars) == text;
}

std::string text_index_phrase(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace mirel
