// The contact import against a shop of many contacts: 10,000 uploaded
// contacts (with extra phones, a few hundred whose name or phone an active
// contact already has, some sharing a phone within the upload) into a shop
// holding 20,000 contacts, on one encrypted connection opened as the server
// opens it (cipher_memory_security on).
//
// The import (read_import_contacts, then bulk_insert_contacts) is timed in a
// transaction that is rolled back; the rows it wrote are captured first.
// The hand-written side then writes exactly those rows (new contacts, their
// side rows and leaves, the updated contacts) with prepared statements in a
// rolled-back transaction of its own, once alone and once after reading the
// shop's names and phones as any import must. Prints the times and the
// ratios (best of the rounds).
//
//   contact_import_bench [existing=20000] [entries=10000] [rounds=3]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/session.hpp"
#include "modules/contact/create.hpp"
#include "modules/contact/import.hpp"
#include "modules/contact/record.hpp"
#include "modules/excel_import/contact_import.hpp"
#include "http/handler_road.hpp"
#include "lib/startup.hpp"
#include "store/kv.hpp"
#include "schema/model.hpp"
#include "store/schema_sync.hpp"
#include "bench_common.hpp"
#include "bench_registry.hpp"
#include "store/db.hpp"
#include "store/open.hpp"
#include "store/records.hpp"
#include "text/time.hpp"

