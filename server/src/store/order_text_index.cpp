#include "store/order_text_index.hpp"

#include "text/search_text.hpp"

namespace mirel {

namespace {

using F = StoreFilter;

// The declaration as SQLite keeps it in sqlite_master: a table declared
// otherwise (an older tokenizer) is dropped and built again.
constexpr std::string_view kDeclaration =
    "CREATE VIRTUAL TABLE \"LocalOrderSearch\" USING fts5(\"textSearch\", tokenize = 'trigram', "
    "content = '', contentless_delete = 1)";

constexpr std::string_view kFill =
    "INSERT INTO \"LocalOrderSearch\" (rowid, \"textSearch\") "
    "SELECT rowid, \"textSearch\" FROM \"SellOrders\" WHERE \"textSearch\" IS NOT NULL";

// An order's entry follows its text; a row without text has none. The
// insert replaces a stale entry of a reused rowid instead of failing.
constexpr std::string_view kTriggers = R"sql(
DROP TRIGGER IF EXISTS "search_sell_orders_insert";
DROP TRIGGER IF EXISTS "search_sell_orders_update";
DROP TRIGGER IF EXISTS "search_sell_orders_delete";
CREATE TRIGGER "search_sell_orders_insert" AFTER INSERT ON "SellOrders"
FOR EACH ROW WHEN NEW."textSearch" IS NOT NULL
BEGIN
  INSERT OR REPLACE INTO "LocalOrderSearch" (rowid, "textSearch") VALUES (NEW.rowid, NEW."textSearch");
END;
CREATE TRIGGER "search_sell_orders_update" AFTER UPDATE OF "textSearch" ON "SellOrders"
FOR EACH ROW
BEGIN
  DELETE FROM "LocalOrderSearch" WHERE rowid = OLD.rowid;
  INSERT INTO "LocalOrderSearch" (rowid, "textSearch")
    SELECT NEW.rowid, NEW."textSearch" WHERE NEW."textSearch" IS NOT NULL;
END;
CREATE TRIGGER "search_sell_orders_delete" AFTER DELETE ON "SellOrders"
FOR EACH ROW
BEGIN
  DELETE FROM "LocalOrderSearch" WHERE rowid = OLD.rowid;
END;
)sql";

// Whether the index can stand in for the LIKE: FTS5's trigrams need three
// characters, and only well-formed text folds the same way in both.
bool index_can_match(const std::string& text) {
  if (text.find('\0') != std::string::npos) return false;
  const std::u32string chars = utf8_to_u32(text);
  return chars.size() >= 3 && u32_to_utf8(chars) == text;
}

// The FTS5 query of one phrase holding the text as it is.
std::string phrase_of(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

std::vector<std::string> order_text_index_tables() {
  return {"LocalOrderSearch",         "LocalOrderSearch_data",   "LocalOrderSearch_idx",
          "LocalOrderSearch_docsize", "LocalOrderSearch_config", "LocalOrderSearch_content"};
}

Status sync_order_text_index(DbConn& conn) {
  auto declared = conn.query_text("SELECT sql FROM sqlite_master WHERE name = 'LocalOrderSearch'");
  if (!declared) return fail(declared.error());
  auto tx = Transaction::begin(conn);
  if (!tx) return fail(tx.error());
  if (!*declared || **declared != kDeclaration) {
    if (*declared)
      if (auto r = conn.exec("DROP TABLE \"LocalOrderSearch\""); !r) return r;
    if (auto r = conn.exec(kDeclaration); !r) return r;
    if (auto r = conn.exec(kFill); !r) return r;
  }
  if (auto r = conn.exec(kTriggers); !r) return r;
  return tx->commit();
}

Result<OrderTextPath> choose_order_text_path(DbConn& conn, const std::string& text) {
  if (!index_can_match(text)) return OrderTextPath::ByRowId;
  auto st = conn.prepare(
      "SELECT count(*) FROM (SELECT 1 FROM \"LocalOrderSearch\" WHERE \"LocalOrderSearch\" MATCH ? LIMIT ?)");
  if (!st) return fail(st.error());
  st->bind(1, phrase_of(text)).bind(2, kOrderTextFewMatches + 1);
  auto row = st->step();
  if (!row) return fail(row.error());
  const std::int64_t found = *row ? st->int64(0) : 0;
  sqlite3_reset(st->raw());
  return found > kOrderTextFewMatches ? OrderTextPath::AlongOrder : OrderTextPath::ByRowId;
}

StoreFilter sell_order_text_condition(std::string text, OrderTextPath path) {
  if (path == OrderTextPath::ByLike || !index_can_match(text)) return F::Like("textSearch", std::move(text));
  // The unary plus keeps the planner from driving the statement by the row
  // ids, so it walks the index of its order (or its conditions) instead.
  const char* by = path == OrderTextPath::ByRowId ? "\"SellOrders\".rowid" : "+\"SellOrders\".rowid";
  return F::And(
      {F::Raw(std::string(by) + " IN (SELECT rowid FROM \"LocalOrderSearch\" WHERE \"LocalOrderSearch\" MATCH ?)",
              {phrase_of(text)}),
       F::Like("textSearch", std::move(text))});
}

}  // namespace mirel