namespace contact_import_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {


std::string digits8(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08d", i);
  return buf;
}

void seed_shop(DbConn& conn, const Session& session, int existing) {
  check(conn.exec("BEGIN"), "begin");
  for (int i = 0; i < existing; ++i) {
    Json row = {{"shopId", session.shopId},
                {"employeeId", session.ownerId},
                {"fullName", "Khách " + std::to_string(i)},
                {"phone", "09" + digits8(i)},
                {"contactCode", "C" + std::to_string(i)},
                {"textSearch", "khach " + std::to_string(i)}};
    if (i % 4 == 0) row["extraPhones"] = {"08" + digits8(i)};
    check(insert_row(conn, "Contacts", row), "seed");
  }
  check(conn.exec("COMMIT"), "commit");
}

// The upload: mostly new people (phones written with dashes, every fifth
// with an extra phone); every 33rd names an existing contact (an update),
// every 37th carries an existing contact's phone under a new name (dropped),
// every 50th shares a phone with the one before it (merged in the upload).
Json make_upload(int entries, int existing) {
  Json contacts = Json::array();
  for (int i = 0; i < entries; ++i) {
    const int j = (i * 7) % existing;
    Json element = {{"fullName", "Người mua " + std::to_string(i)}, {"phone", "07-" + digits8(i)}};
    if (i % 5 == 0) element["extraPhones"] = {"06 " + digits8(i)};
    if (i % 33 == 0)
      element["fullName"] = "khách  " + std::to_string(j);
    else if (i % 37 == 0)
      element["phone"] = "09" + digits8(j);
    if (i % 50 == 1) element["extraPhones"] = {"07" + digits8(i - 1)};
    contacts.push_back(std::move(element));
  }
  return {{"contacts", std::move(contacts)}};
}

// Rows of one table as stored: the column list and the values.
struct CapturedTable {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<SqlValue>> rows;
};

CapturedTable capture(DbConn& conn, const std::string& table, const std::string& where,
                      const std::vector<SqlValue>& params) {
  CapturedTable out{table, {}, {}};
  Stmt st = check(conn.prepare_uncached("SELECT * FROM " + quote_identifier(table) + " WHERE " + where), "capture");
  st.bind_all(params);
  for (int i = 0; i < st.column_count(); ++i) out.columns.push_back(st.column_name(i));
  while (check(st.step(), "capture step")) {
    std::vector<SqlValue> row;
    for (int i = 0; i < st.column_count(); ++i) row.push_back(st.value(i));
    out.rows.push_back(std::move(row));
  }
  return out;
}

// What the import wrote, captured inside its transaction.
struct ImportWrites {
  std::vector<CapturedTable> inserts;          // new contacts, their leaves and side rows
  std::vector<std::vector<SqlValue>> updates;  // contactId, phone, fullName, textSearch, extraPhones_n, updatedAt
};

ImportWrites capture_writes(DbConn& conn, std::int64_t last_contact_rowid, std::int64_t last_attr_rowid,
                            const std::string& since) {
  const Model& model = lookup_model("Contacts");
  ImportWrites w;
  const std::string new_ids =
      "SELECT \"contactId\" FROM \"Contacts\" WHERE rowid > " + std::to_string(last_contact_rowid);
  const std::string updated_ids =
      "SELECT \"contactId\" FROM \"Contacts\" WHERE rowid <= " + std::to_string(last_contact_rowid) +
      " AND \"updatedAt\" >= ?";
  w.inserts.push_back(capture(conn, "Contacts", "rowid > " + std::to_string(last_contact_rowid), {}));
  w.inserts.push_back(capture(conn, "Attrs", "rowid > " + std::to_string(last_attr_rowid), {}));
  for (const Field& f : model.fields)
    if (f.has_side_table())
      w.inserts.push_back(
          capture(conn, f.side_table, "\"_id\" IN (" + new_ids + ") OR \"_id\" IN (" + updated_ids + ")", {since}));
  Stmt st = check(conn.prepare_uncached("SELECT \"contactId\", \"phone\", \"fullName\", \"textSearch\", "
                                        "\"extraPhones_n\", \"updatedAt\" FROM \"Contacts\" WHERE rowid <= " +
                                        std::to_string(last_contact_rowid) + " AND \"updatedAt\" >= ?"),
                  "updated");
  st.bind(1, since);
  while (check(st.step(), "updated step")) {
    std::vector<SqlValue> row;
    for (int i = 0; i < 6; ++i) row.push_back(st.value(i));
    w.updates.push_back(std::move(row));
  }
  return w;
}

// The same writes with prepared statements of our own.
void write_by_hand(DbConn& conn, const ImportWrites& w) {
  Stmt drop_phones =
      check(conn.prepare_uncached("DELETE FROM \"Contacts_extraPhones\" WHERE \"_id\" = ?"), "prepare delete");
  Stmt update = check(conn.prepare_uncached("UPDATE \"Contacts\" SET \"phone\" = ?2, \"fullName\" = ?3, "
                                            "\"textSearch\" = ?4, \"extraPhones_n\" = ?5, \"updatedAt\" = ?6 "
                                            "WHERE \"contactId\" = ?1"),
                      "prepare update");
  for (const auto& row : w.updates) {
    drop_phones.bind(1, row[0]);
    check(drop_phones.run(), "delete");
    update.bind_all(row);
    check(update.run(), "update");
  }
  for (const CapturedTable& t : w.inserts) {
    if (t.rows.empty()) continue;
    std::string cols, marks;
    for (const std::string& c : t.columns) {
      cols += (cols.empty() ? "" : ",") + quote_identifier(c);
      marks += marks.empty() ? "?" : ",?";
    }
    Stmt insert = check(
        conn.prepare_uncached("INSERT INTO " + quote_identifier(t.table) + " (" + cols + ") VALUES (" + marks + ")"),
        "prepare insert");
    for (const auto& row : t.rows) {
      insert.bind_all(row);
      check(insert.run(), "insert");
    }
  }
}

// The names and phones of the shop's active contacts, read by hand.
std::size_t read_by_hand(DbConn& conn, const std::string& shop_id) {
  std::size_t sink = 0;
  Stmt contacts = check(conn.prepare_uncached("SELECT \"contactId\", \"fullName\", \"phone\", \"contactCode\", "
                                              "\"textNote\", \"extraPhones_n\" FROM \"Contacts\" "
                                              "WHERE \"shopId\" = ? AND \"active\" = 1"),
                        "prepare read");
  contacts.bind(1, shop_id);
  while (check(contacts.step(), "read")) sink += contacts.text_view(1).size() + contacts.text_view(2).size();
  Stmt phones = check(conn.prepare_uncached("SELECT \"_id\", \"value\" FROM \"Contacts_extraPhones\" WHERE \"_id\" "
                                            "IN (SELECT \"contactId\" FROM \"Contacts\" WHERE \"shopId\" = ? AND "
                                            "\"active\" = 1)"),
                      "prepare phones");
  phones.bind(1, shop_id);
  while (check(phones.step(), "phones")) sink += phones.text_view(1).size();
  return sink;
}

// One round: the import, then the hand-written writes alone and after the
// read, each in a transaction rolled back. Times in milliseconds.
struct RoundTimes {
  double import = 0, clean = 0, hand = 0, hand_read = 0;
  std::int64_t created = 0;
  std::size_t updated = 0;
};

RoundTimes run_round(DbConn& conn, const Session& session, const Json& upload, std::size_t& sink) {
  RoundTimes t;
  const std::int64_t last_contact = *check(conn.query_int("SELECT COALESCE(MAX(rowid), 0) FROM \"Contacts\""), "max");
  const std::int64_t last_attr = *check(conn.query_int("SELECT COALESCE(MAX(rowid), 0) FROM \"Attrs\""), "max");
  const std::string since = format_now_iso();

  check(conn.exec("BEGIN"), "begin");
  auto start = Clock::now();
  Json body = upload;
  auto cleaned = check(read_import_contacts(body), "clean");
  t.clean = ms_since(start);
  t.created = check(bulk_insert_contacts(conn, session, cleaned), "import");
  t.import = ms_since(start);
  ImportWrites writes = capture_writes(conn, last_contact, last_attr, since);
  t.updated = writes.updates.size();
  check(conn.exec("ROLLBACK"), "rollback");

  check(conn.exec("BEGIN"), "begin");
  start = Clock::now();
  write_by_hand(conn, writes);
  t.hand = ms_since(start);
  check(conn.exec("ROLLBACK"), "rollback");

  check(conn.exec("BEGIN"), "begin");
  start = Clock::now();
  sink += read_by_hand(conn, session.shopId);
  write_by_hand(conn, writes);
  t.hand_read = ms_since(start);
  check(conn.exec("ROLLBACK"), "rollback");
  return t;
}

}  // namespace

int run(int argc, char** argv) {
  program_name() = "contact_import_bench";
  const int existing = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int entries = argc > 2 ? std::atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const auto dir = std::filesystem::temp_directory_path() / ("mirel-contact-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string key = random_hex_key();
  DbConn conn = check(open_encrypted(dir / "bench.db", key), "open");
  check(sync_schema(conn, key), "schema");
  const Session session{"shop-bench", "owner-bench"};
  seed_shop(conn, session, existing);
  const Json upload = make_upload(entries, existing);

  RoundTimes best{1e30, 1e30, 1e30, 1e30};
  std::size_t sink = 0;
  for (int round = 0; round < rounds; ++round) {
    const RoundTimes t = run_round(conn, session, upload, sink);
    std::printf("round %d: import %.1f ms (clean-up %.1f), by hand %.1f ms, read + by hand %.1f ms\n", round + 1,
                t.import, t.clean, t.hand, t.hand_read);
    best = {std::min(best.import, t.import),
            std::min(best.clean, t.clean),
            std::min(best.hand, t.hand),
            std::min(best.hand_read, t.hand_read),
            t.created,
            t.updated};
  }
  std::printf("%d existing contacts, %d uploaded: %lld new, %zu updated\n", existing, entries,
              static_cast<long long>(best.created), best.updated);
  std::printf("best: import %.1f ms (clean-up %.1f), hand-written writes %.1f ms, read + writes %.1f ms\n", best.import,
              best.clean, best.hand, best.hand_read);
  std::printf("ratio import / hand-written writes: %.2f\n", best.import / best.hand);
  std::printf("ratio import / hand-written read + writes: %.2f\n", best.import / best.hand_read);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return sink == 0 ? 1 : 0;
}

}  // namespace contact_import_bench

MIREL_BENCH(contact_import,
            "[existing] [entries] [rounds]: the contact import of 10,000 contacts into a shop of 20,000 against "
            "the same rows written by hand-written statements.",
            contact_import_bench::run)

// Growth: a contact create and the contact workbook import on an empty shop
// and on a shop that already holds many contacts, through the same roads
// the server takes (run_write_operation: the create check and operation in a
// transaction of their own under the lock, every listener of the event).
// A flat create costs the same on both shops; the ratios large / empty are
// the figures.
//
//   contact_growth [creates=500] [rows=5000] [book=20000] [import book=15000]
namespace contact_growth_bench {

using namespace mirel;
using namespace mirel::bench;

namespace {

const Session kShop{"growth-shop", "growth-owner"};

std::string phone_of(const char* prefix, int i) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%s%08d", prefix, i);
  return buf;
}

AppStatePtr open_shop(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  auto opened = store_open(dir / "mirel.db");
  if (!opened) die("store_open: " + opened.error());
  auto db = lock_database(**opened);
  check(kv_set(*db, "shopId", kShop.shopId), "kv");
  check(kv_set(*db, "ownerId", kShop.ownerId), "kv");
  check(insert_row(*db, "Shops", {{"shopId", kShop.shopId}, {"shopName", "Growth"}}), "shop");
  return *opened;
}

// A contact book of `count` contacts as create stores them: codes, search
// texts, name lengths; every fourth with an extra phone, every tenth
// without any phone.
void seed_book(AppState& state, int count) {
  auto db = lock_database(state);
  check(db->exec("BEGIN"), "begin");
  for (int i = 0; i < count; ++i) {
    Json row = {{"shopId", kShop.shopId}, {"employeeId", kShop.ownerId},
                {"fullName", "Khách quen " + std::to_string(i)}, {"contactCode", "K" + std::to_string(i)}};
    if (i % 10 != 0) row["phone"] = phone_of("09", i);
    if (i % 4 == 0) row["extraPhones"] = {phone_of("08", i)};
    row["lengthName"] = contact_name_length(row["fullName"].get<std::string>());
    row["textSearch"] = contact_search_text_of(row);
    check(insert_row(*db, "Contacts", row), "seed");
  }
  check(db->exec("COMMIT"), "commit");
  // The seed's log copied into the database now, not by the first timed commit.
  check(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
}

// The i-th new contact as the create body or workbook row gives it: every
// fifth with an extra phone, every eighth without any phone (the name check).
Json new_contact(int i) {
  Json body = {{"fullName", "Người mua " + std::to_string(i)}, {"isCustomer", true}, {"isSupplier", false}};
  if (i % 8 != 3) body["phone"] = phone_of("07", i);
  if (i % 5 == 0) body["extraPhones"] = {phone_of("06", i)};
  return body;
}

double create_contacts(AppState& state, int creates) {
  const auto start = Clock::now();
  for (int i = 0; i < creates; ++i)
    check(run_write_operation(state, kShop, new_contact(i), check_create_contact_body,
                              [](DbConn& conn, const Session& s, const Json& body) {
                                return create_contact(conn, s, body);
                              }),
          "create");
  return ms_since(start);
}

double import_rows(AppState& state, int rows) {
  std::vector<Json> sheet;
  for (int i = 0; i < rows; ++i) {
    Json row = new_contact(1000000 + i);
    row["rowNumber"] = i + 2;
    if (i % 3 == 0) row["groupId"] = "Nhóm " + std::to_string(i % 5);
    sheet.push_back(std::move(row));
  }
  const auto start = Clock::now();
  KnownContacts known = [&] {
    auto db = lock_database(state);
    return check(load_known_contacts(*db, kShop), "known contacts");
  }();
  ContactImportState job;
  check(import_contacts_job(std::move(sheet), state, kShop, std::move(known), job), "import");
  if (job.created != static_cast<std::size_t>(rows)) die("the import created " + std::to_string(job.created));
  return ms_since(start);
}

}  // namespace

int run(int argc, char** argv) {
  BenchArgs args = parse_bench_args(argc, argv);
  auto arg = [&](std::size_t i, int fallback) { return args.numbers.size() > i ? args.numbers[i] : fallback; };
  const int creates = arg(0, 500), rows = arg(1, 5000), book = arg(2, 20000), import_book = arg(3, 15000);
  const auto root = std::filesystem::temp_directory_path() / ("mirel-contact-growth-" + std::to_string(::getpid()));
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);

  AppStatePtr empty = open_shop(root / "empty");
  AppStatePtr large = open_shop(root / "large");
  seed_book(*large, book);
  const double create_empty = create_contacts(*empty, creates);
  const double create_large = create_contacts(*large, creates);
  std::printf("create of %d contacts: empty shop %.1f ms (%.2f ms each), %d contacts %.1f ms (%.2f ms each)\n",
              creates, create_empty, create_empty / creates, book, create_large, create_large / creates);
  std::printf("ratio create %d / empty: %.2f (aim <= 1.5)\n", book, create_large / create_empty);

  AppStatePtr empty_import = open_shop(root / "empty-import");
  AppStatePtr large_import = open_shop(root / "large-import");
  seed_book(*large_import, import_book);
  const double import_empty = import_rows(*empty_import, rows);
  const double import_large = import_rows(*large_import, rows);
  std::printf("import of %d rows: empty shop %.0f ms, %d contacts %.0f ms\n", rows, import_empty, import_book,
              import_large);
  std::printf("ratio import %d / empty: %.2f (aim <= 1.5)\n", import_book, import_large / import_empty);
  empty.reset();
  large.reset();
  empty_import.reset();
  large_import.reset();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}

}  // namespace contact_growth_bench

MIREL_BENCH(contact_growth,
            "[creates=500] [rows=5000] [book=20000] [import book=15000]: the contact create and the contact workbook "
            "import on an empty shop and on one of many contacts (ratios large / empty).",
            contact_growth_bench::run)
